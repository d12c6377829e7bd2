// The Windows console and file layer: the ANSI code page, CR LF line ends,
// deletion by the exact UTF-16 name.
#include "platform/console.hpp"
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "children/child_support_windows.hpp"

namespace {

TEST(ToSystemEncoding, KeepsAscii) {
  EXPECT_EQ(platform::toSystemEncoding(u".\\mksfo.exe \"C:\\a b\" PARAM.SFO\t\n"),
            ".\\mksfo.exe \"C:\\a b\" PARAM.SFO\t\n");
  EXPECT_EQ(platform::toSystemEncoding(u""), "");
}

TEST(ToSystemEncoding, TurnsLoneSurrogatesIntoQuestionMarks) {
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(u"a") + char16_t(0xDC00) + u"b"), "a?b");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "??");
}

TEST(ToSystemEncoding, UsesTheAnsiCodePageWithQuestionMarksForTheRest) {
  ASSERT_EQ(GetACP(), 1252u) << "the tests run with LC_ALL=C.UTF-8, which Wine maps to code page 1252";
  EXPECT_EQ(platform::toSystemEncoding(u"Zo\u00EB \u20AC"), "Zo\xEB \x80");
  EXPECT_EQ(platform::toSystemEncoding(u"\u6F22"), "?");
  // No best fit: a character the code page cannot hold never becomes a
  // look-alike, least of all a quote or a backslash that would change how
  // the child splits its line.
  EXPECT_EQ(platform::toSystemEncoding(u"\uFF02\uFF3C\u0101"), "???");
  const std::string emoji = platform::toSystemEncoding(u"\U0001F600");
  EXPECT_TRUE(emoji == "?" || emoji == "??") << emoji;
}

TEST(WriteStatusLine, WritesOneWholeLineEndedByCrLf) {
  children::CapturedOutput captured;
  std::printf("before ");  // still buffered by stdio: it must come first
  platform::writeStatusLine(u"PBP Unpacked");
  platform::writeStatusLine(u"Files Deleted");
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "before PBP Unpacked\r\nFiles Deleted\r\n");
  EXPECT_EQ(text.err, "");
}

TEST(WriteErrorLine, WritesOneWholeLineOnStandardError) {
  children::CapturedOutput captured;
  platform::writeErrorLine("mksfo.exe failed with exit status 2");
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "mksfo.exe failed with exit status 2\r\n");
  EXPECT_EQ(text.out, "");
}

class DeleteFile : public testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    directory = std::filesystem::temp_directory_path() / ("varnholt-files-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directory(directory);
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

// DeleteFileW takes the exact name: one that the ANSI code page cannot hold
// is deleted too, where its ANSI form ("?.PNG") names no file at all.
TEST_F(DeleteFile, TakesTheExactUtf16Name) {
  const std::filesystem::path name(L"\u6F22\u00E9.PNG");
  std::ofstream(directory / name) << "x";
  ASSERT_TRUE(std::filesystem::exists(directory / name));
  EXPECT_TRUE(platform::deleteFile(u"\u6F22\u00E9.PNG"));
  EXPECT_FALSE(std::filesystem::exists(directory / name));
}

TEST_F(DeleteFile, LeavesADirectoryAndReportsIt) {
  std::filesystem::create_directory("ICON0.PNG");
  EXPECT_FALSE(platform::deleteFile(u"ICON0.PNG"));
  EXPECT_TRUE(std::filesystem::is_directory(directory / "ICON0.PNG"));
}

}  // namespace
