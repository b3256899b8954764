#include "ui/root/main_window.h"

#include <QColor>
#include <QEventLoop>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <tovren/build_config.h>

#include "base/heap_tops.h"
#include "program/app_assets.h"
#include "desktop/fonts.h"
#include "program/start_icons.h"
#include "program/startup.h"
#include "ui/accessibility/control_accessibility.h"
#include "ui/demo/demo.h"
#include "ui/theme/builtin_font.h"
#include "ui/root/key_dispatcher.h"
#include "ui/root/session_startup.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

std::optional<tovren::Rect> primary_display_bounds() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  QRect g = screen->geometry();
  if (g.isEmpty()) return std::nullopt;
  return Rect{static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
              static_cast<float>(g.height())};
}

namespace {

// Dark theme with the link colour.
void apply_palette(QGuiApplication& app) {
  QPalette palette = app.palette();
  palette.setColor(QPalette::Link, QColor(0x00, 0xA8, 0xFC));
  palette.setColor(QPalette::LinkVisited, QColor(0x00, 0xA8, 0xFC));
  app.setPalette(palette);
}

// The UI font resolved to the family the text system really uses, with the emoji font as the
// fallback of every text.
void apply_font(QGuiApplication& app) {
  QFont font = app.font();
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  QString resolved = QFontInfo(font).family();
  if (!resolved.isEmpty()) font.setFamily(resolved);
  font.setFamilies({font.family(), QString::fromLatin1(emoji_font_family)});
  app.setFont(font);
}

// Without a GPU render node, OpenGL is Mesa's CPU rasteriser behind a GL front: loading it and
// compiling its shaders costs start time and some 100 MiB, and the window draws nothing that
// needs it, so Qt Quick's own software renderer draws instead. A renderer the user chose stays.
void choose_renderer() {
  for (const char* chosen : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
    if (qEnvironmentVariableIsSet(chosen)) return;
  if (has_render_node("/dev/dri")) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// The first use of a size and weight of the UI font loads its font engine (the font's match, its
// face, its shaping plan), on the thread that lays the text out; the workspace's first frame meets
// a dozen of them. Laid out once here, they are in this thread's font cache when the frame comes.
// One step per font, a fraction of a millisecond each.
std::vector<std::function<void()>> ui_font_engine_steps() {
  static constexpr int pixel_sizes[] = {11, 12, 13, 14, 15, 16, 20};
  static constexpr QFont::Weight weights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};
  std::vector<std::function<void()>> steps;
  // Texts that name no family draw in the application's font.
  for (bool application_font : {false, true}) {
    for (int size : pixel_sizes) {
      for (QFont::Weight weight : weights) {
        steps.emplace_back([application_font, size, weight] {
          QFont font = application_font ? QGuiApplication::font() : QFont(ui_font_family());
          font.setPixelSize(size);
          font.setWeight(weight);
          QTextLayout layout(QStringLiteral("Tovren general 0123456789 #@"), font);
          layout.beginLayout();
          layout.createLine();
          layout.endLayout();
        });
      }
    }
  }
  return steps;
}

// The emoji font and the application font, once per process: the first window's text needs both,
// and nothing before it does.
Status load_fonts() {
  static const Status loaded = []() -> Status {
    if (auto emoji = load_emoji_font(); !emoji) return emoji;
    apply_font(*qGuiApp);
    return {};
  }();
  return loaded;
}

// The window's QML names every type of the program, and loading them (some 100 ms) is the type
// loader thread's work. Loaded synchronously, this thread would only wait for it; loaded in the
// background, its event loop meanwhile runs the `meanwhile` steps, the saved session's restore and
// the saved accounts' read. The type loader waits for this thread at each QML plugin (the plugin's
// engine initialisation runs here), so the steps are short and each takes a turn of the event loop
// of its own: a plugin waits for one step, not for all of them. Every step runs, in order, before
// this returns; the `while_waiting` steps then run only while the types are still loading (what
// they do is work ahead, not work the window needs). The engine's own load then finds the types
// loaded, held by the component returned.
std::unique_ptr<QQmlComponent> load_types_in_background(QQmlEngine& engine, const QUrl& url,
                                                        std::vector<std::function<void()>> meanwhile,
                                                        std::vector<std::function<void()>> while_waiting) {
  auto component = std::make_unique<QQmlComponent>(&engine, url, QQmlComponent::Asynchronous);
  std::size_t next = 0;
  std::size_t next_waiting = 0;
  if (component->isLoading()) {
    QEventLoop loop;
    auto quit_when_done = [&] {
      if (!component->isLoading() && next == meanwhile.size()) loop.quit();
    };
    QTimer steps;
    steps.setInterval(0);
    QObject::connect(&steps, &QTimer::timeout, &loop, [&] {
      if (next < meanwhile.size()) meanwhile[next++]();
      else if (next_waiting < while_waiting.size() && component->isLoading()) while_waiting[next_waiting++]();
      if (next == meanwhile.size() && next_waiting == while_waiting.size()) steps.stop();
      quit_when_done();
    });
    QObject::connect(component.get(), &QQmlComponent::statusChanged, &loop, quit_when_done);
    steps.start();
    loop.exec();
  }
  while (next < meanwhile.size()) meanwhile[next++]();
  return component;
}

// The window's icons are all asked for by its first frame; the list is written off this thread.
// Frames come from the render thread, hence the flag.
void save_start_icons_after_first_frame(QQuickWindow* window, std::shared_ptr<StartIcons> icons,
                                        std::filesystem::path list) {
  auto saved = std::make_shared<std::atomic<bool>>(false);
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [saved, icons = std::move(icons), list = std::move(list)] {
    if (saved->exchange(true)) return;
    QThreadPool::globalInstance()->start([icons, list] { (void)icons->save(list); });  // a cache: a failed write only costs the next start
  }, Qt::DirectConnection);
}

}  // namespace

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

