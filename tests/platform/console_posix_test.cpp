// The POSIX console and file layer alone: the locale's UTF-8, a reader that
// went away.
#include "platform/console.hpp"
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/delete_file_test.hpp"
#include "platform/locale_posix.hpp"

namespace {

TEST(ToSystemEncoding, UsesTheEnvironmentsUtf8WhateverTheProgramsLocale) {
  ASSERT_TRUE(environmentIsUtf8()) << "the tests run with LC_ALL=C.UTF-8";
  std::setlocale(LC_ALL, "C");  // the program's own locale does not matter
  EXPECT_EQ(platform::toSystemEncoding(u"\u00E9\u6F22"), "\xC3\xA9\xE6\xBC\xA2");
  EXPECT_EQ(platform::toSystemEncoding(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::toSystemEncoding(u"x\U0001F600" + std::u16string(1, char16_t(0xD83D))),
            "x\xF0\x9F\x98\x80?");
}

TEST(WriteStatusLine, OutlivesAReaderThatWentAway) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const int saved = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  platform::writeStatusLine(u"PBP Unpacked");  // SIGPIPE would end the test here
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(ends[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// UTF-8 whatever the locale: the name the tools were given.
TEST_F(DeleteFile, NamesTheFileInUtf8) {
  std::ofstream("\xC3\xA9t\xC3\xA9.PNG") << "x";
  EXPECT_EQ(platform::deleteFile(u"\u00E9t\u00E9.PNG"), std::error_code());
  EXPECT_FALSE(std::filesystem::exists(directory() / "\xC3\xA9t\xC3\xA9.PNG"));
}

}  // namespace
