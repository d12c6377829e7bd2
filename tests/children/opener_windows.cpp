// Windows opener: opens its missing standard streams as the program does at
// start-up, and writes a status line and an error line. Then writes
// "streams-report" in its current directory: "std NAME missing" or "std NAME
// present" for each of its standard handles.
#include <cstdio>
#include <windows.h>

#include "platform/console.hpp"
#include "platform/standard_streams.hpp"

int main() {
  platform::openClosedStandardStreams();
  platform::writeStatusLine(u"PBP Unpacked");
  platform::writeErrorLine("mksfo.exe failed");

  std::FILE* report = std::fopen("streams-report", "wb");
  if (!report) return 21;
  const struct {
    const char* name;
    DWORD which;
  } standard[] = {{"input", STD_INPUT_HANDLE}, {"output", STD_OUTPUT_HANDLE}, {"error", STD_ERROR_HANDLE}};
  for (const auto& stream : standard) {
    const HANDLE handle = GetStdHandle(stream.which);
    const bool missing = handle == nullptr || handle == INVALID_HANDLE_VALUE;
    std::fprintf(report, "std %s %s\n", stream.name, missing ? "missing" : "present");
  }
  return std::fclose(report) == 0 ? 0 : 22;
}
