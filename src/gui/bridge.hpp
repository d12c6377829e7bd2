#pragma once

// The layer's edge, shared by its implementation files (and by tests that
// drive the real widgets): the toolkit's own types appear only as names here.

#include <string>
#include <string_view>

#include "gui/component.hpp"

class QString;
class QWidget;

namespace gui {

class Frame;

// Each kind of component keeps its widget in an Impl of its own.
struct Component::Impl {
  virtual ~Impl() = default;
  virtual QWidget* widget() const = 0;
};

QString toQString(std::u16string_view text);
std::u16string fromQString(const QString& text);

QWidget* widgetOf(const Component& component);
QWidget* widgetOf(const Frame& frame);

// A widget that was never placed still belongs to its component.
void deleteIfUnplaced(QWidget* widget);

}  // namespace gui
