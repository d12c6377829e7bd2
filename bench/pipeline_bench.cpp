// Side by side: Varnholt::runTool against a bare spawn and wait of the same
// no-op tool, and a whole press against the three spawns and nine unlinks it
// cannot do without. bench/run turns the medians into ratios.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/varnholt.hpp"
#include "rebuild/rebuild_pipeline.hpp"
#include "tools/scratch_dir.hpp"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

const char* const toolNames[] = {"./unpack-pbp.exe", "./mksfo.exe", "./pack-pbp.exe"};
const char* const deletedNames[] = {"PARAM.SFO",    "ICON1.PMF", "PIC1.PNG",  "SND0.AT3",   "UNKNOWN.PNG",
                                    "UNKNOWN.PSAR", "PARAM.SFO", "ICON0.PNG", "UNKNOWN.PSP"};

// A scratch working directory, current for the object's life, holding the
// no-op tool under each name that is started.
struct ToolDirectory {
  ToolDirectory() {
    for (const char* name : {"./noop.exe", toolNames[0], toolNames[1], toolNames[2]})
      fs::copy_file(VARNHOLT_NOOP_TOOL, name);
  }
  ScratchDir scratch;
  WorkingDirectory current{scratch.path()};
};

// Sends standard output to /dev/null for the object's life.
class DiscardedOutput {
 public:
  DiscardedOutput() : saved(::dup(STDOUT_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~DiscardedOutput() {
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
  }
  DiscardedOutput(const DiscardedOutput&) = delete;
  DiscardedOutput& operator=(const DiscardedOutput&) = delete;

 private:
  int saved;
};

bool spawnAndWait(const char* program) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) == -1)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runTool(benchmark::State& state) {
  const ToolDirectory tools;
  for (auto _ : state) {
    const auto process = Varnholt::runTool(u".\\noop.exe", true);
    if (!process || !process->exitStatus()->success()) return state.SkipWithError("the tool did not run");
  }
}

void bareSpawn(benchmark::State& state) {
  const ToolDirectory tools;
  for (auto _ : state)
    if (!spawnAndWait("./noop.exe")) return state.SkipWithError("the tool did not run");
}

void wholePress(benchmark::State& state) {
  const ToolDirectory tools;
  const DiscardedOutput statusLines;
  for (auto _ : state)
    if (!rebuildPackage(u"EBOOT.PBP", [] { return std::u16string(u"MyGame"); }))
      return state.SkipWithError("the press did not complete");
}

void bareSpawnsAndUnlinks(benchmark::State& state) {
  const ToolDirectory tools;
  for (auto _ : state) {
    if (!spawnAndWait(toolNames[0])) return state.SkipWithError("a tool did not run");
    for (int i = 0; i < 6; ++i) ::unlink(deletedNames[i]);
    if (!spawnAndWait(toolNames[1]) || !spawnAndWait(toolNames[2]))
      return state.SkipWithError("a tool did not run");
    for (int i = 6; i < 9; ++i) ::unlink(deletedNames[i]);
  }
}

BENCHMARK(runTool)->UseRealTime();
BENCHMARK(bareSpawn)->UseRealTime();
BENCHMARK(wholePress)->UseRealTime();
BENCHMARK(bareSpawnsAndUnlinks)->UseRealTime();

}  // namespace
