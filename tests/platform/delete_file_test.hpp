#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/scratch_dir.hpp"

// Deletion's tests: in a fresh working directory.
class DeleteFile : public testing::Test {
 protected:
  DeleteFile() : inside(scratch.path()) {}
  const std::filesystem::path& directory() const { return scratch.path(); }

 private:
  ScratchDir scratch;
  WorkingDirectory inside;
};
