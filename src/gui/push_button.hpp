#pragma once

#include <memory>
#include <string>

#include "gui/component.hpp"

namespace gui {

struct ClickEvent {};

class ClickHandler {
 public:
  virtual ~ClickHandler() = default;
  virtual void onClick(const ClickEvent& event) = 0;
};

class PushButton : public Component {
 public:
  PushButton();

  void setLabel(const std::u16string& label);
  // The button holds the handler and calls it once per press.
  void addClickHandler(std::unique_ptr<ClickHandler> handler);
};

}  // namespace gui
