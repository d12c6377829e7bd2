// The runner's word rule by itself.
#include "rebuild/word_rule.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/process.hpp"

namespace {

using Words = std::vector<std::u16string>;

struct Case {
  std::u16string command;
  Words words;
};

void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.command.begin(), c.command.end())); }


class CutIntoWords : public testing::TestWithParam<Case> {};

TEST_P(CutIntoWords, CutsAtWhiteSpaceOutsideQuotes) {
  EXPECT_EQ(rebuild::cutIntoWords(GetParam().command), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutIntoWords,
    testing::Values(
        Case{u".\\mksfo.exe MyApp PARAM.SFO", {u".\\mksfo.exe", u"MyApp", u"PARAM.SFO"}},
        // Runs of each of the five white-space characters cut once.
        Case{u"a  b", {u"a", u"b"}}, Case{u"a\t\tb", {u"a", u"b"}}, Case{u"a\n\nb", {u"a", u"b"}},
        Case{u"a\r\rb", {u"a", u"b"}}, Case{u"a\f\fb", {u"a", u"b"}},
        Case{u"a \t\n\r\f b", {u"a", u"b"}},
        // Other characters are no white space to the rule.
        Case{u"a\vb\u00A0c\u3000d", {u"a\vb\u00A0c\u3000d"}},
        // White space at the ends yields no word.
        Case{u" \t\n\r\fa b \t\n\r\f", {u"a", u"b"}},
        // An empty name leaves PARAM.SFO the maker's only argument.
        Case{u".\\mksfo.exe  PARAM.SFO", {u".\\mksfo.exe", u"PARAM.SFO"}},
        // A name with blanks gives several words.
        Case{u".\\mksfo.exe My  Game PARAM.SFO", {u".\\mksfo.exe", u"My", u"Game", u"PARAM.SFO"}},
        // Inside a pair of quotes white space is kept as it stands; the
        // quotes stay in the word.
        Case{u".\\unpack-pbp.exe \"/a b/E.PBP\"", {u".\\unpack-pbp.exe", u"\"/a b/E.PBP\""}},
        Case{u"x \"/a  b\t\n\r\fc\" y", {u"x", u"\"/a  b\t\n\r\fc\"", u"y"}},
        Case{u"x \" lead and trail \"", {u"x", u"\" lead and trail \""}},
        Case{u"x \"\" y", {u"x", u"\"\"", u"y"}},
        // A quote inside a word.
        Case{u"x a\"b  c\"d e", {u"x", u"a\"b  c\"d", u"e"}},
        Case{u"x a\"\"b c", {u"x", u"a\"\"b", u"c"}},
        // An unpaired quote runs to the end of the command.
        Case{u"x a \"b  c  ", {u"x", u"a", u"\"b  c  "}},
        Case{u"x \"a\" \"b c", {u"x", u"\"a\"", u"\"b c"}},
        // Backslashes are ordinary characters to the rule.
        Case{u"x \"C:\\a b\\\" c\"", {u"x", u"\"C:\\a b\\\"", u"c\""}},
        // Nothing at all.
        Case{u"", {}}, Case{u" \t\n\r\f ", {}}));

TEST(CommandLineOf, JoinsTheWordsWithSingleBlanksAfterTheNormalProgramWord) {
  EXPECT_EQ(rebuild::commandLineOf(u"  .\\mksfo.exe \t My\nGame\r\n PARAM.SFO\f"),
            platform::normalProgramPath(u".\\mksfo.exe") + u" My Game PARAM.SFO");
  EXPECT_EQ(rebuild::commandLineOf(u".\\pack-pbp.exe \"/x  y/E.PBP\"  PARAM.SFO"),
            platform::normalProgramPath(u".\\pack-pbp.exe") + u" \"/x  y/E.PBP\" PARAM.SFO");
  // Only the program word is brought into the normal form.
  EXPECT_EQ(rebuild::commandLineOf(u".\\unpack-pbp.exe \"C:\\a\\E.PBP\""),
            platform::normalProgramPath(u".\\unpack-pbp.exe") + u" \"C:\\a\\E.PBP\"");
}

TEST(CommandLineOf, RefusesACommandWithoutWords) {
  EXPECT_THROW(rebuild::commandLineOf(u""), std::invalid_argument);
  EXPECT_THROW(rebuild::commandLineOf(u" \t\n\r\f"), std::invalid_argument);
}

}  // namespace
