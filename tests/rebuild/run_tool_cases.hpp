#pragma once

// What the tests of Varnholt::runTool share: their fixture, and the runner's
// word rule as a table of what a tool really receives, argv[0] first, for
// each command, one table for every platform (argv[0] aside: see
// children::asReceived).

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "children/child_support.hpp"
#include "platform/process.hpp"

// In a scratch working directory that holds the children under the names
// the callers use.
class RunToolTest : public testing::Test {
 protected:
  void SetUp() override { platform::setInterrupted(false); }
  children::ScratchDirectory scratch;
};

namespace run_tool_cases {

using Arguments = std::vector<std::string>;

// What the tool really receives, argv[0] first, for each command.
struct Case {
  const char* what;
  std::u16string command;
  Arguments received;
};

inline const std::u16string packerTail = u" PARAM.SFO ICON0.PNG NULL NULL NULL NULL UNKNOWN.PSP NULL";
inline const Arguments packerTailArguments{"PARAM.SFO", "ICON0.PNG", "NULL", "NULL", "NULL",
                                    "NULL",      "UNKNOWN.PSP", "NULL"};
inline Arguments packer(const std::string& path) {
  Arguments arguments{"./pack-pbp.exe", path};
  arguments.insert(arguments.end(), packerTailArguments.begin(), packerTailArguments.end());
  return arguments;
}

// argv[0] as on POSIX, where the program word is "./name".
inline const std::vector<Case>& table() {
  static const std::vector<Case> cases{

        Case{"maker", u".\\mksfo.exe MyGame PARAM.SFO", {"./mksfo.exe", "MyGame", "PARAM.SFO"}},
        Case{"empty name", u".\\mksfo.exe  PARAM.SFO", {"./mksfo.exe", "PARAM.SFO"}},
        Case{"name with blanks", u".\\mksfo.exe My  Great Game PARAM.SFO",
             {"./mksfo.exe", "My", "Great", "Game", "PARAM.SFO"}},
        Case{"runs of blanks", u".\\recorder.exe a   b    c", {"./recorder.exe", "a", "b", "c"}},
        Case{"tabs", u".\\recorder.exe\ta\t\tb", {"./recorder.exe", "a", "b"}},
        Case{"line feeds", u".\\recorder.exe\na\n\nb", {"./recorder.exe", "a", "b"}},
        Case{"carriage returns", u".\\recorder.exe\ra\r\rb", {"./recorder.exe", "a", "b"}},
        Case{"form feeds", u".\\recorder.exe\fa\f\fb", {"./recorder.exe", "a", "b"}},
        Case{"mixed run", u".\\recorder.exe a \t\n\r\f b", {"./recorder.exe", "a", "b"}},
        Case{"white space at both ends", u" \t\n\r\f.\\recorder.exe a \r\n", {"./recorder.exe", "a"}},
        Case{"unpacker", u".\\unpack-pbp.exe \"/home/me/EBOOT.PBP\"",
             {"./unpack-pbp.exe", "/home/me/EBOOT.PBP"}},
        Case{"path with single blanks", u".\\unpack-pbp.exe \"/home/me/My Games/A B/EBOOT.PBP\"",
             {"./unpack-pbp.exe", "/home/me/My Games/A B/EBOOT.PBP"}},
        Case{"path with double blanks", u".\\pack-pbp.exe \"/home/me/My  Games/EBOOT.PBP\"" + packerTail,
             packer("/home/me/My  Games/EBOOT.PBP")},
        Case{"path with blanks at its ends", u".\\unpack-pbp.exe \" /a/EBOOT.PBP  \"",
             {"./unpack-pbp.exe", " /a/EBOOT.PBP  "}},
        Case{"other white space in a path", u".\\unpack-pbp.exe \"/a\tb\nc\rd\fe/EBOOT.PBP\"",
             {"./unpack-pbp.exe", "/a\tb\nc\rd\fe/EBOOT.PBP"}},
        Case{"backslashes in a path", u".\\unpack-pbp.exe \"C:\\Users\\me\\My Games\\EBOOT.PBP\"",
             {"./unpack-pbp.exe", "C:\\Users\\me\\My Games\\EBOOT.PBP"}},
        Case{"quote inside a word", u".\\recorder.exe a\"b  c\"d e", {"./recorder.exe", "ab  cd", "e"}},
        Case{"name with a quote", u".\\mksfo.exe My\"Game PARAM.SFO", {"./mksfo.exe", "MyGame PARAM.SFO"}},
        Case{"unpaired quote", u".\\recorder.exe a \"b  c  ", {"./recorder.exe", "a", "b  c  "}},
        Case{"empty quotes", u".\\recorder.exe \"\" b", {"./recorder.exe", "", "b"}},
        Case{"no shell", u".\\recorder.exe $HOME ;ls * `id` |x >y", {"./recorder.exe", "$HOME", ";ls", "*", "`id`", "|x", ">y"}}};
  return cases;
}

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// A case's test name: its description's letters and digits.
inline std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

}  // namespace run_tool_cases
