/*
 * Converts between UTF-16 strings and QString by reinterpreting the code units, and reaches each
 * component's widget through its Impl.
 */
#include "gui/component.hpp"

#include <QString>
#include <QWidget>

#include "gui/bridge.hpp"

namespace gui {

QString toQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string fromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

Component::Component(std::unique_ptr<Impl> implementation)
    : implementation(std::move(implementation)) {}

Component::~Component() = default;

QWidget* widgetOf(const Component& component) { return component.impl().widget(); }

// A widget that has a parent is deleted by Qt along with that parent, so only an orphan is freed
// here.
void deleteIfUnplaced(QWidget* widget) {
  if (widget && !widget->parent()) delete widget;
}

}  // namespace gui
