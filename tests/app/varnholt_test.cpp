/*
 * Checks the window the Varnholt constructor builds: a hidden frame whose layout holds only the
 * content panel, the panel holding the button and then the field, and a second panel request that
 * adds nothing. Once shown, the field runs along the top at its hinted height and the button fills
 * the rest.
 */
#include "app/varnholt.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "gui/bridge.hpp"

// Reads the window's fields, as the handlers do.
class VarnholtTest : public testing::Test {
 protected:
  static gui::Panel* contentPanel(Varnholt& window) { return window.contentPanel.get(); }
  static gui::PushButton* fixButton(Varnholt& window) { return window.fixButton.get(); }
  static gui::TextField* nameField(Varnholt& window) { return window.applicationNameField.get(); }
  static gui::Panel& getContentPanel(Varnholt& window) { return window.getContentPanel(); }

  static QWidget* frameOf(Varnholt& window) { return gui::widgetOf(window); }
  static auto* button(Varnholt& window) { return qobject_cast<QPushButton*>(gui::widgetOf(*fixButton(window))); }
  static auto* field(Varnholt& window) { return qobject_cast<QLineEdit*>(gui::widgetOf(*nameField(window))); }
  // Direct children only, so widgets inside the button or the field do not count toward the two
  // expected.
  static QList<QWidget*> panelChildren(Varnholt& window) {
    return gui::widgetOf(*contentPanel(window))->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  }

  Varnholt window;
};

TEST_F(VarnholtTest, ConstructionLeavesACompleteHiddenWindow) {
  ASSERT_NE(contentPanel(window), nullptr);
  ASSERT_NE(fixButton(window), nullptr);
  ASSERT_NE(nameField(window), nullptr);
  QWidget* frame = frameOf(window);
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), "JFrame");
  ASSERT_EQ(frame->layout()->count(), 1);
  EXPECT_EQ(frame->layout()->itemAt(0)->widget(), gui::widgetOf(*contentPanel(window)));
  EXPECT_EQ(button(window)->text(), "Fix EBOOT");
  EXPECT_EQ(field(window)->text(), "ApplicationName");
  EXPECT_EQ(nameField(window)->getText(), u"ApplicationName");
}

TEST_F(VarnholtTest, PanelHoldsTheButtonThenTheField) {
  const QList<QWidget*> children = panelChildren(window);
  // findChildren lists the children in the order they were parented, so the button went into the
  // panel before the field.
  ASSERT_EQ(children.size(), 2);
  EXPECT_EQ(children[0], button(window));
  EXPECT_EQ(children[1], field(window));
}

// The constructor has already built the panel, so this request must hand back the same one and add
// no third child.
TEST_F(VarnholtTest, SecondContentPanelRequestAddsNothing) {
  gui::Panel* first = contentPanel(window);
  EXPECT_EQ(&getContentPanel(window), first);
  EXPECT_EQ(panelChildren(window).size(), 2);
}

TEST_F(VarnholtTest, FieldRunsAlongTheTopAndTheButtonTakesTheRest) {
  window.show();
  QWidget* frame = frameOf(window);
  // With no window manager the outer size is the client size.
  EXPECT_EQ(frame->frameGeometry().size(), QSize(300, 83));

  for (const int height : {83, 200}) {
    frame->resize(300, height);
    // Processing events lets the layout apply the resize before the geometries are read.
    QApplication::processEvents();
    const QRect top = field(window)->geometry();
    const QRect rest = button(window)->geometry();
    // With a hint of 21 at height 83, the field is (0, 0, 300, 21) and its bottom() is 20, so the
    // button is (0, 21, 300, 62).
    EXPECT_EQ(top, QRect(0, 0, 300, field(window)->sizeHint().height())) << height;
    // No gap: the button starts where the field ends and fills the rest.
    EXPECT_EQ(rest, QRect(0, top.bottom() + 1, 300, height - top.height())) << height;
  }
}
