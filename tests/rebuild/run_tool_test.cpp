// Varnholt::runTool with real children (tests/children), the same on every
// OS; what only one OS has is in run_tool_<os>_test.cpp.
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "children/child_support.hpp"
#include "platform/console.hpp"
#include "rebuild/run_tool_cases.hpp"

namespace {

using children::Arguments;
using children::asReceived;
using children::recordedArguments;
using run_tool_cases::Case;

// Each row of run_tool_cases::table() becomes one WordRule test, run in the fixture's scratch
// directory, with the interrupted flag cleared first by SetUp.
class WordRule : public RunToolTest, public testing::WithParamInterface<Case> {};

TEST_P(WordRule, ToolReceivesTheseArguments) {
  auto process = Varnholt::runTool(GetParam().command, true);
  ASSERT_TRUE(process) << children::startFailure();
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  // The table writes argv[0] in its POSIX form, "./name", and asReceived turns that into what the
  // current platform delivers before the comparison.
  EXPECT_EQ(recordedArguments(), asReceived(GetParam().received));
}

// caseName keeps only letters and digits, so "empty name" is listed as
// Table/WordRule.ToolReceivesTheseArguments/emptyname.
INSTANTIATE_TEST_SUITE_P(Table, WordRule, testing::ValuesIn(run_tool_cases::table()), run_tool_cases::caseName);

// Any path without a double quote and not ending in a backslash, put between
// quotes, reaches the child intact (in the system's encoding).
TEST_F(RunToolTest, PropertyAQuotedPathReachesTheToolIntact) {
  // The alphabet has no double quote, which the property excludes, and its last two code units are
  // the surrogate pair of one emoji.
  const std::u16string alphabet = u"ab  \t\n\r\f\\./:-_'$*;%^&|<>\u00E9\u6F22\U0001F600";
  // A fixed seed makes every run draw the same 150 paths, so a failing round number can be
  // reproduced.
  std::mt19937 random(1212);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 150; ++round) {
    std::u16string path;
    for (int n = length(random); n > 0; --n) {
      char16_t c = alphabet[pick(random)];
      // Drawing the high half appends the whole pair, and drawing the low half alone appends
      // nothing, so the path never holds a lone surrogate.
      if (c >= 0xD800 && c <= 0xDBFF) {
        path += u"\U0001F600";  // a whole pair, never half of it
      } else if (c < 0xDC00 || c > 0xDFFF) {
        path += c;
      }
    }
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    auto process = Varnholt::runTool(u".\\unpack-pbp.exe \"" + path + u"\"", true);
    ASSERT_TRUE(process) << "round " << round << ": " << children::startFailure();
    ASSERT_EQ(recordedArguments(), asReceived({"./unpack-pbp.exe", platform::toToolEncoding(path)}))
        << "round " << round;
  }
}

TEST_F(RunToolTest, MissingToolGivesNoneAndWritesNothing) {
  // One command has a POSIX path and one has a backslash path; both must fail quietly with the
  // missing-file error.
  for (const char16_t* command : {u".\\missing.exe \"/a/EBOOT.PBP\"", u".\\missing.exe \"C:\\a\\EBOOT.PBP\""}) {
    children::CapturedOutput captured;
    const auto process = Varnholt::runTool(command, true);
    // Capture ends before the checks, so the captured text holds only what runTool wrote.
    const auto text = captured.finish();
    EXPECT_FALSE(process);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(platform::lastStartError(), children::missingFileError());
  }
}

TEST_F(RunToolTest, ToolThatCannotBeRunGivesNoneAndWritesNothing) {
  // The file exists under the caller's name but cannot be started, which is a different start
  // error from the missing-file one.
  children::makeUnrunnable("mksfo.exe");
  children::CapturedOutput captured;
  const auto process = Varnholt::runTool(u".\\mksfo.exe Game PARAM.SFO", true);
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(children::isUnrunnableError(platform::lastStartError())) << platform::lastStartError().message();
}

TEST_F(RunToolTest, ReturnsWhenAFlooderEnds) {
  auto process = Varnholt::runTool(u".\\flooder.exe", true);
  ASSERT_TRUE(process) << children::startFailure();
  ASSERT_TRUE(process->exitStatus());
  // The flooder writes a large amount of output, so this check relies on runTool returning only
  // after the flooder has ended.
  EXPECT_EQ(process->exitStatus()->code, 0);  // no write failed
}

