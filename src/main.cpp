// Program entry: the command line, logging, the application with its assets and HTTP client, and the
// main window around the root view.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <tovren/build_config.h>

#include "app_assets.h"
#include "fonts.h"
#include "http.h"
#include "licence_page.h"
#include "logging.h"
#include "startup.h"
#include "ui/root/key_dispatcher.h"
#include "ui/root/tovren.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

[[noreturn]] void fatal(const std::string& message, const tovren::Error* cause = nullptr) {
  std::string line = message;
  if (cause) line += ": " + cause->full_text();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::exit(1);
}

std::optional<tovren::Rect> primary_display_bounds() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  QRect g = screen->geometry();
  if (g.isEmpty()) return std::nullopt;
  return tovren::Rect{static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
                      static_cast<float>(g.height())};
}

// Dark theme with the link colour, and the UI font resolved to the family the text system really
// uses, with the emoji font as the fallback of every text.
void apply_theme(QGuiApplication& app) {
  QPalette palette = app.palette();
  palette.setColor(QPalette::Link, QColor(0x00, 0xA8, 0xFC));
  palette.setColor(QPalette::LinkVisited, QColor(0x00, 0xA8, 0xFC));
  app.setPalette(palette);

  QFont font = app.font();
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  QString resolved = QFontInfo(font).family();
  if (!resolved.isEmpty()) font.setFamily(resolved);
  font.setFamilies({font.family(), QString::fromLatin1(tovren::emoji_font_family)});
  app.setFont(font);
}

struct MainWindow {
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;
  tovren::ui::Tovren* root = nullptr;
};

MainWindow start_application(QGuiApplication& app, bool demo) {
  QGuiApplication::setApplicationName(QString::fromLatin1(tovren::build::app_name));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(tovren::build::app_id));
  QGuiApplication::setApplicationVersion(QString::fromLatin1(tovren::build::version));
  QQuickStyle::setStyle(QStringLiteral("Basic"));

  if (auto loaded = tovren::load_emoji_font(); !loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().full_text().c_str());
    std::exit(1);
  }
  apply_theme(app);

  MainWindow main;
  main.engine = std::make_unique<QQmlApplicationEngine>();
  tovren::install_app_assets(*main.engine);
  main.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));  // Qt 6.4 does not search it by default
  main.engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tovren/root/Main.qml")));
  auto roots = main.engine->rootObjects();
  main.window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (!main.window) {
    tovren::Error cause("the main window's QML did not load");
    fatal("failed to open Tovren window", &cause);
  }

  tovren::WindowBounds bounds = tovren::initial_window_bounds(primary_display_bounds());
  main.window->setTitle(QStringLiteral("Tovren"));
  main.window->resize(static_cast<int>(bounds.width), static_cast<int>(bounds.height));
  if (bounds.x && bounds.y) main.window->setPosition(static_cast<int>(*bounds.x), static_cast<int>(*bounds.y));
  main.window->setMinimumSize(QSize(static_cast<int>(bounds.min_width), static_cast<int>(bounds.min_height)));

  main.root = new tovren::ui::Tovren(main.window, main.engine.get(), demo, main.window);
  main.window->setProperty("root", QVariant::fromValue(static_cast<QObject*>(main.root)));
  new tovren::ui::KeyDispatcher(main.window, main.root, main.window);

  main.window->show();
  main.window->requestActivate();
  return main;
}

}  // namespace

int main(int argc, char** argv) {
  const tovren::CommandLine command_line = tovren::scan_command_line(argc, argv);
  if (command_line.licenses) return tovren::print_licence_page();

  if (auto installed = tovren::install_logging(); !installed) fatal(installed.error().text);

  QGuiApplication app(argc, argv);

  auto http = tovren::ImageHttpClient::create();
  if (!http) fatal("create image HTTP client", &http.error());
  tovren::ImageHttpClient::set_application_client(*http);

  MainWindow main = start_application(app, command_line.demo);
  int status = app.exec();
  // Background work on the global pool (account list, lock checks, file writes) ends before the
  // window and the process's statics go away; a hung credential store cannot hold the exit for long.
  QThreadPool::globalInstance()->waitForDone(2000);
  main.engine.reset();
  tovren::ImageHttpClient::set_application_client(nullptr);
  return status == 0 ? 0 : status;
}
