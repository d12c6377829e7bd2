// The POSIX process layer with real children (tests/children).
#include "platform/process.hpp"
#include "platform/process_posix_seam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "children/child_support.hpp"
#include "children/interrupt.hpp"

namespace {

using Arguments = std::vector<std::string>;
using children::recordedArguments;

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override { platform::setInterrupted(false); }
  children::ScratchDirectory scratch;
};

TEST_F(ProcessTest, NormalProgramPathTurnsBackslashesIntoSlashes) {
  EXPECT_EQ(platform::normalProgramPath(u".\\unpack-pbp.exe"), u"./unpack-pbp.exe");
  EXPECT_EQ(platform::normalProgramPath(u".\\mksfo.exe"), u"./mksfo.exe");
  EXPECT_EQ(platform::normalProgramPath(u"./pack-pbp.exe"), u"./pack-pbp.exe");
  EXPECT_EQ(platform::normalProgramPath(u"\".\\a b\\t.exe\""), u"\"./a b/t.exe\"");
}

TEST_F(ProcessTest, StartsTheNamedFileWithTheSplitArgumentsAndNoShell) {
  auto process = platform::startProcess(u"./recorder.exe $HOME ;ls * `id` \"a  b\" c\\\"d >x");
  ASSERT_TRUE(process) << platform::lastStartError().message();
  EXPECT_EQ(process->wait().code, 0);
  EXPECT_EQ(recordedArguments(),
            (Arguments{"./recorder.exe", "$HOME", ";ls", "*", "`id`", "a  b", "c\"d", ">x"}));
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "x"));
}

TEST_F(ProcessTest, TakesAQuotedProgramWordByTheRuntimesRule) {
  std::filesystem::create_directory("my tools");
  std::filesystem::create_symlink(VARNHOLT_CHILD_RECORDER, "my tools/rec.exe");
  auto process = platform::startProcess(u"\"./my tools/rec.exe\" a");
  ASSERT_TRUE(process) << platform::lastStartError().message();
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{"./my tools/rec.exe", "a"}));
}

TEST_F(ProcessTest, NeverSearchesThePath) {
  // "recorder.exe" without a directory is a file of the working directory,
  // never a program found on PATH; "sh" is not one here.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  const bool started = platform::startProcess(u"sh -c true").has_value();
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_EQ(platform::lastStartError(), std::errc::no_such_file_or_directory);
  auto process = platform::startProcess(u"recorder.exe plain");
  ASSERT_TRUE(process);
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{"recorder.exe", "plain"}));
}

TEST_F(ProcessTest, RunsInTheWorkingDirectoryWithOurEnvironment) {
  setenv("VARNHOLT_PROBE", "probe value", 1);
  auto process = platform::startProcess(u"./recorder.exe");
  unsetenv("VARNHOLT_PROBE");
  ASSERT_TRUE(process);
  process->wait();
  EXPECT_EQ(children::readFile(scratch.path / "recorded-env"), "probe value");
}

TEST_F(ProcessTest, ChildGetsEmptyInputDiscardingOutputsAndNoneOfOurDescriptors) {
  std::set<int> expected = children::inheritableDescriptors();
  expected.insert({0, 1, 2});
  auto process = platform::startProcess(u"./reader.exe");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->wait().code, 0);

  std::istringstream report(children::readFile("read-report"));
  std::string word;
  long long bytes = -1;
  report >> word >> bytes;
  EXPECT_EQ(bytes, 0);
  std::map<int, std::string> targets;
  for (int fd; report >> word >> fd;) report >> targets[fd];
  std::set<int> seen;
  for (const auto& [fd, target] : targets) seen.insert(fd);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(targets[0], "/dev/null");
  EXPECT_EQ(targets[1], "/dev/null");
  EXPECT_EQ(targets[2], "/dev/null");
}

TEST_F(ProcessTest, AFloodOfOutputNeitherBlocksNorFails) {
  auto process = platform::startProcess(u"./flooder.exe");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->wait().code, 0);  // 3 would mean a failed write
}

