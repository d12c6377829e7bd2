#include "tools/psp_formats.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/scratch_dir.hpp"
#include "tools/stand_ins.hpp"
#include "tools/tool_log.hpp"

namespace {

using psp::Bytes;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes withByte(Bytes data, std::size_t at, unsigned char value) {
  data.at(at) = value;
  return data;
}

void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void unsetEnvironment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

TEST(PbpTest, HeaderHoldsMagicVersionAndOffsetsInMemberOrder) {
  psp::PbpMembers members;
  members[psp::paramSfo] = bytes("SFO");
  members[psp::icon0Png] = bytes("ICON0");
  members[psp::dataPsp] = bytes("PSP!");
  // The offsets trace the member sizes. "SFO" at 40 takes 3 bytes, so ICON0 starts at 43 and ends
  // at 48. The four absent members and DATA.PSP all begin at 48, and DATA.PSAR follows at 52.
  const Bytes expected = Bytes{0x00, 'P', 'B', 'P', 0x00, 0x00, 0x01, 0x00,
                               40, 0, 0, 0,   // PARAM.SFO
                               43, 0, 0, 0,   // ICON0.PNG
                               48, 0, 0, 0,   // ICON1.PMF, absent
                               48, 0, 0, 0,   // PIC0.PNG, absent
                               48, 0, 0, 0,   // PIC1.PNG, absent
                               48, 0, 0, 0,   // SND0.AT3, absent
                               48, 0, 0, 0,   // DATA.PSP
                               52, 0, 0, 0} + // DATA.PSAR, absent
                         bytes("SFOICON0PSP!");
  EXPECT_EQ(psp::buildPbp(members), expected);
  EXPECT_EQ(psp::parsePbp(expected), members);
}

TEST(PbpTest, AnyMixOfPresentAndAbsentMembersSurvivesARoundTrip) {
  // Bit i of present keeps member i: 0x41 keeps members 0 and 6 and clears the rest.
  for (const unsigned present : {0xFFu, 0x00u, 0x01u, 0x80u, 0x55u, 0xAAu, 0x41u}) {
    SCOPED_TRACE(present);
    psp::PbpMembers members = sampleMembers();
    for (std::size_t i = 0; i < psp::memberCount; ++i) {
      if ((present >> i & 1) == 0) {
        members[i].clear();
      }
    }
    EXPECT_EQ(psp::parsePbp(psp::buildPbp(members)), members);
  }
}

TEST(PbpTest, MalformedPackagesAreRejected) {
  const Bytes good = psp::buildPbp(sampleMembers());
  // Each case changes one byte of a good package. Byte 8 is the first offset's low byte, so 39
  // lands inside the header. 8 + 4 * 3 is member 3's offset. 8 + 4 * 7 + 3 is the last offset's
  // high byte, so 0x7F moves it far past the end.
  const struct {
    const char* what;
    Bytes package;
  } cases[] = {
      {"empty", {}},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 39)},
      {"wrong magic", withByte(good, 1, 'X')},
      {"wrong version", withByte(good, 6, 0x02)},
      {"first offset inside the header", withByte(good, 8, 39)},
      {"offsets decreasing", withByte(good, 8 + 4 * 3, 0)},
      {"last offset past the end", withByte(good, 8 + 4 * 7 + 3, 0x7F)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(psp::parsePbp(c.package), psp::FormatError);
  }
}

TEST(SfoTest, LayoutFollowsTheFormat) {
  // Each index record holds key offset, format, used, padded length and value offset. "MG" uses 3
  // and takes 4 at 0. "MyGame" uses 7 and takes 8 at 4, with its key "TITLE" at 9, after
  // "CATEGORY" and its zero.
  const Bytes expected = Bytes{0x00, 'P', 'S', 'F', 0x01, 0x01, 0x00, 0x00,
                               52, 0, 0, 0,   // key table
                               68, 0, 0, 0,   // data table
                               2, 0, 0, 0,    // entries
                               0, 0, 0x04, 0x02, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                               9, 0, 0x04, 0x02, 7, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0} +
                         bytes(std::string("CATEGORY\0TITLE\0\0", 16)) +
                         bytes(std::string("MG\0\0MyGame\0\0", 12));
  const psp::Sfo sfo = {{"CATEGORY", std::string("MG")}, {"TITLE", std::string("MyGame")}};
  EXPECT_EQ(psp::buildSfo(sfo), expected);
  EXPECT_EQ(psp::parseSfo(expected), sfo);
}

