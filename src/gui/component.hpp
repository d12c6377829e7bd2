#pragma once

#include <memory>

namespace gui {

// A control that can be placed on a panel or installed as a frame's content.
class Component {
 public:
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  struct Impl;
  Impl& impl() const { return *implementation; }

 protected:
  explicit Component(std::unique_ptr<Impl> implementation);

 private:
  std::unique_ptr<Impl> implementation;
};

}  // namespace gui
