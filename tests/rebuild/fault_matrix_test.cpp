// Every fault a press can meet, end to end: the stand-in tools (or small
// misbehaving fakes under their names) in a real working directory and a real
// package. Each row checks what was printed, which tools ran, which working
// files are left, and that the package is either correctly rebuilt or
// byte-for-byte unchanged. Fakes written as scripts follow what is known of
// the real tools: the classic unpacker writes every member under the
// pipeline's names and ignores a short write; today's writes only the members
// present, some under other names; the packer truncates its output in place
// and exits with 255 on a failure.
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>
#include <vector>

#include "rebuild/press_scene.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

const std::vector<std::string> toolNames{"unpack-pbp.exe", "mksfo.exe", "pack-pbp.exe"};
const char* const standIns[] = {VARNHOLT_UNPACK_PBP, VARNHOLT_MKSFO, VARNHOLT_PACK_PBP};

// Where a press ends: at one of the tools (indexes into toolNames), not at
// all, before anything runs, where the name is read, or where the package is
// to be copied before packing.
enum Stop { atUnpacker, atMaker, atPacker, never, beforeStart, atName, atCopy };

const bool runsAsRoot = geteuid() == 0;

std::string utf8(const std::u16string& text) { return fs::path(text).string(); }

// The ground of a press, with a package in it.
struct Scene : press::Scene {
  Scene() : package(writePackage("EBOOT.PBP", sampleMembers())), chosen(package) {}
  ~Scene() {
    for (auto undo = atEnd.rbegin(); undo != atEnd.rend(); ++undo) (*undo)();
  }
  fs::path package;  // the file the packer must write
  fs::path chosen;   // what the dialog gave: the package or a link to it
  std::vector<std::function<void()>> atEnd;  // undoes what a row set up outside the scene
};

