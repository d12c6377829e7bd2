#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Deletes a file named relative to the current working directory. A file
// that is not there gives std::errc::no_such_file_or_directory on every OS.
std::error_code deleteFile(std::u16string_view name);

// Copies `from` into a new file `to`. An existing `to` is never overwritten
// (std::errc::file_exists); a copy that fails leaves no `to` behind.
std::error_code copyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes the contents of `source` over `target` in place, cut to the
// source's length: the same file stays, with its mode, owner and links.
std::error_code overwriteInPlace(const std::filesystem::path& target, const std::filesystem::path& source);

}  // namespace platform
