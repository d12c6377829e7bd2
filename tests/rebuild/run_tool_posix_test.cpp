// Varnholt::runTool on POSIX only: the tools get UTF-8 whatever the locale.
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include "children/child_support.hpp"
#include "rebuild/run_tool_cases.hpp"

namespace {

TEST_F(RunToolTest, NonAsciiReachesTheToolInUtf8) {
  auto process = Varnholt::runTool(u".\\mksfo.exe Zo\u00EB\u6F22\U0001F600 PARAM.SFO", true);
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(children::recordedArguments(),
            (children::Arguments{"./mksfo.exe", "Zo\xC3\xAB\xE6\xBC\xA2\xF0\x9F\x98\x80", "PARAM.SFO"}));
}

}  // namespace
