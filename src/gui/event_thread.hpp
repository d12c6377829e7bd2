#pragma once

#include <memory>

namespace gui {

class Task {
 public:
  virtual ~Task() = default;
  virtual void run() = 0;
};

// Runs the task once, later, on the GUI event thread; the caller does not wait.
void postTask(std::unique_ptr<Task> task);

}  // namespace gui
