/*
 * Provides the Qt application that the tests need and a way to collect Qt's warnings while a test
 * runs. The environment registers with GoogleTest during static initialisation, and its SetUp
 * creates the application before the first test and then installs the message handler. The handler
 * and the start and stop functions share one flag and one list, both guarded by a mutex.
 */
#include "qt_environment.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QMutex>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace tovren::ui::qtenv {

namespace qt_environment {
namespace {
QMutex capture_mutex;
bool capturing = false;
QStringList captured;

void handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  // Qt calls the handler on the thread that logs, which may be a pool worker.
  QMutexLocker lock(&capture_mutex);
  if (capturing) captured.append(message);
}

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they must outlive SetUp.
    static int argc = 1;
    static char name[] = "tovren_ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qInstallMessageHandler(handler);
  }
  // Background work the root views started on the global pool (account list, lock checks) ends
  // before the process tears down its statics.
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
  }

 private:
  QGuiApplication* app_ = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
}  // namespace qt_environment

void start_capturing_warnings() {
  QMutexLocker lock(&qt_environment::capture_mutex);
  qt_environment::captured.clear();
  qt_environment::capturing = true;
}

QStringList stop_capturing_warnings() {
  QMutexLocker lock(&qt_environment::capture_mutex);
  qt_environment::capturing = false;
  return qt_environment::captured;
}

}  // namespace tovren::ui::qtenv
