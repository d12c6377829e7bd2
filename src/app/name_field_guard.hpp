#pragma once

#include "gui/text_field.hpp"

class Varnholt;

// Takes the name's last character off at each key release while the name
// holds a blank.
class NameFieldGuard : public gui::KeyListener {
 public:
  explicit NameFieldGuard(Varnholt& window) : window(window) {}

  void onKeyReleased(const gui::KeyEvent& event) override;

 private:
  Varnholt& window;
};
