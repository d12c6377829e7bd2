#include "platform/console.hpp"

#include <cstdio>
#include <io.h>
#include <string>
#include <windows.h>

namespace platform {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The handle under the C runtime's descriptor of `stream` (what stdio writes
// to), or the process's standard handle when the runtime has none.
HANDLE osHandleOf(std::FILE* stream, DWORD standardHandle) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle != -1 && handle != -2) return reinterpret_cast<HANDLE>(handle);
  return GetStdHandle(standardHandle);
}

// Writes all of `bytes`, after what stdio still holds for the stream. Bytes
// go out as they are: no text-mode translation of line ends.
void writeWhole(std::FILE* stream, DWORD standardHandle, std::string_view bytes) {
  std::fflush(stream);
  const HANDLE handle = osHandleOf(stream, standardHandle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // no such stream
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
      return;  // nowhere left to report it
    bytes.remove_prefix(written);
  }
}

}  // namespace

// The ANSI code page (CP_ACP), as CreateProcessA will read the line. A lone
// surrogate becomes '?' here already, as on POSIX; so does every character
// the code page cannot hold (its default character is not used: with the
// UTF-8 code page, 65001, no default character may be given).
std::string toSystemEncoding(std::u16string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      wide += static_cast<wchar_t>(text[i]);
      wide += static_cast<wchar_t>(text[++i]);
    } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
      wide += L'?';
    } else {
      wide += static_cast<wchar_t>(text[i]);
    }
  }
  if (wide.empty()) return {};

  const UINT codePage = GetACP();
  const bool utf8 = codePage == CP_UTF8;
  const char questionMark = '?';
  const char* defaultCharacter = utf8 ? nullptr : &questionMark;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, defaultCharacter, nullptr);
  if (length <= 0) return std::string(wide.size(), '?');
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), result.data(),
                      length, defaultCharacter, nullptr);
  return result;
}

// CreateProcessA reads the line in the ANSI code page.
std::string toToolEncoding(std::u16string_view text) { return toSystemEncoding(text); }

void writeStatusLine(std::u16string_view line) {
  std::string bytes = toSystemEncoding(line);
  bytes += "\r\n";
  writeWhole(stdout, STD_OUTPUT_HANDLE, bytes);
}

void writeErrorLine(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  writeWhole(stderr, STD_ERROR_HANDLE, bytes);
}

}  // namespace platform
