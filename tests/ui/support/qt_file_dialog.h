// Qt's own file dialog as the user meets it where no desktop portal answers: the program opens it
// over its window, the user types a path into its file name field and presses Enter.
#pragma once

#include <QDBusConnection>
#include <QString>

class QFileDialog;

namespace tovren::testing {

// No desktop portal on the test's session bus while it lives: where the machine has one installed
// that the bus could start, its name is held with nothing behind it, so that the program's call
// fails as on a desktop without a portal.
class NoDesktopPortal {
 public:
  NoDesktopPortal();
  ~NoDesktopPortal();
  NoDesktopPortal(const NoDesktopPortal&) = delete;
  NoDesktopPortal& operator=(const NoDesktopPortal&) = delete;

 private:
  QDBusConnection bus_;
  bool held_ = false;
};

// The file dialog the program shows, once it is on screen; throws WindowTestFailure when none shows.
QFileDialog* wait_for_file_dialog();
// The text of the dialog's file name field (what it proposes, for a save).
QString file_dialog_name(QFileDialog* dialog);
// Replaces the file name field's text with `path` by typing it, then presses Enter until the dialog
// takes it (a first Enter may only close the field's completion list); throws when it never closes.
void choose_in_file_dialog(QFileDialog* dialog, const QString& path);

}  // namespace tovren::testing
