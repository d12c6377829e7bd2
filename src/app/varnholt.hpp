#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/frame.hpp"
#include "gui/panel.hpp"
#include "gui/push_button.hpp"
#include "gui/text_field.hpp"
#include "platform/process.hpp"

// The main window: the name field along the top, the "Fix EBOOT" button
// filling the rest.
class Varnholt : public gui::Frame {
 public:
  Varnholt();

  // Runs one outside tool from `command` in the current working directory and
  // waits for its end when `wait` is set. Returns none when it cannot start.
  static std::optional<platform::Process> runTool(const std::u16string& command, bool wait);

 private:
  friend class RebuildAction;
  friend class NameFieldGuard;
  friend class VarnholtTest;

  void initializeWindow();
  gui::Panel& getContentPanel();
  gui::PushButton& getFixButton();
  gui::TextField& getApplicationNameField();

  std::unique_ptr<gui::Panel> contentPanel;
  std::unique_ptr<gui::PushButton> fixButton;
  std::unique_ptr<gui::TextField> applicationNameField;
};
