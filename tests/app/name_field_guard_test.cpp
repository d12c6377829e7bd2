/*
 * Checks the name field's guard with Qt key events on a shown window. Each key release that
 * reaches the field drops the text's last character while the text holds a blank, and changes
 * nothing otherwise. VarnholtTest here only reaches the window's name field. Each case sets the
 * text directly, then sends releases and reads the text back.
 */
#include "app/name_field_guard.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "app/varnholt.hpp"
#include "gui/bridge.hpp"

class VarnholtTest {
 public:
  static gui::TextField& nameField(Varnholt& window) { return *window.applicationNameField; }
};

namespace {

class NameFieldGuardTest : public testing::Test {
 protected:
  // Gives every test a visible, focused field before any key is sent.
  NameFieldGuardTest() {
    window.show();
    lineEdit()->setFocus();
  }

  QLineEdit* lineEdit() {
    return qobject_cast<QLineEdit*>(gui::widgetOf(VarnholtTest::nameField(window)));
  }
  std::u16string text() { return VarnholtTest::nameField(window).getText(); }
  void setText(const std::u16string& value) { VarnholtTest::nameField(window).setText(value); }
  // A release of a key that changes nothing in the text.
  void releaseShift() { QTest::keyRelease(lineEdit(), Qt::Key_Shift); }

  Varnholt window;
};

}  // namespace

TEST_F(NameFieldGuardTest, EachReleaseTakesOneCharacterWhileABlankRemains) {
  struct Case {
    std::u16string start;
    std::vector<std::u16string> afterEachRelease;
  };
  // Each release is checked in turn: from AB CD the releases give AB C, AB , then AB, and once no
  // blank is left a release changes nothing.
  const Case cases[] = {
      {u"ApplicationName", {u"ApplicationName"}},
      {u"", {u""}},
      {u"AB CD", {u"AB C", u"AB ", u"AB", u"AB"}},
      {u"AB C", {u"AB "}},
      {u"AB ", {u"AB"}},
      {u"AB", {u"AB"}},
      {u" ", {u""}},
      {u"A\tB", {u"A\tB"}},
      {u"A B C", {u"A B ", u"A B", u"A ", u"A", u"A"}},
      {u"   ", {u"  ", u" ", u"", u""}},
      {u"\u00e9 \u00e9", {u"\u00e9 ", u"\u00e9"}},
  };
  for (const Case& c : cases) {
    setText(c.start);
    for (const std::u16string& expected : c.afterEachRelease) {
      releaseShift();
      EXPECT_EQ(text(), expected) << "starting from \"" << std::string(c.start.begin(), c.start.end()) << '"';
    }
  }
}

// keyClick types the space, giving "AB ", and the space's own release then drops that blank.
TEST_F(NameFieldGuardTest, ABlankTypedAtTheEndGoesAtItsOwnRelease) {
  setText(u"AB");
  lineEdit()->end(false);
  QTest::keyClick(lineEdit(), Qt::Key_Space);
  EXPECT_EQ(text(), u"AB");
}

// The space lands at position 2, giving "AB CD", and its release then drops the final D, not the
// blank.
TEST_F(NameFieldGuardTest, ABlankTypedInTheMiddleCostsTheLastCharacter) {
  setText(u"ABCD");
  lineEdit()->setCursorPosition(2);
  QTest::keyClick(lineEdit(), Qt::Key_Space);
  EXPECT_EQ(text(), u"AB C");
}

TEST_F(NameFieldGuardTest, EveryReleaseCountsAutoRepeatAndModifiersIncluded) {
  setText(u"A BCD");
  QTest::keyPress(lineEdit(), Qt::Key_Shift);
  releaseShift();
  EXPECT_EQ(text(), u"A BC");
  QTest::sendKeyEvent(QTest::KeyAction::Release, lineEdit(), Qt::Key_Left, QString(), Qt::NoModifier);
  EXPECT_EQ(text(), u"A B");
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(), /*autorep=*/true);
  QApplication::sendEvent(lineEdit(), &repeated);
  EXPECT_EQ(text(), u"A ");
}

TEST_F(NameFieldGuardTest, TabsAndNoBreakSpacesNeverSetItOff) {
  setText(u"A\t\u00a0B");
  QTest::keyClick(lineEdit(), Qt::Key_C);
  EXPECT_EQ(text(), u"A\t\u00a0Bc");
}

TEST_F(NameFieldGuardTest, TextPutInWithoutAKeyReleaseKeepsItsBlanks) {
  setText(u"A B");
  lineEdit()->insert("C D");  // as a paste from the context menu or the mouse does
  EXPECT_EQ(text(), u"A BC D");
  // Only this release acts on the pasted text, and because a blank remains it drops the final D.
  releaseShift();
  EXPECT_EQ(text(), u"A BC ");
}
