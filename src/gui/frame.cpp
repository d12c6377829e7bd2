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
  // manager has decorated the window, so the client is sized again whenever
  // the frame changes (and only then, so the user can still resize it).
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
    resize(outerSize.width() - margins.left() - margins.right(),
           outerSize.height() - margins.top() - margins.bottom());
  }

  void frameMayHaveChanged() {
    const QMargins margins = frameMargins();
    if (outerSize.isValid() && margins != fittedMargins) fitOuterSize(margins);
  }

  QSize outerSize;
  QMargins fittedMargins;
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
