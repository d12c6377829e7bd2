#include "platform/console.hpp"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <csignal>
#include <locale.h>
#include <pthread.h>
#include <time.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// The character encoding named by the environment (LC_ALL, LC_CTYPE, LANG),
// whatever setlocale the program itself did; "C" when that locale is not
// installed.
locale_t environmentLocale() {
  static const locale_t locale = [] {
    locale_t fromEnvironment = newlocale(LC_CTYPE_MASK, "", locale_t{});
    return fromEnvironment ? fromEnvironment : newlocale(LC_CTYPE_MASK, "C", locale_t{});
  }();
  return locale;
}

// Makes a locale the calling thread's for the guard's lifetime.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t locale) : previous(locale ? uselocale(locale) : locale_t{}) {}
  ~ThreadLocale() {
    if (previous) uselocale(previous);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous;
};

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Calls `emit` with each character of `text`, a surrogate pair joined into
// one; a lone surrogate, which no encoding holds, gives a '?'.
template <typename Emit>
void forEachCharacter(std::u16string_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      emit(0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
      emit(U'?');
    } else {
      emit(char32_t(text[i]));
    }
  }
}

// A reader of our output that went away must not end the program in the
// middle of a rebuild: while the guard lives, SIGPIPE is held back for this
// thread, and one raised meanwhile is taken back; the write just fails.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard() {
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  }
  ~BrokenPipeGuard() {
    if (!alreadyPending) {
      const timespec now{};
      while (sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  sigset_t pipe;
  sigset_t previous;
  bool alreadyPending;
};

// Writes all of `bytes` to `fd`, after what stdio still holds for it.
void writeWhole(std::FILE* stream, int fd, std::string_view bytes) {
  const BrokenPipeGuard guard;
  std::fflush(stream);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string toSystemEncoding(std::u16string_view text) {
  const ThreadLocale useEnvironmentLocale(environmentLocale());
  std::string result;
  result.reserve(text.size());
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  forEachCharacter(text, [&](char32_t codePoint) {
    const std::size_t length = std::wcrtomb(buffer, static_cast<wchar_t>(codePoint), &state);
    if (length == static_cast<std::size_t>(-1)) {
      result += '?';
      state = std::mbstate_t{};
    } else {
      result.append(buffer, length);
    }
  });
  // A stateful encoding may need a closing shift sequence.
  const std::size_t length = std::wcrtomb(buffer, L'\0', &state);
  if (length != static_cast<std::size_t>(-1) && length > 1) result.append(buffer, length - 1);
  return result;
}

std::string toToolEncoding(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  forEachCharacter(text, [&](char32_t c) {
    // UTF-8: the lead byte marks the length, each further byte carries 6 bits.
    const int further = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    constexpr unsigned char lead[] = {0x00, 0xC0, 0xE0, 0xF0};
    result += static_cast<char>(lead[further] | (c >> (6 * further)));
    for (int i = further - 1; i >= 0; --i) result += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
  });
  return result;
}

void writeStatusLine(std::u16string_view line) {
  std::string bytes = toSystemEncoding(line);
  bytes += '\n';
  writeWhole(stdout, STDOUT_FILENO, bytes);
}

void writeErrorLine(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  writeWhole(stderr, STDERR_FILENO, bytes);
}

}  // namespace platform
