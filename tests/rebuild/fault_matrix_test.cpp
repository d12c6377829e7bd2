// Every fault a press can meet, end to end: the stand-in tools (or small
// misbehaving fakes under their names) in a real working directory and a real
// package. Each row checks what was printed, which tools ran, which working
// files are left, and that the package is either correctly rebuilt or
// byte-for-byte unchanged.
#include "rebuild/rebuild_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "rebuild/press_scene.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

const std::vector<std::string> toolNames{"unpack-pbp.exe", "mksfo.exe", "pack-pbp.exe"};
const char* const standIns[] = {VARNHOLT_UNPACK_PBP, VARNHOLT_MKSFO, VARNHOLT_PACK_PBP};

// Where a press ends: before anything runs, at one of the tools (indexes into
// toolNames), or not at all.
enum Stop { atUnpacker, atMaker, atPacker, never, beforeStart };

const bool runsAsRoot = geteuid() == 0;

std::string utf8(const std::u16string& text) { return fs::path(text).string(); }

// The ground of a press, with a package in it.
struct Scene : press::Scene {
  Scene() : package(writePackage("EBOOT.PBP", sampleMembers())), chosen(package) {}
  fs::path package;  // the file the packer must write
  fs::path chosen;   // what the dialog gave: the package or a link to it
};

