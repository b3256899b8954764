/*
 * Asks the user for files to open or a path to save to, through the desktop portal on the session
 * bus, or through Qt's dialog when the portal call fails. A portal request has two parts: the
 * method call returns a request path, and the user's answer comes later as a Response signal on
 * that path. The listener is therefore in place before the call is sent. Both public functions end
 * in a ChosenFiles, and an answer without usable paths counts as dismissed. The functions are
 * coroutines, so the event loop keeps running while the user decides.
 */
#include "ui/composer/file_chooser.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace tovren::ui {
namespace {

const QString portal_service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portal_path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString request_interface = QStringLiteral("org.freedesktop.portal.Request");

// Receives the request's one Response signal.
class PortalResponse : public QObject {
  Q_OBJECT
 public:
  // Starts as nonzero because the callers take 0 alone as a choice; an object that received
  // nothing must not look like one.
  unsigned response = 2;
  QVariantMap results;
  bool received = false;

  // Remembers the path so that stop can disconnect the same one; a second listen overwrites it, so
  // stop has to come first.
  bool listen(QDBusConnection& bus, const QString& path) {
    path_ = path;
    return bus.connect(portal_service, path, request_interface, QStringLiteral("Response"), this,
                       SLOT(take(uint, QVariantMap)));
  }
  void stop(QDBusConnection& bus) {
    bus.disconnect(portal_service, path_, request_interface, QStringLiteral("Response"), this, SLOT(take(uint, QVariantMap)));
  }

 signals:
  void answered();

 public slots:
  void take(uint code, const QVariantMap& answer) {
    // The first answer stands; a repeated signal must not overwrite results or resume the waiter
    // again.
    if (received) return;
    received = true;
    response = code;
    results = answer;
    // Emitted last, since the waiting coroutine may resume inside this emit and read the fields at
    // once.
    emit answered();
  }