TEST_F(RunToolTest, ReturnsWhenAnInputReaderEnds) {
  auto process = Varnholt::runTool(u".\\reader.exe", true);
  ASSERT_TRUE(process) << children::startFailure();
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  const std::string report = children::readFile("read-report");
  // "bytes 0" as the report's first line shows that the reader got an input that ends at once and
  // read nothing from it.
  EXPECT_EQ(report.substr(0, report.find('\n')), "bytes 0");
}

TEST_F(RunToolTest, AFailingToolGivesTheSameResultAsASucceedingOne) {
  const struct {
    const char16_t* command;
    int code;
  } tools[] = {{u".\\failer.exe", 2}, {u".\\recorder.exe", 0}};
  for (const auto& tool : tools) {
    children::CapturedOutput captured;
    auto process = Varnholt::runTool(tool.command, true);
    const auto text = captured.finish();
    ASSERT_TRUE(process) << children::startFailure();
    ASSERT_TRUE(process->exitStatus());
    EXPECT_EQ(process->exitStatus()->code, tool.code);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "");
  }
}

TEST_F(RunToolTest, WithWaitClearReturnsWhileTheToolRuns) {
  // The sleeper writes its pid to the file "pid" and runs until the file "release" appears, so
  // with wait false it is still running here.
  auto process = Varnholt::runTool(u".\\sleeper.exe release pid", false);
  ASSERT_TRUE(process) << children::startFailure();
  const children::ProcessId pid = children::sleeperPid("pid");
  EXPECT_FALSE(process->exitStatus());
  EXPECT_TRUE(children::processRunning(pid));
  children::writeFile("release", "go");
  EXPECT_EQ(process->wait().code, 0);
}

TEST_F(RunToolTest, DroppingTheHandleLeavesTheToolRunningAndNoZombie) {
  children::ProcessId pid;
  {
    // The handle is destroyed at the end of this block while the sleeper is still blocked on
    // "release".
    auto process = Varnholt::runTool(u".\\sleeper.exe release pid", false);
    ASSERT_TRUE(process) << children::startFailure();
    pid = children::sleeperPid("pid");
  }
  EXPECT_TRUE(children::processRunning(pid)) << "dropping the handle must not stop the tool";
  children::writeFile("release", "go");
  // processEnds confirms that the released sleeper actually finishes rather than staying behind as
  // a zombie.
  EXPECT_TRUE(children::processEnds(pid));
}

TEST_F(RunToolTest, AnEmptyCommandIsRefused) {
  children::CapturedOutput captured;
  EXPECT_THROW(Varnholt::runTool(u"", true), std::invalid_argument);
  // A command of white space only is refused in the same way as an empty one, whatever the wait
  // flag.
  EXPECT_THROW(Varnholt::runTool(u" \t\n\r\f ", false), std::invalid_argument);
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

TEST_F(RunToolTest, AFailedReleaseIsReportedWithATraceAndTheCallGoesOn) {
  std::optional<platform::Process> process;
  children::CapturedOutput::Text text;
  {
    // The seam makes releasing the child's output fail only while it is in scope; the tool still
    // runs and the call returns normally.
    const children::FailingRelease seam;
    children::CapturedOutput captured;
    process = Varnholt::runTool(u".\\mksfo.exe Game PARAM.SFO", true);
    text = captured.finish();
  }
  ASSERT_TRUE(process) << children::startFailure();
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(recordedArguments(), asReceived({"./mksfo.exe", "Game", "PARAM.SFO"}));
  EXPECT_EQ(text.out, "");
  const std::string firstLine = "Cannot let go of the child's standard output: " +
                                children::failedReleaseDescription() + std::string(children::lineEnd());
  // rfind with position 0 checks that the error text begins with firstLine.
  EXPECT_EQ(text.err.rfind(firstLine, 0), 0u) << text.err;
  EXPECT_TRUE(children::showsCallTrace(text.err, "runTool", "run_tool_test")) << "no call trace in:\n" << text.err;
}

TEST_F(RunToolTest, AnInterruptedWaitGoesOnToTheToolsEndAndIsRecorded) {
  std::optional<platform::Process> process;
  {
    children::Interrupter interrupter("pid", "release");
    process = Varnholt::runTool(u".\\sleeper.exe release pid", true);
    // released is true only if runTool kept waiting after the interruption until the sleeper was
    // let go.
    EXPECT_TRUE(interrupter.released) << "runTool returned before the sleeper was released";
  }
  ASSERT_TRUE(process) << children::startFailure();
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  EXPECT_GT(children::handledInterruptions().load(), 0);
  // The interrupted flag stays set after the call, which is why SetUp clears it before each test.
  EXPECT_TRUE(platform::interrupted());
}

}  // namespace
