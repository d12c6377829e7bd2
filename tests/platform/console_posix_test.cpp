#include "platform/console.hpp"
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard output and error into files for the object's life (own copy: this
// test needs none of the children).
class Capture {
 public:
  explicit Capture(int fd) : fd(fd) {
    std::fflush(nullptr);
    char name[] = "/tmp/varnholt-console-XXXXXX";
    file = mkostemp(name, O_CLOEXEC);
    unlink(name);
    saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    dup2(file, fd);
  }
  std::string finish() {
    std::fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    lseek(file, 0, SEEK_SET);
    std::string content;
    char buffer[256];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
    close(file);
    return content;
  }

 private:
  int fd;
  int file;
  int saved;
};

bool environmentIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (!locale) return false;
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset == "UTF-8";
}

TEST(ToSystemEncoding, KeepsAscii) {
  EXPECT_EQ(platform::toSystemEncoding(u".\\mksfo.exe \"C:\\a b\" PARAM.SFO\t\n"),
            ".\\mksfo.exe \"C:\\a b\" PARAM.SFO\t\n");
  EXPECT_EQ(platform::toSystemEncoding(u""), "");
}

TEST(ToSystemEncoding, TurnsLoneSurrogatesIntoQuestionMarks) {
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(u"a") + char16_t(0xDC00) + u"b"), "a?b");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(1, char16_t(0xDBFF))), "?");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "??");
}

TEST(ToSystemEncoding, UsesTheEnvironmentsUtf8WhateverTheProgramsLocale) {
  ASSERT_TRUE(environmentIsUtf8()) << "the tests run with LC_ALL=C.UTF-8";
  std::setlocale(LC_ALL, "C");  // the program's own locale does not matter
  EXPECT_EQ(platform::toSystemEncoding(u"\u00E9\u6F22"), "\xC3\xA9\xE6\xBC\xA2");
  EXPECT_EQ(platform::toSystemEncoding(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::toSystemEncoding(u"x\U0001F600" + std::u16string(1, char16_t(0xD83D))),
            "x\xF0\x9F\x98\x80?");
}

TEST(WriteStatusLine, WritesOneWholeLineOnStandardOutput) {
  Capture out(STDOUT_FILENO);
  std::printf("before ");  // still buffered by stdio: it must come first
  platform::writeStatusLine(u"PBP Unpacked");
  platform::writeStatusLine(u"Files Deleted");
  EXPECT_EQ(out.finish(), "before PBP Unpacked\nFiles Deleted\n");
}

TEST(WriteErrorLine, WritesOneWholeLineOnStandardError) {
  Capture err(STDERR_FILENO);
  platform::writeErrorLine("mksfo.exe failed with exit status 2");
  EXPECT_EQ(err.finish(), "mksfo.exe failed with exit status 2\n");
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

class DeleteFile : public testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    char pattern[] = "/tmp/varnholt-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }
  std::filesystem::path previous;
  std::filesystem::path directory;
};

TEST_F(DeleteFile, DeletesAFileOfTheWorkingDirectoryByItsBareName) {
  std::ofstream("PARAM.SFO") << "x";
  EXPECT_TRUE(platform::deleteFile(u"PARAM.SFO"));
  EXPECT_FALSE(std::filesystem::exists(directory / "PARAM.SFO"));
  EXPECT_FALSE(platform::deleteFile(u"PARAM.SFO"));  // gone: reported, not thrown
}

TEST_F(DeleteFile, NamesTheFileInTheSystemEncoding) {
  ASSERT_TRUE(environmentIsUtf8()) << "the tests run with LC_ALL=C.UTF-8";
  std::ofstream("\xC3\xA9t\xC3\xA9.PNG") << "x";
  EXPECT_TRUE(platform::deleteFile(u"\u00E9t\u00E9.PNG"));
  EXPECT_FALSE(std::filesystem::exists(directory / "\xC3\xA9t\xC3\xA9.PNG"));
}

TEST_F(DeleteFile, LeavesADirectoryAndReportsIt) {
  std::filesystem::create_directory("ICON0.PNG");
  EXPECT_FALSE(platform::deleteFile(u"ICON0.PNG"));
  EXPECT_TRUE(std::filesystem::is_directory(directory / "ICON0.PNG"));
}

}  // namespace
