#pragma once

#include "gui/event_thread.hpp"

// Builds, configures and shows the main window on the GUI event thread.
class WindowLauncher : public gui::Task {
 public:
  void run() override;
};
