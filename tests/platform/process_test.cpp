// The process layer with real children (tests/children), the same on every
// OS; what only one OS has is in process_<os>_test.cpp.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "children/child_support.hpp"
#include "platform/process_test.hpp"

namespace {

using children::Arguments;
using children::programWord;
using children::recordedArguments;
using children::utf16;

// The command that starts the child of that name in the working directory.
std::u16string command(std::string_view name, std::u16string_view arguments = u"") {
  // The arguments are appended exactly as given, so callers supply their own leading blank, as in
  // u" a b".
  return utf16(programWord(name)) + std::u16string(arguments);
}

// The blank in "my tools" requires the quotes around the word; the recorded argv[0] is the word
// with the quotes removed.
TEST_F(ProcessTest, TakesAQuotedProgramWordWithBlanks) {
  std::filesystem::create_directory("my tools");
  std::filesystem::copy_file(VARNHOLT_CHILD_RECORDER, "my tools/rec.exe");
  auto process = platform::startProcess(u"\"" + command("my tools/rec.exe") + u"\" a");
  ASSERT_TRUE(process) << children::startFailure();
  process->wait();
  EXPECT_EQ(recordedArguments(), (Arguments{programWord("my tools/rec.exe"), "a"}));
}

// The variable is cleared right after the start, so the child can have it only from the
// environment it got at start; reading recorded-env from the scratch path also shows the child ran
// in that directory.
TEST_F(ProcessTest, RunsInTheWorkingDirectoryWithOurEnvironment) {
  children::setEnvironment("VARNHOLT_PROBE", "probe value");
  auto process = platform::startProcess(command("recorder.exe"));
  children::setEnvironment("VARNHOLT_PROBE", nullptr);
  ASSERT_TRUE(process) << children::startFailure();
  process->wait();
  EXPECT_EQ(children::readFile(scratch.path / "recorded-env"), "probe value");
}

// The children's outputs go to the null device, as the reader tests check, so the flood has to end
// and wait has to return.
TEST_F(ProcessTest, AFloodOfOutputNeitherBlocksNorFails) {
  auto process = platform::startProcess(command("flooder.exe"));
  ASSERT_TRUE(process) << children::startFailure();
  EXPECT_EQ(process->wait().code, 0);  // 3 would mean a failed write
}

// A missing program gives an empty result, with the reason kept for lastStartError rather than
// printed; both captured streams stay empty.
TEST_F(ProcessTest, MissingProgramGivesNoneAndWritesNothing) {
  children::CapturedOutput captured;
  const auto process = platform::startProcess(command("missing.exe", u" a b"));
  const auto text = captured.finish();
  EXPECT_FALSE(process);
  EXPECT_EQ(platform::lastStartError(), children::missingFileError());
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");
}

// Each file must fail to start; where its exact error is known, lastStartError must equal it, and
// otherwise any error counts.
TEST_F(ProcessTest, FileThatCannotBeRunGivesNone) {
  const std::vector<children::Unrunnable> files = children::makeUnrunnableFiles();
  children::CapturedOutput captured;
  for (const children::Unrunnable& file : files) {
    const std::string shown(file.command.begin(), file.command.end());
    EXPECT_FALSE(platform::startProcess(file.command)) << shown;
    if (file.error)
      EXPECT_EQ(platform::lastStartError(), *file.error) << shown;
    else
      EXPECT_TRUE(platform::lastStartError()) << shown;
  }
  const auto text = captured.finish();
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "");

  // The error describes the last start only.
  auto process = platform::startProcess(command("failer.exe"));
  ASSERT_TRUE(process) << children::startFailure();
  // A start that succeeds clears the error left by the failed starts above.
  EXPECT_FALSE(platform::lastStartError());
  process->wait();
}

TEST_F(ProcessTest, ExitStatusIsTheCodeOrHowItWasEndedFromOutside) {
  auto failer = platform::startProcess(command("failer.exe"));
  ASSERT_TRUE(failer) << children::startFailure();
  // exitStatus stays empty until wait has run; afterwards it holds the same status, and a second
  // wait returns it again.
  EXPECT_FALSE(failer->exitStatus());  // known only once waited for
  const platform::ExitStatus status = failer->wait();
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 2);
  EXPECT_FALSE(status.success());
  ASSERT_TRUE(failer->exitStatus());
  EXPECT_EQ(failer->exitStatus()->code, 2);
  EXPECT_EQ(failer->wait().code, 2);  // a second wait gives the same

  // The sleeper runs until a file named release exists and writes its pid to the file named pid,
  // as the dropped-handle test shows.
  auto sleeper = platform::startProcess(command("sleeper.exe", u" release pid"));
  ASSERT_TRUE(sleeper) << children::startFailure();
  EXPECT_FALSE(sleeper->exitStatus());
  // endFromOutside ends the sleeper and returns the status this OS reports for that, whether as a
  // signal or as a code; wait must match it.
  const platform::ExitStatus expected = children::endFromOutside(children::sleeperPid("pid"));
  const platform::ExitStatus ended = sleeper->wait();
  EXPECT_EQ(ended.signalled, expected.signalled);
  EXPECT_EQ(ended.code, expected.code);
  EXPECT_FALSE(ended.success());
}

