#include "app/window_launcher.hpp"

#include "app/varnholt.hpp"

void WindowLauncher::run() {
  // The window lives until the process ends; the toolkit holds it from here.
  auto* window = new Varnholt();
  window->endProcessOnClose();
  window->show();
}
