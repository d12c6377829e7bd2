/*
 * Wraps a Qt push button as a Component whose ButtonImpl owns the widget and every click handler;
 * each handler gets its own connection to the clicked signal.
 */
#include "gui/push_button.hpp"

#include <QPointer>
#include <QPushButton>
#include <vector>

#include "gui/bridge.hpp"

namespace gui {
namespace {

struct ButtonImpl : Component::Impl {
  QPointer<QPushButton> button = new QPushButton();
  std::vector<std::unique_ptr<ClickHandler>> handlers;

  ~ButtonImpl() override { deleteIfUnplaced(button); }
  QWidget* widget() const override { return button; }
};

}  // namespace

PushButton::PushButton() : Component(std::make_unique<ButtonImpl>()) {}

void PushButton::setLabel(const std::u16string& label) {
  static_cast<ButtonImpl&>(impl()).button->setText(toQString(label));
}

void PushButton::addClickHandler(std::unique_ptr<ClickHandler> handler) {
  auto& state = static_cast<ButtonImpl&>(impl());
  ClickHandler* target = handler.get();
  state.handlers.push_back(std::move(handler));
  // With the button as context object, the connection ends with the widget; the lambda holds only
  // a plain pointer into handlers.
  QObject::connect(state.button, &QPushButton::clicked, state.button,
                   [target] { target->onClick(ClickEvent{}); });
}

}  // namespace gui
