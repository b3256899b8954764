/*
 * Checks that program icons and the files of a kit folder are served under one set of paths, by
 * loading, by listing and through the QML image provider. The fixture fills a fresh kit folder
 * with names that equal or nearly equal a program icon's. The expected icon bytes are looked up
 * through the icon map in the source tree's icon set, so the built-in icons are compared with
 * those files.
 */
#include "program/app_assets.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSvgRenderer>

#include <algorithm>

#include "test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The committed table: program icon name -> icon file of the icon set.
std::vector<std::pair<std::string, std::string>> icon_map() {
  std::vector<std::pair<std::string, std::string>> map;
  std::istringstream in(read_file(test::source_dir() / "assets/icons/icon-map.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, icon;
    fields >> name >> icon;
    map.emplace_back(name, icon);
  }
  return map;
}

std::string icon_set_file(const std::string& icon) {
  return read_file(test::source_dir() / "assets/npm/node_modules/lucide-static/icons" / (icon + ".svg"));
}

// A missing asset reads as "(none)", which keeps it apart from one that is present but empty.
std::string bytes(const std::optional<QByteArray>& data) { return data ? data->toStdString() : "(none)"; }

// The kit folder is declared before assets because assets is built from its path. SetUp writes the
// files once assets already exists, so the tests rely on the folder being read at load or list
// time.
class AppAssetsTest : public ::testing::Test {
 protected:
  TempDir kit;
  AppAssets assets{QString::fromStdString(kit.path().string())};

  void SetUp() override {
    write_file(kit.path() / "icons/close.svg", "kit close");
    // Differs from the file above only in case, so the fixture needs a case-sensitive file system.
    write_file(kit.path() / "icons/Close.svg", "kit Close");
    write_file(kit.path() / "icons/close", "kit close without ending");
    write_file(kit.path() / "images/check.png", "kit check");
  }
};

TEST_F(AppAssetsTest, ServesTheTableOfIcons) {
  const auto map = icon_map();
  // The count is pinned, so adding or removing a line in the icon map means changing it here too.
  ASSERT_EQ(map.size(), 54u);
  for (const auto& [name, icon] : map) {
    const std::optional<QByteArray> data = assets.load("icons/" + name + ".svg");
    ASSERT_TRUE(data) << name;
    EXPECT_EQ(data->toStdString(), icon_set_file(icon)) << name;
    QSvgRenderer svg(*data);
    EXPECT_TRUE(svg.isValid()) << name;
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 24, 24)) << name;
  }
}

TEST_F(AppAssetsTest, ProgramIconsWinOnlyOnAnExactPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"icons/close.svg", icon_set_file("x")},  // the kit has one too: the program's is served
      {"icons/Close.svg", "kit Close"},
      {"icons/close", "kit close without ending"},
      {"images/check.png", "kit check"},
      {"icons/close.svg ", "(none)"},
      {"icons/missing.svg", "(none)"},
      {"", "(none)"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(bytes(assets.load(path)), expected) << path;
}

TEST_F(AppAssetsTest, ListsBothSourcesSortedAndOnce) {
  // Just two kit names are added: the kit's close.svg shares its path with a program icon and must
  // be listed once.
  std::vector<std::string> expected = {"icons/Close.svg", "icons/close"};
  for (const auto& [name, icon] : icon_map()) expected.push_back("icons/" + name + ".svg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(assets.list("icons/"), expected);

  // The argument is a plain prefix, not a folder: "icons/mic" stops in the middle of a name.
  EXPECT_EQ(assets.list("icons/mic"),
            (std::vector<std::string>{"icons/microphone-muted.svg", "icons/microphone.svg"}));
  EXPECT_EQ(assets.list("ima"), (std::vector<std::string>{"images/check.png"}));
  EXPECT_EQ(assets.list("nothing/"), std::vector<std::string>{});
  EXPECT_EQ(assets.list("icons/zzz"), std::vector<std::string>{});
  // The one extra entry is images/check.png, so 54 icons and 2 kit files under icons/ make 57.
  EXPECT_EQ(assets.list("").size(), expected.size() + 1);

  const auto defaults = AppAssets().list("icons/");
  for (const auto& [name, icon] : icon_map()) {
    EXPECT_TRUE(std::binary_search(defaults.begin(), defaults.end(), "icons/" + name + ".svg")) << name;
  }
}

TEST(AppAssetsQml, ImageProviderDrawsIconsInTheAskedColour) {
  test::gui_app();
  QQmlEngine engine;
  install_app_assets(engine);
  auto* provider = dynamic_cast<QQuickImageProvider*>(engine.imageProvider(app_assets_provider_id));
  ASSERT_NE(provider, nullptr);

  QSize natural;
  // %23 is the escaped "#", which would otherwise start a URL fragment.
  const QImage red = provider->requestImage("icons/close.svg?color=%23ff0000", &natural, QSize(48, 48));
  EXPECT_EQ(natural, QSize(24, 24));
  ASSERT_EQ(red.size(), QSize(48, 48));
  const QColor centre = red.pixelColor(24, 24);  // the cross runs through the middle
  EXPECT_GT(centre.alpha(), 200);
  EXPECT_EQ(centre.red(), 255);
  EXPECT_EQ(centre.green(), 0);
  EXPECT_EQ(red.pixelColor(1, 1).alpha(), 0);

  // An invalid size asks for the icon's natural size.
  EXPECT_EQ(provider->requestImage("icons/send.svg", &natural, QSize()).size(), QSize(24, 24));
  EXPECT_TRUE(provider->requestImage("icons/missing.svg", &natural, QSize(24, 24)).isNull());
}

}  // namespace
}  // namespace tovren
