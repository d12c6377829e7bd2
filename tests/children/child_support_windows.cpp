// The Windows side of child_support.hpp.
#include "children/child_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/process_windows_seam.hpp"

namespace children {

// The platform's normal form leaves the program word as the callers write it
// (".\name", where POSIX makes it "./name"), and the C runtime hands it to the
// child as written.
std::string programWord(std::string_view relative) {
  std::string word = ".\\" + std::string(relative);
  for (char& c : word)
    if (c == '/') c = '\\';
  return word;
}

// The process's environment, and the C runtime's copy of it.
void setEnvironment(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value ? value : "");
}

std::string_view lineEnd() { return "\r\n"; }

bool processRunning(ProcessId pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

// Windows keeps no zombies: a process that no longer runs is gone.
bool processGone(ProcessId pid) { return !processRunning(pid); }

// Windows has no signals: a process ended from outside ends with the code
// that TerminateProcess was given.
platform::ExitStatus endFromOutside(ProcessId pid) {
  const HANDLE other = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  check(other != nullptr, "OpenProcess");
  TerminateProcess(other, 77);
  CloseHandle(other);
  return {.signalled = false, .code = 77};
}

std::error_code missingFileError() { return std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()); }

void makeUnrunnable(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  writeFile(file, "data");
}

// The system's reason for refusing a file of data varies.
bool isUnrunnableError(std::error_code error) { return static_cast<bool>(error); }

std::vector<Unrunnable> makeUnrunnableFiles() {
  writeFile("text.exe", "just some text\r\n");
  std::filesystem::create_directory("folder.exe");
  return {{u".\\text.exe", std::error_code(ERROR_BAD_EXE_FORMAT, std::system_category())},
          {u".\\folder.exe", std::nullopt},
          {u"", std::nullopt}};
}

CapturedOutput::One::One(int fd) : fd(fd) {
  std::fflush(nullptr);
  std::random_device random;
  const std::string name =
      (std::filesystem::temp_directory_path() / ("varnholt-capture-" + std::to_string(random()))).string();
  // Removed by the system once closed.
  file = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, 0600);
  check(file >= 0, "cannot make a capture file");
  saved = _dup(fd);
  savedHandle = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  check(saved >= 0, "_dup");
  check(_dup2(file, fd) == 0, "_dup2");
  SetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

std::string CapturedOutput::One::finish() {
  if (saved < 0) return content;
  std::fflush(nullptr);
  _dup2(saved, fd);
  _close(saved);
  SetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, savedHandle);
  saved = -1;
  _lseek(file, 0, SEEK_SET);
  char buffer[4096];
  for (int n; (n = _read(file, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
  _close(file);
  return content;
}

// An APC queued to the thread: it cuts an alertable wait short with
// WAIT_IO_COMPLETION.
struct WaitInterruption::System {
  HANDLE target = OpenThread(THREAD_SET_CONTEXT, FALSE, GetCurrentThreadId());
};

namespace {
void CALLBACK countInterruption(ULONG_PTR) { handledInterruptions().fetch_add(1); }
}  // namespace

WaitInterruption::WaitInterruption() : system(std::make_unique<System>()) {
  check(system->target != nullptr, "OpenThread");
  handledInterruptions() = 0;
}

WaitInterruption::~WaitInterruption() {
  CloseHandle(system->target);
  SleepEx(0, TRUE);  // runs what is still queued, here and now
}

void WaitInterruption::interrupt() { QueueUserAPC(&countInterruption, system->target, 0); }

namespace {

platform::detail::ReleaseFunction replacedRelease = nullptr;

// Records whether the handle takes a write (which tells the child's output
// and error from its input), and fails the first release after closing the
// handle.
int failingRelease(void* handle) {
  DWORD written = 0;
  const bool writable = WriteFile(static_cast<HANDLE>(handle), "x", 1, &written, nullptr) != 0;
  FailingRelease::releases().push_back(
      {writable, !writable, GetFileType(static_cast<HANDLE>(handle)) == FILE_TYPE_CHAR});
  CloseHandle(static_cast<HANDLE>(handle));
  if (FailingRelease::releases().size() == 1) {
    SetLastError(ERROR_IO_DEVICE);
    return 0;
  }
  return 1;
}

}  // namespace

FailingRelease::FailingRelease() {
  releases().clear();
  replacedRelease = platform::detail::replaceStreamRelease(failingRelease);
}

FailingRelease::~FailingRelease() { platform::detail::replaceStreamRelease(replacedRelease); }

std::string failedReleaseDescription() {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, ERROR_IO_DEVICE, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string description = text ? text : "";
  LocalFree(text);
  while (!description.empty() && std::string("\r\n .").find(description.back()) != std::string::npos)
    description.pop_back();
  return description;
}

// The trace holds addresses, "  #0 program.exe+0x...", one a line.
bool showsCallTrace(const std::string& err, std::string_view, std::string_view program) {
  return err.find("\r\n  #0 ") != std::string::npos &&
         err.find(std::string(program) + ".exe+0x") != std::string::npos;
}

}  // namespace children
