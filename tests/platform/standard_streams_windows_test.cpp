// Standard handles the program was started without stay missing, and our
// status and error lines skip them. Run under Wine here and on Windows alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "children/child_support.hpp"

namespace {

TEST(OpenClosedStandardStreams, LeavesMissingHandlesMissingAndOurLinesSkipThem) {
  const children::ScratchDirectory scratch;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
  std::wstring line = L"\"" + std::filesystem::path(VARNHOLT_CHILD_OPENER).wstring() + L"\"";
  PROCESS_INFORMATION created{};
  // No console either, as for the window program (with a hidden console of
  // its own, Wine would fill the null handles in).
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                             nullptr, &startup, &created));
  WaitForSingleObject(created.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(created.hProcess, &code);
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);

  EXPECT_EQ(code, 0u);
  EXPECT_EQ(children::readFile("streams-report"),
            "std input missing\nstd output missing\nstd error missing\n");
}

}  // namespace
