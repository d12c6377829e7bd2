#pragma once

// Scripts Qt's modal file dialog as a user works it, from inside the
// dialog's own event loop.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace dialog_script {

// Acts on the modal dialog once it is up, from inside its own event loop.
inline void whenDialogShows(std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act] {
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      return dialog != nullptr;
    }));
    act(*dialog);
  });
  // A dialog the test failed to end must not hang the run.
  QTimer::singleShot(20000, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(-1);
  });
}

// Types a name into the dialog's name field and presses Enter, as a user does.
// (A name relative to the dialog's folder: Qt 6.4's non-native dialog does
// not accept a typed absolute path.)
inline void typeNameAndEnter(QFileDialog& dialog, const QString& name) {
  QLineEdit& edit = *dialog.findChild<QLineEdit*>("fileNameEdit");
  QTest::keyClicks(&edit, name);
  if (edit.completer() && edit.completer()->popup()->isVisible()) edit.completer()->popup()->hide();
  QTest::keyClick(&edit, Qt::Key_Return);
}

// The view of the dialog's folder that shows: its list or its detail view.
inline QAbstractItemView& listOf(QFileDialog& dialog) {
  auto* list = dialog.findChild<QAbstractItemView*>("listView");
  return list->isVisible() ? *list : *dialog.findChild<QAbstractItemView*>("treeView");
}

// The names the dialog lists in its current folder, once it has read it.
inline QStringList listedNames(QFileDialog& dialog, int expected) {
  QAbstractItemView& view = listOf(dialog);
  // On a time-out the caller's comparison shows what was listed.
  static_cast<void>(QTest::qWaitFor([&] { return view.model()->rowCount(view.rootIndex()) == expected; }));
  QStringList names;
  for (int row = 0; row < view.model()->rowCount(view.rootIndex()); ++row)
    names << view.model()->index(row, 0, view.rootIndex()).data().toString();
  names.sort();
  return names;
}

// Clicks the entry of that name in the dialog's list, as a user does; false
// when the dialog does not list it. (May run while the output is captured,
// so it reports instead of asserting.)
inline bool clickEntry(QFileDialog& dialog, const QString& name) {
  QAbstractItemView& view = listOf(dialog);
  QModelIndex entry;
  const bool found = QTest::qWaitFor([&] {
    for (int row = 0; row < view.model()->rowCount(view.rootIndex()); ++row) {
      const QModelIndex index = view.model()->index(row, 0, view.rootIndex());
      if (index.data().toString() == name) entry = index;
    }
    return entry.isValid();
  });
  if (!found) return false;
  view.scrollTo(entry);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(entry).center());
  return true;
}

}  // namespace dialog_script
