#pragma once

#include <memory>
#include <string>

namespace gui {

class Panel;

// A top-level window: created hidden and untitled; closing it only hides it
// until endProcessOnClose() is set.
class Frame {
 public:
  Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  virtual ~Frame();

  // The outer size, frame and title bar included.
  void setSize(int width, int height);
  // The panel fills the window's content area.
  void setContentPane(Panel& panel);
  void setTitle(const std::u16string& title);
  // A close request ends the process with exit code 0.
  void endProcessOnClose();
  void show();

  struct Impl;
  Impl& impl() const { return *implementation; }

 private:
  std::unique_ptr<Impl> implementation;
};

}  // namespace gui
