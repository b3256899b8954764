// Program entry: the command line, logging, the application with its assets and HTTP client, and the
// main window around the root view.
#include <QApplication>
#include <QProcess>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/heap_tops.h"
#include "base/http.h"
#include "program/licence_page.h"
#include "base/logging.h"
#include "desktop/fonts.h"
#include "program/startup.h"
#include "ui/ptt/ptt_services.h"
#include "ui/root/main_window.h"
#include "ui/app/root_services.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

[[noreturn]] void fatal(const std::string& message, const tovren::Error* cause = nullptr) {
  std::string line = message;
  if (cause) line += ": " + cause->full_text();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  tovren::keep_heap_tops_small();
  const tovren::CommandLine command_line = tovren::scan_command_line(argc, argv);
  if (command_line.licenses) return tovren::print_licence_page();

  if (auto installed = tovren::install_logging(); !installed) fatal(installed.error().text);

  tovren::start_reading_font_configuration();
  // A widget application, so that Qt's own file dialog can stand in for a missing desktop portal.
  QApplication app(argc, argv);

  auto http = tovren::ImageHttpClient::create();
  if (!http) fatal("create image HTTP client", &http.error());
  tovren::ImageHttpClient::set_application_client(*http);

  if (auto prepared = tovren::ui::prepare_application(app); !prepared) fatal(prepared.error().full_text());
  tovren::ui::install_push_to_talk_services();
  auto opened = tovren::ui::open_main_window(command_line.demo);
  if (!opened) fatal("failed to open Tovren window", &opened.error());
  tovren::ui::MainWindow main = std::move(*opened);
  // "Clear cache & restart": the new run starts once this one has let go of its stores and locks.
  bool restart = false;
  tovren::ui::RootServices services;
  services.restart_application = [&restart] {
    restart = true;
    QCoreApplication::quit();
  };
  tovren::ui::install_root_services(std::move(services));
  int status = app.exec();
  // Background work on the global pool (account list, lock checks, file writes) ends before the
  // window and the process's statics go away; a hung credential store cannot hold the exit for long.
  QThreadPool::globalInstance()->waitForDone(2000);
  main.engine.reset();
  tovren::ImageHttpClient::set_application_client(nullptr);
  if (restart) QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
  return status == 0 ? 0 : status;
}
