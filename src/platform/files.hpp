#pragma once

#include <string_view>

namespace platform {

// Deletes a file named relative to the current working directory. Returns
// whether it was deleted.
bool deleteFile(std::u16string_view name);

}  // namespace platform
