// Every QML file of the module loads with no warning, and the demo workspace renders to a screenshot.
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app_assets.h"
#include "fonts.h"
#include "qt_environment.h"
#include "ui/root/tovren.h"

namespace tovren::ui {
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

// The views each region file draws, taken from a demo root view.
QVariantMap initial_properties(const QString& file, Tovren& root) {
  auto obj = [](QObject* o) { return QVariant::fromValue(o); };
  static const QStringList delegates = {"timeline/MessageRow.qml", "sidebar/ChannelRowItem.qml"};
  if (file == QLatin1String("rail/ServerRail.qml")) return {{"view", obj(root.server_rail())}};
  if (file == QLatin1String("sidebar/ChannelSidebar.qml")) return {{"view", obj(root.channel_sidebar())}};
  if (file == QLatin1String("sidebar/UserWidget.qml")) return {{"view", obj(root.user_widget())}};
  if (file == QLatin1String("timeline/Timeline.qml")) return {{"view", obj(root.timeline())}};
  if (file == QLatin1String("members/MemberList.qml")) return {{"view", obj(root.member_list())}};
  if (file == QLatin1String("call/CallStage.qml")) return {{"view", obj(root.call_stage())}};
  if (file == QLatin1String("banners/ConnectionBanner.qml")) return {{"view", obj(root.connection_banner())}};
  if (file == QLatin1String("root/Workspace.qml")) return {{"root", obj(&root)}};
  if (file == QLatin1String("timeline/Composer.qml")) return {{"input", obj(root.composer_input())}};
  return {};
}

// List delegates get their row from a model; they are compiled here and created by the demo test.
bool is_delegate(const QString& file) {
  return file == QLatin1String("timeline/MessageRow.qml") || file == QLatin1String("sidebar/ChannelRowItem.qml");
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

  // The three columns are filled: rail spaces, sidebar rooms, timeline rows and members.
  auto* rail = demo.root->server_rail();
  EXPECT_EQ(rail->space_items()->rowCount(), 3);
  EXPECT_GT(demo.root->channel_sidebar()->rows()->rowCount(), 3);
  EXPECT_EQ(demo.root->timeline()->messages()->rowCount(), 18);
  EXPECT_EQ(demo.root->member_list()->members()->rowCount(), 5);
}

}  // namespace
}  // namespace tovren::ui
