#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text in the system's 8-bit encoding (the locale's on POSIX, the ANSI code
// page on Windows); characters it cannot hold become '?'.
std::string toSystemEncoding(std::u16string_view text);

// One whole line on standard output, ended by the platform's line end and
// flushed at once.
void writeStatusLine(std::u16string_view line);

// One whole line on standard error.
void writeErrorLine(std::string_view line);

}  // namespace platform
