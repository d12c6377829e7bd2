#pragma once

#include "gui/push_button.hpp"

class Varnholt;

// The "Fix EBOOT" button's click handler: one press rebuilds one package.
class RebuildAction : public gui::ClickHandler {
 public:
  explicit RebuildAction(Varnholt& window) : window(window) {}

  void onClick(const gui::ClickEvent& event) override;

 private:
  Varnholt& window;
};
