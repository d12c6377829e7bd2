// Windows sleeper: sleeper RELEASE-FILE PID-FILE: writes its process id into
// PID-FILE (whole, by a rename), then sleeps until RELEASE-FILE exists.
// Exits 0 once released, 4 when not released within 30 seconds, 5 on a bad
// call.
#include <cstdio>
#include <string>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 5;
  const std::string pidFile = argv[2];
  const std::string partial = pidFile + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (!file) return 5;
  std::fprintf(file, "%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  if (std::fclose(file) != 0 || !MoveFileExA(partial.c_str(), pidFile.c_str(), MOVEFILE_REPLACE_EXISTING)) return 5;
  for (int i = 0; i < 30 * 200; ++i) {
    if (GetFileAttributesA(argv[1]) != INVALID_FILE_ATTRIBUTES) return 0;
    Sleep(5);
  }
  return 4;
}
