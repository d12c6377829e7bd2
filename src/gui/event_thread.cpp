/*
 * Queues a task on the application object's event loop, so it runs after the caller returns.
 */
#include "gui/event_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>

namespace gui {

void postTask(std::unique_ptr<Task> task) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [task = std::shared_ptr<Task>(std::move(task))] { task->run(); },
      Qt::QueuedConnection);
}

}  // namespace gui
