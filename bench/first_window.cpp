// first_window PROGRAM [ARGUMENT...]: starts the program on the X display,
// waits until a window of its own (by _NET_WM_PID) is mapped, lets it settle,
// ends it and prints two numbers: milliseconds from the start to the mapping,
// and the program's peak resident memory in KiB. Exits 1 when the program
// shows no window within 30 seconds or cannot be started.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Windows vanish while they are looked at; such errors are expected.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool ownedBy(Display* display, Window window, Atom pidAtom, pid_t pid) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                       &count, &after, &data) == Success &&
                    data && count == 1 && format == 32;
  const bool owned = read && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  if (data) XFree(data);
  return owned;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

int finish(pid_t pid, int result) {
  kill(pid, SIGTERM);
  int status;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) == -1 && errno == EINTR) {
  }
  if (result == 0) std::printf(" %ld\n", usage.ru_maxrss);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_window PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_window: no X display\n");
    return 2;
  }
  XSetErrorHandler(ignoreErrors);
  const Window root = DefaultRootWindow(display);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror("first_window: cannot start the program");
    return 1;
  }

  // Each new top-level window is watched for its own mapping; one already
  // mapped by the time it is watched counts at once.
  const auto deadline = start + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      Window mapped = None;
      if (event.type == CreateNotify) {
        const Window window = event.xcreatewindow.window;
        XSelectInput(display, window, StructureNotifyMask);
        XSync(display, False);
        if (viewable(display, window)) mapped = window;
      } else if (event.type == MapNotify) {
        mapped = event.xmap.window;
      }
      if (mapped != None && ownedBy(display, mapped, pidAtom, pid)) {
        const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);
        std::printf("%.1f", elapsed.count());
        // Memory is read after the first paints, not in the middle of them.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return finish(pid, 0);
      }
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 10);
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "first_window: %s ended without a window\n", argv[1]);
      return 1;
    }
  }
  std::fprintf(stderr, "first_window: %s showed no window in time\n", argv[1]);
  return finish(pid, 1);
}
