#include "platform/files.hpp"

#include <string>
#include <windows.h>

namespace platform {

// The UTF-16 name as it stands (DeleteFileW), not its ANSI form: a character
// the code page cannot hold would become '?', which no file name can hold, so
// DeleteFileA could not delete such a file at all. A relative name is taken
// against the current working directory, as the pipeline needs.
bool deleteFile(std::u16string_view name) {
  const std::wstring wide(name.begin(), name.end());
  return DeleteFileW(wide.c_str()) != 0;
}

}  // namespace platform