Status prepare_application(QGuiApplication& app) {
  QGuiApplication::setApplicationName(QString::fromLatin1(build::app_name));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(build::app_id));
  QGuiApplication::setApplicationVersion(QString::fromLatin1(build::version));
  // The window's files import QtQuick.Controls.Basic itself, so that the QML compiler knows the
  // controls' types and a start loads no style-choosing plugin; the style named here is the one
  // a plain QtQuick.Controls import gets.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  choose_renderer();
  accessibility::install_control_accessibility();
  apply_palette(app);
  return {};
}

namespace {
// About the main heap's growth while the workspace of a restored session of 1,000 rooms is made
// and drawn, in MiB.
constexpr int heap_warm_up_steps = 16;
}  // namespace

Result<MainWindow> open_main_window(bool demo) {
  // The cached room list is read while the window is made and the saved session restored; the
  // demo's workspace is built meanwhile on a thread of its own.
  if (demo) {
    demo::start_building_demo_workspace();
  } else {
    start_reading_saved_account_caches();
    start_loading_saved_accounts_early();
  }
  // The icons the last start drew are drawn ahead while the types load.
  auto start_icons = std::make_shared<StartIcons>();
  const std::optional<std::filesystem::path> icon_list = start_icon_list_path();
  if (icon_list) start_drawing_icons_ahead(start_icons, *icon_list);
  MainWindow main;
  main.engine = std::make_unique<QQmlApplicationEngine>();
  install_app_assets(*main.engine, start_icons);
  main.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));  // Qt 6.4 does not search it by default
  const QUrl main_qml(QStringLiteral("qrc:/qt/qml/Tovren/root/Main.qml"));
  // This thread has nothing else to do until the types are in.
  Status fonts;
  std::vector<std::function<void()>> meanwhile{[&fonts] { fonts = load_fonts(); }};
  for (auto& step : ui_font_engine_steps())
    meanwhile.emplace_back([&fonts, step = std::move(step)] {
      if (fonts) step();
    });
  // Then, while the types still load, the heap's pages the workspace's objects will take.
  HeapWarmUp heap;
  std::vector<std::function<void()>> while_waiting(heap_warm_up_steps, [&heap] { heap.step(); });
  std::unique_ptr<QQmlComponent> loaded_types =
      load_types_in_background(*main.engine, main_qml, std::move(meanwhile), std::move(while_waiting));
  heap.finish();
  if (!fonts) return std::unexpected(fonts.error());
  main.engine->load(main_qml);
  loaded_types.reset();
  auto roots = main.engine->rootObjects();
  main.window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (!main.window) return fail("the main window's QML did not load");

  WindowBounds bounds = initial_window_bounds(primary_display_bounds());
  main.window->setTitle(QStringLiteral("Tovren"));
  main.window->resize(static_cast<int>(bounds.width), static_cast<int>(bounds.height));
  if (bounds.x && bounds.y) main.window->setPosition(static_cast<int>(*bounds.x), static_cast<int>(*bounds.y));
  main.window->setMinimumSize(QSize(static_cast<int>(bounds.min_width), static_cast<int>(bounds.min_height)));

  main.root = new Tovren(main.window, main.engine.get(), demo, main.window);
  main.window->setProperty("root", QVariant::fromValue(static_cast<QObject*>(main.root)));
  new KeyDispatcher(main.window, main.root, main.window);

  // bench/startup tells by it how long after the window's first frame the cached list was drawn.
  report_next_frame(main.window, "tovren: first window frame\n");
  if (icon_list) save_start_icons_after_first_frame(main.window, std::move(start_icons), *icon_list);
  main.window->show();
  main.window->requestActivate();
  return main;
}

}  // namespace tovren::ui
