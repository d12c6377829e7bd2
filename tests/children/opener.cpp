// Opens its closed standard streams as the program does at start-up, then a
// file "next" of its own, and writes a status line and an error line. Then
// writes "streams-report" in its current directory: "fd N TARGET MODE" (MODE
// r, w or rw) for each of 0, 1 and 2, "fd N closed" for one still closed, and
// "next N", the number the file "next" got.
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/console.hpp"
#include "platform/standard_streams.hpp"

int main() {
  platform::openClosedStandardStreams();
  const int next = open("next", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (next < 0) return 20;
  platform::writeStatusLine(u"PBP Unpacked");
  platform::writeErrorLine("mksfo.exe failed");

  std::FILE* report = std::fopen("streams-report", "w");
  if (!report) return 21;
  for (const int fd : {0, 1, 2}) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) {
      std::fprintf(report, "fd %d closed\n", fd);
      continue;
    }
    char target[PATH_MAX + 1];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, PATH_MAX);
    target[length < 0 ? 0 : length] = '\0';
    const int access = flags & O_ACCMODE;
    std::fprintf(report, "fd %d %s %s\n", fd, target,
                 access == O_RDONLY ? "r" : access == O_WRONLY ? "w" : "rw");
  }
  std::fprintf(report, "next %d\n", next);
  return std::fclose(report) == 0 ? 0 : 22;
}
