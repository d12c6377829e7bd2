#pragma once

// For tests that link varnholt_stand_ins: puts the stand-in tools where the
// pipeline looks for them, and makes a package to feed them.

#include <filesystem>
#include <string>

#include "tools/psp_formats.hpp"

// Copies a program to `to`, over what is there (removed first: mingw's
// copy_file does not overwrite).
inline void installProgram(const std::filesystem::path& program, const std::filesystem::path& to) {
  std::filesystem::remove(to);
  std::filesystem::copy_file(program, to);
}

// Copies the three stand-ins into dir under the names the pipeline calls.
inline void installStandIns(const std::filesystem::path& dir) {
  installProgram(VARNHOLT_UNPACK_PBP, dir / "unpack-pbp.exe");
  installProgram(VARNHOLT_MKSFO, dir / "mksfo.exe");
  installProgram(VARNHOLT_PACK_PBP, dir / "pack-pbp.exe");
}

// A package's eight members, all present and all different; its PARAM.SFO
// has the given TITLE.
inline psp::PbpMembers sampleMembers(const std::string& title = "Original") {
  psp::PbpMembers members;
  members[psp::paramSfo] = psp::buildSfo({{"CATEGORY", std::string("MG")}, {"TITLE", title}});
  for (std::size_t i = 1; i < psp::memberCount; ++i) {
    // Lengths that are not multiples of four, so that a misplaced offset shows.
    const std::string text = std::string(psp::unpackedNames[i]) + " of the sample package" + std::string(i, '!');
    members[i].assign(text.begin(), text.end());
  }
  return members;
}
