#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A fresh empty directory under the system's temporary directory, removed
// with everything in it at the end of its scope.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    do {
      dir = std::filesystem::temp_directory_path() / ("varnholt-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(dir));
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return dir; }

 private:
  std::filesystem::path dir;
};

// Makes a directory the current working directory for its scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous;
};
