#include "platform/folder_lock.hpp"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace platform {

namespace {

std::error_code lastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

// The lock's name: the folder's own path, however it was reached, in one
// case, hashed to fit a name. Neither a file in the user's folder nor one of
// theirs taken for ours.
std::wstring lockNameOfWorkingFolder(std::error_code& failure) {
  const HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    failure = lastError();
    return {};
  }
  std::vector<wchar_t> path(32768);
  const DWORD length =
      GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= path.size()) failure = lastError();
  CloseHandle(folder);
  if (failure) return {};
  CharUpperBuffW(path.data(), length);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (DWORD i = 0; i < length; ++i) hash = (hash ^ static_cast<std::uint16_t>(path[i])) * 1099511628211ull;
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\varnholt-press-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

// A semaphore of one, not a mutex: a mutex would let this thread take it
// twice. The system closes the handle of a process that ends, however it
// ends, and the semaphore goes with the last handle.
WorkingFolderLock::WorkingFolderLock() : handle(0) {
  const std::wstring name = lockNameOfWorkingFolder(failure);
  if (failure) return;
  const HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  if (!semaphore) {
    failure = lastError();
    return;
  }
  const DWORD waited = WaitForSingleObject(semaphore, 0);
  if (waited == WAIT_OBJECT_0) {
    handle = reinterpret_cast<std::intptr_t>(semaphore);
    return;
  }
  failure = waited == WAIT_TIMEOUT ? std::make_error_code(std::errc::resource_unavailable_try_again) : lastError();
  CloseHandle(semaphore);
}

WorkingFolderLock::~WorkingFolderLock() {
  if (!handle) return;
  ReleaseSemaphore(reinterpret_cast<HANDLE>(handle), 1, nullptr);
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
