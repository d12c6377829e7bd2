#pragma once

#include <cstdint>
#include <system_error>

namespace platform {

// One press at a time in a working folder, across windows and processes: a
// lock of the operating system on the current working directory, held for
// the object's life and let go of by the system when the process ends,
// however it ends. Taking it never waits.
class WorkingFolderLock {
 public:
  WorkingFolderLock();
  ~WorkingFolderLock();
  WorkingFolderLock(const WorkingFolderLock&) = delete;
  WorkingFolderLock& operator=(const WorkingFolderLock&) = delete;

  // None when the lock is held by this object;
  // std::errc::resource_unavailable_try_again when another holds it.
  std::error_code error() const { return failure; }

 private:
  std::intptr_t handle;
  std::error_code failure;
};

}  // namespace platform
