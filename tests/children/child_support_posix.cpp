// The POSIX side of child_support.hpp.
#include "children/child_support.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process_posix_seam.hpp"

namespace children {

std::string programWord(std::string_view relative) { return "./" + std::string(relative); }

void setEnvironment(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

std::string_view lineEnd() { return "\n"; }

namespace {

// The state letter of a process in /proc ('Z' for a zombie), or 0 when there
// is no such process any more. The process may be reaped between the open
// and the read, which then fails with ESRCH: that is a process gone too.
char processState(ProcessId pid) {
  const std::string file = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  std::string content;
  if (fd >= 0) {
    char buffer[512];
    for (ssize_t n; !error && (n = read(fd, buffer, sizeof buffer)) != 0;) {
      if (n > 0) content.append(buffer, n);
      else error = errno;
    }
    close(fd);
  }
  if (error) {
    check(error == ENOENT || error == ESRCH, "cannot read " + file + ": " + std::strerror(error));
    return 0;
  }
  const auto end = content.rfind(')');
  return end != std::string::npos && end + 2 < content.size() ? content[end + 2] : 0;
}

}  // namespace

bool processRunning(ProcessId pid) {
  const char state = processState(pid);
  return state != 0 && state != 'Z';
}

bool processGone(ProcessId pid) { return processState(pid) == 0; }

platform::ExitStatus endFromOutside(ProcessId pid) {
  check(kill(static_cast<pid_t>(pid), SIGTERM) == 0, "kill");
  return {.signalled = true, .code = SIGTERM};
}

std::error_code missingFileError() { return std::make_error_code(std::errc::no_such_file_or_directory); }

void makeUnrunnable(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  writeFile(file, "data");
  chmod(file.c_str(), 0644);
}

bool isUnrunnableError(std::error_code error) { return error == std::errc::permission_denied; }

std::vector<Unrunnable> makeUnrunnableFiles() {
  writeFile("noexec.exe", "\x7f" "ELF not really");
  chmod("noexec.exe", 0644);
  writeFile("text.exe", "just some text\n");
  chmod("text.exe", 0755);
  std::filesystem::create_directory("folder.exe");
  return {{u"./noexec.exe", std::make_error_code(std::errc::permission_denied)},
          {u"./text.exe", std::make_error_code(std::errc::executable_format_error)},
          {u"./folder.exe", std::make_error_code(std::errc::permission_denied)},
          {u"", std::make_error_code(std::errc::no_such_file_or_directory)}};
}

CapturedOutput::One::One(int fd) : fd(fd) {
  std::fflush(nullptr);
  char name[] = "/tmp/varnholt-capture-XXXXXX";
  file = mkostemp(name, O_CLOEXEC);
  check(file >= 0, "mkostemp");
  unlink(name);
  saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  check(saved >= 0, "dup");
  check(dup2(file, fd) >= 0, "dup2");
}

std::string CapturedOutput::One::finish() {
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

// SIGUSR1 sent to the thread, with a handler installed without SA_RESTART
// for the object's life: a blocking call fails with EINTR.
struct WaitInterruption::System {
  pthread_t target = pthread_self();
  struct sigaction previous {};
};

WaitInterruption::WaitInterruption() : system(std::make_unique<System>()) {
  struct sigaction action {};
  action.sa_handler = [](int) { handledInterruptions().fetch_add(1); };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGUSR1, &action, &system->previous);
  handledInterruptions() = 0;
}

WaitInterruption::~WaitInterruption() { sigaction(SIGUSR1, &system->previous, nullptr); }

void WaitInterruption::interrupt() { pthread_kill(system->target, SIGUSR1); }

namespace {

platform::detail::ReleaseFunction replacedRelease = nullptr;

// Fails the first release as close does on Linux: the descriptor is gone,
// the call reports EIO.
int failingRelease(int fd) {
  struct stat own {}, null {};
  fstat(fd, &own);
  stat("/dev/null", &null);
  const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
  FailingRelease::releases().push_back(
      {mode == O_WRONLY, mode == O_RDONLY, S_ISCHR(own.st_mode) && own.st_rdev == null.st_rdev});
  close(fd);
  if (FailingRelease::releases().size() == 1) {
    errno = EIO;
    return -1;
  }
  return 0;
}

}  // namespace

FailingRelease::FailingRelease() {
  releases().clear();
  replacedRelease = platform::detail::replaceStreamRelease(failingRelease);
}

FailingRelease::~FailingRelease() { platform::detail::replaceStreamRelease(replacedRelease); }

std::string failedReleaseDescription() { return "Input/output error"; }

// glibc's trace names the functions (the program is linked with -rdynamic).
bool showsCallTrace(const std::string& err, std::string_view function, std::string_view) {
  return err.find(function, err.find('\n')) != std::string::npos;
}

}  // namespace children
