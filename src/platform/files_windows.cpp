#include "platform/files.hpp"

#include <string>
#include <windows.h>

namespace platform {

namespace {

std::error_code lastError() {
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::make_error_code(std::errc::file_exists);
  return std::error_code(static_cast<int>(error), std::system_category());
}

// A handle closed with its owner.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle; }
  std::error_code close() {
    const HANDLE closing = handle;
    handle = INVALID_HANDLE_VALUE;
    return CloseHandle(closing) ? std::error_code() : lastError();
  }

 private:
  HANDLE handle;
};

HANDLE openFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Copies all of `from` (from its start) to `to` at its current position.
std::error_code copyAll(HANDLE from, HANDLE to) {
  std::string buffer(1 << 16, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return lastError();
    if (got == 0) return {};
    for (DWORD done = 0; done < got;) {
      DWORD put = 0;
      if (!WriteFile(to, buffer.data() + done, got - done, &put, nullptr)) return lastError();
      done += put;
    }
  }
}

}  // namespace

// The UTF-16 name as it stands (DeleteFileW), not its ANSI form: a character
// the code page cannot hold would become '?', which no file name can hold, so
// DeleteFileA could not delete such a file at all. A relative name is taken
// against the current working directory, as the pipeline needs.
std::error_code deleteFile(std::u16string_view name) {
  const std::wstring wide(name.begin(), name.end());
  return DeleteFileW(wide.c_str()) ? std::error_code() : lastError();
}

std::error_code copyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  Handle source(openFile(from, GENERIC_READ, OPEN_EXISTING));
  if (!source.valid()) return lastError();
  Handle copy(openFile(to, GENERIC_WRITE, CREATE_NEW));
  if (!copy.valid()) return lastError();
  std::error_code error = copyAll(source.get(), copy.get());
  if (!error) error = copy.close();
  if (error) {
    if (copy.valid()) copy.close();
    DeleteFileW(to.c_str());
  }
  return error;
}

// No truncation on opening: until the copy is whole, the file is cut only
// where it ends.
std::error_code overwriteInPlace(const std::filesystem::path& target, const std::filesystem::path& source) {
  Handle from(openFile(source, GENERIC_READ, OPEN_EXISTING));
  if (!from.valid()) return lastError();
  Handle to(openFile(target, GENERIC_WRITE, OPEN_EXISTING));
  if (!to.valid()) return lastError();
  if (std::error_code error = copyAll(from.get(), to.get())) return error;
  if (!SetEndOfFile(to.get())) return lastError();
  return to.close();
}

}  // namespace platform
