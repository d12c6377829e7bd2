// Varnholt::runTool with real children (tests/children), in a scratch working
// directory that holds them under the names the callers use.
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <langinfo.h>
#include <locale.h>
#include <random>
#include <stdexcept>

#include "children/child_support.hpp"
#include "children/interrupt.hpp"
#include "platform/console.hpp"
#include "platform/process_posix_seam.hpp"
#include "rebuild/run_tool_cases.hpp"

namespace {

using Arguments = std::vector<std::string>;
using children::recordedArguments;

bool environmentIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (!locale) return false;
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset == "UTF-8";
}

class RunToolTest : public testing::Test {
 protected:
  void SetUp() override { platform::setInterrupted(false); }
  children::ScratchDirectory scratch;
};

using run_tool_cases::Case;

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }


class WordRule : public RunToolTest, public testing::WithParamInterface<Case> {};

TEST_P(WordRule, ToolReceivesTheseArguments) {
  auto process = Varnholt::runTool(GetParam().command, true);
  ASSERT_TRUE(process) << platform::lastStartError().message();
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  EXPECT_EQ(recordedArguments(), GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordRule, testing::ValuesIn(run_tool_cases::table()),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

TEST_F(RunToolTest, NonAsciiReachesTheToolInTheSystemEncoding) {
  ASSERT_TRUE(environmentIsUtf8()) << "the tests run with LC_ALL=C.UTF-8";
  auto process = Varnholt::runTool(u".\\mksfo.exe Zo\u00EB\u6F22\U0001F600 PARAM.SFO", true);
  ASSERT_TRUE(process);
  EXPECT_EQ(recordedArguments(), (Arguments{"./mksfo.exe", "Zo\xC3\xAB\xE6\xBC\xA2\xF0\x9F\x98\x80", "PARAM.SFO"}));
}

// Any path without a double quote and not ending in a backslash, put between
// quotes, reaches the child intact.
TEST_F(RunToolTest, PropertyAQuotedPathReachesTheToolIntact) {
  std::u16string alphabet = u"ab  \t\n\r\f\\./:-_'$*;\u00E9\u6F22\U0001F600";
  std::mt19937 random(1212);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 150; ++round) {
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
    ASSERT_EQ(recordedArguments(), (Arguments{"./unpack-pbp.exe", platform::toSystemEncoding(path)}))
        << "round " << round;
  }
}

TEST_F(RunToolTest, MissingToolGivesNoneAndWritesNothing) {
  children::CapturedOutput captured;
  const auto process = Varnholt::runTool(u".\\missing.exe \"/a/EBOOT.PBP\"", true);
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(platform::lastStartError(), std::errc::no_such_file_or_directory);
}

TEST_F(RunToolTest, ToolThatCannotBeRunGivesNoneAndWritesNothing) {
  std::filesystem::remove("mksfo.exe");
  children::writeFile("mksfo.exe", "data");
  chmod("mksfo.exe", 0644);
  children::CapturedOutput captured;
  const auto process = Varnholt::runTool(u".\\mksfo.exe Game PARAM.SFO", true);
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(platform::lastStartError(), std::errc::permission_denied);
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
  const pid_t pid = children::sleeperPid("pid");
  EXPECT_FALSE(process->exitStatus());
  const char state = children::processState(pid);
  EXPECT_NE(state, 0);
  EXPECT_NE(state, 'Z');
  children::writeFile("release", "go");
  EXPECT_EQ(process->wait().code, 0);
}

TEST_F(RunToolTest, DroppingTheHandleLeavesNoZombie) {
  pid_t pid;
  {
    auto process = Varnholt::runTool(u".\\sleeper.exe release pid", false);
    ASSERT_TRUE(process);
    pid = children::sleeperPid("pid");
  }
  EXPECT_NE(children::processState(pid), 0) << "dropping the handle must not stop the tool";
  children::writeFile("release", "go");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (children::processState(pid) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(children::processState(pid), 0);
}

TEST_F(RunToolTest, AnEmptyCommandIsRefused) {
  children::CapturedOutput captured;
  EXPECT_THROW(Varnholt::runTool(u"", true), std::invalid_argument);
  EXPECT_THROW(Varnholt::runTool(u" \t\n\r\f ", false), std::invalid_argument);
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

int failOutputRelease(int fd) {
  static int calls = 0;
  close(fd);
  if (calls++ == 0) {
    errno = EIO;
    return -1;
  }
  return 0;
}

TEST_F(RunToolTest, AFailedReleaseIsReportedWithATraceAndTheCallGoesOn) {
  const auto previous = platform::detail::replaceStreamRelease(failOutputRelease);
  children::CapturedOutput captured;
  auto process = Varnholt::runTool(u".\\mksfo.exe Game PARAM.SFO", true);
  const auto text = captured.finish();
  platform::detail::replaceStreamRelease(previous);

  ASSERT_TRUE(process);
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(recordedArguments(), (Arguments{"./mksfo.exe", "Game", "PARAM.SFO"}));
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err.rfind("Cannot let go of the child's standard output: Input/output error\n", 0), 0u)
      << text.err;
  EXPECT_NE(text.err.find("runTool"), std::string::npos) << "no call trace in:\n" << text.err;
}

TEST_F(RunToolTest, AnInterruptedWaitGoesOnToTheToolsEndAndIsRecorded) {
  children::InterruptingSignal signal;
  std::optional<platform::Process> process;
  {
    children::Interrupter interrupter("pid", "release");
    process = Varnholt::runTool(u".\\sleeper.exe release pid", true);
    EXPECT_TRUE(interrupter.released) << "runTool returned before the sleeper was released";
  }
  ASSERT_TRUE(process);
  ASSERT_TRUE(process->exitStatus());
  EXPECT_EQ(process->exitStatus()->code, 0);
  EXPECT_GT(children::InterruptingSignal::count().load(), 0);
  EXPECT_TRUE(platform::interrupted());
}

}  // namespace
