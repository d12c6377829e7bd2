/*
 * On each key release, drops the name field's last character whenever its text contains a blank.
 */
#include "app/name_field_guard.hpp"

#include "app/varnholt.hpp"

void NameFieldGuard::onKeyReleased(const gui::KeyEvent&) {
  const std::u16string text = window.applicationNameField->getText();
  if (text.find(u' ') == std::u16string::npos) return;
  window.applicationNameField->setText(text.substr(0, text.size() - 1));
}
