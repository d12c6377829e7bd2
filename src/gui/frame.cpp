#include "gui/frame.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "gui/bridge.hpp"
#include "gui/panel.hpp"

namespace gui {
namespace {

class FrameWidget : public QWidget {
 public:
  FrameWidget() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window keeps the size it is given, whatever its content prefers.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
  }

  // Qt sizes the client area; the frame is known only once the window
  // manager has decorated the window, so the client is sized again when the
  // frame changes (and only then, so the user can still resize it).
  void setOuterSize(QSize size) {
    outerSize = size;
    fitOuterSize(frameMargins());
  }

  bool endProcessOnClose = false;

 protected:
  bool event(QEvent* event) override {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Expose:
      case QEvent::WindowStateChange:
        frameMayHaveChanged();
        break;
      default:
        break;
    }
    return handled;
  }

  void closeEvent(QCloseEvent* event) override {
    if (endProcessOnClose) {
      event->accept();
      QCoreApplication::exit(0);
    } else {
      // Hidden, not closed: the process goes on as if nothing was asked.
      event->ignore();
      hide();
    }
  }

 private:
  QMargins frameMargins() const {
    return windowHandle() ? windowHandle()->frameMargins() : QMargins();
  }

  void fitOuterSize(QMargins margins) {
    fittedMargins = margins;
    fittedSize = outerSize.shrunkBy(margins);
    resize(fittedSize);
  }

  // Only a window in the normal state that still has the size it was given
  // is refitted: maximized, full screen or minimized, the window manager
  // sizes it and a resize would undo the state; sized otherwise, by the user
  // or by the window manager (who may show the old state's frame for a
  // moment after a restore), it keeps that size.
  void frameMayHaveChanged() {
    constexpr auto managedStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!outerSize.isValid() || (windowState() & managedStates) || size() != fittedSize) return;
    const QMargins margins = frameMargins();
    if (margins != fittedMargins) fitOuterSize(margins);
  }

  QSize outerSize;
  QMargins fittedMargins;
  QSize fittedSize;  // the client size that fitted the outer size
};

}  // namespace

struct Frame::Impl {
  FrameWidget* window = new FrameWidget();
  ~Impl() { delete window; }
};

Frame::Frame() : implementation(std::make_unique<Impl>()) {}

Frame::~Frame() = default;

void Frame::setSize(int width, int height) { impl().window->setOuterSize(QSize(width, height)); }

void Frame::setContentPane(Panel& panel) {
  QLayout* layout = impl().window->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    item->widget()->setParent(nullptr);  // back to its own component
    delete item;
  }
  layout->addWidget(widgetOf(panel));
}

void Frame::setTitle(const std::u16string& title) { impl().window->setWindowTitle(toQString(title)); }

void Frame::endProcessOnClose() { impl().window->endProcessOnClose = true; }

void Frame::show() { impl().window->show(); }

QWidget* widgetOf(const Frame& frame) { return frame.impl().window; }

}  // namespace gui
