#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/file_filter.hpp"

namespace gui {

class Component;

enum class DialogOutcome { approved, cancelled, closed };

// A modal open-file dialog that opens at the current working directory, each
// time it is shown.
class FileDialog {
 public:
  FileDialog();
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;
  ~FileDialog();

  void setFileFilter(std::unique_ptr<FileFilter> filter);
  // Blocks until the user approves, cancels or closes the dialog, which
  // belongs to the parent's window.
  DialogOutcome showOpenDialog(Component& parent);
  std::optional<std::u16string> selectedFile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> implementation;
};

}  // namespace gui
