#include "platform/folder_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

// flock on the directory itself: no lock file to leave behind, and close-on-
// exec, so no tool inherits the lock and outlives the press with it.
WorkingFolderLock::WorkingFolderLock() : handle(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (handle < 0) {
    failure = std::error_code(errno, std::generic_category());
    return;
  }
  while (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    failure = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                   : std::error_code(errno, std::generic_category());
    ::close(static_cast<int>(handle));
    handle = -1;
    return;
  }
}

WorkingFolderLock::~WorkingFolderLock() {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

}  // namespace platform
