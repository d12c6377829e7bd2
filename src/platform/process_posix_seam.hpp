#pragma once

// Internal to the POSIX platform layer and its tests: a seam that lets a test
// make the release of one of the program's ends of a child's streams fail.

namespace platform::detail {

// Lets go of one file descriptor; returns 0, or -1 with errno set (as close).
using ReleaseFunction = int (*)(int fd);

// Replaces the function with which startProcess lets go of its ends of a
// child's streams after a successful start (::close by default), and returns
// the one it replaced. For tests only.
ReleaseFunction replaceStreamRelease(ReleaseFunction release);

}  // namespace platform::detail