 private:
  QString path_;
};

// The request path the portal gives a call with this token, known before the call so that no answer
// can come before the listener.
QString request_path(const QDBusConnection& bus, const QString& token) {
  // A connection named ":1.42" with token "t" gives
  // "/org/freedesktop/portal/desktop/request/1_42/t": the colon goes and dots become underscores,
  // as neither may stand in an object path.
  QString sender = bus.baseService();
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return portal_path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

}  // namespace

namespace {

// When failed is set the portal gave no answer and error says why; otherwise response and results
// hold what the signal brought, which may still be a refusal by the user.
struct PortalAnswer {
  bool failed = false;
  std::string error;
  unsigned response = 2;
  QVariantMap results;
};

// One FileChooser request: the call, then the request's Response signal.
QCoro::Task<PortalAnswer> ask_portal(QString method, QString title, QVariantMap options) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return PortalAnswer{true, "no session bus"};
  // The 64-bit random number is padded to 16 hex digits, so 255 ends in "00000000000000ff"; a
  // fresh token keeps two open requests on separate paths.
  const QString token = QStringLiteral("tovren%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  auto answer = std::make_unique<PortalResponse>();
  QString listened = request_path(bus, token);
  answer->listen(bus, listened);

  QDBusMessage call = QDBusMessage::createMethodCall(portal_service, portal_path, QStringLiteral("org.freedesktop.portal.FileChooser"), method);
  // The same token that formed the listened path must go into the options, or the portal would
  // answer elsewhere.
  options.insert(QStringLiteral("handle_token"), token);
  call << QString() << title << options;
  QDBusPendingReply<QDBusObjectPath> reply = bus.asyncCall(call);
  auto watcher = std::make_unique<QDBusPendingCallWatcher>(reply);
  if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  if (reply.isError()) {
    answer->stop(bus);
    // Some D-Bus errors carry no message, and the error's name then serves as the text.
    const QString why = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
    co_return PortalAnswer{true, why.toStdString()};
  }
  // An older portal names a request of its own making.
  const QString given = reply.value().path();
  // If the answer has already come on the expected path, there is nothing left to listen for and
  // the switch is skipped.
  if (given != listened && !answer->received) {
    answer->stop(bus);
    answer->listen(bus, given);
    listened = given;
  }
  // The signal can arrive while the call's own reply is awaited; waiting for it after that would
  // never end.
  if (!answer->received) co_await qCoro(answer.get(), &PortalResponse::answered);
  answer->stop(bus);
  co_return PortalAnswer{false, {}, answer->response, answer->results};
}

// Keeps the local files in the portal's order and drops other URLs; a missing "uris" entry reads
// as an empty list.
std::vector<std::filesystem::path> local_files(const QVariantMap& results) {
  std::vector<std::filesystem::path> paths;
  for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
    const QUrl url(uri);
    if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
  }
  return paths;
}

// Qt's own file dialog, for a desktop where no portal answers. It blocks the program's window while it
// is open, as the portal's chooser does, and confirms before a save replaces a file.
struct QtDialogRequest {
  QString title;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  bool multiple = false;
  std::filesystem::path folder;
  QString name;
};

QCoro::Task<ChosenFiles> ask_qt_dialog(QtDialogRequest request, std::string portal_error) {
  // Widgets need the widget application; a program without one has no fallback.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    co_return ChosenFiles{ChosenFiles::Outcome::Failed, {}, std::move(portal_error)};
  // Owned here, not deleted on close: the answer is read from it after the resumption.
  auto dialog = std::make_unique<QFileDialog>(nullptr, request.title);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(request.mode);
  if (request.mode == QFileDialog::AcceptSave) {
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.folder.empty()) dialog->setDirectory(QString::fromStdString(request.folder.string()));
    dialog->selectFile(request.name);
  } else {
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->winId();  // makes the window handle, so that the dialog stands over the program's window
  // The focused window is looked up before show, while the program's own window can still have the
  // focus.
  if (QWindow* over = QGuiApplication::focusWindow(); over && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(over);
  dialog->show();
  const int result = co_await qCoro(dialog.get(), &QDialog::finished);
  ChosenFiles chosen;
  // Leaves the outcome at its default and the paths empty when the dialog is closed without
  // accepting.
  if (result != QDialog::Accepted) co_return chosen;
  for (const QString& file : dialog->selectedFiles()) chosen.paths.emplace_back(file.toStdString());
  if (request.mode == QFileDialog::AcceptSave && chosen.paths.size() > 1) chosen.paths.resize(1);
  chosen.outcome = chosen.paths.empty() ? ChosenFiles::Outcome::Dismissed : ChosenFiles::Outcome::Chosen;
  co_return chosen;
}

}  // namespace

QCoro::Task<ChosenFiles> choose_files(QString title, bool multiple) {
  QVariantMap options{{QStringLiteral("multiple"), multiple}, {QStringLiteral("directory"), false}};
  PortalAnswer answer = co_await ask_portal(QStringLiteral("OpenFile"), title, std::move(options));
  if (answer.failed) {
    // The title was passed to the portal as a copy, so it is still whole for the fallback.
    QtDialogRequest request{title, QFileDialog::AcceptOpen, multiple, {}, {}};
    co_return co_await ask_qt_dialog(std::move(request), std::move(answer.error));
  }
  ChosenFiles chosen;
  // A nonzero response is an answer, not a failure, so Qt's dialog does not open after the user
  // has closed the portal's.
  if (answer.response != 0) co_return chosen;
  chosen.paths = local_files(answer.results);
  chosen.outcome = chosen.paths.empty() ? ChosenFiles::Outcome::Dismissed : ChosenFiles::Outcome::Chosen;
  co_return chosen;
}

QCoro::Task<ChosenFiles> choose_save_path(QString title, std::filesystem::path folder, QString name) {
  QByteArray folder_bytes = QByteArray::fromStdString(folder.string());
  // For "/tmp" this sends five bytes. A QByteArray travels over D-Bus as a byte array, where a
  // QString would go as a string.
  folder_bytes.append('\0');  // the portal takes the folder as a NUL-terminated byte string
  QVariantMap options{{QStringLiteral("current_name"), name}, {QStringLiteral("current_folder"), folder_bytes}};
  PortalAnswer answer = co_await ask_portal(QStringLiteral("SaveFile"), title, std::move(options));
  if (answer.failed) {
    QtDialogRequest request{title, QFileDialog::AcceptSave, false, std::move(folder), name};
    co_return co_await ask_qt_dialog(std::move(request), std::move(answer.error));
  }
  ChosenFiles chosen;
  if (answer.response != 0) co_return chosen;
  chosen.paths = local_files(answer.results);
  // A save has one target, so paths after the first are dropped.
  if (chosen.paths.size() > 1) chosen.paths.resize(1);
  chosen.outcome = chosen.paths.empty() ? ChosenFiles::Outcome::Dismissed : ChosenFiles::Outcome::Chosen;
  co_return chosen;
}

}  // namespace tovren::ui

#include "file_chooser.moc"
