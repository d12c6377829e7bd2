// The Microsoft C runtime's command-line splitter, as the Universal CRT
// (Visual Studio 2015 and later) applies it.
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;
using namespace std::string_literals;

struct Case {
  std::string line;
  Arguments expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.line); }


class SplitCommandLine : public testing::TestWithParam<Case> {};

TEST_P(SplitCommandLine, GivesTheArgumentsOfTheMicrosoftRuntime) {
  EXPECT_EQ(platform::splitCommandLine(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLine,
    testing::Values(
        // Separators: runs of blanks and tabs; nothing else separates.
        Case{"p a b", {"p", "a", "b"}},
        Case{"p  a \t\tb  \t", {"p", "a", "b"}},
        Case{"p a\nb\rc\fd", {"p", "a\nb\rc\fd"}},
        Case{"./mksfo.exe PARAM.SFO", {"./mksfo.exe", "PARAM.SFO"}},
        // Quotes group and are removed.
        Case{"p \"a b c\" d e", {"p", "a b c", "d", "e"}},
        Case{"p a\"b c\"d e", {"p", "ab cd", "e"}},
        Case{"p \"a  b\t c\"", {"p", "a  b\t c"}},
        Case{"p \"\"", {"p", ""}},
        Case{"p \"\" x", {"p", "", "x"}},
        // An unclosed quote runs to the end of the line.
        Case{"p \"a  b  ", {"p", "a  b  "}},
        Case{"p \"", {"p", ""}},
        // Backslashes: literal unless before a quote; 2n -> n and the quote
        // delimits, 2n+1 -> n and a literal quote.
        Case{R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        Case{R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        Case{R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        Case{R"(p a\"b)", {"p", "a\"b"}},
        Case{R"(p a\\"b c")", {"p", R"(a\b c)"}},
        Case{R"(p "ab\"c" "\\" d)", {"p", "ab\"c", "\\", "d"}},
        Case{R"(p C:\dir\ x)", {"p", R"(C:\dir\)", "x"}},
        Case{R"(p "C:\dir\" x)", {"p", R"(C:\dir" x)"}},
        Case{R"(p "C:\dir\\" x)", {"p", R"(C:\dir\)", "x"}},
        Case{R"(p a\\)", {"p", R"(a\\)"}},
        // Two quotes inside a quoted part: one literal quote, still quoted
        // (the rule since msvcr80; msvcrt.dll ended the quoted part there).
        Case{R"(p "a""b")", {"p", "a\"b"}},
        Case{R"(p "a""b c")", {"p", "a\"b c"}},
        Case{R"(p """")", {"p", "\""}},
        Case{R"(p a"b"" c d)", {"p", "ab\" c d"}},
        // Outside quotes, "" opens and closes an empty quoted part.
        Case{R"(p a""b)", {"p", "ab"}},
        // The program word: quotes toggle and vanish, backslashes are plain.
        Case{R"(.\unpack-pbp.exe x)", {R"(.\unpack-pbp.exe)", "x"}},
        Case{R"("./my tool.exe" x)", {"./my tool.exe", "x"}},
        Case{R"(./my" "tool.exe x)", {"./my tool.exe", "x"}},
        Case{R"(./tool\" x)", {"./tool\\ x"}},
        Case{R"(./tool\\"a b" c)", {"./tool\\\\a b", "c"}},
        Case{"./tool\tx", {"./tool", "x"}},
        // Edges: the program word is always there.
        Case{"", {""}},
        Case{" p a", {"", "p", "a"}},
        Case{"p", {"p"}},
        Case{"p ", {"p"}},
        // The line ends at a NUL character.
        Case{"p a\0b c"s, {"p", "a"}},
        // Bytes of UTF-8 characters pass untouched.
        Case{"p \"\xC3\xA9 \xE6\xBC\xA2\" \xF0\x9F\x98\x80", {"p", "\xC3\xA9 \xE6\xBC\xA2", "\xF0\x9F\x98\x80"}}));

// Quotes one argument so that the runtime gives it back as it is.
std::string quoteArgument(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::string randomText(std::mt19937& random, const std::string& alphabet, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
  return text;
}

const std::string alphabet = std::string("ab \t\\\"\n\r\f.:/xyz") + "\xC3\xA9";

TEST(SplitCommandLineProperty, AnyArgumentsQuotedTheCanonicalWayComeBack) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 5000; ++round) {
    Arguments arguments{"./p"};
    std::string line = "./p";
    for (int i = random() % 5; i > 0; --i) {
      arguments.push_back(randomText(random, alphabet, 12));
      line += ' ' + quoteArgument(arguments.back());
    }
    ASSERT_EQ(platform::splitCommandLine(line), arguments) << line;
  }
}

TEST(SplitCommandLineProperty, APathWithoutQuoteOrTrailingBackslashBetweenQuotesComesBack) {
  std::mt19937 random(4711);
  const std::string pathAlphabet = std::string("ab \t\\\n\r\f.:/xyz") + "\xC3\xA9";
  for (int round = 0; round < 5000; ++round) {
    std::string path = randomText(random, pathAlphabet, 20);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const std::string line = "./pack-pbp.exe \"" + path + "\" PARAM.SFO";
    ASSERT_EQ(platform::splitCommandLine(line), (Arguments{"./pack-pbp.exe", path, "PARAM.SFO"})) << line;
  }
}

}  // namespace