TEST_F(ProcessTest, MissingProgramGivesNoneAndWritesNothing) {
  children::CapturedOutput captured;
  const auto process = platform::startProcess(u"./missing.exe a b");
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(platform::lastStartError(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

TEST_F(ProcessTest, FileThatCannotBeRunGivesNone) {
  children::writeFile("noexec.exe", "\x7f" "ELF not really");
  chmod("noexec.exe", 0644);
  children::writeFile("text.exe", "just some text\n");
  chmod("text.exe", 0755);
  std::filesystem::create_directory("folder.exe");

  children::CapturedOutput captured;
  EXPECT_FALSE(platform::startProcess(u"./noexec.exe"));
  EXPECT_EQ(platform::lastStartError(), std::errc::permission_denied);
  EXPECT_FALSE(platform::startProcess(u"./text.exe"));
  EXPECT_EQ(platform::lastStartError(), std::errc::executable_format_error);
  EXPECT_FALSE(platform::startProcess(u"./folder.exe"));
  EXPECT_EQ(platform::lastStartError(), std::errc::permission_denied);
  EXPECT_FALSE(platform::startProcess(u""));
  EXPECT_EQ(platform::lastStartError(), std::errc::no_such_file_or_directory);
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");

  // The error describes the last start only.
  auto process = platform::startProcess(u"./failer.exe");
  ASSERT_TRUE(process);
  EXPECT_FALSE(platform::lastStartError());
  process->wait();
}

TEST_F(ProcessTest, ExitStatusIsTheCodeOrTheSignal) {
  auto failer = platform::startProcess(u"./failer.exe");
  ASSERT_TRUE(failer);
  EXPECT_FALSE(failer->exitStatus());  // known only once waited for
  const platform::ExitStatus status = failer->wait();
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 2);
  EXPECT_FALSE(status.success());
  ASSERT_TRUE(failer->exitStatus());
  EXPECT_EQ(failer->exitStatus()->code, 2);
  EXPECT_EQ(failer->wait().code, 2);  // a second wait gives the same

  auto sleeper = platform::startProcess(u"./sleeper.exe release pid");
  ASSERT_TRUE(sleeper);
  EXPECT_FALSE(sleeper->exitStatus());
  kill(children::sleeperPid("pid"), SIGTERM);
  const platform::ExitStatus ended = sleeper->wait();
  EXPECT_TRUE(ended.signalled);
  EXPECT_EQ(ended.code, SIGTERM);
  EXPECT_FALSE(ended.success());
}

TEST_F(ProcessTest, AMovedHandleStillRefersToTheChild) {
  auto process = platform::startProcess(u"./failer.exe");
  ASSERT_TRUE(process);
  platform::Process moved = std::move(*process);
  platform::Process assigned = std::move(moved);
  EXPECT_EQ(assigned.wait().code, 2);
}

TEST_F(ProcessTest, ADroppedHandleLeavesTheChildRunningAndNoZombie) {
  pid_t pid;
  {
    auto process = platform::startProcess(u"./sleeper.exe release pid");
    ASSERT_TRUE(process);
    pid = children::sleeperPid("pid");
  }
  // Dropped: neither waited for nor stopped.
  const char state = children::processState(pid);
  EXPECT_NE(state, 0);
  EXPECT_NE(state, 'Z');
  children::writeFile("release", "go");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (children::processState(pid) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(children::processState(pid), 0) << "still there in state " << children::processState(pid);
}

TEST_F(ProcessTest, AnInterruptedWaitGoesOnToTheChildsEndAndIsRecorded) {
  children::InterruptingSignal signal;
  auto process = platform::startProcess(u"./sleeper.exe release pid");
  ASSERT_TRUE(process);
  children::Interrupter interrupter("pid", "release");
  const platform::ExitStatus status = process->wait();
  EXPECT_TRUE(interrupter.released) << "the wait returned before the sleeper was released";
  EXPECT_EQ(status.code, 0);
  EXPECT_GT(children::InterruptingSignal::count().load(), 0);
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

// The seam: records each release and makes the first one fail as close does
// on Linux (the descriptor is gone, the call reports EIO).
struct Release {
  int accessMode;
  bool devNull;
};
std::vector<Release> releases;
int failingRelease(int fd) {
  struct stat own {}, null {};
  fstat(fd, &own);
  stat("/dev/null", &null);
  releases.push_back({fcntl(fd, F_GETFL) & O_ACCMODE, S_ISCHR(own.st_mode) && own.st_rdev == null.st_rdev});
  close(fd);
  if (releases.size() == 1) {
    errno = EIO;
    return -1;
  }
  return 0;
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

TEST_F(ProcessTest, EndsAreLetGoOfInTheOrderOutputInputError) {
  const ReleaseSeam seam(failingRelease);
  children::CapturedOutput captured;
  auto process = platform::startProcess(u"./failer.exe");
  const auto text = captured.finish();
  ASSERT_TRUE(process) << "the call's result is the same as without the failure";
  EXPECT_EQ(process->wait().code, 2);

  ASSERT_EQ(releases.size(), 3u);
  EXPECT_EQ(releases[0].accessMode, O_WRONLY);  // the child's output
  EXPECT_EQ(releases[1].accessMode, O_RDONLY);  // its input
  EXPECT_EQ(releases[2].accessMode, O_WRONLY);  // its error
  for (const Release& release : releases) EXPECT_TRUE(release.devNull);

  // The failure's description, then a call trace, on standard error only.
  EXPECT_EQ(text.out, "");
  const std::string firstLine = text.err.substr(0, text.err.find('\n'));
  EXPECT_EQ(firstLine, "Cannot let go of the child's standard output: Input/output error");
  EXPECT_NE(text.err.find("startProcess", firstLine.size()), std::string::npos) << text.err;
  EXPECT_GE(std::count(text.err.begin(), text.err.end(), '\n'), 3) << text.err;
}

TEST_F(ProcessTest, AFailedStartLetsGoOfTheEndsSilently) {
  const ReleaseSeam seam(failingRelease);
  const std::set<int> before = children::inheritableDescriptors();
  children::CapturedOutput captured;
  EXPECT_FALSE(platform::startProcess(u"./missing.exe"));
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(releases.empty());
  EXPECT_EQ(children::inheritableDescriptors(), before);
}

TEST_F(ProcessTest, LeavesNoDescriptorBehind) {
  const auto count = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = count();
  for (int i = 0; i < 20; ++i) {
    auto process = platform::startProcess(u"./failer.exe");
    ASSERT_TRUE(process);
    process->wait();
    EXPECT_FALSE(platform::startProcess(u"./missing.exe"));
  }
  EXPECT_EQ(count(), before);
}

}  // namespace
