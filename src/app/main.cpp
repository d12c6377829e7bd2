#include <QApplication>

#include "app/window_launcher.hpp"

int main(int, char**) {
  // The arguments are not ours to read, nor the toolkit's: Qt would act on
  // -platform, -style and the like.
  int toolkitArgc = 1;
  char programName[] = "varnholt";
  char* toolkitArgv[] = {programName, nullptr};
  QApplication application(toolkitArgc, toolkitArgv);

  gui::postTask(std::make_unique<WindowLauncher>());
  return application.exec();
}
