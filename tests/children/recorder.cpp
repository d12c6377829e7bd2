// Records what it was started with, in its current directory:
// "recorded-args" holds its arguments, argv[0] first, each ended by a NUL
// (an argument may hold any other byte, a line feed too); "recorded-env"
// holds the value of VARNHOLT_PROBE when that is set. On Windows,
// "recorded-line" also holds the whole command line as the child got it,
// before its C runtime split it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
  std::FILE* args = std::fopen("recorded-args", "wb");
  if (!args) return 10;
  for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, args);
  if (std::fclose(args) != 0) return 11;
#ifdef _WIN32
  std::FILE* line = std::fopen("recorded-line", "wb");
  if (!line) return 14;
  std::fputs(GetCommandLineA(), line);
  if (std::fclose(line) != 0) return 15;
#endif
  if (const char* probe = std::getenv("VARNHOLT_PROBE")) {
    std::FILE* env = std::fopen("recorded-env", "wb");
    if (!env) return 12;
    std::fputs(probe, env);
    if (std::fclose(env) != 0) return 13;
  }
  return 0;
}