// One row: how the scene differs from a plain press, and what must follow.
struct Row {
  std::string what;
  std::function<void(Scene&)> prepare = [](Scene&) {};
  std::u16string name = u"MyGame";
  Stop stop = never;
  std::string cause = {};        // the error line after the tool's name or the path
  bool stoppedToolRan = false;   // the tool that ended the press is a real stand-in
  std::optional<Names> left = {};  // working files left; by default what the stop leaves
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

void writeScript(const fs::path& file, const std::string& body) {
  std::ofstream(file, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(file, fs::perms(0755));
}

void movePackage(Scene& scene, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::rename(scene.package, to);
  scene.package = scene.chosen = to;
}

// Row builders.
std::function<void(Scene&)> packageAt(const std::u16string& relative) {
  return [relative](Scene& scene) { movePackage(scene, scene.packages / relative); };
}

std::function<void(Scene&)> fakeTool(int tool, const std::string& body) {
  return [tool, body](Scene& scene) { writeScript(scene.work / toolNames[tool], body); };
}

std::string thenRealTool(int tool) { return std::string("exec '") + standIns[tool] + "' \"$@\""; }

std::vector<Row> toolFaults() {
  std::vector<Row> rows;
  for (int tool : {atUnpacker, atMaker, atPacker}) {
    const std::string at = " (" + toolNames[tool] + ")";
    const Stop stop = static_cast<Stop>(tool);
    rows.push_back({.what = "missing" + at,
                    .prepare = [tool](Scene& scene) { fs::remove(scene.work / toolNames[tool]); },
                    .stop = stop,
                    .cause = " could not be started: No such file or directory"});
    // No execute bit stops root too.
    rows.push_back({.what = "not executable" + at,
                    .prepare = [tool](Scene& scene) {
                      fs::permissions(scene.work / toolNames[tool], fs::perms(0644));
                    },
                    .stop = stop,
                    .cause = " could not be started: Permission denied"});
    rows.push_back({.what = "exits 1" + at,
                    .prepare = fakeTool(tool, "echo 'cannot do it' >&2\nexit 1"),
                    .stop = stop,
                    .cause = " failed with exit status 1"});
    rows.push_back({.what = "killed by a signal" + at,
                    .prepare = fakeTool(tool, "kill -KILL $$"),
                    .stop = stop,
                    .cause = " was ended by signal 9"});
    // The tools below misbehave and then do their job: the press must go on.
    rows.push_back({.what = "floods 64 MiB to output and error" + at,
                    .prepare = fakeTool(tool, "head -c 64M /dev/zero\nhead -c 64M /dev/zero >&2\n" +
                                                  thenRealTool(tool))});
    rows.push_back({.what = "reads its input to the end" + at,
                    .prepare = fakeTool(tool, "cat >/dev/null\n" + thenRealTool(tool))});
    rows.push_back({.what = "slow" + at, .prepare = fakeTool(tool, "sleep 2\n" + thenRealTool(tool))});
  }
  return rows;
}

// Root writes read-only files all the same, so there the row expects a
// rebuild (and the package to stay read-only); anyone else sees the tool that
// writes them fail, leaving `left`.
Row readOnlyRow(const std::string& what, std::function<void(Scene&)> prepare, Stop failsAt,
                std::optional<Names> left = {}) {
  Row row{.what = what, .prepare = std::move(prepare)};
  if (!runsAsRoot) {
    row.stop = failsAt;
    row.cause = " failed with exit status 1";
    row.stoppedToolRan = true;
    row.left = std::move(left);
  }
  return row;
}

// A package path of exactly `length` characters, in folders of at most 200.
std::function<void(Scene&)> longPath(std::size_t length) {
  return [length](Scene& scene) {
    const std::string file = "/EBOOT.PBP";
    std::string path = scene.packages.string();
    for (std::size_t rest = length - path.size() - file.size(); rest > 0;) {
      std::size_t folder = std::min<std::size_t>(201, rest);  // "/" and the name
      if (rest - folder == 1) --folder;                       // never leave a bare "/"
      path += "/" + std::string(folder - 1, 'd');
      rest -= folder;
    }
    movePackage(scene, path + file);
    EXPECT_EQ(scene.chosen.u16string().size(), length);
  };
}

std::vector<Row> pathFaults() {
  const auto readOnly = [](Scene& scene) { fs::permissions(scene.package, fs::perms(0444)); };
  std::vector<Row> rows{
      {.what = "path with single blanks", .prepare = packageAt(u"My Games/A Game/EBOOT.PBP")},
      {.what = "path with a run of blanks", .prepare = packageAt(u"My   Games/EBOOT.PBP")},
      {.what = "path with a tab", .prepare = packageAt(u"My\tGames/EBOOT.PBP")},
      {.what = "non-ASCII path", .prepare = packageAt(u"Jeux é/日本/🎮/EBOOT.PBP")},
      {.what = "path with a double quote",
       .prepare = packageAt(u"My \"Games\"/EBOOT.PBP"),
       .stop = beforeStart,
       .cause = ": a path that holds a double quote or ends in a backslash cannot be handed to the tools"},
      {.what = "file name ending in a backslash",
       .prepare = packageAt(u"EBOOT.PBP\\"),
       .stop = beforeStart,
       .cause = ": a path that holds a double quote or ends in a backslash cannot be handed to the tools"},
      {.what = "path of 4000 characters", .prepare = longPath(4000)},
      {.what = "symbolic link to the package",
       .prepare = [](Scene& scene) {
         scene.chosen = scene.packages / "link.pbp";
         fs::create_symlink(scene.package, scene.chosen);
       }},
  };
  rows.push_back(readOnlyRow("read-only package", readOnly, atPacker));
  return rows;
}

std::vector<Row> nameFaults() {
  return {
      {.what = "empty name", .name = u""},
      {.what = "pasted name with a blank", .name = u"My Game"},
      // The quote groups the rest of the maker's line into one word, so the
      // maker writes another file and the packer finds no PARAM.SFO.
      {.what = "name with a double quote",
       .name = u"My\"Game",
       .stop = atPacker,
       .cause = " failed with exit status 1",
       .stoppedToolRan = true,
       .left = Names{"ICON0.PNG", "UNKNOWN.PSP", "MyGame PARAM.SFO"}},
      {.what = "name of 10000 characters", .name = std::u16string(10000, u'n')},
      {.what = "non-ASCII name", .name = u"Jeu_é_日本_🎮"},
  };
}

std::vector<Row> workingFileFaults() {
  const auto staleAndReadOnly = [](Scene& scene) {
    scene.putStaleWorkingFiles();
    for (const std::string& name : press::workingFiles) fs::permissions(scene.work / name, fs::perms(0444));
  };
  std::vector<Row> rows{
      {.what = "no working files beforehand"},
      {.what = "a directory named PARAM.SFO",
       .prepare = [](Scene& scene) { fs::create_directory(scene.work / "PARAM.SFO"); },
       .stop = atUnpacker,
       .cause = " failed with exit status 1",
       .stoppedToolRan = true,
       .left = Names{"PARAM.SFO"}},
  };
  // Root overwrites them and the stale files never reach the package; anyone
  // else sees the unpacker fail before anything is deleted.
  rows.push_back(readOnlyRow("all working files present and read-only", staleAndReadOnly, atUnpacker,
                             Names(press::workingFiles.begin(), press::workingFiles.end())));
  return rows;
}

std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (auto&& part : {toolFaults(), pathFaults(), nameFaults(), workingFileFaults()})
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// The working files a press leaves when it ends at `stop`, none being there
// beforehand.
Names leftAfter(Stop stop) {
  switch (stop) {
    case atMaker: return {"ICON0.PNG", "UNKNOWN.PSP"};
    case atPacker: return {"PARAM.SFO", "ICON0.PNG", "UNKNOWN.PSP"};
    default: return {};
  }
}

std::string expectedOutput(const Scene& scene, Stop stop) {
  if (stop == beforeStart) return "";
  const std::size_t linesBeforeStop[] = {1, 3, 4};  // the path and the status lines before each tool's step
  return press::statusLines(scene.chosen.string(), stop == never ? 6 : linesBeforeStop[stop]);
}

std::vector<std::string> expectedTools(Stop stop, bool stoppedToolRan) {
  const int ran = stop == never ? 3 : stop == beforeStart ? 0 : stop + (stoppedToolRan ? 1 : 0);
  return {toolNames.begin(), toolNames.begin() + ran};
}

Names workingFiles(const Scene& scene) {
  const std::vector<std::string> listing = scene.workListing();
  Names names(listing.begin(), listing.end());
  for (const std::string& tool : toolNames) names.erase(tool);
  return names;
}

void expectRebuilt(const psp::Bytes& before, const psp::Bytes& after, const std::string& title) {
  const psp::PbpMembers original = psp::parsePbp(before);
  const psp::PbpMembers rebuilt = psp::parsePbp(after);
  EXPECT_EQ(psp::parseSfo(rebuilt[psp::paramSfo]),
            (psp::Sfo{{"CATEGORY", std::string("MG")}, {"TITLE", title}}));
  EXPECT_EQ(rebuilt[psp::icon0Png], original[psp::icon0Png]);
  EXPECT_EQ(rebuilt[psp::dataPsp], original[psp::dataPsp]);
  for (psp::Member absent : {psp::icon1Pmf, psp::pic0Png, psp::pic1Png, psp::snd0At3, psp::dataPsar})
    EXPECT_TRUE(rebuilt[absent].empty()) << psp::unpackedNames[absent];
}

class FaultMatrix : public testing::TestWithParam<Row> {
 protected:
  // Paths and names reach the tools in the locale's encoding: a UTF-8 one, as
  // on a usual desktop.
  static void SetUpTestSuite() { setenv("LC_ALL", "C.UTF-8", 1); }

  Scene scene;
};

TEST_P(FaultMatrix, PackageIsRebuiltOrUntouched) {
  const Row& row = GetParam();
  row.prepare(scene);
  const psp::Bytes before = psp::readFile(scene.package);
  const fs::perms mode = fs::status(scene.package).permissions();

  bool completed = false;
  const press::Output printed =
      press::captureOutput([&] { completed = rebuildPackage(scene.chosen.u16string(), [&] { return row.name; }); });

  EXPECT_EQ(completed, row.stop == never);
  EXPECT_EQ(printed.out, expectedOutput(scene, row.stop));
  std::string error;
  if (row.stop == beforeStart) error = press::linesOf({"Cannot rebuild " + scene.chosen.string() + row.cause});
  else if (row.stop != never) error = press::linesOf({toolNames[row.stop] + row.cause});
  EXPECT_EQ(printed.err, error);

  std::vector<std::string> ran;
  for (const press::ToolCall& call : scene.toolCalls()) ran.push_back(call.tool);
  EXPECT_EQ(ran, expectedTools(row.stop, row.stoppedToolRan));

  EXPECT_EQ(workingFiles(scene), row.left.value_or(leftAfter(row.stop)));

  const psp::Bytes after = psp::readFile(scene.package);
  if (row.stop == never)
    expectRebuilt(before, after, utf8(row.name));
  else
    EXPECT_TRUE(after == before) << "the package changed";
  EXPECT_EQ(fs::status(scene.package).permissions(), mode);
  if (scene.chosen != scene.package) {
    EXPECT_EQ(fs::read_symlink(scene.chosen), scene.package);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, testing::ValuesIn(allRows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
