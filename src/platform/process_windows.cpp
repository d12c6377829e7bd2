#include "platform/process.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include <windows.h>

#include "platform/console.hpp"
#include "platform/process_windows_seam.hpp"

namespace platform {

struct Process::State {
  HANDLE process = nullptr;
  std::optional<ExitStatus> status;  // set once the child has been waited for

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // Closing the handle neither waits for nor stops the child, and Windows
  // keeps no zombie: the child's object goes once no handle refers to it.
  ~State() {
    if (process) CloseHandle(process);
  }
};

namespace {

thread_local std::error_code startError;
thread_local bool interruptStatus = false;

int closeHandle(void* handle) { return CloseHandle(static_cast<HANDLE>(handle)); }

std::atomic<detail::ReleaseFunction> streamRelease{&closeHandle};

std::error_code lastError() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

[[noreturn]] void throwLastError(const char* what) { throw std::system_error(lastError(), what); }

// The system's description of an error code, without its closing line end.
std::string describe(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string description = length && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                  description.back() == ' ' || description.back() == '.'))
    description.pop_back();
  if (description.empty()) description = "error " + std::to_string(error);
  return description;
}

// The call trace as return addresses, each with the module it lies in and
// its offset there (enough for addr2line on the .exe; mingw's DWARF debug
// information is not readable through the system's symbol functions).
void writeCallTrace() {
  void* frames[62];
  const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(frames[i]), &module)) {
      const DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
      if (length == 0 || length >= MAX_PATH) std::snprintf(name, sizeof name, "?");
    }
    const char* base = std::strrchr(name, '\\');
    char line[MAX_PATH + 64];
    std::snprintf(line, sizeof line, "  #%u %p %s+0x%llx", static_cast<unsigned>(i), frames[i],
                  base ? base + 1 : name,
                  static_cast<unsigned long long>(static_cast<const char*>(frames[i]) -
                                                  reinterpret_cast<const char*>(module)));
    writeErrorLine(line);
  }
}

// Writes the failure to let go of one stream end, its description and the
// call trace, to standard error.
void reportReleaseFailure(const char* stream, DWORD error) {
  writeErrorLine(std::string("Cannot let go of the child's standard ") + stream + ": " +
                 describe(error));
  writeCallTrace();
}

// The program's ends of a child's three standard streams. Until released in
// order they are closed silently, so that a failed start writes nothing.
struct StreamEnds {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;

  StreamEnds() = default;
  StreamEnds(const StreamEnds&) = delete;
  StreamEnds& operator=(const StreamEnds&) = delete;
  ~StreamEnds() {
    for (HANDLE handle : {output, input, error})
      if (handle) CloseHandle(handle);
  }

  // Lets go of each end by itself, in the order output, input, error; a
  // failure is reported and the next end follows.
  void releaseInOrder() {
    const detail::ReleaseFunction release = streamRelease.load();
    const struct {
      HANDLE* handle;
      const char* name;
    } ends[] = {{&output, "output"}, {&input, "input"}, {&error, "error"}};
    for (const auto& end : ends) {
      const HANDLE handle = *end.handle;
      *end.handle = nullptr;  // never tried twice: a failed CloseHandle is not retried
      if (!release(handle)) reportReleaseFailure(end.name, GetLastError());
    }
  }
};

// The NUL device, inheritable: reads find the end at once, writes all
// succeed and go nowhere, so the child never blocks on it.
HANDLE openNul(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle = CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, 0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// A process attribute list that names the only handles the child inherits.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage.resize(size);
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) throwLastError("InitializeProcThreadAttributeList");
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, this->handles.data(),
                                   this->handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      const std::error_code error = lastError();
      DeleteProcThreadAttributeList(list);
      throw std::system_error(error, "UpdateProcThreadAttribute");
    }
  }
  ~HandleList() { DeleteProcThreadAttributeList(list); }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list; }

 private:
  std::vector<HANDLE> handles;
  std::vector<unsigned char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
};

}  // namespace

namespace detail {

ReleaseFunction replaceStreamRelease(ReleaseFunction release) {
  return streamRelease.exchange(release ? release : &closeHandle);
}

}  // namespace detail

Process::Process(std::unique_ptr<State> state) : state(std::move(state)) {}

Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept = default;

Process::~Process() = default;

ExitStatus Process::wait() {
  if (!state) throw std::logic_error("wait on a moved-from process handle");
  if (state->status) return *state->status;
  for (;;) {
    const DWORD result = WaitForSingleObjectEx(state->process, INFINITE, TRUE);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_IO_COMPLETION) {
      setInterrupted(true);  // an APC ran: recorded; the wait goes on to the child's end
      continue;
    }
    throwLastError("WaitForSingleObjectEx");
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(state->process, &code)) throwLastError("GetExitCodeProcess");
  state->status = ExitStatus{false, static_cast<int>(code)};
  return *state->status;
}

std::optional<ExitStatus> Process::exitStatus() const {
  return state ? state->status : std::nullopt;
}

std::optional<Process> startProcess(const std::u16string& commandLine) {
  startError = std::error_code();

  // One line in the ANSI code page; the system takes the program from its
  // first word and the child's C runtime splits the rest.
  std::string line = toToolEncoding(commandLine);

  // The child's input is empty and its output and error are thrown away from
  // the start, so it never blocks on them.
  StreamEnds ends;
  if (!(ends.input = openNul(GENERIC_READ)) || !(ends.output = openNul(GENERIC_WRITE)) ||
      !(ends.error = openNul(GENERIC_WRITE))) {
    startError = lastError();
    return std::nullopt;
  }

  // Only these three handles reach the child, however many other inheritable
  // handles the program holds.
  const HandleList inherited({ends.input, ends.output, ends.error});
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = ends.input;
  startup.StartupInfo.hStdOutput = ends.output;
  startup.StartupInfo.hStdError = ends.error;
  startup.lpAttributeList = inherited.get();

  PROCESS_INFORMATION created{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &created)) {
    startError = lastError();
    return std::nullopt;
  }
  CloseHandle(created.hThread);
  auto state = std::make_unique<Process::State>();
  state->process = created.hProcess;

  ends.releaseInOrder();
  return Process(std::move(state));
}

std::error_code lastStartError() { return startError; }

// The callers' ".\name" is already Windows' own form.
std::u16string normalProgramPath(std::u16string word) { return word; }

bool interrupted() { return interruptStatus; }

void setInterrupted(bool value) { interruptStatus = value; }

}  // namespace platform
