#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits one command line into an argument vector the way the Microsoft C
// runtime does when a Windows program starts, so that a tool started here
// receives exactly the arguments it would receive on Windows from the same
// line. The rules are those of the Universal CRT (Visual Studio 2015 and
// later; the same as msvcr80 and later in this respect, not the older
// msvcrt.dll):
//
// - The program word (argv[0]) ends at the first blank or tab outside double
//   quotes; every double quote in it toggles quoting and is removed;
//   backslashes are ordinary characters there.
// - Other arguments are separated by runs of blanks and tabs outside double
//   quotes. A run of backslashes followed by a double quote: 2n backslashes
//   give n backslashes and the quote opens or closes a quoted part; 2n+1
//   backslashes give n backslashes and a literal quote. Backslashes not
//   followed by a double quote are literal. Inside a quoted part, two double
//   quotes in a row give one literal quote and the quoted part goes on. An
//   unclosed quoted part runs to the end of the line.
// - The line ends at its end or at its first NUL character.
//
// The split works on 8-bit text: the characters that matter (blank, tab,
// double quote, backslash) are ASCII, and no byte of a multi-byte UTF-8
// character equals one of them. The result always holds the program word,
// possibly empty.
std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace platform
