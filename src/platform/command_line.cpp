/*
 * Splits one command line into arguments: a first loop reads the program word, then each further
 * argument is read by a loop that counts a run of backslashes before deciding what a following
 * quote means.
 */
#include "platform/command_line.hpp"

namespace platform {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  // The CRT sees a NUL-terminated string.
  if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);

  std::vector<std::string> arguments;
  std::size_t pos = 0;
  const std::size_t end = line.size();

  // The program word: quotes toggle and vanish, backslashes are plain.
  {
    std::string program;
    bool inQuotes = false;
    while (pos < end) {
      const char c = line[pos];
      if (c == '"') {
        inQuotes = !inQuotes;
        ++pos;
        continue;
      }
      if (!inQuotes && isSeparator(c)) break;
      program += c;
      ++pos;
    }
    // Pushed even when empty, so the result always holds at least the program word.
    arguments.push_back(std::move(program));
  }

  // The other arguments.
  for (;;) {
    while (pos < end && isSeparator(line[pos])) ++pos;
    if (pos == end) break;

    std::string argument;
    bool inQuotes = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (pos < end && line[pos] == '\\') {
        ++pos;
        ++backslashes;
      }
      bool copyCharacter = true;
      if (pos < end && line[pos] == '"') {
        if (backslashes % 2 == 0) {
          if (inQuotes && pos + 1 < end && line[pos + 1] == '"') {
            ++pos;  // "" inside quotes: one literal quote, still quoted
          } else {
            copyCharacter = false;
            inQuotes = !inQuotes;
          }
        }
        // Three backslashes then a quote: odd, so the quote stays literal and one backslash is
        // kept; four then a quote: even, quoting toggles and two are kept.
        backslashes /= 2;
      }
      argument.append(backslashes, '\\');
      // Checked after appending the backslashes, so trailing ones at the line's end are kept.
      if (pos == end || (!inQuotes && isSeparator(line[pos]))) break;
      if (copyCharacter) argument += line[pos];
      ++pos;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace platform
