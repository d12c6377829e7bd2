#pragma once

// Test support for starting the tiny child programs of tests/children on
// Windows: a scratch working directory holding copies of them under the names
// the callers use, capture of standard output and error, readers of what
// they record, and an interrupter that queues APCs to a waiting thread.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace children {

inline void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// A fresh directory under the temporary directory, made the current working
// directory for the object's life, holding the children under the names
// "recorder.exe", "flooder.exe", "reader.exe", "failer.exe", "sleeper.exe",
// and the recorder also as "unpack-pbp.exe", "mksfo.exe" and "pack-pbp.exe"
// (copies: links need rights a test may not have on Windows).
class ScratchDirectory {
 public:
  ScratchDirectory() {
    previous = std::filesystem::current_path();
    std::random_device random;
    do {
      path = std::filesystem::temp_directory_path() / ("varnholt-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path));
    const struct {
      const char* source;
      const char* name;
    } copies[] = {{VARNHOLT_CHILD_RECORDER, "recorder.exe"},   {VARNHOLT_CHILD_RECORDER, "unpack-pbp.exe"},
                  {VARNHOLT_CHILD_RECORDER, "mksfo.exe"},      {VARNHOLT_CHILD_RECORDER, "pack-pbp.exe"},
                  {VARNHOLT_CHILD_FLOODER, "flooder.exe"},     {VARNHOLT_CHILD_READER, "reader.exe"},
                  {VARNHOLT_CHILD_FAILER, "failer.exe"},       {VARNHOLT_CHILD_SLEEPER, "sleeper.exe"}};
    for (const auto& copy : copies) std::filesystem::copy_file(copy.source, path / copy.name);
    std::filesystem::current_path(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    // A child that was let go of may still hold its file for a moment.
    for (int i = 0; i < 200 && std::filesystem::exists(path, ignored); ++i) {
      std::filesystem::remove_all(path, ignored);
      if (ignored) Sleep(10);
    }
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

// The arguments the recorder was last started with in the current directory,
// argv[0] first, as its C runtime split them.
inline std::vector<std::string> recordedArguments() {
  const std::string content = readFile("recorded-args");
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t nul; (nul = content.find('\0', start)) != std::string::npos; start = nul + 1)
    arguments.push_back(content.substr(start, nul - start));
  return arguments;
}

// The whole command line the recorder was last started with.
inline std::string recordedLine() { return readFile("recorded-line"); }

inline bool waitForFile(const std::filesystem::path& file,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(file)) return true;
    Sleep(2);
  }
  return std::filesystem::exists(file);
}

// The process id that the sleeper wrote into `pidFile`, once it is there.
inline DWORD sleeperPid(const std::filesystem::path& pidFile) {
  check(waitForFile(pidFile), "the sleeper did not start");
  return static_cast<DWORD>(std::stoul(readFile(pidFile)));
}

// Whether a process with this id still runs.
inline bool processRunning(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

// Waits up to `limit` for a process to end; whether it ended.
inline bool processEnds(DWORD pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (processRunning(pid) && std::chrono::steady_clock::now() < end) Sleep(2);
  return !processRunning(pid);
}

// Sends what is written to standard output and standard error (the C
// runtime's descriptors 1 and 2 and the process's standard handles), from
// construction until finish(), into files, and gives it back as bytes.
class CapturedOutput {
 public:
  CapturedOutput() : out(1, STD_OUTPUT_HANDLE), err(2, STD_ERROR_HANDLE) {}

  struct Text {
    std::string out;
    std::string err;
  };
  Text finish() { return Text{out.finish(), err.finish()}; }

 private:
  class One {
   public:
    One(int fd, DWORD which) : fd(fd), which(which) {
      std::fflush(nullptr);
      std::random_device random;
      name = (std::filesystem::temp_directory_path() / ("varnholt-capture-" + std::to_string(random()))).string();
      file = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, 0600);
      check(file >= 0, "cannot make a capture file");
      saved = _dup(fd);
      savedHandle = GetStdHandle(which);
      check(saved >= 0, "_dup");
      check(_dup2(file, fd) == 0, "_dup2");
      SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    }
    ~One() { finish(); }
    std::string finish() {
      if (saved < 0) return content;
      std::fflush(nullptr);
      _dup2(saved, fd);
      _close(saved);
      SetStdHandle(which, savedHandle);
      saved = -1;
      _lseek(file, 0, SEEK_SET);
      char buffer[4096];
      for (int n; (n = _read(file, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
      _close(file);
      std::remove(name.c_str());
      return content;
    }

   private:
    int fd;
    DWORD which;
    std::string name;
    int file = -1;
    int saved = -1;
    HANDLE savedHandle = nullptr;
    std::string content;
  };
  One out;
  One err;
};

// Once the sleeper has written `pidFile`, queues an APC to the constructing
// thread again and again for a while (so that some APC lands in an alertable
// wait, which it cuts short with WAIT_IO_COMPLETION), then sets `released`
// and creates `releaseFile`, which ends the sleeper.
class Interrupter {
 public:
  std::atomic<bool> released{false};  // first: the thread below uses it

  Interrupter(std::filesystem::path pidFile, std::filesystem::path releaseFile)
      : target(OpenThread(THREAD_SET_CONTEXT, FALSE, GetCurrentThreadId())),
        thread([this, pidFile = std::move(pidFile), releaseFile = std::move(releaseFile)] {
          if (target && waitForFile(pidFile)) {
            for (int i = 0; i < 40; ++i) {
              QueueUserAPC(&Interrupter::apc, target, 0);
              Sleep(3);
            }
          }
          released = true;
          writeFile(releaseFile, "go");
        }) {}
  ~Interrupter() {
    thread.join();
    if (target) CloseHandle(target);
    SleepEx(0, TRUE);  // runs what is still queued, here and now
  }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

  static std::atomic<int>& count() {
    static std::atomic<int> ran{0};
    return ran;
  }

 private:
  static void CALLBACK apc(ULONG_PTR) { count().fetch_add(1); }

  HANDLE target;
  std::thread thread;
};

}  // namespace children
