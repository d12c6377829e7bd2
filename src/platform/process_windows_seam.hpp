#pragma once

// Internal to the Windows platform layer and its tests: a seam that lets a
// test make the release of one of the program's ends of a child's streams
// fail. (No <windows.h> here: a HANDLE is a void*, a BOOL an int.)

namespace platform::detail {

// Lets go of one handle; returns nonzero, or zero with the thread's last
// error set (as CloseHandle).
using ReleaseFunction = int (*)(void* handle);

// Replaces the function with which startProcess lets go of its ends of a
// child's streams after a successful start (CloseHandle by default), and
// returns the one it replaced. For tests only.
ReleaseFunction replaceStreamRelease(ReleaseFunction release);

}  // namespace platform::detail
