// A press of the real "Fix EBOOT" button of a real window on Qt's offscreen
// platform, with the real file dialog scripted as a user works it, the
// stand-in tools in a scratch working directory and a real package there.
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <cerrno>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/bridge.hpp"
#include "platform/process_posix_seam.hpp"
#include "rebuild/press_scene.hpp"
#include "support/file_dialog_script.hpp"

namespace {

namespace fs = std::filesystem;
using press::ToolCall;

using dialog_script::clickEntry;
using dialog_script::listedNames;
using dialog_script::typeNameAndEnter;
using dialog_script::whenDialogShows;

// The lines of standard error less the offscreen platform's notes on what it
// cannot do for a window (Qt writes them when a dialog shows).
std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = err.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("This plugin does not support ")) lines.push_back(line);
  }
  if (start < err.size()) lines.push_back(err.substr(start));
  return lines;
}

QString nameFieldOf(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>("fileNameEdit")->text(); }

#ifndef _WIN32
// While it lives, letting go of a child's stream throws: a failure nothing
// in a press expects, raised once the unpacker has started.
class StreamReleaseThrows {
 public:
  StreamReleaseThrows()
      : previous(platform::detail::replaceStreamRelease([](int fd) -> int {
          ::close(fd);
          throw std::runtime_error("cannot let go of a stream");
        })) {}
  ~StreamReleaseThrows() { platform::detail::replaceStreamRelease(previous); }
  StreamReleaseThrows(const StreamReleaseThrows&) = delete;
  StreamReleaseThrows& operator=(const StreamReleaseThrows&) = delete;

 private:
  platform::detail::ReleaseFunction previous;
};
#endif

}  // namespace

// Reaches the window's fields, as its handlers do (a friend of Varnholt).
class VarnholtTest : public testing::Test {
 protected:
  VarnholtTest() {
    window.show();
    package = scene.work / "EBOOT.PBP";
    psp::writeFile(package, psp::buildPbp(original));
  }

  QPushButton& button() { return *qobject_cast<QPushButton*>(gui::widgetOf(*window.fixButton)); }
  void setName(const std::u16string& text) { window.applicationNameField->setText(text); }
  std::u16string name() const { return window.applicationNameField->getText(); }

  // One press of the button, the dialog worked by `act`.
  press::Output pressButton(std::function<void(QFileDialog&)> act) {
    whenDialogShows(std::move(act));
    return press::captureOutput([&] { QTest::mouseClick(&button(), Qt::LeftButton); });
  }

  // The path the dialog gives for a file in the working directory.
  static std::string chosenPath(const char* name) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(name)).toStdString();
  }

  std::string title() const {
    return std::get<std::string>(psp::parseSfo(psp::parsePbp(psp::readFile(package))[psp::paramSfo]).at("TITLE"));
  }

  // Nothing ran: no tool call, the package and the working directory as before.
  void expectNothingRan(const press::Output& output, const std::vector<std::string>& listing) {
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(errorLines(output.err), std::vector<std::string>{});
    EXPECT_EQ(scene.toolCalls(), std::vector<ToolCall>{});
    EXPECT_EQ(psp::readFile(package), psp::buildPbp(original));
    EXPECT_EQ(scene.workListing(), listing);
  }

  press::Scene scene;
  const psp::PbpMembers original = sampleMembers("Original");
  fs::path package;
  Varnholt window;
};

