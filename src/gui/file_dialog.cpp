#include "gui/file_dialog.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include "gui/bridge.hpp"
#include "gui/component.hpp"

namespace gui {
namespace {

class ModelEntry : public FileEntry {
 public:
  ModelEntry(const QFileSystemModel& model, QModelIndex index) : model(model), index(index) {}
  bool isDirectory() const override { return model.isDir(index); }
  std::u16string name() const override { return fromQString(model.fileName(index)); }

 private:
  const QFileSystemModel& model;
  const QModelIndex index;
};

// Lists only the entries the filter accepts.
class FilterProxy : public QSortFilterProxyModel {
 public:
  explicit FilterProxy(const FileFilter& filter) : filter(filter) {}

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // A file dialog's own model is always a file system model.
    const auto& model = static_cast<const QFileSystemModel&>(*sourceModel());
    return filter.accept(ModelEntry(model, model.index(row, 0, parent)));
  }

 private:
  const FileFilter& filter;
};

// Tells a closed dialog from a cancelled one.
class OpenDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  bool closedByUser = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    closedByUser = true;
    QFileDialog::closeEvent(event);
  }
};

}  // namespace

struct FileDialog::Impl {
  std::unique_ptr<FileFilter> filter;
  std::optional<std::u16string> selected;
};

FileDialog::FileDialog() : implementation(std::make_unique<Impl>()) {}

FileDialog::~FileDialog() = default;

void FileDialog::setFileFilter(std::unique_ptr<FileFilter> filter) {
  implementation->filter = std::move(filter);
}

DialogOutcome FileDialog::showOpenDialog(Component& parent) {
  // Every dialog starts at the working directory; Qt would otherwise reopen
  // the folder an earlier dialog of this process ended in.
  OpenDialog dialog(widgetOf(parent), QString(), QDir::currentPath());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (implementation->filter) {
    dialog.setProxyModel(new FilterProxy(*implementation->filter));
    // The pattern lets everything through to the proxy; only the name shows.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(toQString(implementation->filter->description()) + QStringLiteral(" (*)"));
  }
  const int result = dialog.exec();
  const QStringList files = dialog.selectedFiles();
  implementation->selected.reset();
  if (!files.isEmpty() && !files.first().isEmpty())
    implementation->selected = fromQString(QDir::toNativeSeparators(files.first()));
  if (result == QDialog::Accepted) return DialogOutcome::approved;
  return dialog.closedByUser ? DialogOutcome::closed : DialogOutcome::cancelled;
}

std::optional<std::u16string> FileDialog::selectedFile() const { return implementation->selected; }

}  // namespace gui
