// The layer over the toolkit, driven through real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "gui/bridge.hpp"
#include "gui/event_thread.hpp"
#include "gui/file_dialog.hpp"
#include "gui/frame.hpp"
#include "gui/panel.hpp"
#include "gui/push_button.hpp"
#include "support/file_dialog_script.hpp"

namespace {

// Lists folders and files whose name ends in "keep".
class KeepFilter : public gui::FileFilter {
 public:
  // Folders always pass, so the dialog can still be moved through; a file passes only when its
  // name ends in "keep", so "a.keep" is listed and "b.txt" is not.
  bool accept(const gui::FileEntry& entry) const override {
    return entry.isDirectory() || entry.name().ends_with(u"keep");
  }
  // The tests expect this text as the current entry of the dialog's file-type box.
  std::u16string description() const override { return u"Kept files"; }
};

using dialog_script::listedNames;
using dialog_script::typeNameAndEnter;
using dialog_script::whenDialogShows;

// Members are built in the order declared, so the temporary folder exists before the constructor
// body makes it the working directory and fills it with "a.keep", "b.txt" and "sub".
class FileDialogTest : public testing::Test {
 protected:
  // The dialog opens at the working directory, which holds the files.
  FileDialogTest() : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder());
    for (const char* name : {"a.keep", "b.txt"}) std::ofstream(folder(name)) << "x";
    std::filesystem::create_directory(folder("sub"));
  }
  // Runs before the members are destroyed, so the working directory is restored before the
  // temporary folder is removed.
  ~FileDialogTest() override { std::filesystem::current_path(previous); }
  // With no name this is the temporary folder itself; otherwise the named entry inside it.
  std::filesystem::path folder(const char* name = "") const {
    return std::filesystem::path(directory.path().toStdString()) / name;
  }

  QTemporaryDir directory;
  std::filesystem::path previous;
  gui::PushButton parent;
  gui::FileDialog dialog;
};

TEST_F(FileDialogTest, TypedNameAndEnterApprove) {
  dialog.setFileFilter(std::make_unique<KeepFilter>());
  // The script runs once the dialog shows, so the typed name goes into the open dialog.
  whenDialogShows([&](QFileDialog& shown) { typeNameAndEnter(shown, "a.keep"); });
  EXPECT_EQ(dialog.showOpenDialog(parent), gui::DialogOutcome::approved);
  // The selected file is the name typed, made absolute under the working folder.
  EXPECT_EQ(dialog.selectedFile(), gui::fromQString(QString::fromStdString(folder("a.keep").string())));
}

TEST_F(FileDialogTest, EscapeCancelsAndClosingCloses) {
  whenDialogShows([](QFileDialog& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
  EXPECT_EQ(dialog.showOpenDialog(parent), gui::DialogOutcome::cancelled);
  EXPECT_EQ(dialog.selectedFile(), std::nullopt);

  // Closing the window is a separate outcome from cancelling with Escape.
  whenDialogShows([](QFileDialog& shown) { shown.close(); });
  EXPECT_EQ(dialog.showOpenDialog(parent), gui::DialogOutcome::closed);
}

TEST_F(FileDialogTest, EachDialogOpensAtTheWorkingDirectory) {
  QString opened;
  whenDialogShows([&](QFileDialog& shown) {
    opened = shown.directory().absolutePath();
    // Moving this dialog elsewhere must not change where a fresh dialog opens, which the second
    // half checks.
    shown.setDirectory(QString::fromStdString(folder("sub").string()));
    shown.reject();
  });
  dialog.showOpenDialog(parent);
  EXPECT_EQ(opened.toStdString(), std::filesystem::current_path().string());

  gui::FileDialog next;
  whenDialogShows([&](QFileDialog& shown) {
    opened = shown.directory().absolutePath();
    shown.reject();
  });
  next.showOpenDialog(parent);
  EXPECT_EQ(opened.toStdString(), std::filesystem::current_path().string());
}

TEST_F(FileDialogTest, ListsWhatTheFilterAcceptsUnderItsDescription) {
  dialog.setFileFilter(std::make_unique<KeepFilter>());
  QStringList listed;
  QString filterName;
  whenDialogShows([&](QFileDialog& shown) {
    // "b.txt" is left out by the filter, while "sub" stays as a folder.
    listed = listedNames(shown, 2);
    filterName = shown.findChild<QComboBox*>("fileTypeCombo")->currentText();
    shown.reject();
  });
  dialog.showOpenDialog(parent);
  EXPECT_EQ(listed, QStringList({"a.keep", "sub"}));
  EXPECT_EQ(filterName, "Kept files");
}

TEST(FrameTest, StartsHiddenUntitledAndOnlyHidesWhenClosed) {
  gui::Frame frame;
  QWidget* window = gui::widgetOf(frame);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->windowTitle().isEmpty());
  frame.show();
  EXPECT_TRUE(window->isVisible());
  // Closing only hides the frame; the zero-delay timer below runs only if events are still
  // processed.
  window->close();
  EXPECT_FALSE(window->isVisible());
  // The event loop still runs: nothing asked it to end.
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }));
}

TEST(FrameTest, ClosingEndsTheEventLoopWithZeroWhenAskedTo) {
  gui::Frame frame;
  frame.endProcessOnClose();
  frame.show();
  // The close is queued so it happens inside exec(), which must then return 0.
  QTimer::singleShot(0, [&] { gui::widgetOf(frame)->close(); });
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST(EventThreadTest, PostedTaskRunsLaterOnTheEventThread) {
  struct Recorder : gui::Task {
    explicit Recorder(std::thread::id& ranOn) : ranOn(ranOn) {}
    void run() override { ranOn = std::this_thread::get_id(); }
    std::thread::id& ranOn;
  };
  std::thread::id fromMain, fromOther;
  gui::postTask(std::make_unique<Recorder>(fromMain));
  // Posting from the event thread does not run the task at once; it runs when events are next
  // processed.
  EXPECT_EQ(fromMain, std::thread::id());
  std::thread([&] { gui::postTask(std::make_unique<Recorder>(fromOther)); }).join();
  // Waiting processes events, which runs both tasks; each records the main thread, even the one
  // posted from another thread.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fromOther != std::thread::id(); }));
  EXPECT_EQ(fromMain, std::this_thread::get_id());
  EXPECT_EQ(fromOther, std::this_thread::get_id());
}

}  // namespace
