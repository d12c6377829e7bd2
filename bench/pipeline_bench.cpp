// Side by side: Varnholt::runTool against a bare spawn and wait of the same
// no-op tool, and a whole press against the three spawns and nine unlinks it
// cannot do without: with no-op tools on an empty package, and with the
// stand-in tools on a 64 MiB package. bench/run turns the medians into ratios.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/varnholt.hpp"
#include "press_ground.hpp"
#include "rebuild/rebuild_pipeline.hpp"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

const char* const unpackCall[] = {"./unpack-pbp.exe", "EBOOT.PBP", nullptr};
const char* const mksfoCall[] = {"./mksfo.exe", "MyGame", "PARAM.SFO", nullptr};
const char* const packCall[] = {"./pack-pbp.exe", "EBOOT.PBP", "PARAM.SFO", "ICON0.PNG", "NULL", "NULL",
                                "NULL",           "NULL",      "UNKNOWN.PSP", "NULL",    nullptr};
const char* const deletedNames[] = {"PARAM.SFO",    "ICON1.PMF", "PIC1.PNG",  "SND0.AT3",   "UNKNOWN.PNG",
                                    "UNKNOWN.PSAR", "PARAM.SFO", "ICON0.PNG", "UNKNOWN.PSP"};

// A scratch working directory, current for the object's life, holding the
// no-op tool under each name that is started, and an empty package.
struct NoopToolDirectory {
  NoopToolDirectory() {
    for (const char* name : {"./noop.exe", unpackCall[0], mksfoCall[0], packCall[0]})
      fs::copy_file(VARNHOLT_NOOP_TOOL, name);
    psp::writeFile("EBOOT.PBP", psp::buildPbp({}));
  }
  ScratchDir scratch;
  WorkingDirectory current{scratch.path()};
};

// The stand-in tools beside the master of a 64 MiB package, which is put back
// as EBOOT.PBP before each press.
struct LargePackageDirectory {
  LargePackageDirectory() { writeLargePackage("MASTER.PBP", 64); }
  // Outside the timed part: each press starts from the same package, with
  // nothing left for the disk to write.
  void restore(benchmark::State& state) const {
    state.PauseTiming();
    fs::copy_file("MASTER.PBP", "EBOOT.PBP", fs::copy_options::overwrite_existing);
    ::sync();
    state.ResumeTiming();
  }
  StandInDirectory tools;
};

bool spawnAndWait(const char* const call[]) {
  pid_t pid;
  if (::posix_spawn(&pid, call[0], nullptr, nullptr, const_cast<char* const*>(call), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) == -1)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a press cannot do without: the three tools and the nine deletions.
bool spawnsAndUnlinks() {
  if (!spawnAndWait(unpackCall)) return false;
  for (int i = 0; i < 6; ++i) ::unlink(deletedNames[i]);
  if (!spawnAndWait(mksfoCall) || !spawnAndWait(packCall)) return false;
  for (int i = 6; i < 9; ++i) ::unlink(deletedNames[i]);
  return true;
}

bool press() { return rebuildPackage(u"EBOOT.PBP", [] { return std::u16string(u"MyGame"); }); }

void runTool(benchmark::State& state) {
  const NoopToolDirectory tools;
  for (auto _ : state) {
    const auto process = Varnholt::runTool(u".\\noop.exe", true);
    if (!process || !process->exitStatus()->success()) return state.SkipWithError("the tool did not run");
  }
}

void bareSpawn(benchmark::State& state) {
  const NoopToolDirectory tools;
  const char* const call[] = {"./noop.exe", nullptr};
  for (auto _ : state)
    if (!spawnAndWait(call)) return state.SkipWithError("the tool did not run");
}

void wholePress(benchmark::State& state) {
  const NoopToolDirectory tools;
  const DiscardedOutput statusLines;
  for (auto _ : state)
    if (!press()) return state.SkipWithError("the press did not complete");
}

void bareSpawnsAndUnlinks(benchmark::State& state) {
  const NoopToolDirectory tools;
  for (auto _ : state)
    if (!spawnsAndUnlinks()) return state.SkipWithError("a tool did not run");
}

void largePress(benchmark::State& state) {
  const LargePackageDirectory ground;
  const DiscardedOutput statusLines;
  for (auto _ : state) {
    ground.restore(state);
    if (!press()) return state.SkipWithError("the press did not complete");
  }
}

void bareLargeSpawnsAndUnlinks(benchmark::State& state) {
  const LargePackageDirectory ground;
  for (auto _ : state) {
    ground.restore(state);
    if (!spawnsAndUnlinks()) return state.SkipWithError("a tool did not run");
  }
}

BENCHMARK(runTool)->UseRealTime();
BENCHMARK(bareSpawn)->UseRealTime();
BENCHMARK(wholePress)->UseRealTime();
BENCHMARK(bareSpawnsAndUnlinks)->UseRealTime();
BENCHMARK(largePress)->UseRealTime();
BENCHMARK(bareLargeSpawnsAndUnlinks)->UseRealTime();

}  // namespace
