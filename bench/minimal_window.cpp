// The smallest Qt Widgets program with Varnholt's controls: a line edit over
// a push button, nothing else. bench/run compares Varnholt's start-up and
// memory with it.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLineEdit("ApplicationName"));
  layout->addWidget(new QPushButton("Fix EBOOT"));
  window.show();
  return application.exec();
}
