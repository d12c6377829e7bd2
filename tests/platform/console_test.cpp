// The console and file layer, the same on every OS; what only one OS has is
// in console_<os>_test.cpp.
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/folder_lock.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "children/child_support.hpp"
#include "platform/delete_file_test.hpp"

namespace {

// Every byte must come back unchanged, including the backslashes, quotes, tab and newline that the
// caller's command lines carry; the empty string must give an empty string with nothing added.
TEST(ToSystemEncoding, KeepsAscii) {
  EXPECT_EQ(platform::toSystemEncoding(u".\\mksfo.exe \"C:\\a b\" PARAM.SFO\t\n"),
            ".\\mksfo.exe \"C:\\a b\" PARAM.SFO\t\n");
  EXPECT_EQ(platform::toSystemEncoding(u""), "");
}

// toToolEncoding follows the same rule as toSystemEncoding for a high surrogate 0xD800 with no low
// one after it: that code unit alone becomes one '?', and the 'a' and 'b' around it stay as they
// are.
TEST(ToToolEncoding, KeepsAsciiAndTurnsLoneSurrogatesIntoQuestionMarks) {
  EXPECT_EQ(platform::toToolEncoding(u".\\mksfo.exe MyGame PARAM.SFO"), ".\\mksfo.exe MyGame PARAM.SFO");
  EXPECT_EQ(platform::toToolEncoding(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
}

TEST(ToSystemEncoding, TurnsLoneSurrogatesIntoQuestionMarks) {
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(u"a") + char16_t(0xDC00) + u"b"), "a?b");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string(1, char16_t(0xDBFF))), "?");
  EXPECT_EQ(platform::toSystemEncoding(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "??");
}

// "before " is still in stdio's buffer when the status lines are written, and the expected text
// puts it first, so writeStatusLine must keep its output in order with stdio's.
TEST(WriteStatusLine, WritesOneWholeLineOnStandardOutput) {
  children::CapturedOutput captured;
  std::printf("before ");  // still buffered by stdio: it must come first
  platform::writeStatusLine(u"PBP Unpacked");
  platform::writeStatusLine(u"Files Deleted");
  const auto text = captured.finish();
  // The platform's line end is compared rather than a bare "\n", so one expectation holds whatever
  // the line end is.
  const std::string end(children::lineEnd());
  EXPECT_EQ(text.out, "before PBP Unpacked" + end + "Files Deleted" + end);
  EXPECT_EQ(text.err, "");
}

// The error line goes to standard error with the platform line end added, and standard output
// stays empty.
TEST(WriteErrorLine, WritesOneWholeLineOnStandardError) {
  children::CapturedOutput captured;
  platform::writeErrorLine("mksfo.exe failed with exit status 2");
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "mksfo.exe failed with exit status 2" + std::string(children::lineEnd()));
  EXPECT_EQ(text.out, "");
}

// The fixture makes a scratch directory the working directory, so the bare name resolves inside
// it, and directory() / name checks that same file.
TEST_F(DeleteFile, DeletesAFileOfTheWorkingDirectoryByItsBareName) {
  std::ofstream("PARAM.SFO") << "x";
  EXPECT_EQ(platform::deleteFile(u"PARAM.SFO"), std::error_code());
  EXPECT_FALSE(std::filesystem::exists(directory() / "PARAM.SFO"));
  // Gone: told apart from every other failure, not thrown.
  EXPECT_EQ(platform::deleteFile(u"PARAM.SFO"), std::errc::no_such_file_or_directory);
}

// A directory of that name is kept, and the error differs from no_such_file_or_directory, so a
// caller can tell "already gone" from "could not delete".
TEST_F(DeleteFile, LeavesADirectoryAndReportsIt) {
  std::filesystem::create_directory("ICON0.PNG");
  const std::error_code error = platform::deleteFile(u"ICON0.PNG");
  EXPECT_TRUE(error);
  EXPECT_NE(error, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(std::filesystem::is_directory(directory() / "ICON0.PNG"));
}

// The intact copy of a package, and putting it back.
using CopyAndPutBack = DeleteFile;

// The target must not exist yet: the second copy, from a changed source, gives file_exists and
// leaves the first copy's bytes in place.
TEST_F(CopyAndPutBack, CopyToNewFileNeverOverwrites) {
  std::ofstream("EBOOT.PBP", std::ios::binary) << "the package";
  EXPECT_EQ(platform::copyToNewFile("EBOOT.PBP", "ORIGINAL.PBP"), std::error_code());
  EXPECT_EQ(children::readFile("ORIGINAL.PBP"), "the package");

  std::ofstream("EBOOT.PBP", std::ios::binary) << "another package";
  EXPECT_EQ(platform::copyToNewFile("EBOOT.PBP", "ORIGINAL.PBP"), std::errc::file_exists);
  EXPECT_EQ(children::readFile("ORIGINAL.PBP"), "the package");

  // A missing source gives no_such_file_or_directory and creates no target file.
  EXPECT_EQ(platform::copyToNewFile("MISSING.PBP", "COPY.PBP"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists("COPY.PBP"));
}

// The target must end up as exactly the source's bytes: going from 43 bytes down to "short" (5
// bytes) must cut off the old tail, and going up to 35 bytes must lengthen the file.
TEST_F(CopyAndPutBack, OverwriteInPlaceLeavesExactlyTheSource) {
  std::ofstream("EBOOT.PBP", std::ios::binary) << "a package grown long by a packer gone wrong";
  std::ofstream("SHORT.PBP", std::ios::binary) << "short";
  std::ofstream("LONG.PBP", std::ios::binary) << "a package longer than the short one";

  EXPECT_EQ(platform::overwriteInPlace("EBOOT.PBP", "SHORT.PBP"), std::error_code());
  EXPECT_EQ(children::readFile("EBOOT.PBP"), "short");
  EXPECT_EQ(platform::overwriteInPlace("EBOOT.PBP", "LONG.PBP"), std::error_code());
  EXPECT_EQ(children::readFile("EBOOT.PBP"), "a package longer than the short one");

  // Never a new file in place of a missing one.
  EXPECT_EQ(platform::overwriteInPlace("MISSING.PBP", "SHORT.PBP"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists("MISSING.PBP"));
}

// The lock of the working folder: one holder at a time, in this process as
// in any other, free again once let go of.
using WorkingFolderLock = DeleteFile;

// Both locks are made in this same thread, and the second constructor returns at once with
// resource_unavailable_try_again; once the block ends and both are destroyed, a new lock succeeds,
// so destruction lets the lock go.
TEST_F(WorkingFolderLock, HasOneHolderAtATime) {
  {
    const platform::WorkingFolderLock first;
    ASSERT_EQ(first.error(), std::error_code());
    const platform::WorkingFolderLock second;
    EXPECT_EQ(second.error(), std::errc::resource_unavailable_try_again);
  }
  const platform::WorkingFolderLock again;
  EXPECT_EQ(again.error(), std::error_code());
}

}  // namespace