namespace {

class RebuildActionTest : public VarnholtTest {};

TEST_F(RebuildActionTest, DialogListsFoldersAndPbpFilesAsPspExecutables) {
  for (const char* file : {"other.pbp", "notes.txt", "EBOOT.PBP.bak", "pbp"}) std::ofstream(scene.work / file) << "x";
  fs::create_directory(scene.work / "saves");
  QStringList listed;
  QString filterName;
  const press::Output output = pressButton([&](QFileDialog& shown) {
    listed = listedNames(shown, 3);
    filterName = shown.findChild<QComboBox*>("fileTypeCombo")->currentText();
    shown.reject();
  });
  EXPECT_EQ(listed, QStringList({"EBOOT.PBP", "other.pbp", "saves"}));
  EXPECT_EQ(filterName, "PSP Executables");
  EXPECT_EQ(output.out, "");
}

TEST_F(RebuildActionTest, ChosenPackageIsRebuiltWithTheFieldsTextAsTheName) {
  setName(u"MyGame");
  const press::Output output = pressButton([](QFileDialog& shown) { typeNameAndEnter(shown, "EBOOT.PBP"); });

  const std::string path = chosenPath("EBOOT.PBP");
  EXPECT_EQ(output.out, press::statusLines(path));
  EXPECT_EQ(errorLines(output.err), std::vector<std::string>{});
  EXPECT_EQ(scene.toolCalls(), (std::vector<ToolCall>{press::unpackerCall(path), press::makerCall({"MyGame"}),
                                                      press::packerCall(path)}));
  EXPECT_EQ(title(), "MyGame");
  const psp::PbpMembers rebuilt = psp::parsePbp(psp::readFile(package));
  EXPECT_EQ(rebuilt[psp::icon0Png], original[psp::icon0Png]);
  EXPECT_EQ(rebuilt[psp::dataPsp], original[psp::dataPsp]);
  std::vector<std::string> listing = press::toolFiles;
  listing.insert(listing.begin(), "EBOOT.PBP");
  EXPECT_EQ(scene.workListing(), listing);
}

TEST_F(RebuildActionTest, EscapeWithNothingSelectedEndsThePress) {
  scene.putStaleWorkingFiles();
  const std::vector<std::string> before = scene.workListing();
  QString selected = "unread";
  const press::Output output = pressButton([&](QFileDialog& shown) {
    selected = nameFieldOf(shown);
    QTest::keyClick(&shown, Qt::Key_Escape);
  });
  EXPECT_EQ(selected, "");
  expectNothingRan(output, before);
  for (const std::string& file : press::workingFiles) EXPECT_EQ(press::fileText(scene.work / file), "stale " + file);
}

// An entry picked in the list, and then the dialog cancelled or shut.
enum class Ending { escape, close };

void PrintTo(Ending ending, std::ostream* os) { *os << (ending == Ending::escape ? "Escape" : "closed"); }

class EntrySelectedThen : public RebuildActionTest, public testing::WithParamInterface<Ending> {};

TEST_P(EntrySelectedThen, ThePressEndsAndNothingRuns) {
  const std::vector<std::string> before = scene.workListing();
  QString selected;
  const press::Output output = pressButton([&](QFileDialog& shown) {
    if (clickEntry(shown, "EBOOT.PBP")) selected = nameFieldOf(shown);
    if (GetParam() == Ending::escape)
      QTest::keyClick(&shown, Qt::Key_Escape);
    else
      shown.close();
  });
  EXPECT_EQ(selected, "EBOOT.PBP");  // the entry was selected when the dialog ended
  expectNothingRan(output, before);
}

INSTANTIATE_TEST_SUITE_P(Endings, EntrySelectedThen, testing::Values(Ending::escape, Ending::close),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param == Ending::escape ? "Escape" : "Closed");
                         });

TEST_F(RebuildActionTest, SecondPressAfterACancelOpensAFreshDialogAtTheWorkingDirectory) {
  fs::create_directory(scene.work / "saves");
  std::ofstream(scene.work / "saves" / "inner.pbp") << "x";
  QString selectedFirst;
  const press::Output first = pressButton([&](QFileDialog& shown) {
    shown.setDirectory(QDir::current().absoluteFilePath("saves"));
    if (clickEntry(shown, "inner.pbp")) selectedFirst = nameFieldOf(shown);
    shown.reject();
  });
  EXPECT_EQ(selectedFirst, "inner.pbp");
  EXPECT_EQ(first.out, "");

  QString opened;
  QString typedBefore = "unread";
  const press::Output second = pressButton([&](QFileDialog& shown) {
    opened = shown.directory().absolutePath();
    typedBefore = nameFieldOf(shown);
    typeNameAndEnter(shown, "EBOOT.PBP");
  });
  EXPECT_EQ(opened, QDir::currentPath());
  EXPECT_EQ(typedBefore, "");
  EXPECT_EQ(second.out, press::statusLines(chosenPath("EBOOT.PBP")));
  EXPECT_EQ(title(), "ApplicationName");
}

#ifndef _WIN32
TEST_F(RebuildActionTest, FailureThatEscapesAPressGoesToStderrAndTheWindowStaysUsable) {
  press::Output failed;
  {
    const StreamReleaseThrows throwing;
    failed = pressButton([](QFileDialog& shown) { typeNameAndEnter(shown, "EBOOT.PBP"); });
  }
  // The unpacker was started, then the failure ended the press before its
  // wait: wait for it here, so that it is done before the next press.
  for (int status = 0; ::waitpid(-1, &status, 0) == -1 && errno == EINTR;) {
  }
  const std::string path = chosenPath("EBOOT.PBP");
  EXPECT_EQ(failed.out, press::linesOf({path}));
  EXPECT_EQ(errorLines(failed.err), std::vector<std::string>{"Rebuild stopped: cannot let go of a stream"});
  EXPECT_EQ(scene.toolCalls(), std::vector<ToolCall>{press::unpackerCall(path)});
  EXPECT_EQ(psp::readFile(package), psp::buildPbp(original));

  // The window is still there and a later press does the whole rebuild.
  EXPECT_TRUE(gui::widgetOf(window)->isVisible());
  EXPECT_TRUE(button().isEnabled());
  setName(u"Later");
  const press::Output later = pressButton([](QFileDialog& shown) { typeNameAndEnter(shown, "EBOOT.PBP"); });
  EXPECT_EQ(later.out, press::statusLines(path));
  EXPECT_EQ(errorLines(later.err), std::vector<std::string>{});
  EXPECT_EQ(title(), "Later");
}
#endif

TEST_F(RebuildActionTest, PressingTheButtonLeavesTheNameFieldAlone) {
  // The guard acts on key releases in the field only: a blank set there
  // survives a press of the button.
  setName(u"A B");
  const press::Output output = pressButton([](QFileDialog& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(name(), u"A B");
}

}  // namespace
