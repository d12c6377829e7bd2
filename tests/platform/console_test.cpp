// The console and file layer, the same on every OS; what only one OS has is
// in console_<os>_test.cpp.
#include "platform/console.hpp"
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "children/child_support.hpp"
#include "platform/delete_file_test.hpp"

namespace {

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

TEST(WriteStatusLine, WritesOneWholeLineOnStandardOutput) {
  children::CapturedOutput captured;
  std::printf("before ");  // still buffered by stdio: it must come first
  platform::writeStatusLine(u"PBP Unpacked");
  platform::writeStatusLine(u"Files Deleted");
  const auto text = captured.finish();
  const std::string end(children::lineEnd());
  EXPECT_EQ(text.out, "before PBP Unpacked" + end + "Files Deleted" + end);
  EXPECT_EQ(text.err, "");
}

TEST(WriteErrorLine, WritesOneWholeLineOnStandardError) {
  children::CapturedOutput captured;
  platform::writeErrorLine("mksfo.exe failed with exit status 2");
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "mksfo.exe failed with exit status 2" + std::string(children::lineEnd()));
  EXPECT_EQ(text.out, "");
}

TEST_F(DeleteFile, DeletesAFileOfTheWorkingDirectoryByItsBareName) {
  std::ofstream("PARAM.SFO") << "x";
  EXPECT_TRUE(platform::deleteFile(u"PARAM.SFO"));
  EXPECT_FALSE(std::filesystem::exists(directory() / "PARAM.SFO"));
  EXPECT_FALSE(platform::deleteFile(u"PARAM.SFO"));  // gone: reported, not thrown
}

TEST_F(DeleteFile, LeavesADirectoryAndReportsIt) {
  std::filesystem::create_directory("ICON0.PNG");
  EXPECT_FALSE(platform::deleteFile(u"ICON0.PNG"));
  EXPECT_TRUE(std::filesystem::is_directory(directory() / "ICON0.PNG"));
}

}  // namespace
