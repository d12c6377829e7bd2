// Reads its standard input to its end, then writes "read-report" in its
// current directory: "bytes N" and, for each descriptor open in it,
// "fd N TARGET", one per line.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main() {
  long long total = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 20;
    if (n == 0) break;
    total += n;
  }
  std::FILE* report = std::fopen("read-report", "w");
  if (!report) return 21;
  std::fprintf(report, "bytes %lld\n", total);
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return 22;
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own || fd == fileno(report)) continue;
    char target[PATH_MAX + 1];
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(path.c_str(), target, PATH_MAX);
    if (length < 0) continue;
    target[length] = '\0';
    std::fprintf(report, "fd %d %s\n", fd, target);
  }
  closedir(fds);
  return std::fclose(report) == 0 ? 0 : 23;
}
