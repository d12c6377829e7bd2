#include "app/window_launcher.hpp"

#include "app/varnholt.hpp"

void WindowLauncher::run() {
  // Deliberately never freed: the window lasts as long as the process, since
  // closing it ends the process, and the system takes the memory back then.
  // Nothing owns it (the toolkit only lists its widget among its windows).
  auto* window = new Varnholt();
  window->endProcessOnClose();
  window->show();
}
