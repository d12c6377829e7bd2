#pragma once

// The ground of a press, shared by the pipeline's and the button's tests: a
// scratch working directory holding the stand-in tools, with the tools' call
// log and a folder for packages beside it (not in it, so that the working
// directory holds nothing but the tools and what a press leaves there).
// Plain C++ (what differs between the platforms is the children's support's):
// the pipeline's test is also built for Windows.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "children/child_support.hpp"
#include "tools/psp_formats.hpp"
#include "tools/scratch_dir.hpp"
#include "tools/stand_ins.hpp"
#include "tools/tool_log.hpp"

namespace tool_log {

// gtest prints a tool call as its name and its arguments, each in brackets.
inline void PrintTo(const ToolCall& call, std::ostream* os) {
  *os << call.tool;
  for (const std::string& arg : call.args) *os << " [" << arg << "]";
}

}  // namespace tool_log

namespace press {

namespace fs = std::filesystem;
using tool_log::ToolCall;

using children::lineEnd;

// The text of these lines as the platform writes them, each with its line end.
inline std::string linesOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) (text += line) += lineEnd();
  return text;
}

// The status lines of a press that got past the dialog, given how many of
// them it wrote: the path, then one line per step.
inline std::string statusLines(const std::string& path, std::size_t count = 6) {
  const std::vector<std::string> all = {path,       "PBP Unpacked", "Files Deleted",
                                        "SFO Made", "PBP Packed",   "Files Deleted"};
  return linesOf(std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)));
}

// Every working file: the six deleted after unpacking, then the packer's two
// inputs besides PARAM.SFO.
inline const std::vector<std::string> workingFiles = {"PARAM.SFO",   "ICON1.PMF",    "PIC1.PNG",
                                                      "SND0.AT3",    "UNKNOWN.PNG",  "UNKNOWN.PSAR",
                                                      "ICON0.PNG",   "UNKNOWN.PSP"};
inline const std::vector<std::string> toolFiles = {"mksfo.exe", "pack-pbp.exe", "unpack-pbp.exe"};

// What each tool is to receive, its own path left out.
inline ToolCall unpackerCall(const std::string& path) { return {"unpack-pbp.exe", {path}}; }
inline ToolCall makerCall(std::vector<std::string> nameWords) {
  nameWords.push_back("PARAM.SFO");
  return {"mksfo.exe", nameWords};
}
inline ToolCall packerCall(const std::string& path) {
  return {"pack-pbp.exe",
          {path, "PARAM.SFO", "ICON0.PNG", "NULL", "NULL", "NULL", "NULL", "UNKNOWN.PSP", "NULL"}};
}

// Standard output and standard error, captured at the descriptor level.
struct Output {
  std::string out;
  std::string err;
};

template <typename Action>
Output captureOutput(Action&& action) {
  children::CapturedOutput captured;
  action();
  const children::CapturedOutput::Text text = captured.finish();
  return Output{text.out, text.err};
}

inline std::string fileText(const fs::path& path) {
  const psp::Bytes data = psp::readFile(path);
  return std::string(data.begin(), data.end());
}

// Another process holding the lock of the current working directory, as a
// press there would, until the object goes.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& signalFolder) : signalFolder(signalFolder) {
    // Started from a copy: under Wine the built file's path is not a Windows one.
    const fs::path program = signalFolder / "lock-holder.exe";
    installProgram(VARNHOLT_CHILD_LOCK_HOLDER, program);
    process = platform::startProcess(u"\"" + program.u16string() + u"\" \"" + signalFolder.u16string() + u"\"");
    children::check(process.has_value(), "the lock holder: " + children::startFailure());
    children::check(children::waitForFile(signalFolder / "held"), "the lock holder took no lock");
  }
  ~LockHolder() {
    std::ofstream(signalFolder / "release") << "release";
    process->wait();
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  fs::path signalFolder;
  std::optional<platform::Process> process;
};

// The scratch ground: `work` is the working directory for the scene's life.
class Scene {
 public:
  Scene()
      : work(scratch.path() / "work"),
        packages(scratch.path() / "packages"),
        log(scratch.path() / "tool-calls.log") {
    fs::create_directory(work);
    fs::create_directory(packages);
    installStandIns(work);
    children::setEnvironment(tool_log::variable, log.string().c_str());
    workingDirectory.emplace(work);
  }
  ~Scene() {
    workingDirectory.reset();
    children::setEnvironment(tool_log::variable, nullptr);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The tools' calls so far, oldest first.
  std::vector<ToolCall> toolCalls() const {
    if (!fs::exists(log)) return {};
    return tool_log::read(log);
  }

  // The names in the working directory, sorted.
  std::vector<std::string> workListing() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(work))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes a package at `path` (made absolute against `packages`), making its
  // folders; returns the path in the platform's own form.
  fs::path writePackage(const fs::path& path, const psp::PbpMembers& members) const {
    const fs::path at = (packages / path).make_preferred();
    fs::create_directories(at.parent_path());
    psp::writeFile(at, psp::buildPbp(members));
    return at;
  }

  // Leaves a file of recognisable content under each working file's name.
  void putStaleWorkingFiles() const {
    for (const std::string& name : workingFiles) std::ofstream(work / name, std::ios::binary) << "stale " << name;
  }

  ScratchDir scratch;
  const fs::path work;
  const fs::path packages;
  const fs::path log;

 private:
  std::optional<WorkingDirectory> workingDirectory;
};

}  // namespace press
