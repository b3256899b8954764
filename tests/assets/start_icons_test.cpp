/*
 * Checks that icons drawn before a window asks for them equal those drawn on request, and that the
 * saved list behind them survives a round trip and refuses malformed text. The table in requests()
 * feeds both sides: its icon column goes into a list, its id and size columns go to the image
 * provider. A list is written with format_start_icons, read by draw_ahead, and the images are then
 * claimed with take, directly or through the provider. The save test runs the other way, from
 * provider requests to a list on disk.
 */
#include "program/start_icons.h"

#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QThreadPool>

#include <sys/stat.h>

#include <memory>

#include "program/app_assets.h"
#include "test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using test::read_file;
using test::TempDir;
using test::write_file;

// The engine owns the provider, so the pointer lasts no longer than the engine. The cast gives
// null when no provider of this type is registered, and callers dereference it at once, so
// install_app_assets must have run on the engine first.
QQuickImageProvider* provider_of(QQmlEngine& engine) {
  return dynamic_cast<QQuickImageProvider*>(engine.imageProvider(app_assets_provider_id));
}

// The requests of a window: an id as QML writes it, the requested size, and the icon it names.
struct Request {
  // May carry a colour query. A '#' has to be written as %23 there, since a bare one would start a
  // URL fragment.
  QString id;
  // Reaches the icon exactly as asked, with 0 or -1 for a side left open; QSize() is -1 by -1.
  QSize size;
  // The colour is ARGB: six digits become opaque (ff0000 gives 0xffff0000), eight keep their alpha
  // (80dbdee1), a name is resolved (white gives 0xffffffff), and no query gives nullopt.
  StartIcon icon;
};

// The order of the rows matters: the save test expects the list in this order, and the first row
// is also the one spelled out as text and the one requested twice.
const std::vector<Request>& requests() {
  static const std::vector<Request> all = {
      {"icons/close.svg?color=%23ff0000", QSize(48, 48), {"icons/close.svg", QSize(48, 48), 0xffff0000}},
      {"icons/send.svg", QSize(), {"icons/send.svg", QSize(), std::nullopt}},
      {"icons/settings.svg?color=%2380dbdee1", QSize(20, 0), {"icons/settings.svg", QSize(20, 0), 0x80dbdee1}},
      {"icons/hash.svg?color=white", QSize(-1, 18), {"icons/hash.svg", QSize(-1, 18), 0xffffffff}},
  };
  return all;
}

TEST(StartIconList, ReadsWhatItWrites) {
  std::vector<StartIcon> icons;
  for (const Request& r : requests()) icons.push_back(r.icon);
  const std::string text = format_start_icons(icons);
  // The inner find ends the header and the outer one ends the first icon, so only these two lines
  // are compared.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "tovren start icons 1\nicons/close.svg 48 48 #ffff0000\n");
  EXPECT_EQ(parse_start_icons(text), icons);
  // A list without icons and a refused text both parse to an empty vector, so a caller cannot tell
  // them apart by the result.
  EXPECT_EQ(parse_start_icons(format_start_icons({})), std::vector<StartIcon>{});
}

TEST(StartIconList, AForeignOrDamagedTextIsNoList) {
  std::string too_long = "tovren start icons 1\n";
  // The <= writes one entry more than start_icons_most.
  for (std::size_t i = 0; i <= start_icons_most; ++i) too_long += "icons/close.svg 20 20 -\n";
  // One bad line empties the whole result, even after good lines. A side of -1 is valid, as
  // requests() shows, while -2 and 129 are refused. The case with a zero byte is built from a
  // string_view because a plain literal would end at that byte and leave a valid list.
  const std::string cases[] = {
      "",
      "\n",
      "tovren start icons 1",                                    // no end of line
      "tovren start icons 2\nicons/close.svg 20 20 -\n",         // another format
      "tovren start icons 10\nicons/close.svg 20 20 -\n",
      "some other program's cache\nicons/close.svg 20 20 -\n",
      "tovren start icons 1\nicons/close.svg 20 20 -",           // cut off
      "tovren start icons 1\nicons/close.svg 20 20\n",
      "tovren start icons 1\nicons/close.svg 20 20 - more\n",
      "tovren start icons 1\n\n",
      "tovren start icons 1\nicons/close.svg 20x 20 -\n",
      "tovren start icons 1\nicons/close.svg 20 -2 -\n",
      "tovren start icons 1\nicons/close.svg 129 20 -\n",
      "tovren start icons 1\nicons/close.svg 99999999999 20 -\n",
      "tovren start icons 1\nicons/close.svg 20 20 #fff\n",
      "tovren start icons 1\nicons/close.svg 20 20 #gg000000\n",
      "tovren start icons 1\nicons/close.svg 20 20 red\n",
      std::string("tovren start icons 1\nicons/close.svg 20 20 -\n\0\xff\n"sv),
      too_long,
  };
  for (const std::string& text : cases) EXPECT_EQ(parse_start_icons(text), std::vector<StartIcon>{}) << text;
}

class StartIconsTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it must stay declared after it. The parent folders do not exist yet:
  // write_file creates them, and in the save test save has to.
  fs::path list = dir.path() / "cache/tovren/start-icons";
  std::shared_ptr<StartIcons> icons = std::make_shared<StartIcons>();

  // QQmlEngine and image drawing need an application object, which the first call creates and
  // later calls reuse.
  void SetUp() override { test::gui_app(); }

  // Each request through a provider with `icons` and through one without: the same image and size.
  void expect_drawn_as_on_request() {
    QQmlEngine with, without;
    install_app_assets(with, icons);
    install_app_assets(without);
    for (const Request& r : requests()) {
      QSize natural, plain_natural;
      const QImage image = provider_of(with)->requestImage(r.id, &natural, r.size);
      const QImage plain = provider_of(without)->requestImage(r.id, &plain_natural, r.size);
      // Two null images compare equal, so without this check a drawing that failed on both sides
      // would pass.
      ASSERT_FALSE(plain.isNull()) << r.id.toStdString();
      EXPECT_EQ(image, plain) << r.id.toStdString();
      EXPECT_EQ(natural, plain_natural) << r.id.toStdString();
    }
  }
};

TEST_F(StartIconsTest, AnIconDrawnAheadEqualsTheOneDrawnOnRequest) {
  std::vector<StartIcon> listed;
  for (const Request& r : requests()) listed.push_back(r.icon);
  write_file(list, format_start_icons(listed));
  start_drawing_icons_ahead(icons, list);
  // Waits until the global pool is idle, so that the requests below find the icons already drawn.
  QThreadPool::globalInstance()->waitForDone();
  expect_drawn_as_on_request();
  // Each was handed out from those drawn ahead, once.
  for (const Request& r : requests()) EXPECT_FALSE(icons->take(r.icon)) << r.id.toStdString();
}

TEST_F(StartIconsTest, ABadOrForeignListIsPassedOverAndLosesNothing) {
  // A real, drawable icon, so its refusal further down comes from its path and not from a missing
  // or broken file.
  write_file(dir.path() / "outside.svg", read_file(test::source_dir() / "assets/npm/node_modules/lucide-static/icons/x.svg"));
  const std::string outside = (dir.path() / "outside.svg").string();
  const std::string cases[] = {
      "",
      "tovren start icons 2\nicons/close.svg 48 48 #ffff0000\n",
      "tovren start icons 1\nicons/close.svg 48 48 #ffff0000\nicons/close.svg 48\n",
      std::string("\x89PNG\r\n\x1a\n"sv),
  };
  for (const std::string& text : cases) {
    write_file(list, text);
    icons->draw_ahead(list);
    // The third text starts with a good line for the first request's icon. It must not be drawn
    // either, because the short line after it spoils the list.
    for (const Request& r : requests()) EXPECT_FALSE(icons->take(r.icon)) << text;
    EXPECT_EQ(read_file(list), text);
  }
  fs::remove(list);
  icons->draw_ahead(list);  // none at all
  EXPECT_FALSE(fs::exists(list));

  // Only the program's own icons are drawn: no path of a list is opened.
  const StartIcon elsewhere[] = {
      {outside, QSize(24, 24), std::nullopt},
      {"../" + fs::relative(outside, fs::current_path()).string(), QSize(24, 24), std::nullopt},
      {"qtquickcontrols2/images/check.png", QSize(24, 24), std::nullopt},
      {"icons/Close.svg", QSize(24, 24), std::nullopt},
  };
  const StartIcon close{"icons/close.svg", QSize(24, 24), std::nullopt};
  std::vector<StartIcon> listed(std::begin(elsewhere), std::end(elsewhere));
  // Listed last, after four well-formed entries that name no icon of the program. Taking it shows
  // that such entries are skipped one by one and do not spoil the list.
  listed.push_back(close);
  write_file(list, format_start_icons(listed));
  icons->draw_ahead(list);
  for (const StartIcon& icon : elsewhere) EXPECT_FALSE(icons->take(icon)) << icon.path;
  EXPECT_TRUE(icons->take(close));
  // None of these icons was in the last list, so every request falls back to drawing at once.
  expect_drawn_as_on_request();
}

TEST_F(StartIconsTest, SavesTheIconsAskedOnlyWhenTheyDiffer) {
  QQmlEngine engine;
  install_app_assets(engine, icons);
  QSize natural;
  for (const Request& r : requests()) provider_of(engine)->requestImage(r.id, &natural, r.size);
  provider_of(engine)->requestImage(requests()[0].id, &natural, requests()[0].size);  // once in the list
  provider_of(engine)->requestImage("icons/close.svg", &natural, QSize(129, 129));  // too large to keep
  provider_of(engine)->requestImage("icons/missing.svg", &natural, QSize(20, 20));
  ASSERT_TRUE(icons->save(list));
  std::vector<StartIcon> expected;
  for (const Request& r : requests()) expected.push_back(r.icon);
  // Holds each icon once, in the order of its first request, without the oversized and the missing
  // one.
  EXPECT_EQ(parse_start_icons(read_file(list)), expected);

  // The next start asks for the same: its list is left as it is.
  auto next = std::make_shared<StartIcons>();
  // Reading the list first gives save something to compare the new requests with.
  next->draw_ahead(list);
  QQmlEngine next_engine;
  install_app_assets(next_engine, next);
  for (const Request& r : requests()) provider_of(next_engine)->requestImage(r.id, &natural, r.size);
  // A file put in place of another under the same name has a different inode number, so an equal
  // number shows that save did not replace the list.
  auto inode = [&] {
    struct stat st {};
    ::stat(list.c_str(), &st);
    return st.st_ino;
  };
  const auto written = inode();
  // Having nothing to write still counts as success.
  EXPECT_TRUE(next->save(list));
  EXPECT_EQ(inode(), written);
}

}  // namespace
}  // namespace tovren
