// Standard streams the program was started without: each is opened on the
// null device, so that a descriptor opened later never takes its number and
// our lines never land in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "children/child_support.hpp"

namespace {

using Closed = std::vector<int>;

class OpenClosedStandardStreams : public testing::TestWithParam<Closed> {
 protected:
  bool isClosed(int fd) const { return std::find(GetParam().begin(), GetParam().end(), fd) != GetParam().end(); }
  children::ScratchDirectory scratch;
};

const char* const files[] = {"in", "out", "err"};

// The opener, started with the standard streams `closed` closed and the
// others on the empty files "in", "out" and "err"; its exit code.
int runOpener(const Closed& closed) {
  for (const char* file : files) children::writeFile(file, "");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) {
    if (std::find(closed.begin(), closed.end(), fd) != closed.end())
      posix_spawn_file_actions_addclose(&actions, fd);
    else
      posix_spawn_file_actions_addopen(&actions, fd, files[fd], fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  char program[] = VARNHOLT_CHILD_OPENER;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  children::check(error == 0, "posix_spawn of the opener");
  int raw = 0;
  children::check(waitpid(pid, &raw, 0) == pid, "waitpid");
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST_P(OpenClosedStandardStreams, OpensEachOnTheNullDeviceAndLeavesTheOpenOnes) {
  ASSERT_EQ(runOpener(GetParam()), 0);

  std::map<std::string, std::string> report;  // "fd N" or "next" -> the rest
  std::istringstream lines(children::readFile("streams-report"));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t key = line.rfind("next", 0) == 0 ? 4 : line.find(' ', 3);
    report[line.substr(0, key)] = line.substr(key + 1);
  }
  for (const int fd : {0, 1, 2}) {
    const std::string target = isClosed(fd) ? "/dev/null" : std::filesystem::canonical(files[fd]).string();
    EXPECT_EQ(report["fd " + std::to_string(fd)], target + (fd == 0 ? " r" : " w")) << "fd " << fd;
  }
  // The file opened afterwards got a number of its own, and none of our lines.
  EXPECT_GT(std::stoi(report.at("next")), 2);
  EXPECT_EQ(children::readFile("next"), "");
  EXPECT_EQ(children::readFile("out"), isClosed(1) ? "" : "PBP Unpacked\n");
  EXPECT_EQ(children::readFile("err"), isClosed(2) ? "" : "mksfo.exe failed\n");
}

INSTANTIATE_TEST_SUITE_P(Table, OpenClosedStandardStreams,
                         testing::Values(Closed{}, Closed{0}, Closed{1}, Closed{2}, Closed{1, 2}, Closed{0, 2},
                                         Closed{0, 1, 2}),
                         [](const testing::TestParamInfo<Closed>& info) {
                           std::string name = "closed";
                           for (const int fd : info.param) name += "_" + std::to_string(fd);
                           return info.param.empty() ? std::string("none_closed") : name;
                         });

}  // namespace
