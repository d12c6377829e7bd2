#include "platform/folder_lock.hpp"

#include <windows.h>

namespace platform {

// A lock file opened for this process alone (no sharing), deleted by the
// system when its handle closes, a crash included, and not inheritable, so
// no tool holds it.
WorkingFolderLock::WorkingFolderLock()
    : handle(reinterpret_cast<std::intptr_t>(
          CreateFileW(L"varnholt.lock", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                      nullptr))) {
  if (reinterpret_cast<HANDLE>(handle) != INVALID_HANDLE_VALUE) return;
  const DWORD error = GetLastError();
  failure = error == ERROR_SHARING_VIOLATION
                ? std::make_error_code(std::errc::resource_unavailable_try_again)
                : std::error_code(static_cast<int>(error), std::system_category());
}

WorkingFolderLock::~WorkingFolderLock() {
  if (reinterpret_cast<HANDLE>(handle) != INVALID_HANDLE_VALUE) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
