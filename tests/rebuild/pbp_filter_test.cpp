#include "rebuild/pbp_filter.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "tools/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A dialog entry over a real path, answering as a plain path does.
class PathEntry : public gui::FileEntry {
 public:
  explicit PathEntry(fs::path path) : path(std::move(path)) {}
  bool isDirectory() const override {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
  }
  std::u16string name() const override { return path.filename().u16string(); }

 private:
  fs::path path;
};

enum class Kind { file, directory, missing };

struct Row {
  const char8_t* path;  // relative to the scratch directory
  Kind kind;
  bool accepted;
};

// Every entry of the filter's table, each a real file or directory, or a
// path that does not exist.
const Row rows[] = {
    {u8"EBOOT.PBP", Kind::file, true},
    {u8"eboot.pbp", Kind::file, true},
    {u8"a.Pbp", Kind::file, true},
    {u8"game.pBP", Kind::file, true},
    {u8".pbp", Kind::file, false},
    {u8"..pbp", Kind::file, true},
    {u8".hidden.pbp", Kind::file, true},
    {u8"EBOOT.", Kind::file, false},
    {u8"EBOOT.PBP.", Kind::file, false},
    {u8"EBOOT", Kind::file, false},
    {u8"x.pbp.bak", Kind::file, false},
    {u8"a.pbpx", Kind::file, false},
    {u8"a.pb", Kind::file, false},
    {u8"a.pbp ", Kind::file, false},
    {u8"my game.pbp", Kind::file, true},
    {u8"a.\uFF50\uFF42\uFF50", Kind::file, false},  // fullwidth p, b, p
    {u8"", Kind::missing, false},                    // an empty name
    {u8"dirs/notes.txt", Kind::directory, true},
    {u8"dirs/EBOOT", Kind::directory, true},
    {u8"new.pbp", Kind::missing, true},
    {u8"new.txt", Kind::missing, false},
    // Not "game.pbp/": on Windows that names the file "game.pBP" above (names
    // are case-insensitive there), which cannot hold a file.
    {u8"folder.pbp/EBOOT", Kind::file, false},
};

// Runs under the named locale, set both for C and for C++, and puts the
// classic one back afterwards.
class PbpFilterTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
        << GetParam() << " is not installed (scripts/install-test-locales generates it)";
#ifndef _WIN32  // mingw's libstdc++ has only the "C" locale for C++ (generic model)
    try {
      std::locale::global(std::locale(GetParam()));
    } catch (const std::runtime_error& e) {
      FAIL() << GetParam() << ": " << e.what();
    }
#endif
    for (const Row& row : rows) {
      const fs::path path = scratch.path() / row.path;
      if (row.kind == Kind::directory) {
        fs::create_directories(path);
      } else if (row.kind == Kind::file) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "not read by the filter";
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
      }
    }
  }

  void TearDown() override {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }

  ScratchDir scratch;
  const PBPFilter filter;
};

TEST_P(PbpFilterTest, AcceptsDirectoriesAndPbpFilesOnly) {
  for (const Row& row : rows) {
    const fs::path path = row.path[0] == 0 ? fs::path() : scratch.path() / row.path;
    SCOPED_TRACE(path.string());
    EXPECT_EQ(fs::exists(path), row.kind != Kind::missing);
    EXPECT_EQ(filter.accept(PathEntry(path)), row.accepted);
  }
}

TEST_P(PbpFilterTest, DescriptionNeverChanges) {
  EXPECT_EQ(filter.description(), u"PSP Executables");
  for (const Row& row : rows) {
    filter.accept(PathEntry(scratch.path() / row.path));
  }
  EXPECT_EQ(filter.description(), u"PSP Executables");
}

#ifdef _WIN32
// The same four by their Windows names: the C runtime knows no "tr_TR.UTF-8".
constexpr const char* locales[] = {"English_United States.1252", "Turkish_Turkey.1254",
                                   "Azerbaijani (Latin)_Azerbaijan.1254", "Lithuanian_Lithuania.1257"};
#else
constexpr const char* locales[] = {"en_US.UTF-8", "tr_TR.UTF-8", "az_AZ.UTF-8", "lt_LT.UTF-8"};
#endif
constexpr const char* localeNames[] = {"en_US", "tr_TR", "az_AZ", "lt_LT"};

INSTANTIATE_TEST_SUITE_P(Locales, PbpFilterTest, testing::ValuesIn(locales),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(localeNames[info.index]);
                         });

}  // namespace
