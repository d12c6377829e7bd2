#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

// How a child ended.
struct ExitStatus {
  bool signalled = false;  // ended by a signal (POSIX only)
  int code = 0;            // the exit code, or the signal's number

  bool success() const { return !signalled && code == 0; }
};

// A started child. Dropping the handle neither waits for nor stops the child;
// a child that is still running is reaped by the platform once it ends.
class Process {
 public:
  struct State;

  explicit Process(std::unique_ptr<State> state);
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Waits for the child's end with no time limit. An interruption of the
  // wait is recorded in the calling thread's interrupt status and the wait
  // goes on.
  ExitStatus wait();

  // The exit status once the child has ended and been waited for.
  std::optional<ExitStatus> exitStatus() const;

 private:
  std::unique_ptr<State> state;
};

// Starts a child from one command line, whose first word names the program
// (already in the platform's normal form). The child runs in the current
// working directory with our environment; its input is empty and what it
// writes is discarded, so it never blocks on its streams. Returns none when
// the child cannot be started; lastStartError() then tells why.
std::optional<Process> startProcess(const std::u16string& commandLine);

// Why the calling thread's last startProcess() returned none.
std::error_code lastStartError();

// The platform's normal form of a program word: on POSIX the callers'
// ".\name" becomes "./name".
std::u16string normalProgramPath(std::u16string word);

// The calling thread's interrupt status: set when a wait was cut short by a
// signal (POSIX) or an alert (Windows).
bool interrupted();
void setInterrupted(bool value);

}  // namespace platform
