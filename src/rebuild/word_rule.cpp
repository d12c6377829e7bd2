/*
 * Turns a tool command into the child's command line: cutIntoWords splits it by the quote-aware
 * word rule, and commandLineOf brings only the first word into the platform's program-path form,
 * then joins all words with single blanks.
 */
#include "rebuild/word_rule.hpp"

#include <stdexcept>

#include "platform/process.hpp"

namespace rebuild {

bool isWordRuleWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

std::vector<std::u16string> cutIntoWords(std::u16string_view command) {
  std::vector<std::u16string> words;
  std::u16string word;
  bool inWord = false;
  bool inQuotes = false;
  for (const char16_t c : command) {
    if (!inQuotes && isWordRuleWhiteSpace(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    // The quote is appended as well as toggled, so a "b c" gives the two words a and "b c".
    if (c == u'"') inQuotes = !inQuotes;
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::u16string commandLineOf(std::u16string_view command) {
  std::vector<std::u16string> words = cutIntoWords(command);
  if (words.empty()) throw std::invalid_argument("runTool: the command holds no word");
  std::u16string line = platform::normalProgramPath(std::move(words.front()));
  for (std::size_t i = 1; i < words.size(); ++i) {
    line += u' ';
    line += words[i];
  }
  return line;
}

}  // namespace rebuild
