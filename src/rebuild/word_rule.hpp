#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rebuild {

// White space of the runner's word rule: blank, tab, line feed, carriage
// return and form feed.
bool isWordRuleWhiteSpace(char16_t c);

// Cuts a command into words at white space. White space inside a pair of
// double quotes is kept as it stands and does not cut, so a quoted path
// reaches the tool whole; an unpaired quote runs to the end of the command; the
// quotes stay in their words where they stood. Outside quotes, white space at
// either end yields no word and a run of it cuts once, so no word is empty.
std::vector<std::u16string> cutIntoWords(std::u16string_view command);

// The child's command line: the words of `command`, the first brought into
// the platform's normal form of a program path, joined with single blanks.
// Throws std::invalid_argument when `command` holds no word.
std::u16string commandLineOf(std::u16string_view command);

}  // namespace rebuild