TEST(SfoTest, TextsAndIntegersSurviveARoundTrip) {
  const psp::Sfo cases[] = {
      {},
      {{"TITLE", std::string()}},
      {{"CATEGORY", std::string("MG")}, {"TITLE", std::string("Spiel f\xC3\xBCr alle")}},
      {{"BOOTABLE", std::uint32_t{1}}, {"PARENTAL_LEVEL", std::uint32_t{0xDEADBEEF}}, {"TITLE", std::string("abc")}},
  };
  for (const psp::Sfo& sfo : cases) {
    EXPECT_EQ(psp::parseSfo(psp::buildSfo(sfo)), sfo);
  }
}

TEST(SfoTest, MalformedFilesAreRejected) {
  const Bytes good = psp::buildSfo({{"CATEGORY", std::string("MG")}, {"TITLE", std::string("MyGame")}});
  // Offsets assume keys at 52 and values at 68 in an 80-byte file. Byte 19 is the count's high
  // byte, and bytes 8 and 12 start the two table offsets. 20 + 16 is the second record's key
  // offset, which 40 pushes past 68. 68 + 4 + 6 is the zero after "MyGame", 20 + 16 + 4 is its
  // used length, and 20 + 2 is the first record's format.
  const struct {
    const char* what;
    Bytes sfo;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 19)},
      {"wrong magic", withByte(good, 3, 'X')},
      {"wrong version", withByte(good, 4, 0x02)},
      {"more entries than the file holds", withByte(good, 19, 0x10)},
      {"key table inside the index", withByte(good, 8, 20)},
      {"data table past the end", withByte(good, 12, 200)},
      {"key outside the key table", withByte(good, 20 + 16, 40)},
      {"text not zero-ended", withByte(good, 68 + 4 + 6, 'x')},
      {"value past the end", withByte(good, 20 + 16 + 4, 100)},
      {"unknown format", withByte(good, 20 + 2, 0x05)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(psp::parseSfo(c.sfo), psp::FormatError);
  }
}

TEST(ToolLogTest, EveryArgumentComesBackAsWritten) {
  ScratchDir scratch;
  const auto log = scratch.path() / "tools.log";
  setEnvironment(tool_log::variable, log.string());
  // Arguments include empty text, a newline, the log's own separator byte, and a literal backslash
  // sequence that must come back unescaped.
  const std::vector<tool_log::ToolCall> calls = {
      {"mksfo.exe", {"My", "Game", "PARAM.SFO"}},
      {"mksfo.exe", {"PARAM.SFO"}},
      {"pack-pbp.exe", {"", "\"quoted\"", "back\\slash", "line\nbreak", "sep\x1frator", "\\x41", "f\xC3\xBCr"}},
      {"unpack-pbp.exe", {}},
  };
  for (const auto& call : calls) {
    tool_log::append(call.tool, call.args);
  }
  unsetEnvironment(tool_log::variable);
  // With the variable unset, append writes nothing, so this call must not appear in the log.
  tool_log::append("unlogged.exe", {});
  EXPECT_EQ(tool_log::read(log), calls);
}

// Runs the stand-ins as the pipeline does: as programs in the working
// directory, started by a command line.
class StandInTest : public testing::Test {
 protected:
  StandInTest() : cwd(scratch.path()) {
    installStandIns(scratch.path());
    psp::writeFile(scratch.path() / "EBOOT.PBP", psp::buildPbp(original));
    setEnvironment(tool_log::variable, (scratch.path() / "tools.log").string());
  }
  ~StandInTest() override { unsetEnvironment(tool_log::variable); }

  // The tool's exit status; its stderr goes to stderr.txt.
  static int run(const std::string& commandLine) {
#ifdef _WIN32
    // The explicit prefix makes the shell run the copy in the working directory rather than search
    // the path.
    const std::string prefix = ".\\";
#else
    const std::string prefix = "./";
#endif
    // The redirect is relative to the working directory, so stderr.txt lands in scratch; tests
    // only compare the status with zero.
    return std::system((prefix + commandLine + " 2>stderr.txt").c_str());
  }

  std::string stderrText() const {
    const Bytes text = psp::readFile(scratch.path() / "stderr.txt");
    return std::string(text.begin(), text.end());
  }

  std::vector<tool_log::ToolCall> calls() const { return tool_log::read(scratch.path() / "tools.log"); }

  // Declaration order matters: scratch exists before cwd's initializer reads its path. On
  // destruction, cwd restores the old directory before scratch removes its files.
  const psp::PbpMembers original = sampleMembers();
  ScratchDir scratch;
  WorkingDirectory cwd;
};

