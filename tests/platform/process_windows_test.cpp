// The Windows process layer with real children (tests/children), run under
// Wine here and on Windows alike.
#include "platform/process.hpp"
#include "platform/process_windows_seam.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "children/child_support_windows.hpp"
#include "platform/command_line.hpp"

namespace {

using Arguments = std::vector<std::string>;
using children::recordedArguments;
using children::recordedLine;

std::error_code windowsError(DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); }

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override { platform::setInterrupted(false); }
  children::ScratchDirectory scratch;
};

TEST_F(ProcessTest, NormalProgramPathLeavesTheCallersFormUnchanged) {
  EXPECT_EQ(platform::normalProgramPath(u".\\unpack-pbp.exe"), u".\\unpack-pbp.exe");
  EXPECT_EQ(platform::normalProgramPath(u".\\mksfo.exe"), u".\\mksfo.exe");
  EXPECT_EQ(platform::normalProgramPath(u"\".\\a b\\t.exe\""), u"\".\\a b\\t.exe\"");
}

TEST_F(ProcessTest, HandsTheWholeLineOverAndTheChildSplitsIt) {
  auto process = platform::startProcess(u".\\recorder.exe %PATH% ;dir * \"a  b\" c\\\"d >x");
  ASSERT_TRUE(process) << platform::lastStartError().message();
  EXPECT_EQ(process->wait().code, 0);
  // The line reaches the child as it was given: no shell, nothing expanded.
  EXPECT_EQ(recordedLine(), ".\\recorder.exe %PATH% ;dir * \"a  b\" c\\\"d >x");
  EXPECT_EQ(recordedArguments(),
            (Arguments{".\\recorder.exe", "%PATH%", ";dir", "*", "a  b", "c\"d", ">x"}));
  EXPECT_EQ(platform::splitCommandLine(recordedLine()), recordedArguments());
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "x"));
}

TEST_F(ProcessTest, TakesAQuotedProgramWordWithBlanks) {
  std::filesystem::create_directory("my tools");
  std::filesystem::copy_file(VARNHOLT_CHILD_RECORDER, "my tools/rec.exe");
  auto process = platform::startProcess(u"\".\\my tools\\rec.exe\" a");
  ASSERT_TRUE(process) << platform::lastStartError().message();
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{".\\my tools\\rec.exe", "a"}));
}

// Windows itself differs here: with no application name, CreateProcess takes
// a bare program word from the program's own directory, the current one, the
// system directories and then PATH, and adds ".exe" when the word has no
// extension. The callers always write ".\name", which names the file in the
// current working directory and nothing else.
TEST_F(ProcessTest, ADotBackslashWordNamesOnlyTheWorkingDirectorysFile) {
  EXPECT_FALSE(platform::startProcess(u".\\cmd.exe /c exit 0"));  // cmd.exe is in system32 only
  EXPECT_EQ(platform::lastStartError(), windowsError(ERROR_FILE_NOT_FOUND));
  auto process = platform::startProcess(u".\\recorder plain");  // the system adds ".exe"
  ASSERT_TRUE(process);
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{".\\recorder", "plain"}));
}

TEST_F(ProcessTest, RunsInTheWorkingDirectoryWithOurEnvironment) {
  SetEnvironmentVariableA("VARNHOLT_PROBE", "probe value");
  _putenv_s("VARNHOLT_PROBE", "probe value");
  auto process = platform::startProcess(u".\\recorder.exe");
  SetEnvironmentVariableA("VARNHOLT_PROBE", nullptr);
  _putenv_s("VARNHOLT_PROBE", "");
  ASSERT_TRUE(process);
  process->wait();
  EXPECT_EQ(children::readFile(scratch.path / "recorded-env"), "probe value");
}

// The reader's report as a map of "std NAME" and "handle VALUE" to the word
// after them, and the bytes it read.
struct ReadReport {
  long long bytes = -1;
  std::map<std::string, std::string> entries;
};
ReadReport readReport() {
  std::istringstream in(children::readFile("read-report"));
  ReadReport report;
  std::string word;
  in >> word >> report.bytes;
  for (std::string kind, name, value; in >> kind >> name >> value;) report.entries[kind + " " + name] = value;
  return report;
}

std::string hex(HANDLE handle) {
  std::ostringstream out;
  out << std::hex << reinterpret_cast<std::uintptr_t>(handle);
  return out.str();
}

