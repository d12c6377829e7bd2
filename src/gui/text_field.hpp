#pragma once

#include <memory>
#include <string>

#include "gui/component.hpp"

namespace gui {

struct KeyEvent {};

// A key listener whose operations do nothing until overridden. A key's
// release is delivered after its effect on the text.
class KeyListener {
 public:
  virtual ~KeyListener() = default;
  virtual void onKeyPressed(const KeyEvent&) {}
  virtual void onKeyReleased(const KeyEvent&) {}
  virtual void onKeyTyped(const KeyEvent&) {}
};

// A one-line text field that asks for no width of its own: the layout decides.
class TextField : public Component {
 public:
  TextField();

  std::u16string getText() const;
  // Replaces the whole text.
  void setText(const std::u16string& text);
  // The field holds the listener.
  void addKeyListener(std::unique_ptr<KeyListener> listener);
};

}  // namespace gui
