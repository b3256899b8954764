// Every QML file of the module loads with no warning, and the demo workspace renders to a screenshot.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/fonts.h"
#include "program/app_assets.h"
#include "qt_environment.h"
#include "ui/root/surface_registry.h"
#include "ui/root/tovren.h"
#include "ui/test_seams.h"

namespace tovren::ui::qml_load_test {
namespace {

QString source_dir() { return qEnvironmentVariable("TOVREN_SOURCE_DIR", QStringLiteral(TOVREN_TEST_SOURCE_DIR)); }

QStringList module_files() {
  QStringList files;
  QDir ui(source_dir() + QStringLiteral("/src/ui"));
  QDirIterator it(ui.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(ui.relativeFilePath(it.next()));
  files.sort();
  return files;
}

// How far apart two pictures look: the mean difference of their colour channels (0 to 255) once both
// are shrunk to a thumbnail, so a moved column shows and a clock's digits or a glyph's edge do not.
double picture_difference(const QImage& a, const QImage& b) {
  const QSize thumb(160, 100);
  QImage x = a.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  QImage y = b.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  double total = 0;
  for (int row = 0; row < thumb.height(); ++row) {
    for (int col = 0; col < thumb.width(); ++col) {
      QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  double different_sizes = a.size() == b.size() ? 0 : 255;
  return std::max(different_sizes, total / (3.0 * thumb.width() * thumb.height()));
}

// Loads the main window with a demo root view, as the start-up does.
struct DemoWindow {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;

  DemoWindow() {
    (void)load_emoji_font();
    install_app_assets(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovren/root/Main.qml")));
    if (engine.rootObjects().isEmpty()) return;
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    window->resize(1320, 820);
    root = new Tovren(window, &engine, true, window);
    window->setProperty("root", QVariant::fromValue(static_cast<QObject*>(root)));
    window->show();
  }
};

// The views a registered surface is handed, taken from a demo root view.
QVariantMap surface_properties(const Surface& surface, Tovren& root) {
  QVariantMap properties;
  for (const SurfaceView& view : surface.views) properties.insert(view.property, QVariant::fromValue(view.make_view(root)));
  return properties;
}

QVariantMap initial_properties(const QString& file, Tovren& root) {
  for (const Surface& surface : surfaces())
    if (surface.qml_file == file) return surface_properties(surface, root);
  return {};
}

QQuickItem* find_item(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (auto* found = find_item(child, name)) return found;
  return nullptr;
}

// List delegates get their row from a model, the menu, actions, closed reason, badge and backdrop
// of a sidebar row get theirs from the row, and a device chooser its chooser from its section; they
// are compiled here and created by the demo test (the quick switcher's rows, which need a session,
// by its window test; a row's menu and actions by the sidebar menus' window test; the device
// choosers by the settings window tests).
bool is_delegate(const QString& file) {
  return file == QLatin1String("timeline/MessageRow.qml") || file == QLatin1String("sidebar/ChannelRowItem.qml") ||
         file == QLatin1String("sidebar/VoiceChannelRowItem.qml") ||
         file == QLatin1String("sidebar/ChannelRowMenu.qml") || file == QLatin1String("sidebar/ChannelRowClosedReason.qml") ||
         file == QLatin1String("sidebar/ChannelRowActions.qml") || file == QLatin1String("sidebar/ChannelRowBadge.qml") ||
         file == QLatin1String("sidebar/ChannelRowBackdrop.qml") ||
         file == QLatin1String("quick_switch/QuickSwitchResultRow.qml") || file == QLatin1String("settings/SettingsTab.qml") ||
         file == QLatin1String("settings/DeviceCard.qml") || file == QLatin1String("settings/SoundToggleRow.qml") ||
         file == QLatin1String("settings/OtherDeviceControls.qml") || file == QLatin1String("settings/DeviceChooser.qml");
}

TEST(QmlFiles, EveryFileOfTheModuleLoadsWithoutWarnings) {
  QStringList files = module_files();
  ASSERT_FALSE(files.isEmpty());
  Tovren root(nullptr, nullptr, true);
  for (const QString& file : files) {
    if (file == QLatin1String("root/Main.qml")) continue;  // loaded whole by the next test
    qtenv::start_capturing_warnings();
    QQmlEngine engine;
    install_app_assets(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovren/") + file));
    // Each component is created inside a host item, as its users place it.
    QQuickItem host;
    host.setSize(QSizeF(800, 600));
    if (component.isReady() && !is_delegate(file)) {
      QObject* object = component.beginCreate(engine.rootContext());
      if (object) {
        component.setInitialProperties(object, initial_properties(file, root));
        if (auto* item = qobject_cast<QQuickItem*>(object)) item->setParentItem(&host);
        object->setParent(&host);
      }
      component.completeCreate();
    }
    QStringList warnings = qtenv::stop_capturing_warnings();
    for (const auto& error : component.errors()) warnings.append(error.toString());
    EXPECT_TRUE(warnings.isEmpty()) << file.toStdString() << ": " << warnings.join(QStringLiteral("\n")).toStdString();
  }
}

TEST(QmlFiles, DemoWorkspaceRendersWithoutWarningsAndIsScreenshotted) {
  qtenv::start_capturing_warnings();
  DemoWindow demo;
  ASSERT_NE(demo.window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(demo.window));
  QTest::qWait(200);
  QImage shot = demo.window->grabWindow();
  QStringList warnings = qtenv::stop_capturing_warnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
  ASSERT_FALSE(shot.isNull());
  QString dir = qEnvironmentVariable("TOVREN_BUILD_DIR", QStringLiteral(".")) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(shot.save(dir + QStringLiteral("/demo.png")));

  // The README shows this window from docs/window.png: it must still look like what is drawn now.
  QString readme_picture = source_dir() + QStringLiteral("/docs/window.png");
  if (qEnvironmentVariable("TOVREN_UPDATE_DOCS") == QStringLiteral("1")) {
    EXPECT_TRUE(shot.save(readme_picture));
  } else {
    QImage kept(readme_picture);
    ASSERT_FALSE(kept.isNull()) << "docs/window.png is missing: TOVREN_UPDATE_DOCS=1 writes it";
    EXPECT_LE(picture_difference(kept, shot), 6.0)
        << "docs/window.png no longer shows the demo window (" << dir.toStdString()
        << "/demo.png does): TOVREN_UPDATE_DOCS=1 writes it anew";
  }

  // The three columns are filled: rail spaces, sidebar rooms, timeline rows and members.
  auto* rail = demo.root->server_rail();
  EXPECT_EQ(rail->space_items()->rowCount(), 3);
  EXPECT_GT(demo.root->channel_sidebar()->text_rows()->rowCount() + demo.root->channel_sidebar()->voice_rows()->rowCount(), 3);
  EXPECT_EQ(demo.root->timeline()->messages()->rowCount(), 18);
  EXPECT_EQ(demo.root->member_list()->members()->rowCount(), 5);
}

TEST(QmlFiles, EveryRegisteredSurfaceDrawsItsDemoSnapshotIntoAScreenshot) {
  Tovren root(nullptr, nullptr, true);
  QString dir = qEnvironmentVariable("TOVREN_BUILD_DIR", QStringLiteral(".")) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  QStringList files = module_files();
  for (const Surface& surface : surfaces()) {
    ASSERT_TRUE(files.contains(surface.qml_file)) << surface.qml_file.toStdString();
    ASSERT_FALSE(surface.views.empty()) << surface.name.toStdString();
    QVariantMap properties;
    for (const SurfaceView& expected : surface.views) {
      QObject* view = expected.make_view(root);
      properties.insert(expected.property, QVariant::fromValue(view));
      ASSERT_NE(view, nullptr) << surface.name.toStdString();
      EXPECT_TRUE(view->inherits(expected.view_type.toUtf8().constData()) ||
                  QString::fromUtf8(view->metaObject()->className()).endsWith(expected.view_type))
          << surface.name.toStdString() << ": " << expected.property.toStdString();
    }
    qtenv::start_capturing_warnings();
    QQmlEngine engine;
    install_app_assets(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(surface.name == QLatin1String("workspace") ? QSize(1320, 820) : QSize(800, 600));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovren/") + surface.qml_file));
    QObject* object = component.createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(object);
    ASSERT_NE(item, nullptr) << surface.name.toStdString() << component.errorString().toStdString();
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QImage shot = window.grabWindow();
    QStringList warnings = qtenv::stop_capturing_warnings();
    EXPECT_TRUE(warnings.isEmpty()) << surface.name.toStdString() << ": " << warnings.join(QStringLiteral("\n")).toStdString();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/") + surface.name + QStringLiteral(".png")));
    delete object;
  }
}

// The controls whose views are not built yet are drawn disabled with their reason, they open no
// layer, and F6 keeps cycling between the sidebar and the composer.
TEST(QmlFiles, ControlsWithoutAViewAreDisabledAndF6KeepsCyclingRegions) {
  DemoWindow demo;
  ASSERT_NE(demo.window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(demo.window));
  demo.window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(demo.window));
  QQuickItem* content = demo.window->contentItem();
  struct Control {
    const char* object_name;
    const char* tooltip;
  } controls[] = {
      {"find-conversation", "Finding a conversation is not available in the demo"},
      // The sample workspace has no homeserver to create on or join.
      {"add-space", "Creating or joining a community needs a signed-in account"},
      // The settings window never opens over the sample workspace.
      {"profile-settings", "Settings is not available in the demo"},
      {"add-attachment", "Adding an attachment is not available yet"},
      {"send-message", "Sending is not available yet"},
      // The entries of the space's menu (the scope header opens it below) that need the homeserver.
      {"sidebar-scope-invite", "Inviting people needs a signed-in account"},
  };
  for (const Control& c : controls) {
    if (std::string(c.object_name).starts_with("sidebar-")) {
      QQuickItem* header = find_item(content, QStringLiteral("sidebar-scope-header"));
      ASSERT_NE(header, nullptr);
      EXPECT_TRUE(header->isEnabled());  // its menu is drawn
      if (!demo.root->state().sidebar.header_menu_open) demo.root->channel_sidebar()->toggleHeaderMenu();
      ASSERT_TRUE(find_item(content, QStringLiteral("sidebar-scope-menu"))->isVisible());
    }
    QQuickItem* item = find_item(content, QString::fromLatin1(c.object_name));
    ASSERT_NE(item, nullptr) << c.object_name;
    EXPECT_FALSE(item->isEnabled()) << c.object_name;
    QString tooltip = item->property("tooltip").isValid() ? item->property("tooltip").toString()
                                                           : item->property("Accessible.description").toString();
    if (std::string(c.object_name) == "find-conversation")
      tooltip = demo.root->channel_sidebar()->find_conversation_tooltip();
    EXPECT_EQ(tooltip.toStdString(), c.tooltip) << c.object_name;
    QTest::mouseClick(demo.window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    EXPECT_TRUE(demo.root->topmost_layer().isEmpty()) << c.object_name;
  }

  QQuickItem* sidebar = find_item(content, QStringLiteral("channel-list"));
  QQuickItem* composer = find_item(content, QStringLiteral("composer-input"));
  ASSERT_NE(sidebar, nullptr);
  ASSERT_NE(composer, nullptr);
  std::vector<std::string> visited;
  for (int i = 0; i < 4; ++i) {
    demo.root->dispatch_action(QStringLiteral("tovren::NextRegion"));
    QQuickItem* focused = demo.window->activeFocusItem();
    if (focused && contains_item(sidebar, focused)) visited.push_back("sidebar");
    else if (focused == composer) visited.push_back("composer");
    else visited.push_back(focused ? "other: " + focused->objectName().toStdString() : "none");
  }
  auto seen = [&](const char* region) { return std::find(visited.begin(), visited.end(), region) != visited.end(); };
  EXPECT_TRUE(seen("sidebar")) << ::testing::PrintToString(visited);
  EXPECT_TRUE(seen("composer")) << ::testing::PrintToString(visited);
}

}  // namespace
}  // namespace tovren::ui::qml_load_test