TEST_F(ProcessTest, ChildGetsEmptyInputDiscardingOutputsAndNoOtherHandle) {
  // An inheritable handle of ours that the child must not get.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE event = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  auto process = platform::startProcess(u".\\reader.exe " + [&] {
    const std::string text = hex(event);
    return std::u16string(text.begin(), text.end());
  }());
  ASSERT_TRUE(process) << platform::lastStartError().message();
  EXPECT_EQ(process->wait().code, 0);
  CloseHandle(event);

  const ReadReport report = readReport();
  EXPECT_EQ(report.bytes, 0);
  // The NUL device is a character device.
  EXPECT_EQ(report.entries.at("std input"), "char");
  EXPECT_EQ(report.entries.at("std output"), "char");
  EXPECT_EQ(report.entries.at("std error"), "char");
  EXPECT_EQ(report.entries.at("handle " + hex(event)), "closed");
}

TEST_F(ProcessTest, AFloodOfOutputNeitherBlocksNorFails) {
  auto process = platform::startProcess(u".\\flooder.exe");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->wait().code, 0);  // 3 would mean a failed write
}

TEST_F(ProcessTest, MissingProgramGivesNoneAndWritesNothing) {
  children::CapturedOutput captured;
  const auto process = platform::startProcess(u".\\missing.exe a b");
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(platform::lastStartError(), windowsError(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

TEST_F(ProcessTest, FileThatCannotBeRunGivesNone) {
  children::writeFile("text.exe", "just some text\r\n");
  std::filesystem::create_directory("folder.exe");

  children::CapturedOutput captured;
  EXPECT_FALSE(platform::startProcess(u".\\text.exe"));
  EXPECT_EQ(platform::lastStartError(), windowsError(ERROR_BAD_EXE_FORMAT));
  EXPECT_FALSE(platform::startProcess(u".\\folder.exe"));
  EXPECT_TRUE(platform::lastStartError());
  EXPECT_FALSE(platform::startProcess(u""));
  EXPECT_TRUE(platform::lastStartError());
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");

  // The error describes the last start only.
  auto process = platform::startProcess(u".\\failer.exe");
  ASSERT_TRUE(process);
  EXPECT_FALSE(platform::lastStartError());
  process->wait();
}

TEST_F(ProcessTest, ExitStatusIsTheCode) {
  auto failer = platform::startProcess(u".\\failer.exe");
  ASSERT_TRUE(failer);
  EXPECT_FALSE(failer->exitStatus());  // known only once waited for
  const platform::ExitStatus status = failer->wait();
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 2);
  EXPECT_FALSE(status.success());
  ASSERT_TRUE(failer->exitStatus());
  EXPECT_EQ(failer->exitStatus()->code, 2);
  EXPECT_EQ(failer->wait().code, 2);  // a second wait gives the same

  // Windows has no signals: a process ended from outside ends with the code
  // that TerminateProcess was given.
  auto sleeper = platform::startProcess(u".\\sleeper.exe release pid");
  ASSERT_TRUE(sleeper);
  const HANDLE other = OpenProcess(PROCESS_TERMINATE, FALSE, children::sleeperPid("pid"));
  ASSERT_NE(other, nullptr);
  TerminateProcess(other, 77);
  CloseHandle(other);
  const platform::ExitStatus ended = sleeper->wait();
  EXPECT_FALSE(ended.signalled);
  EXPECT_EQ(ended.code, 77);
}

TEST_F(ProcessTest, AMovedHandleStillRefersToTheChild) {
  auto process = platform::startProcess(u".\\failer.exe");
  ASSERT_TRUE(process);
  platform::Process moved = std::move(*process);
  platform::Process assigned = std::move(moved);
  EXPECT_EQ(assigned.wait().code, 2);
}

TEST_F(ProcessTest, ADroppedHandleLeavesTheChildRunning) {
  DWORD pid;
  {
    auto process = platform::startProcess(u".\\sleeper.exe release pid");
    ASSERT_TRUE(process);
    pid = children::sleeperPid("pid");
  }
  EXPECT_TRUE(children::processRunning(pid)) << "dropping the handle must not stop the child";
  children::writeFile("release", "go");
  EXPECT_TRUE(children::processEnds(pid));
}

TEST_F(ProcessTest, AnInterruptedWaitGoesOnToTheChildsEndAndIsRecorded) {
  children::Interrupter::count() = 0;
  auto process = platform::startProcess(u".\\sleeper.exe release pid");
  ASSERT_TRUE(process);
  children::Interrupter interrupter("pid", "release");
  const platform::ExitStatus status = process->wait();
  EXPECT_TRUE(interrupter.released) << "the wait returned before the sleeper was released";
  EXPECT_EQ(status.code, 0);
  EXPECT_GT(children::Interrupter::count().load(), 0) << "no APC ran in the wait";
  EXPECT_TRUE(platform::interrupted());
}

TEST_F(ProcessTest, InterruptStatusBelongsToTheThread) {
  platform::setInterrupted(true);
  bool other = true;
  std::thread([&] { other = platform::interrupted(); }).join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(platform::interrupted());
  platform::setInterrupted(false);
  EXPECT_FALSE(platform::interrupted());
}

// The seam: records each release (whether the handle takes a write, which
// tells the child's output and error from its input) and makes the first one
// fail after closing the handle.
struct Release {
  bool writable;
  bool character;
};
std::vector<Release> releases;
int failingRelease(void* handle) {
  DWORD written = 0;
  const bool writable = WriteFile(static_cast<HANDLE>(handle), "x", 1, &written, nullptr) != 0;
  releases.push_back({writable, GetFileType(static_cast<HANDLE>(handle)) == FILE_TYPE_CHAR});
  CloseHandle(static_cast<HANDLE>(handle));
  if (releases.size() == 1) {
    SetLastError(ERROR_IO_DEVICE);
    return 0;
  }
  return 1;
}

class ReleaseSeam {
 public:
  explicit ReleaseSeam(platform::detail::ReleaseFunction release)
      : previous(platform::detail::replaceStreamRelease(release)) {
    releases.clear();
  }
  ~ReleaseSeam() { platform::detail::replaceStreamRelease(previous); }

 private:
  platform::detail::ReleaseFunction previous;
};

std::string systemDescription(DWORD error) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string description = text ? text : "";
  LocalFree(text);
  while (!description.empty() && std::string("\r\n .").find(description.back()) != std::string::npos)
    description.pop_back();
  return description;
}

TEST_F(ProcessTest, EndsAreLetGoOfInTheOrderOutputInputError) {
  const ReleaseSeam seam(failingRelease);
  children::CapturedOutput captured;
  auto process = platform::startProcess(u".\\failer.exe");
  const auto text = captured.finish();
  ASSERT_TRUE(process) << "the call's result is the same as without the failure";
  EXPECT_EQ(process->wait().code, 2);

  ASSERT_EQ(releases.size(), 3u);
  EXPECT_TRUE(releases[0].writable);   // the child's output
  EXPECT_FALSE(releases[1].writable);  // its input
  EXPECT_TRUE(releases[2].writable);   // its error
  for (const Release& release : releases) EXPECT_TRUE(release.character);

  // The failure's description, then a call trace of addresses, each line
  // ended by CR LF, on standard error only.
  EXPECT_EQ(text.out, "");
  const std::string firstLine = text.err.substr(0, text.err.find("\r\n"));
  EXPECT_FALSE(systemDescription(ERROR_IO_DEVICE).empty());
  EXPECT_EQ(firstLine, "Cannot let go of the child's standard output: " + systemDescription(ERROR_IO_DEVICE));
  EXPECT_NE(text.err.find("  #0 "), std::string::npos) << text.err;
  EXPECT_NE(text.err.find(".exe+0x"), std::string::npos) << text.err;
  EXPECT_GE(std::count(text.err.begin(), text.err.end(), '\n'), 3) << text.err;
  EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'),
            std::count(text.err.begin(), text.err.end(), '\r'));
}

TEST_F(ProcessTest, AFailedStartLetsGoOfTheEndsSilently) {
  const ReleaseSeam seam(failingRelease);
  DWORD before = 0;
  GetProcessHandleCount(GetCurrentProcess(), &before);
  children::CapturedOutput captured;
  EXPECT_FALSE(platform::startProcess(u".\\missing.exe"));
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(releases.empty());
}

TEST_F(ProcessTest, LeavesNoHandleBehind) {
  const auto count = [] {
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return handles;
  };
  // One round first: the system may keep handles of its own from the first
  // process creation on.
  if (auto first = platform::startProcess(u".\\failer.exe")) first->wait();
  const DWORD before = count();
  for (int i = 0; i < 20; ++i) {
    auto process = platform::startProcess(u".\\failer.exe");
    ASSERT_TRUE(process);
    process->wait();
    EXPECT_FALSE(platform::startProcess(u".\\missing.exe"));
  }
  EXPECT_EQ(count(), before);
}

}  // namespace
