#include <QApplication>
#include <QLoggingCategory>

#include "app/window_launcher.hpp"
#include "platform/standard_streams.hpp"

int main(int, char**) {
  // Before anything opens a descriptor: the display connection must not
  // take the number of a closed standard stream.
  platform::openClosedStandardStreams();

  // Qt finds no compose table for a locale that has none (fr_FR.ISO-8859-1,
  // say) and says so on stderr at the first key; typing works all the same.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.xkb.compose.warning=false"));

  // The arguments are not ours to read, nor the toolkit's: Qt would act on
  // -platform, -style and the like.
  int toolkitArgc = 1;
  char programName[] = "varnholt";
  char* toolkitArgv[] = {programName, nullptr};
  QApplication application(toolkitArgc, toolkitArgv);

  gui::postTask(std::make_unique<WindowLauncher>());
  return application.exec();
}
