// The rebuild of a real package on Windows, end to end with the stand-in
// tools as Windows programs: rebuildPackage given a path, no dialog. The
// status lines end in CR LF; each tool receives the same arguments as on
// Linux for the same inputs.
#include "rebuild/rebuild_pipeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "children/child_support.hpp"
#include "platform/console.hpp"
#include "tools/psp_formats.hpp"
#include "tools/stand_ins.hpp"
#include "tools/tool_log.hpp"

namespace {

namespace fs = std::filesystem;
using tool_log::ToolCall;

const std::vector<std::string> packerTail{"PARAM.SFO", "ICON0.PNG", "NULL", "NULL", "NULL",
                                          "NULL",      "UNKNOWN.PSP", "NULL"};

class RebuildPackageTest : public testing::Test {
 protected:
  RebuildPackageTest() {
    // The scratch directory's recorders go first: mingw's libstdc++ 12 does
    // not overwrite with copy_file's overwrite_existing.
    for (const char* tool : {"unpack-pbp.exe", "mksfo.exe", "pack-pbp.exe"}) fs::remove(scratch.path / tool);
    installStandIns(scratch.path);
    fs::create_directories(scratch.path / "My Games" / "A  B");
    package = scratch.path / "My Games" / "A  B" / "EBOOT.PBP";
    psp::writeFile(package, psp::buildPbp(original));
    _putenv_s(tool_log::variable, (scratch.path / "tools.log").string().c_str());
  }
  ~RebuildPackageTest() override { _putenv_s(tool_log::variable, ""); }

  struct Pressed {
    bool done;
    std::string out;
    std::string err;
  };
  Pressed rebuild(const std::u16string& name) {
    children::CapturedOutput captured;
    const bool done = rebuildPackage(package.u16string(), [&] { return name; });
    const auto text = captured.finish();
    return {done, text.out, text.err};
  }

  std::vector<ToolCall> calls() const { return tool_log::read(scratch.path / "tools.log"); }

  children::ScratchDirectory scratch;  // the working directory
  const psp::PbpMembers original = sampleMembers();
  fs::path package;
};

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(RebuildPackageTest, RebuildsThePackageInPlaceWithCrLfStatusLines) {
  const Pressed pressed = rebuild(u"My Game");
  EXPECT_TRUE(pressed.done) << pressed.err;
  const std::string shown = platform::toSystemEncoding(package.u16string());
  EXPECT_EQ(pressed.out, crlfLines({shown, "PBP Unpacked", "Files Deleted", "SFO Made", "PBP Packed",
                                    "Files Deleted"}));
  EXPECT_EQ(pressed.err, "");

  const psp::PbpMembers rebuilt = psp::parsePbp(psp::readFile(package));
  EXPECT_EQ(psp::parseSfo(rebuilt[psp::paramSfo]),
            (psp::Sfo{{"CATEGORY", std::string("MG")}, {"TITLE", std::string("My Game")}}));
  EXPECT_EQ(rebuilt[psp::icon0Png], original[psp::icon0Png]);
  EXPECT_EQ(rebuilt[psp::dataPsp], original[psp::dataPsp]);
  for (const char* name : psp::unpackedNames) EXPECT_FALSE(fs::exists(scratch.path / name)) << name;

  // The same words as on Linux: the path whole, its run of blanks kept, the
  // name's words one by one. (The path itself is a Windows path here.)
  std::vector<std::string> packed{shown};
  packed.insert(packed.end(), packerTail.begin(), packerTail.end());
  EXPECT_EQ(calls(), (std::vector<ToolCall>{{"unpack-pbp.exe", {shown}},
                                            {"mksfo.exe", {"My", "Game", "PARAM.SFO"}},
                                            {"pack-pbp.exe", packed}}));
}

TEST_F(RebuildPackageTest, AnEmptyNameLeavesParamSfoTheMakersOnlyArgument) {
  const Pressed pressed = rebuild(u"");
  EXPECT_TRUE(pressed.done) << pressed.err;
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[1], (ToolCall{"mksfo.exe", {"PARAM.SFO"}}));
}

TEST_F(RebuildPackageTest, AMissingToolEndsThePressWithOneCrLfLineOnStandardError) {
  fs::remove(scratch.path / "mksfo.exe");
  const Pressed pressed = rebuild(u"Game");
  EXPECT_FALSE(pressed.done);
  const std::string shown = platform::toSystemEncoding(package.u16string());
  EXPECT_EQ(pressed.out, crlfLines({shown, "PBP Unpacked", "Files Deleted"}));
  EXPECT_EQ(pressed.err.rfind("mksfo.exe could not be started: ", 0), 0u) << pressed.err;
  EXPECT_EQ(std::count(pressed.err.begin(), pressed.err.end(), '\n'), 1) << pressed.err;
  EXPECT_TRUE(pressed.err.ends_with("\r\n")) << pressed.err;
  EXPECT_EQ(psp::readFile(package), psp::buildPbp(original));
}

TEST_F(RebuildPackageTest, AFailingToolEndsThePressAndLeavesThePackage) {
  psp::writeFile(package, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'b', 'p'});
  const Pressed pressed = rebuild(u"Game");
  EXPECT_FALSE(pressed.done);
  EXPECT_EQ(pressed.err, "unpack-pbp.exe failed with exit status 1\r\n");
  EXPECT_EQ(psp::readFile(package), (psp::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'b', 'p'}));
}

}  // namespace
