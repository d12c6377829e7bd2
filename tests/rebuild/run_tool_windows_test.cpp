// Varnholt::runTool on Windows only: the tool gets one line, which its C
// runtime splits, and the system encoding is the ANSI code page.
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include "children/child_support.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "rebuild/run_tool_cases.hpp"

namespace {

using children::Arguments;
using children::asReceived;
using children::recordedLine;
using run_tool_cases::Case;

class WordRuleLine : public RunToolTest, public testing::WithParamInterface<Case> {};

// The line as the tool got it, split by the Microsoft C runtime's rules that
// the POSIX layer follows, gives what the tool received: the POSIX split is
// faithful.
TEST_P(WordRuleLine, SplitsAsTheToolsRuntimeSplitsIt) {
  auto process = Varnholt::runTool(GetParam().command, true);
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(platform::splitCommandLine(recordedLine()), asReceived(GetParam().received)) << recordedLine();
}

INSTANTIATE_TEST_SUITE_P(Table, WordRuleLine, testing::ValuesIn(run_tool_cases::table()),
                         run_tool_cases::caseName);

TEST_F(RunToolTest, TheToolGetsTheJoinedLineItself) {
  auto process = Varnholt::runTool(u"\r\n.\\mksfo.exe  My \t Game\fPARAM.SFO \r\n", true);
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(recordedLine(), ".\\mksfo.exe My Game PARAM.SFO");
}

TEST_F(RunToolTest, NonAsciiReachesTheToolInTheAnsiCodePage) {
  auto process = Varnholt::runTool(u".\\mksfo.exe Zo\u00EB\u6F22\U0001F600 PARAM.SFO", true);
  ASSERT_TRUE(process) << children::startFailure();
  const std::string name = platform::toToolEncoding(u"Zo\u00EB\u6F22\U0001F600");
  EXPECT_EQ(children::recordedArguments(), (Arguments{".\\mksfo.exe", name, "PARAM.SFO"}));
  if (GetACP() == 1252) {
    EXPECT_EQ(name.substr(0, 4), "Zo\xEB?");
  }
}

}  // namespace
