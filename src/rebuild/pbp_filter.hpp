#pragma once

#include "gui/file_filter.hpp"

// Lets a file dialog list folders and .pbp files.
class PBPFilter : public gui::FileFilter {
 public:
  bool accept(const gui::FileEntry& entry) const override;
  std::u16string description() const override;
};
