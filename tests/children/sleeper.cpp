// sleeper RELEASE-FILE PID-FILE: writes its process id into PID-FILE (whole,
// by a rename), then sleeps until RELEASE-FILE exists. Exits 0 once released,
// 4 when not released within 30 seconds, 5 on a bad call.
#include <cstdio>
#include <string>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 5;
  const std::string pidFile = argv[2];
  const std::string partial = pidFile + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (!file) return 5;
  std::fprintf(file, "%d\n", static_cast<int>(getpid()));
  if (std::fclose(file) != 0 || std::rename(partial.c_str(), pidFile.c_str()) != 0) return 5;
  for (int i = 0; i < 30 * 200; ++i) {
    if (access(argv[1], F_OK) == 0) return 0;
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 4;
}
