// press_memory MIB: presses a package with a DATA.PSP of MIB MiB, with the
// stand-in tools, and prints in MiB how far this process's own peak resident
// memory grew over its peak before the press (the tools are other processes,
// not counted). Exits 1 when the press does not complete.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "press_ground.hpp"
#include "rebuild/rebuild_pipeline.hpp"

namespace {

// The package is written by a child, so that the writer's buffers are not
// in this process's peak before the press.
bool writePackageApart(std::uint32_t mebibytes) {
  const pid_t writer = ::fork();
  if (writer == 0) {
    try {
      writeLargePackage("EBOOT.PBP", mebibytes);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  return writer > 0 && ::waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long peakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long mebibytes = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (mebibytes < 1 || mebibytes > 4000) {
    std::fprintf(stderr, "usage: press_memory MIB (1 to 4000)\n");
    return 2;
  }
  bool pressed = false;
  long idle = 0;
  {
    const StandInDirectory tools;
    if (!writePackageApart(static_cast<std::uint32_t>(mebibytes))) {
      std::fprintf(stderr, "press_memory: cannot write the package\n");
      return 1;
    }
    const DiscardedOutput statusLines;
    idle = peakKiB();
    pressed = rebuildPackage(u"EBOOT.PBP", [] { return std::u16string(u"MyGame"); });
  }
  if (!pressed) {
    std::fprintf(stderr, "press_memory: the press did not complete\n");
    return 1;
  }
  std::printf("%.1f\n", static_cast<double>(peakKiB() - idle) / 1024);
  return 0;
}
