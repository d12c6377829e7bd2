#pragma once

// What the press benchmarks share: a working directory with the stand-in
// tools, a large package written without holding it whole, and standard
// output sent away from the results.

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "tools/psp_formats.hpp"
#include "tools/scratch_dir.hpp"
#include "tools/stand_ins.hpp"

// Writes at `path` a package of a PARAM.SFO, an ICON0.PNG and a DATA.PSP of
// `dataMiB` MiB (at least 1). DATA.PSP goes out block by block, so the
// writer's own memory does not grow with it.
inline void writeLargePackage(const std::filesystem::path& path, std::uint32_t dataMiB) {
  constexpr std::uint32_t block = 1 << 20;
  psp::PbpMembers members;
  members[psp::paramSfo] = psp::buildSfo({{"CATEGORY", std::string("MG")}, {"TITLE", std::string("MyGame")}});
  for (std::uint32_t i = 0; i < 32 << 10; ++i) members[psp::icon0Png].push_back(static_cast<unsigned char>(i * 7));
  for (std::uint32_t i = 0; i < block; ++i)
    members[psp::dataPsp].push_back(static_cast<unsigned char>(i * 13 + i / 251));
  // Header, PARAM.SFO, ICON0.PNG and DATA.PSP's first block; the empty
  // DATA.PSAR's offset (the header's last field) is moved past the blocks
  // still to come.
  psp::Bytes start = psp::buildPbp(members);
  const std::uint32_t end = static_cast<std::uint32_t>(start.size()) + (dataMiB - 1) * block;
  for (int i = 0; i < 4; ++i) start[8 + 4 * psp::dataPsar + i] = static_cast<unsigned char>(end >> 8 * i);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));
  for (std::uint32_t n = 1; n < dataMiB; ++n)
    out.write(reinterpret_cast<const char*>(members[psp::dataPsp].data()), block);
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A scratch working directory with the three stand-in tools, current for the
// object's life.
struct StandInDirectory {
  StandInDirectory() { installStandIns(scratch.path()); }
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
