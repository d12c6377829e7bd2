// The Windows process layer alone: the whole line handed over for the child
// to split, where the system looks for a program, the handles a child gets.
// Run under Wine here and on Windows alike.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

#include <windows.h>

#include "children/child_support.hpp"
#include "platform/command_line.hpp"
#include "platform/process_test.hpp"

namespace {

using children::Arguments;
using children::recordedArguments;
using children::recordedLine;

std::error_code windowsError(DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); }

TEST_F(ProcessTest, NormalProgramPathLeavesTheCallersFormUnchanged) {
  EXPECT_EQ(platform::normalProgramPath(u".\\unpack-pbp.exe"), u".\\unpack-pbp.exe");
  EXPECT_EQ(platform::normalProgramPath(u".\\mksfo.exe"), u".\\mksfo.exe");
  EXPECT_EQ(platform::normalProgramPath(u"\".\\a b\\t.exe\""), u"\".\\a b\\t.exe\"");
}

TEST_F(ProcessTest, HandsTheWholeLineOverAndTheChildSplitsIt) {
  auto process = platform::startProcess(u".\\recorder.exe %PATH% ;dir * \"a  b\" c\\\"d >x");
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(process->wait().code, 0);
  // The line reaches the child as it was given: no shell, nothing expanded.
  EXPECT_EQ(recordedLine(), ".\\recorder.exe %PATH% ;dir * \"a  b\" c\\\"d >x");
  EXPECT_EQ(recordedArguments(),
            (Arguments{".\\recorder.exe", "%PATH%", ";dir", "*", "a  b", "c\"d", ">x"}));
  EXPECT_EQ(platform::splitCommandLine(recordedLine()), recordedArguments());
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "x"));
}

// Windows itself differs here: with no application name, CreateProcess takes
// a bare program word from the program's own directory, the current one, the
// system directories and then PATH, and adds ".exe" when the word has no
// extension. The callers always write ".\name", which names the file in the
// current working directory and nothing else.
TEST_F(ProcessTest, ADotBackslashWordNamesOnlyTheWorkingDirectorysFile) {
  EXPECT_FALSE(platform::startProcess(u".\\cmd.exe /c exit 0"));  // cmd.exe is in system32 only
  EXPECT_EQ(platform::lastStartError(), windowsError(ERROR_FILE_NOT_FOUND));
  auto process = platform::startProcess(u".\\recorder plain");  // the system adds ".exe"
  ASSERT_TRUE(process) << children::startFailure();
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{".\\recorder", "plain"}));
}

// The reader's report as a map of "std NAME" and "handle VALUE" to the word
// after them, and the bytes it read.
struct ReadReport {
  long long bytes = -1;
  std::map<std::string, std::string> entries;
};
ReadReport readReport() {
  std::istringstream in(children::readFile("read-report"));
  ReadReport report;
  std::string word;
  in >> word >> report.bytes;
  for (std::string kind, name, value; in >> kind >> name >> value;) report.entries[kind + " " + name] = value;
  return report;
}

std::string hex(HANDLE handle) {
  std::ostringstream out;
  out << std::hex << reinterpret_cast<std::uintptr_t>(handle);
  return out.str();
}

TEST_F(ProcessTest, ChildGetsEmptyInputDiscardingOutputsAndNoOtherHandle) {
  // An inheritable handle of ours that the child must not get.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE event = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  auto process = platform::startProcess(u".\\reader.exe " + [&] {
    const std::string text = hex(event);
    return std::u16string(text.begin(), text.end());
  }());
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(process->wait().code, 0);
  CloseHandle(event);

  const ReadReport report = readReport();
  EXPECT_EQ(report.bytes, 0);
  // The NUL device is a character device.
  EXPECT_EQ(report.entries.at("std input"), "char");
  EXPECT_EQ(report.entries.at("std output"), "char");
  EXPECT_EQ(report.entries.at("std error"), "char");
  EXPECT_EQ(report.entries.at("handle " + hex(event)), "closed");
}

TEST_F(ProcessTest, AFailedStartLetsGoOfTheEndsSilently) {
  const children::FailingRelease seam;
  children::CapturedOutput captured;
  EXPECT_FALSE(platform::startProcess(u".\\missing.exe"));
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(children::FailingRelease::releases().empty());
}

TEST_F(ProcessTest, LeavesNoHandleBehind) {
  const auto count = [] {
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return handles;
  };
  // One round first: the system may keep handles of its own from the first
  // process creation on.
  if (auto first = platform::startProcess(u".\\failer.exe")) first->wait();
  const DWORD before = count();
  for (int i = 0; i < 20; ++i) {
    auto process = platform::startProcess(u".\\failer.exe");
    ASSERT_TRUE(process) << children::startFailure();
    process->wait();
    EXPECT_FALSE(platform::startProcess(u".\\missing.exe"));
  }
  EXPECT_EQ(count(), before);
}

}  // namespace