TEST_F(ProcessTest, AMovedHandleStillRefersToTheChild) {
  auto process = platform::startProcess(command("failer.exe"));
  ASSERT_TRUE(process) << children::startFailure();
  // The handle is moved by construction and then by assignment; the final one still waits on the
  // same child and gets its code 2.
  platform::Process moved = std::move(*process);
  platform::Process assigned = std::move(moved);
  EXPECT_EQ(assigned.wait().code, 2);
}

TEST_F(ProcessTest, ADroppedHandleLeavesTheChildRunningAndNoZombie) {
  children::ProcessId pid;
  {
    auto process = platform::startProcess(command("sleeper.exe", u" release pid"));
    ASSERT_TRUE(process) << children::startFailure();
    pid = children::sleeperPid("pid");
  }
  // Dropped: neither waited for nor stopped.
  EXPECT_TRUE(children::processRunning(pid)) << "dropping the handle must not stop the child";
  children::writeFile("release", "go");
  EXPECT_TRUE(children::processEnds(pid));
}

TEST_F(ProcessTest, AnInterruptedWaitGoesOnToTheChildsEndAndIsRecorded) {
  auto process = platform::startProcess(command("sleeper.exe", u" release pid"));
  ASSERT_TRUE(process) << children::startFailure();
  // Interruptions arrive while wait runs, yet wait returns only after the sleeper has been
  // released, with its code 0; at least one interruption was handled, and the thread's interrupt
  // status stays set afterwards.
  children::Interrupter interrupter("pid", "release");
  const platform::ExitStatus status = process->wait();
  EXPECT_TRUE(interrupter.released) << "the wait returned before the sleeper was released";
  EXPECT_EQ(status.code, 0);
  EXPECT_GT(children::handledInterruptions().load(), 0) << "no interruption reached the wait";
  EXPECT_TRUE(platform::interrupted());
}

// The status is per thread: a new thread reads false while this one reads true until it clears the
// status.
TEST_F(ProcessTest, InterruptStatusBelongsToTheThread) {
  platform::setInterrupted(true);
  bool other = true;
  std::thread([&] { other = platform::interrupted(); }).join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(platform::interrupted());
  platform::setInterrupted(false);
  EXPECT_FALSE(platform::interrupted());
}

std::ptrdiff_t occurrences(const std::string& text, std::string_view part) {
  std::ptrdiff_t count = 0;
  // Each search restarts after the previous match, so matches never overlap: "\r\n" occurs twice
  // in "a\r\nb\r\n".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// With every release failing, the start still succeeds, and all three ends, each on the null
// device, are let go of in the order output, input, error.
TEST_F(ProcessTest, EndsAreLetGoOfInTheOrderOutputInputError) {
  const children::FailingRelease seam;
  children::CapturedOutput captured;
  auto process = platform::startProcess(command("failer.exe"));
  const auto text = captured.finish();
  ASSERT_TRUE(process) << "the call's result is the same as without the failure; " << children::startFailure();
  EXPECT_EQ(process->wait().code, 2);

  const auto& releases = children::FailingRelease::releases();
  ASSERT_EQ(releases.size(), 3u);
  EXPECT_TRUE(releases[0].writeOnly);  // the child's output
  EXPECT_TRUE(releases[1].readOnly);   // its input
  EXPECT_TRUE(releases[2].writeOnly);  // its error
  for (const children::ReleasedEnd& release : releases) EXPECT_TRUE(release.nullDevice);

  // The failure's description, then a call trace, each line ended as the
  // platform ends lines, on standard error only.
  EXPECT_EQ(text.out, "");
  const std::string firstLine = text.err.substr(0, text.err.find(children::lineEnd()));
  EXPECT_FALSE(children::failedReleaseDescription().empty());
  // The first line names standard output because that is the first end let go of.
  EXPECT_EQ(firstLine, "Cannot let go of the child's standard output: " + children::failedReleaseDescription());
  EXPECT_TRUE(children::showsCallTrace(text.err, "startProcess", "")) << text.err;
  EXPECT_GE(std::count(text.err.begin(), text.err.end(), '\n'), 3) << text.err;
  // The count of line ends equals the count of '\n' characters only when every '\n' belongs to a
  // full platform line end.
  EXPECT_EQ(occurrences(text.err, children::lineEnd()), std::count(text.err.begin(), text.err.end(), '\n'));
}

}  // namespace
