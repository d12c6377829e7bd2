/*
 * Builds the main window's controls lazily: each getter creates its widget on the first call and
 * returns that same one afterwards. The constructor then sizes the window, installs the content
 * panel, which pulls in the button and name field, and sets the title.
 */
#include "app/varnholt.hpp"

#include "app/name_field_guard.hpp"
#include "rebuild/rebuild_action.hpp"

Varnholt::Varnholt() : gui::Frame(), contentPanel(), fixButton(), applicationNameField() {
  initializeWindow();
}

void Varnholt::initializeWindow() {
  setSize(300, 83);
  // The panel's getter builds the button and the field through their own getters, so no other call
  // order is needed here.
  setContentPane(getContentPanel());
  setTitle(u"JFrame");
}

gui::Panel& Varnholt::getContentPanel() {
  if (contentPanel) return *contentPanel;
  contentPanel = std::make_unique<gui::Panel>();
  contentPanel->setBorderLayout(0, 0);
  contentPanel->add(getFixButton(), gui::Region::center);
  contentPanel->add(getApplicationNameField(), gui::Region::north);
  return *contentPanel;
}

gui::PushButton& Varnholt::getFixButton() {
  if (fixButton) return *fixButton;
  fixButton = std::make_unique<gui::PushButton>();
  fixButton->setLabel(u"Fix EBOOT");
  fixButton->addClickHandler(std::make_unique<RebuildAction>(*this));
  return *fixButton;
}

gui::TextField& Varnholt::getApplicationNameField() {
  if (applicationNameField) return *applicationNameField;
  applicationNameField = std::make_unique<gui::TextField>();
  applicationNameField->setText(u"ApplicationName");
  applicationNameField->addKeyListener(std::make_unique<NameFieldGuard>(*this));
  return *applicationNameField;
}
