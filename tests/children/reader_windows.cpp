// Windows reader: reads its standard input to its end, then writes
// "read-report" in its current directory: "bytes N", then for each of its
// standard handles "std NAME TYPE" (TYPE: char, disk, pipe, unknown or
// none), then for each handle value given as an argument (in hex) "handle
// VALUE open" or "handle VALUE closed": whether the value is a handle in
// this process, that is, whether it was inherited.
#include <cstdio>
#include <cstdlib>
#include <windows.h>

static const char* typeOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: return "char";
    case FILE_TYPE_DISK: return "disk";
    case FILE_TYPE_PIPE: return "pipe";
    default: return "unknown";
  }
}

int main(int argc, char** argv) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  long long total = 0;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return 20;
    }
    if (n == 0) break;
    total += n;
  }
  std::FILE* report = std::fopen("read-report", "wb");
  if (!report) return 21;
  std::fprintf(report, "bytes %lld\n", total);
  const struct {
    const char* name;
    DWORD which;
  } standard[] = {{"input", STD_INPUT_HANDLE}, {"output", STD_OUTPUT_HANDLE}, {"error", STD_ERROR_HANDLE}};
  for (const auto& s : standard) std::fprintf(report, "std %s %s\n", s.name, typeOf(GetStdHandle(s.which)));
  for (int i = 1; i < argc; ++i) {
    const HANDLE handle = reinterpret_cast<HANDLE>(std::strtoull(argv[i], nullptr, 16));
    DWORD flags = 0;
    std::fprintf(report, "handle %s %s\n", argv[i], GetHandleInformation(handle, &flags) ? "open" : "closed");
  }
  return std::fclose(report) == 0 ? 0 : 23;
}
