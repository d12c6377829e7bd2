// The POSIX process layer alone: the program word's form, the split of the
// line by the layer itself, the descriptors a child gets.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "children/child_support.hpp"
#include "platform/process_test.hpp"

namespace {

using children::Arguments;
using children::recordedArguments;

// The descriptors of this process that a child would inherit (those without
// close-on-exec).
std::set<int> inheritableDescriptors() {
  // Each entry of /proc/self/fd is named by a descriptor number of this process.
  std::set<int> result;
  DIR* fds = opendir("/proc/self/fd");
  children::check(fds != nullptr, "opendir /proc/self/fd");
  // The directory stream holds a descriptor of its own while it is being read; it is skipped so
  // that only the process's other descriptors are counted.
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    // Skips "." and "..", which atoi would turn into descriptor 0.
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    // A descriptor closed since readdir makes fcntl return -1 and is left out; only descriptors
    // without FD_CLOEXEC are kept, since exec closes the others.
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) result.insert(fd);
  }
  closedir(fds);
  return result;
}

// Only the separator changes: backslashes become slashes, while existing slashes, blanks and the
// surrounding quotes are kept, as in the quoted ".\a b\t.exe".
TEST_F(ProcessTest, NormalProgramPathTurnsBackslashesIntoSlashes) {
  EXPECT_EQ(platform::normalProgramPath(u".\\unpack-pbp.exe"), u"./unpack-pbp.exe");
  EXPECT_EQ(platform::normalProgramPath(u".\\mksfo.exe"), u"./mksfo.exe");
  EXPECT_EQ(platform::normalProgramPath(u"./pack-pbp.exe"), u"./pack-pbp.exe");
  EXPECT_EQ(platform::normalProgramPath(u"\".\\a b\\t.exe\""), u"\"./a b/t.exe\"");
}

// The line carries $HOME, ';', '*', backticks and a redirection; the recorder must get each of
// them as a literal word, with "a  b" grouped and \" giving a literal quote, and no file x may
// appear, which holds only if no shell read the line.
TEST_F(ProcessTest, StartsTheNamedFileWithTheSplitArgumentsAndNoShell) {
  auto process = platform::startProcess(u"./recorder.exe $HOME ;ls * `id` \"a  b\" c\\\"d >x");
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(process->wait().code, 0);
  EXPECT_EQ(recordedArguments(),
            (Arguments{"./recorder.exe", "$HOME", ";ls", "*", "`id`", "a  b", "c\"d", ">x"}));
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "x"));
}

TEST_F(ProcessTest, ExitStatusIsReadEvenWhenTheParentIgnoredChildSignals) {
  // A parent that ignores SIGCHLD passes that on to the program; left so,
  // the system would reap the child before we could read how it ended.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous = {};
  // The old disposition is kept in previous and put back after the wait, so the tests that follow
  // run with the process's own SIGCHLD handling.
  sigaction(SIGCHLD, &ignore, &previous);
  auto failer = platform::startProcess(u"./failer.exe");
  ASSERT_TRUE(failer) << children::startFailure();
  // Getting failer's code 2 shows that the status was not lost when SIGCHLD was ignored.
  EXPECT_EQ(failer->wait().code, 2);
  sigaction(SIGCHLD, &previous, nullptr);
}

TEST_F(ProcessTest, NeverSearchesThePath) {
  // "recorder.exe" without a directory is a file of the working directory,
  // never a program found on PATH; "sh" is not one here.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  // PATH is set to /usr/bin:/bin, where sh is normally found, and put back before anything is
  // checked; the start must still fail with no_such_file_or_directory, because "sh" names a file
  // of the working directory.
  const bool started = platform::startProcess(u"sh -c true").has_value();
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_EQ(platform::lastStartError(), std::errc::no_such_file_or_directory);
  // A name without "./" still starts the working directory's file and reaches the child as argv[0]
  // exactly as written.
  auto process = platform::startProcess(u"recorder.exe plain");
  ASSERT_TRUE(process) << children::startFailure();
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{"recorder.exe", "plain"}));
}

TEST_F(ProcessTest, ChildGetsEmptyInputDiscardingOutputsAndNoneOfOurDescriptors) {
  // The expected set is this process's inheritable descriptors with 0, 1 and 2 added.
  std::set<int> expected = inheritableDescriptors();
  expected.insert({0, 1, 2});
  auto process = platform::startProcess(u"./reader.exe");
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(process->wait().code, 0);

  // The report starts with a word and the number of bytes the reader got from standard input,
  // which must be 0; -1 stays if parsing fails.
  std::istringstream report(children::readFile("read-report"));
  std::string word;
  long long bytes = -1;
  report >> word >> bytes;
  EXPECT_EQ(bytes, 0);
  std::map<int, std::string> targets;
  // Each later entry is a word, a descriptor number and its target; 0, 1 and 2 must all point at
  // /dev/null.
  for (int fd; report >> word >> fd;) report >> targets[fd];
  std::set<int> seen;
  for (const auto& [fd, target] : targets) seen.insert(fd);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(targets[0], "/dev/null");
  EXPECT_EQ(targets[1], "/dev/null");
  EXPECT_EQ(targets[2], "/dev/null");
}

// The failing seam is active, but a start that fails finds no ends to let go of: nothing is
// recorded as released, nothing goes to standard error, and the inheritable descriptors are the
// same as before.
TEST_F(ProcessTest, AFailedStartLetsGoOfTheEndsSilently) {
  const children::FailingRelease seam;
  const std::set<int> before = inheritableDescriptors();
  children::CapturedOutput captured;
  EXPECT_FALSE(platform::startProcess(u"./missing.exe"));
  const auto text = captured.finish();
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(children::FailingRelease::releases().empty());
  EXPECT_EQ(inheritableDescriptors(), before);
}

TEST_F(ProcessTest, LeavesNoDescriptorBehind) {
  // All open descriptors are counted, not only inheritable ones, across 20 started and 20 failed
  // starts, so leaking one descriptor per start would leave the count at least 20 higher.
  const auto count = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = count();
  for (int i = 0; i < 20; ++i) {
    auto process = platform::startProcess(u"./failer.exe");
    ASSERT_TRUE(process) << children::startFailure();
    process->wait();
    EXPECT_FALSE(platform::startProcess(u"./missing.exe"));
  }
  EXPECT_EQ(count(), before);
}

}  // namespace
