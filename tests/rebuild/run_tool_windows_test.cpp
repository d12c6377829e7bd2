// Varnholt::runTool on Windows with real children (tests/children), in a
// scratch working directory that holds them under the names the callers use.
// The word rule's table is the POSIX test's own (run_tool_cases.hpp): a tool
// here receives the same arguments as there, with one difference that is
// Windows' own, noted where it is made.
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <stdexcept>

#include "children/child_support_windows.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/process_windows_seam.hpp"
#include "rebuild/run_tool_cases.hpp"

namespace {

using Arguments = std::vector<std::string>;
using children::recordedArguments;
using children::recordedLine;
using run_tool_cases::Case;

class RunToolTest : public testing::Test {
 protected:
  void SetUp() override { platform::setInterrupted(false); }
  children::ScratchDirectory scratch;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Windows differs in argv[0] only: the program word stays ".\name" (the
// platform's normal form leaves it as the callers write it, where POSIX
// makes it "./name"), and the C runtime hands it to the tool as written.
Arguments onWindows(Arguments received) {
  if (!received.empty() && received[0].rfind("./", 0) == 0) received[0] = ".\\" + received[0].substr(2);
  return received;
}

class WordRule : public RunToolTest, public testing::WithParamInterface<Case> {};

TEST_P(WordRule, ToolReceivesTheseArguments) {
  auto process = Varnholt::runTool(GetParam().command, true);
  ASSERT_TRUE(process) << platform::lastStartError().message();
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  EXPECT_EQ(recordedArguments(), onWindows(GetParam().received));
  // The line as the tool got it, split by the Microsoft C runtime's rules
  // that the POSIX layer follows, gives the same: the POSIX split is faithful.
  EXPECT_EQ(platform::splitCommandLine(recordedLine()), onWindows(GetParam().received)) << recordedLine();
}

INSTANTIATE_TEST_SUITE_P(Table, WordRule, testing::ValuesIn(run_tool_cases::table()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST_F(RunToolTest, TheToolGetsTheJoinedLineItself) {
  auto process = Varnholt::runTool(u"\r\n.\\mksfo.exe  My \t Game\fPARAM.SFO \r\n", true);
  ASSERT_TRUE(process);
  EXPECT_EQ(recordedLine(), ".\\mksfo.exe My Game PARAM.SFO");
}

TEST_F(RunToolTest, NonAsciiReachesTheToolInTheAnsiCodePage) {
  auto process = Varnholt::runTool(u".\\mksfo.exe Zo\u00EB\u6F22\U0001F600 PARAM.SFO", true);
  ASSERT_TRUE(process);
  const std::string name = platform::toSystemEncoding(u"Zo\u00EB\u6F22\U0001F600");
  EXPECT_EQ(recordedArguments(), (Arguments{".\\mksfo.exe", name, "PARAM.SFO"}));
  if (GetACP() == 1252) EXPECT_EQ(name.substr(0, 4), "Zo\xEB?");
}

// Any path without a double quote and not ending in a backslash, put between
// quotes, reaches the child intact (in the ANSI code page).
TEST_F(RunToolTest, PropertyAQuotedPathReachesTheToolIntact) {
  const std::u16string alphabet = u"ab  \t\n\r\f\\./:-_'$*;%^&|<>\u00E9\u6F22\U0001F600";
  std::mt19937 random(1212);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 60; ++round) {
    std::u16string path;
    for (int n = length(random); n > 0; --n) {
      char16_t c = alphabet[pick(random)];
      if (c >= 0xD800 && c <= 0xDBFF) {
        path += u"\U0001F600";  // a whole pair, never half of it
      } else if (c < 0xDC00 || c > 0xDFFF) {
        path += c;
      }
    }
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    auto process = Varnholt::runTool(u".\\unpack-pbp.exe \"" + path + u"\"", true);
    ASSERT_TRUE(process);
    ASSERT_EQ(recordedArguments(), (Arguments{".\\unpack-pbp.exe", platform::toSystemEncoding(path)}))
        << "round " << round;
  }
}

TEST_F(RunToolTest, MissingToolGivesNoneAndWritesNothing) {
  children::CapturedOutput captured;
  const auto process = Varnholt::runTool(u".\\missing.exe \"C:\\a\\EBOOT.PBP\"", true);
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(platform::lastStartError(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
}

TEST_F(RunToolTest, ToolThatCannotBeRunGivesNoneAndWritesNothing) {
  std::filesystem::remove("mksfo.exe");
  children::writeFile("mksfo.exe", "data");
  children::CapturedOutput captured;
  const auto process = Varnholt::runTool(u".\\mksfo.exe Game PARAM.SFO", true);
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(platform::lastStartError());
}

TEST_F(RunToolTest, ReturnsWhenAFlooderEnds) {
  auto process = Varnholt::runTool(u".\\flooder.exe", true);
  ASSERT_TRUE(process);
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);  // no write failed
}

TEST_F(RunToolTest, ReturnsWhenAnInputReaderEnds) {
  auto process = Varnholt::runTool(u".\\reader.exe", true);
  ASSERT_TRUE(process);
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  const std::string report = children::readFile("read-report");
  EXPECT_EQ(report.substr(0, report.find('\n')), "bytes 0");
}

TEST_F(RunToolTest, AFailingToolGivesTheSameResultAsASucceedingOne) {
  children::CapturedOutput captured;
  auto failed = Varnholt::runTool(u".\\failer.exe", true);
  auto succeeded = Varnholt::runTool(u".\\recorder.exe", true);
  const auto text = captured.finish();
  ASSERT_TRUE(failed);
  ASSERT_TRUE(succeeded);
  ASSERT_TRUE(failed->exitStatus());
  EXPECT_EQ(failed->exitStatus()->code, 2);
  EXPECT_EQ(succeeded->exitStatus()->code, 0);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

TEST_F(RunToolTest, WithWaitClearReturnsWhileTheToolRuns) {
  auto process = Varnholt::runTool(u".\\sleeper.exe release pid", false);
  ASSERT_TRUE(process);
  const DWORD pid = children::sleeperPid("pid");
  EXPECT_FALSE(process->exitStatus());
  EXPECT_TRUE(children::processRunning(pid));
  children::writeFile("release", "go");
  EXPECT_EQ(process->wait().code, 0);
}

// Windows keeps no zombies: a dropped handle is closed, and the child runs on
// to its end and is gone then.
TEST_F(RunToolTest, DroppingTheHandleLeavesTheToolRunning) {
  DWORD pid;
  {
    auto process = Varnholt::runTool(u".\\sleeper.exe release pid", false);
    ASSERT_TRUE(process);
    pid = children::sleeperPid("pid");
  }
  EXPECT_TRUE(children::processRunning(pid)) << "dropping the handle must not stop the tool";
  children::writeFile("release", "go");
  EXPECT_TRUE(children::processEnds(pid));
}

TEST_F(RunToolTest, AnEmptyCommandIsRefused) {
  children::CapturedOutput captured;
  EXPECT_THROW(Varnholt::runTool(u"", true), std::invalid_argument);
  EXPECT_THROW(Varnholt::runTool(u" \t\n\r\f ", false), std::invalid_argument);
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

int failOutputRelease(void* handle) {
  static int calls = 0;
  CloseHandle(static_cast<HANDLE>(handle));
  if (calls++ == 0) {
    SetLastError(ERROR_IO_DEVICE);
    return 0;
  }
  return 1;
}

TEST_F(RunToolTest, AFailedReleaseIsReportedWithATraceAndTheCallGoesOn) {
  const auto previous = platform::detail::replaceStreamRelease(failOutputRelease);
  children::CapturedOutput captured;
  auto process = Varnholt::runTool(u".\\mksfo.exe Game PARAM.SFO", true);
  const auto text = captured.finish();
  platform::detail::replaceStreamRelease(previous);

  ASSERT_TRUE(process);
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(recordedArguments(), (Arguments{".\\mksfo.exe", "Game", "PARAM.SFO"}));
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err.rfind("Cannot let go of the child's standard output: ", 0), 0u) << text.err;
  EXPECT_NE(text.err.find("\r\n  #0 "), std::string::npos) << "no call trace in:\n" << text.err;
  EXPECT_NE(text.err.find("run_tool_windows_test.exe+0x"), std::string::npos) << text.err;
}

TEST_F(RunToolTest, AnInterruptedWaitGoesOnToTheToolsEndAndIsRecorded) {
  children::Interrupter::count() = 0;
  std::optional<platform::Process> process;
  {
    children::Interrupter interrupter("pid", "release");
    process = Varnholt::runTool(u".\\sleeper.exe release pid", true);
    EXPECT_TRUE(interrupter.released) << "runTool returned before the sleeper was released";
  }
  ASSERT_TRUE(process);
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  EXPECT_GT(children::Interrupter::count().load(), 0);
  EXPECT_TRUE(platform::interrupted());
}

}  // namespace
