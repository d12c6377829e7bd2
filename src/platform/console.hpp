#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text in the system's 8-bit encoding (the locale's on POSIX, the ANSI code
// page on Windows), as the terminal expects it; characters it cannot hold
// become '?'.
std::string toSystemEncoding(std::u16string_view text);

// Text as it is handed to the tools and used as a file name: UTF-8 on POSIX,
// the encoding the toolkit reads file names in whatever the locale, so the
// file chosen is the file named; the ANSI code page on Windows. Characters it
// cannot hold (a lone surrogate; on Windows, what the code page lacks) become
// '?'.
std::string toToolEncoding(std::u16string_view text);

// One whole line on standard output, ended by the platform's line end and
// flushed at once.
void writeStatusLine(std::u16string_view line);

// One whole line on standard error.
void writeErrorLine(std::string_view line);

}  // namespace platform
