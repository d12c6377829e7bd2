/*
 * Wraps a QLineEdit subclass as a Component: FieldImpl owns the widget, the subclass owns the key
 * listeners and calls them from its key overrides, and text is converted to and from
 * std::u16string through the bridge helpers.
 */
#include "gui/text_field.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <vector>

#include "gui/bridge.hpp"

namespace gui {
namespace {

// Tells the listeners of each key after the line edit has handled it, so a
// release is seen with the text it left.
class LineEdit : public QLineEdit {
 public:
  std::vector<std::unique_ptr<KeyListener>> listeners;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QLineEdit::keyPressEvent(event);
    for (auto& listener : listeners) listener->onKeyPressed(KeyEvent{});
    // Typed only when the key produced text, so a letter counts but an arrow or a lone Shift does
    // not.
    if (!event->text().isEmpty())
      for (auto& listener : listeners) listener->onKeyTyped(KeyEvent{});
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    QLineEdit::keyReleaseEvent(event);
    for (auto& listener : listeners) listener->onKeyReleased(KeyEvent{});
  }
};

struct FieldImpl : Component::Impl {
  QPointer<LineEdit> field = new LineEdit();

  ~FieldImpl() override { deleteIfUnplaced(field); }
  QWidget* widget() const override { return field; }
};

// Dereferences the QPointer unchecked, so the widget must still exist when any TextField method
// calls this.
LineEdit& lineEdit(const Component& component) {
  return *static_cast<FieldImpl&>(component.impl()).field;
}

}  // namespace

TextField::TextField() : Component(std::make_unique<FieldImpl>()) {}

std::u16string TextField::getText() const { return fromQString(lineEdit(*this).text()); }

void TextField::setText(const std::u16string& text) { lineEdit(*this).setText(toQString(text)); }

void TextField::addKeyListener(std::unique_ptr<KeyListener> listener) {
  lineEdit(*this).listeners.push_back(std::move(listener));
}

}  // namespace gui