// One row: how the scene differs from a plain press, and what must follow.
struct Row {
  std::string what;
  std::function<void(Scene&)> prepare = [](Scene&) {};
  std::u16string name = u"MyGame";
  Stop stop = never;
  std::string cause = {};        // the error line after the tool's name, the path or the name's lead
  bool stoppedToolRan = false;   // the tool that ended the press is a real stand-in
  // Error lines after the one of the stop.
  std::function<std::vector<std::string>(const Scene&)> moreErrors = [](const Scene&) {
    return std::vector<std::string>{};
  };
  Names left = {};  // working files (and other names) left beside the tools
  // What must hold of the package; by default rebuilt, or byte for byte as
  // it was, with its mode, and a link to it still one.
  std::function<void(const Scene&, const psp::Bytes& before)> check = {};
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

std::string realTool(int tool) { return std::string("'") + standIns[tool] + "'"; }
std::string thenRealTool(int tool) { return "exec " + realTool(tool) + " \"$@\""; }

// The package with the bytes at `at` changed, or cut to `size`.
std::function<void(Scene&)> damagedHeader(std::size_t at, const psp::Bytes& value) {
  return [at, value](Scene& scene) {
    psp::Bytes bytes = psp::readFile(scene.package);
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    psp::writeFile(scene.package, bytes);
  };
}
std::size_t offsetOf(psp::Member member) { return 8 + 4 * member; }
std::function<void(Scene&)> packageCutTo(std::size_t size) {
  return [size](Scene& scene) {
    psp::Bytes bytes = psp::readFile(scene.package);
    bytes.resize(size);
    psp::writeFile(scene.package, bytes);
  };
}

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

// Tools that exit 0 and still did not do their work, and a packer that
// fails half-way: the press must catch each before it reports success.
std::vector<Row> untrustedTools() {
  const std::string realUnpacker = realTool(atUnpacker) + " \"$@\" || exit\n";
  const std::string differs = " left a UNKNOWN.PSP that differs from the package's DATA.PSP member";
  return {
      {.what = "unpacker that writes a short member and exits 0",
       .prepare = fakeTool(atUnpacker, realUnpacker + "truncate -s 10 UNKNOWN.PSP"),
       .stop = atUnpacker,
       .cause = differs,
       .stoppedToolRan = true},
      {.what = "unpacker that writes under today's names",
       .prepare = fakeTool(atUnpacker,
                           realUnpacker + "mv UNKNOWN.PSP DATA.PSP; mv UNKNOWN.PSAR DATA.PSAR; mv UNKNOWN.PNG PIC0.PNG"),
       .stop = atUnpacker,
       .cause = differs,
       .stoppedToolRan = true,
       .left = {"DATA.PSP", "DATA.PSAR", "PIC0.PNG"}},
      // The stand-in unpacker writes only the members present. An earlier
      // press that ended at the maker must leave no ICON0.PNG for this one:
      // the packer finds none and fails, and the package stays as it was.
      {.what = "unpacker that writes only present members, after a press that ended at the maker",
       .prepare = [](Scene& scene) {
         const fs::path other = scene.writePackage("Other/EBOOT.PBP", sampleMembers("Other"));
         writeScript(scene.work / "mksfo.exe", "exit 1");
         press::captureOutput([&] { rebuildPackage(other.u16string(), [] { return u"Other"; }); });
         installStandIns(scene.work);
         fs::remove(scene.log);
         psp::PbpMembers members = sampleMembers();
         members[psp::icon0Png].clear();
         psp::writeFile(scene.package, psp::buildPbp(members));
       },
       .stop = atPacker,
       .cause = " failed with exit status 1",
       .stoppedToolRan = true},
      {.what = "packer that writes half of the package and fails",
       .prepare = fakeTool(atPacker, realTool(atPacker) + " \"$@\"\n" +
                                         "truncate -s $(( $(stat -c %s \"$1\") / 2 )) \"$1\"\nexit 255"),
       .stop = atPacker,
       .cause = " failed with exit status 255",
       .stoppedToolRan = true},
      {.what = "packer that packs a wrong member and exits 0",
       .prepare = fakeTool(atPacker, "exec " + realTool(atPacker) +
                                         " \"$1\" PARAM.SFO UNKNOWN.PSP NULL NULL NULL NULL UNKNOWN.PSP NULL"),
       .stop = atPacker,
       .cause = " wrote a package whose ICON0.PNG member differs from ICON0.PNG",
       .stoppedToolRan = true},
      {.what = "packer that writes nothing and exits 0",
       .prepare = fakeTool(atPacker, "exit 0"),
       .stop = atPacker,
       .cause = " wrote a package whose PARAM.SFO member differs from PARAM.SFO"},
      // Putting it back fails: the intact copy stays, and the line says where.
      {.what = "packer that leaves a folder in the package's place",
       .prepare = fakeTool(atPacker, "rm -f \"$1\" && mkdir \"$1\"\nexit 255"),
       .stop = atPacker,
       .cause = " failed with exit status 255",
       .moreErrors = [](const Scene& scene) {
         return std::vector<std::string>{"Cannot put " + scene.chosen.string() + " back as it was (Is a directory); " +
                                         "its intact copy is " + (scene.work / "ORIGINAL.PBP").string()};
       },
       .left = {"ORIGINAL.PBP"},
       .check = [](const Scene& scene, const psp::Bytes& before) {
         EXPECT_TRUE(psp::readFile(scene.work / "ORIGINAL.PBP") == before) << "the copy is not intact";
       }},
  };
}

// Root writes read-only files all the same, so there the row expects a
// rebuild (and the package to stay read-only); anyone else sees the tool that
// writes them fail.
Row readOnlyRow(const std::string& what, std::function<void(Scene&)> prepare, Stop failsAt) {
  Row row{.what = what, .prepare = std::move(prepare)};
  if (!runsAsRoot) {
    row.stop = failsAt;
    row.cause = " failed with exit status 1";
    row.stoppedToolRan = true;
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
  const std::string quoteOrBackslash =
      ": a path that holds a double quote or ends in a backslash cannot be handed to the tools";
  std::vector<Row> rows{
      {.what = "path with single blanks", .prepare = packageAt(u"My Games/A Game/EBOOT.PBP")},
      {.what = "path with a run of blanks", .prepare = packageAt(u"My   Games/EBOOT.PBP")},
      {.what = "path with a tab", .prepare = packageAt(u"My\tGames/EBOOT.PBP")},
      {.what = "non-ASCII path", .prepare = packageAt(u"Jeux é/日本/🎮/EBOOT.PBP")},
      {.what = "path with a double quote",
       .prepare = packageAt(u"My \"Games\"/EBOOT.PBP"),
       .stop = beforeStart,
       .cause = quoteOrBackslash},
      {.what = "file name ending in a backslash",
       .prepare = packageAt(u"EBOOT.PBP\\"),
       .stop = beforeStart,
       .cause = quoteOrBackslash},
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

// A file that is not a package as its header says must reach no tool.
std::vector<Row> headerFaults() {
  return {
      {.what = "wrong signature",
       .prepare = damagedHeader(1, {'Q'}),
       .stop = beforeStart,
       .cause = ": it is not a PSP package (no PBP signature)"},
      {.what = "file shorter than 40 bytes",
       .prepare = packageCutTo(39),
       .stop = beforeStart,
       .cause = ": it is too short to be a PSP package"},
      {.what = "member offset past the end",
       .prepare = damagedHeader(offsetOf(psp::dataPsar), {0xF0, 0xFF, 0xFF, 0xFF}),
       .stop = beforeStart,
       .cause = ": its header is damaged: a member lies past the end of the file"},
      // ICON1.PMF would begin with PARAM.SFO, before ICON0.PNG.
      {.what = "decreasing member offsets",
       .prepare = damagedHeader(offsetOf(psp::icon1Pmf), {40, 0, 0, 0}),
       .stop = beforeStart,
       .cause = ": its header is damaged: its member offsets decrease"},
  };
}

std::vector<Row> nameFaults() {
  const std::string oneWord = ": it holds white space or a double quote, which would cut it or change it on the way";
  return {
      {.what = "empty name", .name = u"", .stop = atName, .cause = ": it is empty"},
      {.what = "pasted name with a blank", .name = u"My Game", .stop = atName, .cause = oneWord},
      {.what = "pasted name with a tab", .name = u"My\tGame", .stop = atName, .cause = oneWord},
      {.what = "name with a double quote", .name = u"My\"Game", .stop = atName, .cause = oneWord},
      {.what = "name of 10000 characters", .name = std::u16string(10000, u'n')},
      {.what = "non-ASCII name", .name = u"Jeu_é_日本_🎮"},
  };
}

std::vector<Row> workingFolderFaults() {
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
       .moreErrors = [](const Scene&) { return std::vector<std::string>{"Cannot delete PARAM.SFO: Is a directory"}; },
       .left = {"PARAM.SFO"}},
      // The package has no ICON1.PMF, so the unpacker does not trip over it.
      {.what = "a working file that cannot be deleted",
       .prepare = [](Scene& scene) {
         psp::PbpMembers members = sampleMembers();
         members[psp::icon1Pmf].clear();
         psp::writeFile(scene.package, psp::buildPbp(members));
         fs::create_directories(scene.work / "ICON1.PMF" / "inside");
       },
       .moreErrors = [](const Scene&) { return std::vector<std::string>{"Cannot delete ICON1.PMF: Is a directory"}; },
       .left = {"ICON1.PMF"}},
      {.what = "a copy left by an earlier press",
       .prepare = [](Scene& scene) { std::ofstream(scene.work / "ORIGINAL.PBP") << "an earlier copy"; },
       .left = {"ORIGINAL.PBP"},
       .check = [](const Scene& scene, const psp::Bytes&) {
         EXPECT_EQ(press::fileText(scene.work / "ORIGINAL.PBP"), "an earlier copy");
       }},
      // Our own writes are limited to less than the package: the copy cannot
      // be made (the tools' smaller files can).
      {.what = "no room for the copy",
       .prepare = [](Scene& scene) {
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         const rlimit before = limit;
         limit.rlim_cur = fs::file_size(scene.package) - 1;
         setrlimit(RLIMIT_FSIZE, &limit);
         const auto previous = std::signal(SIGXFSZ, SIG_IGN);
         scene.atEnd.push_back([before, previous] {
           setrlimit(RLIMIT_FSIZE, &before);
           std::signal(SIGXFSZ, previous);
         });
       },
       .stop = atCopy,
       .cause = "File too large"},
      {.what = "another press holding the working folder",
       .prepare = [](Scene& scene) {
         auto holder = std::make_shared<press::LockHolder>(scene.scratch.path());
         scene.atEnd.push_back([holder] {});
       },
       .stop = beforeStart,
       .cause = ": another press is running in this working folder"},
  };
  // Root overwrites them and the stale files never reach the package; anyone
  // else sees the unpacker fail before anything is deleted.
  rows.push_back(readOnlyRow("all working files present and read-only", staleAndReadOnly, atUnpacker));
  return rows;
}

std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (auto&& part : {toolFaults(), untrustedTools(), pathFaults(), headerFaults(), nameFaults(), workingFolderFaults()})
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// What a press has done when it ends at each stop, in the order of Stop: the
// status lines written, and the tools run before the one that ended it.
struct StopFacts {
  std::size_t statusLines;
  int toolsBefore;
};
constexpr StopFacts factsAt[] = {{1, 0}, {3, 1}, {4, 2}, {6, 3}, {0, 0}, {3, 1}, {4, 2}};

std::string expectedOutput(const Scene& scene, Stop stop) {
  return press::statusLines(scene.chosen.string(), factsAt[stop].statusLines);
}

std::string expectedErrors(const Scene& scene, const Row& row) {
  std::vector<std::string> lines;
  switch (row.stop) {
    case never: break;
    case beforeStart: lines.push_back("Cannot rebuild " + scene.chosen.string() + row.cause); break;
    case atName: lines.push_back("The name cannot be handed to mksfo.exe" + row.cause); break;
    case atCopy:
      lines.push_back("Cannot keep a copy of " + scene.chosen.string() + " before packing, so it is left as it is: " +
                      row.cause);
      break;
    default: lines.push_back(toolNames[row.stop] + row.cause);
  }
  for (const std::string& line : row.moreErrors(scene)) lines.push_back(line);
  return press::linesOf(lines);
}

std::vector<std::string> expectedTools(Stop stop, bool stoppedToolRan) {
  const int ran = factsAt[stop].toolsBefore + (stoppedToolRan ? 1 : 0);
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
  // The messages are compared in English.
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
  EXPECT_EQ(printed.err, expectedErrors(scene, row));

  std::vector<std::string> ran;
  for (const press::ToolCall& call : scene.toolCalls()) ran.push_back(call.tool);
  EXPECT_EQ(ran, expectedTools(row.stop, row.stoppedToolRan));

  EXPECT_EQ(workingFiles(scene), row.left);

  if (row.check) return row.check(scene, before);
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

// The package put back after a failed packer is the same file, not a new one
// in its place: its inode, mode, owner and links are as they were.
TEST(PutBack, KeepsTheFileItselfWithItsLinksAndMode) {
  Scene scene;
  fs::permissions(scene.package, fs::perms(0640));
  const fs::path hardLink = scene.packages / "second-name.pbp";
  fs::create_hard_link(scene.package, hardLink);
  scene.chosen = scene.packages / "link.pbp";
  fs::create_symlink(scene.package, scene.chosen);
  writeScript(scene.work / "pack-pbp.exe", "printf 'half a package' >\"$1\"\nexit 255");
  const psp::Bytes before = psp::readFile(scene.package);
  struct stat was {};
  ASSERT_EQ(::stat(scene.package.c_str(), &was), 0);

  const press::Output printed =
      press::captureOutput([&] { EXPECT_FALSE(rebuildPackage(scene.chosen.u16string(), [] { return u"MyGame"; })); });

  EXPECT_EQ(printed.err, press::linesOf({"pack-pbp.exe failed with exit status 255"}));
  struct stat is {};
  ASSERT_EQ(::stat(scene.package.c_str(), &is), 0);
  EXPECT_EQ(is.st_ino, was.st_ino);
  EXPECT_EQ(is.st_mode, was.st_mode);
  EXPECT_EQ(is.st_uid, was.st_uid);
  EXPECT_EQ(is.st_gid, was.st_gid);
  EXPECT_EQ(is.st_nlink, 2u);
  EXPECT_TRUE(psp::readFile(scene.package) == before);
  EXPECT_TRUE(psp::readFile(hardLink) == before);
  EXPECT_EQ(fs::read_symlink(scene.chosen), scene.package);
  EXPECT_EQ(workingFiles(scene), Names{});
}

}  // namespace
