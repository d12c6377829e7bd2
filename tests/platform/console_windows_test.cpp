// The Windows console and file layer alone: the ANSI code page, deletion by
// the exact UTF-16 name.
#include "platform/console.hpp"
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "platform/delete_file_test.hpp"

namespace {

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

// DeleteFileW takes the exact name: one that the ANSI code page cannot hold
// is deleted too, where its ANSI form ("?.PNG") names no file at all.
TEST_F(DeleteFile, TakesTheExactUtf16Name) {
  const std::filesystem::path name(L"\u6F22\u00E9.PNG");
  std::ofstream(directory() / name) << "x";
  ASSERT_TRUE(std::filesystem::exists(directory() / name));
  EXPECT_EQ(platform::deleteFile(u"\u6F22\u00E9.PNG"), std::error_code());
  EXPECT_FALSE(std::filesystem::exists(directory() / name));
}

}  // namespace
