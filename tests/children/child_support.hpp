#pragma once

// Test support for starting the tiny child programs of tests/children: a
// scratch working directory holding them under the names the callers use,
// capture of standard output and error, and readers of what they record.
// POSIX only.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace children {

inline void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// A fresh directory under the temporary directory, made the current working
// directory for the object's life, holding the children under the names
// "recorder.exe", "flooder.exe", "reader.exe", "failer.exe", "sleeper.exe",
// and the recorder also as "unpack-pbp.exe", "mksfo.exe" and "pack-pbp.exe".
class ScratchDirectory {
 public:
  ScratchDirectory() {
    previous = std::filesystem::current_path();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnholt-test-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path = pattern;
    const struct {
      const char* target;
      const char* name;
    } links[] = {{VARNHOLT_CHILD_RECORDER, "recorder.exe"},   {VARNHOLT_CHILD_RECORDER, "unpack-pbp.exe"},
                 {VARNHOLT_CHILD_RECORDER, "mksfo.exe"},      {VARNHOLT_CHILD_RECORDER, "pack-pbp.exe"},
                 {VARNHOLT_CHILD_FLOODER, "flooder.exe"},     {VARNHOLT_CHILD_READER, "reader.exe"},
                 {VARNHOLT_CHILD_FAILER, "failer.exe"},       {VARNHOLT_CHILD_SLEEPER, "sleeper.exe"}};
    for (const auto& link : links) std::filesystem::create_symlink(link.target, path / link.name);
    std::filesystem::current_path(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::filesystem::path path;

 private:
  std::filesystem::path previous;
};

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  check(static_cast<bool>(in), "cannot read " + file.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary);
  out << content;
  check(static_cast<bool>(out), "cannot write " + file.string());
}

// The arguments the recorder was last started with in the current
// directory, argv[0] first.
inline std::vector<std::string> recordedArguments() {
  const std::string content = readFile("recorded-args");
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t nul; (nul = content.find('\0', start)) != std::string::npos; start = nul + 1)
    arguments.push_back(content.substr(start, nul - start));
  return arguments;
}

inline bool waitForFile(const std::filesystem::path& file,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::filesystem::exists(file);
}

// The process id that the sleeper wrote into `pidFile`, once it is there.
inline pid_t sleeperPid(const std::filesystem::path& pidFile) {
  check(waitForFile(pidFile), "the sleeper did not start");
  return static_cast<pid_t>(std::stol(readFile(pidFile)));
}

// The state letter of a process in /proc ('Z' for a zombie), or 0 when there
// is no such process any more.
inline char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return 0;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = content.rfind(')');
  return close != std::string::npos && close + 2 < content.size() ? content[close + 2] : 0;
}

// The descriptors of this process that a child would inherit (those without
// close-on-exec).
inline std::set<int> inheritableDescriptors() {
  std::set<int> result;
  DIR* fds = opendir("/proc/self/fd");
  check(fds != nullptr, "opendir /proc/self/fd");
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) result.insert(fd);
  }
  closedir(fds);
  return result;
}

// Sends what is written to standard output and standard error, from
// construction until finish(), into files, and gives it back.
class CapturedOutput {
 public:
  CapturedOutput() : out(STDOUT_FILENO), err(STDERR_FILENO) {}

  struct Text {
    std::string out;
    std::string err;
  };
  Text finish() { return Text{out.finish(), err.finish()}; }

 private:
  class One {
   public:
    explicit One(int fd) : fd(fd) {
      std::fflush(nullptr);
      char name[] = "/tmp/varnholt-capture-XXXXXX";
      file = mkostemp(name, O_CLOEXEC);
      check(file >= 0, "mkostemp");
      unlink(name);
      saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      check(saved >= 0, "dup");
      check(dup2(file, fd) >= 0, "dup2");
    }
    ~One() { finish(); }
    std::string finish() {
      if (saved < 0) return content;
      std::fflush(nullptr);
      dup2(saved, fd);
      close(saved);
      saved = -1;
      lseek(file, 0, SEEK_SET);
      char buffer[4096];
      for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
      close(file);
      return content;
    }

   private:
    int fd;
    int file = -1;
    int saved = -1;
    std::string content;
  };
  One out;
  One err;
};

}  // namespace children
