#pragma once

#include <string>

namespace gui {

// An entry of a file dialog.
class FileEntry {
 public:
  virtual ~FileEntry() = default;
  virtual bool isDirectory() const = 0;
  // The last component of the entry's path.
  virtual std::u16string name() const = 0;
};

// Decides which entries a file dialog lists, and names itself there.
class FileFilter {
 public:
  virtual ~FileFilter() = default;
  virtual bool accept(const FileEntry& entry) const = 0;
  virtual std::u16string description() const = 0;
};

}  // namespace gui
