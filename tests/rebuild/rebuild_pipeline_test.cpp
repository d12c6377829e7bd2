// The steps of a press after the dialog, with the real stand-in tools in a
// scratch working directory and real packages: what each tool receives, the
// status lines, the deletions, when the name is read, the ends of a press,
// and the rebuild itself. No display and no toolkit; POSIX-free, so that the
// same test runs as a Windows program.
#include "rebuild/rebuild_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/console.hpp"
#include "rebuild/press_scene.hpp"

namespace {

namespace fs = std::filesystem;
using press::ToolCall;
using press::packerCall;
using press::makerCall;
using press::unpackerCall;

// How a path reaches the tools depends on the encoding the environment names,
// which the platform reads once: a UTF-8 one lets a non-ASCII path through.
[[maybe_unused]] const bool utf8Environment = [] {
  children::setEnvironment("LC_ALL", "C.UTF-8");
  return true;
}();

// Why a missing program cannot be started, in the platform's words.
std::string missingFileCause() {
#ifdef _WIN32
  return std::error_code(2 /* ERROR_FILE_NOT_FOUND */, std::system_category()).message();
#else
  return std::make_error_code(std::errc::no_such_file_or_directory).message();
#endif
}

psp::Sfo sfoOf(const fs::path& package) {
  return psp::parseSfo(psp::parsePbp(psp::readFile(package))[psp::paramSfo]);
}

std::string titleOf(const fs::path& package) { return std::get<std::string>(sfoOf(package).at("TITLE")); }

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

// Turns a case's description into a test name.
std::string testName(const char* what) {
  std::string name;
  for (const char* c = what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// One call of rebuildPackage and what could be seen of it.
struct Press {
  bool finished = false;
  press::Output output;
  int namesRead = 0;
  // What had happened when the name was read.
  std::vector<ToolCall> callsWhenNameRead;
  std::vector<std::string> listingWhenNameRead;
};

class PipelineTest : public testing::Test {
 protected:
  Press pressOn(const std::u16string& path, const std::u16string& name = u"MyGame") {
    Press pressed;
    pressed.output = press::captureOutput([&] {
      pressed.finished = rebuildPackage(path, [&] {
        ++pressed.namesRead;
        pressed.callsWhenNameRead = scene.toolCalls();
        pressed.listingWhenNameRead = scene.workListing();
        return name;
      });
    });
    return pressed;
  }
  Press pressOn(const fs::path& path, const std::u16string& name = u"MyGame") {
    return pressOn(path.u16string(), name);
  }

  press::Scene scene;
};

// What each tool receives, from the name and the chosen path. The package at
// the path is real, so a rebuilt package also shows that the tools found it.
struct ArgumentCase {
  const char* what;
  std::u16string name;
  std::vector<std::string> nameWords;  // what the maker receives before PARAM.SFO
  std::u16string folder;               // the package's folder under the packages' one
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.what; }

class ToolArguments : public PipelineTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ToolArguments, EachToolReceivesThese) {
  const ArgumentCase& c = GetParam();
  const fs::path path = scene.writePackage(fs::path(c.folder) / "EBOOT.PBP", sampleMembers());
  const std::string shown = platform::toSystemEncoding(path.u16string());
#ifndef _WIN32
  ASSERT_EQ(shown, path.string());  // the file's own name, byte for byte
#endif

  const std::string handed = platform::toToolEncoding(path.u16string());

  const Press pressed = pressOn(path, c.name);

  EXPECT_EQ(scene.toolCalls(), (std::vector<ToolCall>{unpackerCall(handed), makerCall(c.nameWords), packerCall(handed)}));
  EXPECT_TRUE(pressed.finished);
  EXPECT_EQ(pressed.output.out, press::statusLines(shown));
  EXPECT_EQ(pressed.output.err, "");
  std::string title;
  for (const std::string& word : c.nameWords) title += (title.empty() ? "" : " ") + word;
  EXPECT_EQ(titleOf(path), title);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolArguments,
    testing::Values(
        ArgumentCase{"plain name and path", u"MyGame", {"MyGame"}, u"games"},
        ArgumentCase{"non ASCII name", u"Zo\u00EB", {platform::toToolEncoding(u"Zo\u00EB")}, u"games"},
        ArgumentCase{"path with single blanks", u"MyGame", {"MyGame"}, u"My Games/A B C"},
        ArgumentCase{"path with a run of blanks", u"MyGame", {"MyGame"}, u"My   Games/A  B"},
        ArgumentCase{"non ASCII path", u"MyGame", {"MyGame"}, u"Spiele f\u00FCr Zo\u00EB"},
        ArgumentCase{"backslash inside the path", u"MyGame", {"MyGame"}, u"A\\B"}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return testName(info.param.what); });

TEST_F(PipelineTest, WritesTheSixStatusLinesInOrderAndNothingElse) {
  const fs::path path = scene.writePackage("EBOOT.PBP", sampleMembers());
  const std::string shown = platform::toSystemEncoding(path.u16string());

  const Press pressed = pressOn(path);

  EXPECT_TRUE(pressed.finished);
  EXPECT_EQ(pressed.output.out, press::linesOf({shown, "PBP Unpacked", "Files Deleted", "SFO Made", "PBP Packed",
                                              "Files Deleted"}));
  EXPECT_EQ(pressed.output.err, "");
}

TEST_F(PipelineTest, WorkingFilesThatWereThereAreGoneAfterAPress) {
  // The package lacks the members deleted after unpacking, so only the
  // pipeline's deletions can take away the stale files of those names.
  psp::PbpMembers members;
  const psp::PbpMembers sample = sampleMembers();
  for (const psp::Member kept : {psp::paramSfo, psp::icon0Png, psp::dataPsp}) members[kept] = sample[kept];
  const fs::path path = scene.writePackage("EBOOT.PBP", members);
  scene.putStaleWorkingFiles();
  std::ofstream(scene.work / "notes.txt") << "not a working file";

  const Press pressed = pressOn(path);

  EXPECT_TRUE(pressed.finished);
  EXPECT_EQ(pressed.output.err, "");
  EXPECT_EQ(scene.workListing(), concat(press::toolFiles, {"notes.txt"}));
  EXPECT_EQ(press::fileText(scene.work / "notes.txt"), "not a working file");
}

TEST_F(PipelineTest, AbsentWorkingFilesCauseNothing) {
  // With neither PARAM.SFO nor any member that is deleted after unpacking,
  // none of the six deletions finds its file.
  psp::PbpMembers members;
  const psp::PbpMembers sample = sampleMembers();
  members[psp::icon0Png] = sample[psp::icon0Png];
  members[psp::dataPsp] = sample[psp::dataPsp];
  const fs::path path = scene.writePackage("EBOOT.PBP", members);
  const std::string shown = platform::toSystemEncoding(path.u16string());

  const Press pressed = pressOn(path);

  EXPECT_TRUE(pressed.finished);
  EXPECT_EQ(pressed.output.out, press::statusLines(shown));
  EXPECT_EQ(pressed.output.err, "");
  EXPECT_EQ(scene.toolCalls().size(), 3u);
  EXPECT_EQ(scene.workListing(), press::toolFiles);
  EXPECT_EQ(titleOf(path), "MyGame");
}

TEST_F(PipelineTest, NameIsReadOnceAfterTheUnpackerAndTheSixDeletions) {
  const fs::path path = scene.writePackage("EBOOT.PBP", sampleMembers());
  const std::string shown = platform::toSystemEncoding(path.u16string());

  const Press pressed = pressOn(path);

  EXPECT_EQ(pressed.namesRead, 1);
  EXPECT_EQ(pressed.callsWhenNameRead, std::vector<ToolCall>{unpackerCall(shown)});
  EXPECT_EQ(pressed.listingWhenNameRead, concat(press::toolFiles, {"ICON0.PNG", "UNKNOWN.PSP"}));
}

// A tool missing from the working directory, or failing, ends the press at
// its step; the working files go and the package stays as it was.
enum Step : std::size_t { unpacking, making, packing };
const char* const toolOf[] = {"unpack-pbp.exe", "mksfo.exe", "pack-pbp.exe"};

struct StopCase {
  const char* what;
  Step step;
  bool missing;  // missing, or there and failing
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class PressEnds : public PipelineTest, public testing::WithParamInterface<StopCase> {};

TEST_P(PressEnds, AtTheStepWhoseToolIsMissingOrFails) {
  const StopCase& c = GetParam();
  const std::string tool = toolOf[c.step];
  if (c.missing)
    fs::remove(scene.work / tool);
  else
    installProgram(VARNHOLT_CHILD_FAILER, scene.work / tool);
  const fs::path path = scene.writePackage("EBOOT.PBP", sampleMembers());
  const psp::Bytes before = psp::readFile(path);
  const std::string shown = platform::toSystemEncoding(path.u16string());

  const Press pressed = pressOn(path);

  EXPECT_FALSE(pressed.finished);
  // The lines of the steps before it: the path; "PBP Unpacked" and "Files
  // Deleted"; "SFO Made".
  const std::size_t linesBefore[] = {1, 3, 4};
  EXPECT_EQ(pressed.output.out, press::statusLines(shown, linesBefore[c.step]));
  EXPECT_EQ(pressed.output.err,
            tool + (c.missing ? " could not be started: " + missingFileCause() : " failed with exit status 2") +
                std::string(press::lineEnd()));
  std::vector<ToolCall> ran = {unpackerCall(shown), makerCall({"MyGame"}), packerCall(shown)};
  ran.resize(c.step);  // the failer keeps no record
  EXPECT_EQ(scene.toolCalls(), ran);
  EXPECT_EQ(pressed.namesRead, c.step >= making ? 1 : 0);
  std::vector<std::string> tools = press::toolFiles;
  if (c.missing) tools.erase(std::find(tools.begin(), tools.end(), tool));
  EXPECT_EQ(scene.workListing(), tools);
  EXPECT_EQ(psp::readFile(path), before);
}

INSTANTIATE_TEST_SUITE_P(Table, PressEnds,
                         testing::Values(StopCase{"unpacker missing", unpacking, true},
                                         StopCase{"maker missing", making, true},
                                         StopCase{"packer missing", packing, true},
                                         StopCase{"unpacker failing", unpacking, false},
                                         StopCase{"maker failing", making, false},
                                         StopCase{"packer failing", packing, false}),
                         [](const testing::TestParamInfo<StopCase>& info) { return testName(info.param.what); });

// A name that cannot reach the maker as one word, as typed, ends the press
// where it is read: the maker never runs, the working files go and the
// package stays as it was.
struct NameCase {
  const char* what;
  std::u16string name;
  const char* why;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class RefusedName : public PipelineTest, public testing::WithParamInterface<NameCase> {};

TEST_P(RefusedName, EndsThePressBeforeTheMaker) {
  const NameCase& c = GetParam();
  const fs::path path = scene.writePackage("EBOOT.PBP", sampleMembers());
  const psp::Bytes before = psp::readFile(path);
  const std::string shown = platform::toSystemEncoding(path.u16string());

  const Press pressed = pressOn(path, c.name);

  EXPECT_FALSE(pressed.finished);
  EXPECT_EQ(pressed.output.out, press::statusLines(shown, 3));
  EXPECT_EQ(pressed.output.err, press::linesOf({std::string("The name cannot be handed to mksfo.exe: ") + c.why}));
  EXPECT_EQ(scene.toolCalls(), std::vector<ToolCall>{unpackerCall(shown)});
  EXPECT_EQ(scene.workListing(), press::toolFiles);
  EXPECT_EQ(psp::readFile(path), before);
}

const char* const oneWord = "it holds white space or a double quote, which would cut it or change it on the way";
const char* const notHeld = "it holds characters that the tools' encoding cannot hold";

std::vector<NameCase> refusedNames() {
  std::vector<NameCase> cases = {
      {"empty", u"", "it is empty"},
      {"blank", u"My Game", oneWord},
      {"blanks at the ends", u" MyGame ", oneWord},
      {"tab", u"My\tGame", oneWord},
      {"line feed", u"My\nGame", oneWord},
      {"carriage return", u"My\rGame", oneWord},
      {"form feed", u"My\fGame", oneWord},
      {"double quote", u"My\"Game", oneWord},
      {"NUL", std::u16string(u"My\0Game", 7), "it holds a NUL character"},
      {"lone surrogate", std::u16string(u"My") + char16_t(0xDC00), notHeld},
  };
#ifdef _WIN32
  // Outside code page 1252, which the tools are given under Wine.
  cases.push_back({"character outside the code page", u"\u6F22\u5B57", notHeld});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedName, testing::ValuesIn(refusedNames()),
                         [](const testing::TestParamInfo<NameCase>& info) { return testName(info.param.what); });

// A press ended early leaves no working file for a later press to take: a
// press that ended at the maker, then one on a package without an icon,
// gives no icon to the second package.
TEST_F(PipelineTest, AnEndedPressLeavesNothingForTheNext) {
  installProgram(VARNHOLT_CHILD_FAILER, scene.work / "mksfo.exe");
  const fs::path first = scene.writePackage("First/EBOOT.PBP", sampleMembers("First"));
  EXPECT_FALSE(pressOn(first).finished);
  EXPECT_EQ(scene.workListing(), press::toolFiles);

  installStandIns(scene.work);
  psp::PbpMembers members = sampleMembers("Second");
  members[psp::icon0Png].clear();
  const fs::path second = scene.writePackage("Second/EBOOT.PBP", members);
  const psp::Bytes before = psp::readFile(second);
  const Press pressed = pressOn(second);

  // The packer finds no ICON0.PNG and fails; the package stays as it was.
  EXPECT_FALSE(pressed.finished);
  EXPECT_EQ(pressed.output.err, press::linesOf({"pack-pbp.exe failed with exit status 1"}));
  EXPECT_EQ(psp::readFile(second), before);
  EXPECT_EQ(scene.workListing(), press::toolFiles);
}

// A stale icon in the working folder that the package does not hold ends the
// press before anything is deleted, naming it.
TEST_F(PipelineTest, AnUnpackedMemberThatIsNotThePackagesEndsThePress) {
  psp::PbpMembers members = sampleMembers();
  members[psp::icon0Png].clear();
  const fs::path path = scene.writePackage("EBOOT.PBP", members);
  const psp::Bytes before = psp::readFile(path);
  std::ofstream(scene.work / "ICON0.PNG", std::ios::binary) << "another package's icon";

  const Press pressed = pressOn(path);

  EXPECT_FALSE(pressed.finished);
  EXPECT_EQ(pressed.output.out, press::statusLines(platform::toSystemEncoding(path.u16string()), 1));
  EXPECT_EQ(pressed.output.err,
            press::linesOf({"unpack-pbp.exe left a ICON0.PNG that differs from the package's ICON0.PNG member"}));
  EXPECT_EQ(scene.workListing(), press::toolFiles);
  EXPECT_EQ(psp::readFile(path), before);
}

// Another press in the same working folder, in another process: this one
// ends before anything runs; once that one has ended, presses run again.
TEST_F(PipelineTest, OnePressAtATimeInAWorkingFolder) {
  const fs::path path = scene.writePackage("EBOOT.PBP", sampleMembers());
  const std::string shown = platform::toSystemEncoding(path.u16string());
  {
    const press::LockHolder otherPress(scene.scratch.path());
    const Press pressed = pressOn(path);
    EXPECT_FALSE(pressed.finished);
    EXPECT_EQ(pressed.output.out, "");
    EXPECT_EQ(pressed.output.err,
              press::linesOf({"Cannot rebuild " + shown + ": another press is running in this working folder"}));
    EXPECT_EQ(scene.toolCalls(), std::vector<ToolCall>{});
  }
  const Press pressed = pressOn(path);
  EXPECT_TRUE(pressed.finished) << pressed.output.err;
  EXPECT_EQ(scene.workListing(), press::toolFiles);
}

// A path that cannot reach the tools intact, or a file that is not a
// package.
struct RefusedCase {
  const char* what;
  std::u16string tail;  // after the packages' folder
  std::optional<psp::Bytes> content = {};  // what the file holds; none: no file
  const char* why = nullptr;               // the reason given, where it matters
  bool folder = false;                     // a folder in the file's place
};

psp::Bytes packageBytes() { return psp::buildPbp(sampleMembers()); }
psp::Bytes cutTo(std::size_t size) {
  psp::Bytes bytes = packageBytes();
  bytes.resize(size);
  return bytes;
}
psp::Bytes withOffset(psp::Member member, psp::Bytes offset) {
  psp::Bytes bytes = packageBytes();
  std::copy(offset.begin(), offset.end(), bytes.begin() + 8 + 4 * static_cast<std::ptrdiff_t>(member));
  return bytes;
}

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedPath : public PipelineTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPath, EndsThePressBeforeAnythingRunsOrIsDeleted) {
  const RefusedCase& c = GetParam();
  const std::u16string path = scene.packages.u16string() + c.tail;
  if (c.content) psp::writeFile(path, *c.content);
  if (c.folder) fs::create_directory(path);
  scene.putStaleWorkingFiles();

  const Press pressed = pressOn(path);

  EXPECT_FALSE(pressed.finished);
  EXPECT_EQ(pressed.output.out, "");
  const std::string& err = pressed.output.err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(err.ends_with(press::lineEnd())) << err;
  EXPECT_TRUE(err.starts_with("Cannot rebuild " + platform::toSystemEncoding(path) + ": ")) << err;
  if (c.why) {
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
  EXPECT_EQ(scene.toolCalls(), std::vector<ToolCall>{});
  EXPECT_EQ(pressed.namesRead, 0);
  EXPECT_EQ(scene.workListing(), concat(press::toolFiles, press::workingFiles));
  for (const std::string& name : press::workingFiles) EXPECT_EQ(press::fileText(scene.work / name), "stale " + name);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedPath,
                         testing::Values(RefusedCase{"double quote inside", u"/My \"Best\" Games/EBOOT.PBP"},
                                         RefusedCase{"double quote at the end", u"/EBOOT.PBP\""},
                                         RefusedCase{"ending in a backslash", u"/EBOOT.PBP\\"},
                                         RefusedCase{"folder ending in backslashes", u"\\PSP\\GAME\\\\"},
                                         // Half of a surrogate pair: no 8-bit encoding holds it.
                                         RefusedCase{"a character the tools' encoding cannot hold",
                                                     std::u16string(u"/EBOOT") + char16_t(0xD800) + u".PBP"},
                                         RefusedCase{"no such file", u"/EBOOT.PBP", {}, "there is no such file"},
                                         RefusedCase{"a folder", u"/EBOOT.PBP", {}, "it is not a file", true},
                                         RefusedCase{"empty file", u"/EBOOT.PBP", psp::Bytes{}, "too short"},
                                         RefusedCase{"8 bytes", u"/EBOOT.PBP", cutTo(8), "too short"},
                                         RefusedCase{"wrong signature", u"/EBOOT.PBP",
                                                     psp::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'P', 'B', 'P', 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                     "no PBP signature"},
                                         RefusedCase{"first member inside the header", u"/EBOOT.PBP",
                                                     withOffset(psp::paramSfo, {39, 0, 0, 0}), "inside the header"},
                                         RefusedCase{"decreasing offsets", u"/EBOOT.PBP",
                                                     withOffset(psp::icon1Pmf, {40, 0, 0, 0}), "decrease"},
                                         RefusedCase{"DATA.PSAR offset 0xFFFFFFF0", u"/EBOOT.PBP",
                                                     withOffset(psp::dataPsar, {0xF0, 0xFF, 0xFF, 0xFF}),
                                                     "past the end"}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return testName(info.param.what); });

TEST_F(PipelineTest, RebuildsThePackageInPlaceAroundANewParamSfo) {
  const psp::PbpMembers original = sampleMembers("Original");
  const fs::path path = scene.writePackage("EBOOT.PBP", original);
  const std::string shown = platform::toSystemEncoding(path.u16string());

  const Press pressed = pressOn(path, u"MyGame");

  ASSERT_TRUE(pressed.finished) << pressed.output.err;
  EXPECT_EQ(pressed.output.out, press::statusLines(shown));
  EXPECT_EQ(pressed.output.err, "");
  psp::PbpMembers rebuilt;
  ASSERT_NO_THROW(rebuilt = psp::parsePbp(psp::readFile(path)));
  const psp::Sfo sfo = psp::parseSfo(rebuilt[psp::paramSfo]);
  EXPECT_EQ(sfo.at("TITLE"), psp::SfoValue(std::string("MyGame")));
  EXPECT_EQ(sfo.at("CATEGORY"), psp::SfoValue(std::string("MG")));
  EXPECT_EQ(rebuilt[psp::icon0Png], original[psp::icon0Png]);
  EXPECT_EQ(rebuilt[psp::dataPsp], original[psp::dataPsp]);
  for (const psp::Member absent : {psp::icon1Pmf, psp::pic0Png, psp::pic1Png, psp::snd0At3, psp::dataPsar})
    EXPECT_TRUE(rebuilt[absent].empty()) << psp::unpackedNames[absent];
  EXPECT_EQ(scene.workListing(), press::toolFiles);
}

}  // namespace
