/*
 * Drives Qt's widget file dialog from a test through key events, and keeps the desktop portal's
 * bus name occupied meanwhile. A test keeps a NoDesktopPortal alive while the program opens its
 * dialog, takes the pointer from wait_for_file_dialog, then reads or types the name through the
 * one line edit that name_field finds. Failures surface as WindowTestFailure.
 */
#include "qt_file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDBusConnectionInterface>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "window_session.h"

namespace tovren::testing {
namespace qt_file_dialog {
namespace {

QLineEdit* name_field(QFileDialog* dialog) {
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!field) throw WindowTestFailure("the file dialog has no file name field");
  return field;
}

const QString portal_name = QStringLiteral("org.freedesktop.portal.Desktop");
const QString holder_name = QStringLiteral("tovren-test-no-portal");

}  // namespace
}  // namespace qt_file_dialog

// A connection under its own name is separate from the shared sessionBus(), so the held name can
// be released without touching that one. With no session bus, held_ stays false.
NoDesktopPortal::NoDesktopPortal() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, qt_file_dialog::holder_name)) {
  QDBusConnectionInterface* names = bus_.isConnected() ? bus_.interface() : nullptr;
  if (!names) return;
  if (names->isServiceRegistered(qt_file_dialog::portal_name).value())
    throw WindowTestFailure("a desktop portal already runs on the test's session bus");
  // Owning the name keeps the bus from starting the real service for it; a name that can't be
  // activated needs no holding.
  if (names->activatableServiceNames().value().contains(qt_file_dialog::portal_name)) held_ = bus_.registerService(qt_file_dialog::portal_name);
}

NoDesktopPortal::~NoDesktopPortal() {
  if (held_) bus_.unregisterService(qt_file_dialog::portal_name);
  QDBusConnection::disconnectFromBus(qt_file_dialog::holder_name);
}

QFileDialog* wait_for_file_dialog() {
  QFileDialog* shown = nullptr;
  QTest::qWaitFor([&] {
    // Polled afresh each time, since the dialog may be created after the wait begins; hidden
    // dialogs are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) shown = dialog;
    return shown != nullptr;
  }, 15000);
  if (!shown) throw WindowTestFailure("no file dialog was shown");
  return shown;
}

QString file_dialog_name(QFileDialog* dialog) { return qt_file_dialog::name_field(dialog)->text(); }

void choose_in_file_dialog(QFileDialog* dialog, const QString& path) {
  // Becomes null if the dialog is deleted on closing; `field`, found inside the dialog, may be
  // used only while this is set.
  QPointer<QFileDialog> open = dialog;
  QLineEdit* field = qt_file_dialog::name_field(dialog);
  auto type_path = [&] {
    // Select all and delete first, or the path would be mixed into a proposed name.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, path);
  };
  type_path();
  // At most ten tries, each waiting up to 3 seconds for the dialog to close.
  for (int press = 0; press < 10 && open && open->isVisible(); ++press) {
    // The typed path opens the completion list, which takes a Return for itself: under load the
    // directory's listing may reopen it after each one, so close it first, as a user would.
    if (QCompleter* completer = field->completer(); completer && completer->popup()->isVisible())
      QTest::keyClick(completer->popup(), Qt::Key_Escape);
    // A listing that arrived meanwhile may have completed the name into another: typed again.
    if (field->text() != path) type_path();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 3000);
  }
  if (open && open->isVisible())
    throw WindowTestFailure(("the file dialog did not take " + path + " (its name field holds \"" + field->text() +
                             "\", its folder is " + open->directory().absolutePath() + ")")
                                .toStdString());
}

}  // namespace tovren::testing
