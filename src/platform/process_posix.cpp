#include "platform/process.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/process_posix_seam.hpp"

extern "C" char** environ;

namespace platform {

struct Process::State {
  pid_t pid = -1;
  std::optional<ExitStatus> status;  // set once the child has been reaped
  bool gone = false;                 // the child can no longer be waited for
};

namespace {

thread_local std::error_code startError;
thread_local bool interruptStatus = false;

int closeDescriptor(int fd) { return ::close(fd); }

std::atomic<detail::ReleaseFunction> streamRelease{&closeDescriptor};

[[noreturn]] void throwSystemError(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Writes the failure to let go of one stream end, its description and the
// call trace, to standard error.
void reportReleaseFailure(const char* stream, int error) {
  writeErrorLine(std::string("Cannot let go of the child's standard ") + stream + ": " +
                 std::error_code(error, std::generic_category()).message());
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

// The program's ends of a child's three standard streams. Until released in
// order they are closed silently, so that a failed start writes nothing.
struct StreamEnds {
  int input = -1;
  int output = -1;
  int error = -1;

  StreamEnds() = default;
  StreamEnds(const StreamEnds&) = delete;
  StreamEnds& operator=(const StreamEnds&) = delete;
  ~StreamEnds() {
    for (int fd : {output, input, error})
      if (fd >= 0) ::close(fd);
  }

  // Lets go of each end by itself, in the order output, input, error; a
  // failure is reported and the next end follows.
  void releaseInOrder() {
    const detail::ReleaseFunction release = streamRelease.load();
    const struct {
      int* fd;
      const char* name;
    } ends[] = {{&output, "output"}, {&input, "input"}, {&error, "error"}};
    for (const auto& end : ends) {
      const int fd = *end.fd;
      *end.fd = -1;  // released even when close reports an error (Linux)
      if (release(fd) != 0) reportReleaseFailure(end.name, errno);
    }
  }
};

class FileActions {
 public:
  FileActions() {
    if (const int error = posix_spawn_file_actions_init(&actions))
      throwSystemError(error, "posix_spawn_file_actions_init");
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void duplicate(int fd, int target) {
    if (const int error = posix_spawn_file_actions_adddup2(&actions, fd, target))
      throwSystemError(error, "posix_spawn_file_actions_adddup2");
  }
  const posix_spawn_file_actions_t* get() const { return &actions; }

 private:
  posix_spawn_file_actions_t actions;
};

// The child starts with no signal blocked and every signal at its default,
// as a freshly created process would, whatever the program set for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    if (const int error = posix_spawnattr_init(&attributes))
      throwSystemError(error, "posix_spawnattr_init");
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = posix_spawnattr_setsigmask(&attributes, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!error) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error) {
      posix_spawnattr_destroy(&attributes);
      throwSystemError(error, "posix_spawnattr");
    }
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes; }

 private:
  posix_spawnattr_t attributes;
};

// A parent that ignored SIGCHLD passes that on, and the system would then
// reap our children itself, leaving no exit status to wait for. We wait for
// every child we start, so they stay ours.
void keepChildrenToWaitFor() {
  struct sigaction current = {};
  if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT)) {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGCHLD, &standard, nullptr);
  }
}

ExitStatus decode(int raw) {
  if (WIFSIGNALED(raw)) return ExitStatus{true, WTERMSIG(raw)};
  return ExitStatus{false, WEXITSTATUS(raw)};
}

// Reaps a child whose handle was dropped before its end, so that it does not
// stay a zombie once it ends.
void reapInBackground(pid_t pid) noexcept {
  try {
    std::thread([pid] {
      int raw = 0;
      while (::waitpid(pid, &raw, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to be had: the child stays a zombie until the program ends.
  }
}

void letGo(std::unique_ptr<Process::State>& state) noexcept {
  if (state && !state->status && !state->gone) reapInBackground(state->pid);
  state.reset();
}

}  // namespace

namespace detail {

ReleaseFunction replaceStreamRelease(ReleaseFunction release) {
  return streamRelease.exchange(release ? release : &closeDescriptor);
}

}  // namespace detail

Process::Process(std::unique_ptr<State> state) : state(std::move(state)) {}

Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    letGo(state);
    state = std::move(other.state);
  }
  return *this;
}

Process::~Process() { letGo(state); }

ExitStatus Process::wait() {
  if (!state) throw std::logic_error("wait on a moved-from process handle");
  if (state->status) return *state->status;
  int raw = 0;
  for (;;) {
    const pid_t reaped = ::waitpid(state->pid, &raw, 0);
    if (reaped == state->pid) break;
    if (reaped == -1 && errno == EINTR) {
      setInterrupted(true);  // recorded; the wait goes on to the child's end
      continue;
    }
    const int error = reaped == -1 ? errno : ECHILD;
    if (error == ECHILD) state->gone = true;
    throwSystemError(error, "waitpid");
  }
  state->status = decode(raw);
  return *state->status;
}

std::optional<ExitStatus> Process::exitStatus() const {
  return state ? state->status : std::nullopt;
}

std::optional<Process> startProcess(const std::u16string& commandLine) {
  startError = std::error_code();

  std::vector<std::string> arguments = splitCommandLine(toToolEncoding(commandLine));
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  auto state = std::make_unique<Process::State>();

  // The child's input is empty and its output and error are thrown away from
  // the start, so it never blocks on them. The descriptors are close-on-exec:
  // only this child gets them, and only through the dup2 actions. (The dup2
  // order is safe whatever numbers open() picks: open takes the lowest free
  // number, so the input, opened first, is the only one that can be 0.)
  StreamEnds ends;
  const auto openNull = [](int flags) { return ::open("/dev/null", flags | O_CLOEXEC); };
  if ((ends.input = openNull(O_RDONLY)) < 0 || (ends.output = openNull(O_WRONLY)) < 0 ||
      (ends.error = openNull(O_WRONLY)) < 0) {
    startError = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }

  FileActions actions;
  actions.duplicate(ends.input, STDIN_FILENO);
  actions.duplicate(ends.output, STDOUT_FILENO);
  actions.duplicate(ends.error, STDERR_FILENO);
  const SpawnAttributes attributes;

  keepChildrenToWaitFor();
  // The program file itself, in the current directory when the word is
  // relative: no search of PATH, no shell.
  const int error =
      ::posix_spawn(&state->pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
  if (error != 0) {
    startError = std::error_code(error, std::generic_category());
    return std::nullopt;
  }

  ends.releaseInOrder();
  return Process(std::move(state));
}

std::error_code lastStartError() { return startError; }

std::u16string normalProgramPath(std::u16string word) {
  for (char16_t& c : word)
    if (c == u'\\') c = u'/';
  return word;
}

bool interrupted() { return interruptStatus; }

void setInterrupted(bool value) { interruptStatus = value; }

}  // namespace platform
