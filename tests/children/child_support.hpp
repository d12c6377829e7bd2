#pragma once

// Test support for starting the tiny child programs of tests/children: a
// scratch working directory holding them under the names the callers use,
// capture of standard output and error, readers of what they record, and an
// interrupter of waits. What differs between the operating systems is
// declared here and made in child_support_<os>.cpp, the one CMake builds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.hpp"

namespace children {

using Arguments = std::vector<std::string>;

inline void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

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

// A fresh directory under the temporary directory, made the current working
// directory for the object's life, holding copies of the children under the
// names "recorder.exe", "flooder.exe", "reader.exe", "failer.exe",
// "sleeper.exe", and of the recorder also as "unpack-pbp.exe", "mksfo.exe"
// and "pack-pbp.exe" (copies: links need rights a test may not have on
// Windows).
class ScratchDirectory {
 public:
  ScratchDirectory() : previous(std::filesystem::current_path()) {
    std::random_device random;
    do {
      path = std::filesystem::temp_directory_path() / ("varnholt-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path));
    const struct {
      const char* source;
      const char* name;
    } copies[] = {{VARNHOLT_CHILD_RECORDER, "recorder.exe"}, {VARNHOLT_CHILD_RECORDER, "unpack-pbp.exe"},
                  {VARNHOLT_CHILD_RECORDER, "mksfo.exe"},    {VARNHOLT_CHILD_RECORDER, "pack-pbp.exe"},
                  {VARNHOLT_CHILD_FLOODER, "flooder.exe"},   {VARNHOLT_CHILD_READER, "reader.exe"},
                  {VARNHOLT_CHILD_FAILER, "failer.exe"},     {VARNHOLT_CHILD_SLEEPER, "sleeper.exe"}};
    for (const auto& copy : copies) std::filesystem::copy_file(copy.source, path / copy.name);
    std::filesystem::current_path(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    // A child that was let go of may still hold its file for a moment.
    for (int i = 0; i < 200 && std::filesystem::exists(path, ignored); ++i) {
      std::filesystem::remove_all(path, ignored);
      if (ignored) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::filesystem::path path;

 private:
  std::filesystem::path previous;
};

// The arguments the recorder was last started with in the current
// directory, argv[0] first, as the child got them.
inline Arguments recordedArguments() {
  const std::string content = readFile("recorded-args");
  Arguments arguments;
  std::size_t start = 0;
  for (std::size_t nul; (nul = content.find('\0', start)) != std::string::npos; start = nul + 1)
    arguments.push_back(content.substr(start, nul - start));
  return arguments;
}

// The whole command line the recorder was last started with (it writes it
// on Windows only).
inline std::string recordedLine() { return readFile("recorded-line"); }

inline bool waitForFile(const std::filesystem::path& file,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::filesystem::exists(file);
}

// Why the calling thread's last start gave no process, for the message of an
// assertion on the handle: ASSERT_TRUE(process) << children::startFailure();
inline std::string startFailure() {
  const std::error_code error = platform::lastStartError();
  return "the start failed: " + error.message() + " (" + error.category().name() + " error " +
         std::to_string(error.value()) + ")";
}

// ASCII text as UTF-16, for commands built from program words.
inline std::u16string utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The program word that names a file of the working directory, as the
// callers of startProcess write it and as the child receives it as argv[0];
// `relative` separates its folders with '/'.
std::string programWord(std::string_view relative);

// What a tool receives from runTool, given what it receives on POSIX, where
// argv[0] is "./name".
inline Arguments asReceived(Arguments received) {
  if (!received.empty() && received[0].rfind("./", 0) == 0) received[0] = programWord(received[0].substr(2));
  return received;
}

// Sets a variable of our environment, which children inherit; none: removes it.
void setEnvironment(const char* name, const char* value);

// The line end of what the platform writes.
std::string_view lineEnd();

using ProcessId = std::int64_t;

// The process id that the sleeper wrote into `pidFile`, once it is there.
inline ProcessId sleeperPid(const std::filesystem::path& pidFile) {
  check(waitForFile(pidFile), "the sleeper did not start");
  // Under Wine the renamed file can be seen a moment before it can be opened.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::ifstream in(pidFile, std::ios::binary);
    ProcessId pid = 0;
    if (in >> pid) return pid;
    check(std::chrono::steady_clock::now() < end, "cannot read the sleeper's pid");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Whether a process with this id runs (on POSIX: is there and no zombie).
bool processRunning(ProcessId pid);

// Whether no trace of the process is left (on POSIX: not even a zombie).
bool processGone(ProcessId pid);

// Waits up to `limit` for a process to be gone; whether it is.
inline bool processEnds(ProcessId pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!processGone(pid) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return processGone(pid);
}

// Ends a running process from outside; gives the status its wait must give.
platform::ExitStatus endFromOutside(ProcessId pid);

// Why a start fails when the program is not there.
std::error_code missingFileError();

// Replaces `file` with data that cannot be run.
void makeUnrunnable(const std::filesystem::path& file);

// Whether a start error says that the program cannot be run.
bool isUnrunnableError(std::error_code error);

// A command whose program cannot be run, and why its start fails (none
// given: the system's reason may vary).
struct Unrunnable {
  std::u16string command;
  std::optional<std::error_code> error;
};

// Makes, in the working directory, each kind of file that cannot be run on
// this system; gives the commands that name them, and the empty command.
std::vector<Unrunnable> makeUnrunnableFiles();

// Sends what is written to standard output and standard error (on Windows
// the process's standard handles too), from construction until finish(),
// into files, and gives it back as bytes.
class CapturedOutput {
 public:
  CapturedOutput() : out(1), err(2) {}

  struct Text {
    std::string out;
    std::string err;
  };
  Text finish() { return Text{out.finish(), err.finish()}; }

 private:
  class One {
   public:
    explicit One(int fd);
    ~One() { finish(); }
    One(const One&) = delete;
    One& operator=(const One&) = delete;
    std::string finish();

   private:
    int fd;
    int file = -1;
    int saved = -1;
    void* savedHandle = nullptr;  // Windows: the process's standard handle
    std::string content;
  };
  One out;
  One err;
};

// How many interruptions the waiting thread has handled.
inline std::atomic<int>& handledInterruptions() {
  static std::atomic<int> handled{0};
  return handled;
}

// Cuts short a wait of the constructing thread, each time it is asked to: on
// POSIX a signal whose handler is installed without SA_RESTART, on Windows an
// APC. Counts in handledInterruptions(), from zero.
class WaitInterruption {
 public:
  WaitInterruption();
  ~WaitInterruption();
  WaitInterruption(const WaitInterruption&) = delete;
  WaitInterruption& operator=(const WaitInterruption&) = delete;

  // Called from another thread.
  void interrupt();

 private:
  struct System;
  std::unique_ptr<System> system;
};

// Once the sleeper has written `pidFile`, interrupts the constructing thread
// again and again for a while (so that some interruption lands in its wait),
// then sets `released` and creates `releaseFile`, which ends the sleeper.
class Interrupter {
 public:
  std::atomic<bool> released{false};  // first: the thread below uses it

  Interrupter(std::filesystem::path pidFile, std::filesystem::path releaseFile)
      : thread([this, pidFile = std::move(pidFile), releaseFile = std::move(releaseFile)] {
          if (waitForFile(pidFile)) {
            for (int i = 0; i < 40; ++i) {
              interruption.interrupt();
              std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
          }
          released = true;
          writeFile(releaseFile, "go");
        }) {}
  ~Interrupter() { thread.join(); }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

 private:
  WaitInterruption interruption;
  std::thread thread;
};

// One of startProcess's ends of a child's streams, as it was let go of.
struct ReleasedEnd {
  bool writeOnly;
  bool readOnly;
  bool nullDevice;
};

// While it lives, startProcess lets go of its ends of a child's streams
// through the seam: each release is recorded, and the first one fails as the
// system's own call does (the end is let go of all the same).
class FailingRelease {
 public:
  FailingRelease();
  ~FailingRelease();
  FailingRelease(const FailingRelease&) = delete;
  FailingRelease& operator=(const FailingRelease&) = delete;

  static std::vector<ReleasedEnd>& releases() {
    static std::vector<ReleasedEnd> recorded;
    return recorded;
  }
};

// The system's description of the failure that FailingRelease makes.
std::string failedReleaseDescription();

// Whether standard error's text holds a call trace through `function` of
// `program` (its name without ".exe"; empty: any), in the platform's form.
bool showsCallTrace(const std::string& err, std::string_view function, std::string_view program);

}  // namespace children