TEST_F(StandInTest, UnpackMakeAndPackRebuildThePackage) {
  ASSERT_EQ(run("unpack-pbp.exe EBOOT.PBP"), 0) << stderrText();
  for (std::size_t i = 0; i < psp::memberCount; ++i) {
    EXPECT_EQ(psp::readFile(psp::unpackedNames[i]), original[i]) << psp::unpackedNames[i];
  }

  ASSERT_EQ(run("mksfo.exe My Game PARAM.SFO"), 0) << stderrText();
  // NULL marks the four absent members and DATA.PSAR, which the rebuilt package must hold empty.
  ASSERT_EQ(run("pack-pbp.exe EBOOT.PBP PARAM.SFO ICON0.PNG NULL NULL NULL NULL UNKNOWN.PSP NULL"), 0)
      << stderrText();

  const psp::PbpMembers rebuilt = psp::parsePbp(psp::readFile("EBOOT.PBP"));
  const psp::Sfo expectedSfo = {{"CATEGORY", std::string("MG")}, {"TITLE", std::string("My Game")}};
  EXPECT_EQ(psp::parseSfo(rebuilt[psp::paramSfo]), expectedSfo);
  EXPECT_EQ(rebuilt[psp::icon0Png], original[psp::icon0Png]);
  EXPECT_EQ(rebuilt[psp::dataPsp], original[psp::dataPsp]);
  for (const psp::Member absent : {psp::icon1Pmf, psp::pic0Png, psp::pic1Png, psp::snd0At3, psp::dataPsar}) {
    EXPECT_TRUE(rebuilt[absent].empty()) << psp::unpackedNames[absent];
  }

  const std::vector<tool_log::ToolCall> expectedCalls = {
      {"unpack-pbp.exe", {"EBOOT.PBP"}},
      {"mksfo.exe", {"My", "Game", "PARAM.SFO"}},
      {"pack-pbp.exe",
       {"EBOOT.PBP", "PARAM.SFO", "ICON0.PNG", "NULL", "NULL", "NULL", "NULL", "UNKNOWN.PSP", "NULL"}},
  };
  EXPECT_EQ(calls(), expectedCalls);
}

TEST_F(StandInTest, MakerTitleIsTheWordsBeforeTheOutput) {
  const struct {
    const char* commandLine;
    const char* title;
  } cases[] = {
      {"mksfo.exe MyGame PARAM.SFO", "MyGame"},
      {"mksfo.exe a b c PARAM.SFO", "a b c"},
      {"mksfo.exe PARAM.SFO", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ASSERT_EQ(run(c.commandLine), 0) << stderrText();
    EXPECT_EQ(psp::parseSfo(psp::readFile("PARAM.SFO")).at("TITLE"), psp::SfoValue(std::string(c.title)));
  }
}

TEST_F(StandInTest, BadCallsFailWithAMessageAndTouchNothing) {
  // Long enough for a header, so unpacking fails at the magic check rather than the length check.
  psp::writeFile("BAD.PBP", bytes("this is no package at all, but long enough for a header"));
  // Only PARAM.SFO exists among the members, so the last case reads it, then fails on the missing
  // ICON0.PNG and must leave EBOOT.PBP as it was.
  psp::writeFile("PARAM.SFO", original[psp::paramSfo]);
  const Bytes package = psp::readFile("EBOOT.PBP");
  const char* cases[] = {
      "unpack-pbp.exe",
      "unpack-pbp.exe EBOOT.PBP extra",
      "unpack-pbp.exe MISSING.PBP",
      "unpack-pbp.exe BAD.PBP",
      "mksfo.exe",
      "pack-pbp.exe EBOOT.PBP PARAM.SFO",
      "pack-pbp.exe EBOOT.PBP PARAM.SFO ICON0.PNG NULL NULL NULL NULL UNKNOWN.PSP NULL",
  };
  for (const char* commandLine : cases) {
    SCOPED_TRACE(commandLine);
    EXPECT_NE(run(commandLine), 0);
    EXPECT_NE(stderrText(), "");
    EXPECT_EQ(psp::readFile("EBOOT.PBP"), package);
    // Starts at 1 because the test wrote PARAM.SFO itself; no failed call may have unpacked any
    // other member.
    for (std::size_t i = 1; i < psp::memberCount; ++i) {
      EXPECT_FALSE(std::filesystem::exists(psp::unpackedNames[i])) << psp::unpackedNames[i];
    }
  }
}

}  // namespace
