// The call stage: the grid's tile sizes, focusing a tile and how the focus meets new snapshots, and
// the stage as QML draws it: wrapped and scrolled grid, the tile shown alone, waiting tiles, the
// badge, the status dot, and camera frames cropped to fill where screens are letter-boxed.
#include <QAccessible>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/app_assets.h"
#include "qt_environment.h"
#include "ui/call/call_frame_item.h"
#include "ui/call/call_stage_view.h"
#include "ui/root/tovren.h"
#include "ui/theme/theme.h"

namespace tovren::ui::call_stage_test {
namespace {

CallTile person(const std::string& user, const std::string& name, bool connected = true) {
  CallTile t;
  t.element_id = "participant-" + user;
  t.name = name;
  t.media = TileAvatar{name.substr(0, 1), nullptr, user};
  t.joined = connected;
  return t;
}

std::shared_ptr<const QImage> frame(QSize size, QColor colour) {
  auto image = std::make_shared<QImage>(size, QImage::Format_RGB32);
  image->fill(colour);
  return image;
}

// The tile of a camera or (with `screen`) a screen share, drawing `image`; each call wraps the image
// anew, as the builder does.
CallTile video(const std::string& user, const std::string& name, std::shared_ptr<const QImage> image, bool screen = false) {
  CallTile t;
  t.element_id = (screen ? "screen-" : "participant-") + user;
  t.name = name;
  t.media = std::make_shared<const VideoSource>(VideoSource{std::move(image)});
  t.joined = true;
  return t;
}

CallStageSnapshot in_call(std::vector<CallTile> tiles) { return {std::move(tiles), "3 connected", true}; }

QColor hex(QRgb rgb) { return QColor(rgb); }

QString accessible_name_of(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  return node ? node->text(QAccessible::Name) : QStringLiteral("<no accessible node>");
}

std::vector<std::string> shown_ids(const CallStage& stage) {
  std::vector<std::string> ids;
  for (const CallStageTile& t : stage.shown_tiles()) ids.push_back(t.tile.element_id);
  return ids;
}

TEST(CallStage, TileWidthsFollowTheTileCountAndTheAvatarSizeTheWidth) {
  const double widths[] = {460, 460, 380, 300, 300, 240, 240, 190, 190, 190};
  for (std::size_t n = 0; n < std::size(widths); ++n) EXPECT_EQ(call_grid_tile_width(n), widths[n]) << n << " tiles";
  EXPECT_EQ(call_tile_avatar_size(300, false), 84.375);
  EXPECT_EQ(call_tile_avatar_size(460, false), 88) << "capped";
  EXPECT_EQ(call_tile_avatar_size(100, false), 40) << "at least";
  EXPECT_EQ(call_tile_avatar_size(190, true), 120) << "alone";
  EXPECT_EQ(call_tile_avatar_size(460, true), 120) << "alone";
}

// A click focuses a connected tile and a second click on it returns to the grid; a waiting tile
// takes no focus; an equal snapshot (new wrappers of the same frames) renders nothing and keeps
// the focus, a new frame renders and keeps it.
TEST(CallStage, ATileClickTogglesTheFocusAndEqualSnapshotsRenderNothing) {
  const auto camera = frame({320, 180}, Qt::red);
  const auto make = [&](std::shared_ptr<const QImage> image) {
    return in_call({person("@me:x", "me (you)"), video("@a:x", "Ann", image), person("@w:x", "Walt", false)});
  };
  CallStage stage;
  ASSERT_TRUE(stage.set_snapshot(make(camera)));
  EXPECT_FALSE(stage.focus_mode());
  EXPECT_EQ(stage.tile_width(), 300);
  const int rendered = stage.render_count();

  stage.toggle_focus("participant-@w:x");
  EXPECT_FALSE(stage.focused_participant()) << "a waiting tile was focused";
  stage.toggle_focus("participant-@nobody:x");
  EXPECT_FALSE(stage.focused_participant());
  EXPECT_EQ(stage.render_count(), rendered);

  stage.toggle_focus("participant-@a:x");
  EXPECT_TRUE(stage.focus_mode());
  EXPECT_EQ(shown_ids(stage), std::vector<std::string>{"participant-@a:x"});
  EXPECT_TRUE(stage.shown_tiles().front().alone);
  EXPECT_EQ(stage.focused_participant_text(), QStringLiteral("participant-@a:x"));
  EXPECT_EQ(stage.avatar_size(), 120);
  EXPECT_EQ(stage.render_count(), rendered + 1);

  EXPECT_FALSE(stage.set_snapshot(make(camera))) << "the same frame in a new wrapper";
  EXPECT_EQ(stage.render_count(), rendered + 1);
  EXPECT_TRUE(stage.set_snapshot(make(frame({320, 180}, Qt::blue)))) << "a new frame";
  EXPECT_TRUE(stage.focus_mode()) << "the focus went with a new frame";

  stage.toggle_focus("participant-@a:x");
  EXPECT_FALSE(stage.focus_mode());
  EXPECT_EQ(shown_ids(stage).size(), 3u);
  stage.toggle_focus("participant-@me:x");
  stage.showEveryone();
  EXPECT_FALSE(stage.focused_participant());
  EXPECT_EQ(shown_ids(stage).size(), 3u);
  const int before = stage.render_count();
  stage.showEveryone();
  EXPECT_EQ(stage.render_count(), before) << "nothing to clear renders nothing";
}

TEST(CallStage, TheFocusSurvivesASnapshotOnlyInTheCallWithItsTileThereAndConnected) {
  const CallStageSnapshot first = in_call({person("@me:x", "me (you)"), person("@a:x", "Ann"), person("@b:x", "Bo")});
  struct Case {
    const char* what;
    CallStageSnapshot next;
    bool kept;
  };
  CallStageSnapshot left_call = first;
  left_call.in_call = false;
  left_call.status_text = "2 in this channel";
  CallStageSnapshot gone = first;
  gone.tiles.erase(gone.tiles.begin() + 1);
  CallStageSnapshot waiting = first;
  waiting.tiles[1].joined = false;
  CallStageSnapshot speaking = first;
  speaking.tiles[1].active = true;
  speaking.status_text = "4 connected";
  const Case cases[] = {
      {"the user left the call", left_call, false},
      {"the participant left", gone, false},
      {"the participant waits again", waiting, false},
      {"the participant speaks, another joined", speaking, true},
  };
  for (const Case& c : cases) {
    CallStage stage;
    stage.set_snapshot(first);
    stage.toggle_focus("participant-@a:x");
    ASSERT_TRUE(stage.focus_mode()) << c.what;
    EXPECT_TRUE(stage.set_snapshot(c.next)) << c.what;
    EXPECT_EQ(stage.focus_mode(), c.kept) << c.what;
    EXPECT_EQ(stage.focused_participant().has_value(), c.kept) << c.what;
    EXPECT_EQ(shown_ids(stage).size(), c.kept ? 1u : c.next.tiles.size()) << c.what;
  }
}

TEST(CallStage, TilesSayWhatAClickDoesAndHowTheirFramesFit) {
  const auto image = frame({320, 240}, Qt::red);
  struct Case {
    CallTile tile;
    bool alone;
    std::string accessible, badge;
    bool fills;
  };
  const Case cases[] = {
      {video("@a:x", "Ann", image), false, "Focus Ann", "Ann", true},
      {video("@a:x", "Ann", image), true, "Return to grid from Ann", "Ann", false},
      {video("@a:x", "Ann's screen", image, true), false, "Focus Ann's screen", "Ann's screen", false},
      {video("@a:x", "Ann's screen", image, true), true, "Return to grid from Ann's screen", "Ann's screen", false},
      {person("@w:x", "Walt", false), false, "", "Walt · waiting", true},
      {[] { CallTile t = person("@c:x", "Cleo", false); t.connecting = true; return t; }(), false, "", "Cleo · Connecting…", true},
  };
  for (const Case& c : cases) {
    const CallStageTile t{c.tile, c.alone};
    SCOPED_TRACE(c.tile.element_id + (c.alone ? " alone" : ""));
    EXPECT_EQ(call_tile_accessible_name(t), c.accessible);
    EXPECT_EQ(call_tile_badge_text(c.tile), c.badge);
    EXPECT_EQ(call_tile_fills(t), c.fills);
  }
  // Where a 4:3 frame lands in a 16:9 box: cropped top and bottom to fill, or whole with bars.
  EXPECT_EQ(CallFrameItem::frame_rect({320, 240}, {320, 180}, true), QRectF(0, -30, 320, 240));
  EXPECT_EQ(CallFrameItem::frame_rect({320, 240}, {320, 180}, false), QRectF(40, 0, 240, 180));
}

// CallStage.qml over a view, in a window of its own.
struct DrawnStage {
  QQmlEngine engine;
  QQuickWindow window;
  CallStage view;
  std::unique_ptr<QObject> object;
  QQuickItem* item = nullptr;

  explicit DrawnStage(QSize size) {
    install_app_assets(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(size);
    qtenv::start_capturing_warnings();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovren/call/CallStage.qml")));
    object.reset(component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
      ADD_FAILURE() << component.errorString().toStdString();
      return;
    }
    item->setParentItem(window.contentItem());
    item->setSize(size);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~DrawnStage() {
    const QStringList warnings = qtenv::stop_capturing_warnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  }
  QQuickItem* find(const QString& name) const { return find_item_by_name(window.contentItem(), name, true); }
  QQuickItem* tile(const std::string& id) const { return find(QString::fromStdString(id)); }
  // Lets the scene lay out the last change.
  void settle() {
    QCoreApplication::processEvents();
    QTest::qWait(0);
  }
  QColor pixel(QQuickItem* on, QPointF at) {
    const QImage shot = window.grabWindow();
    const QPointF p = on->mapToScene(at);
    return shot.pixelColor(int(p.x() * shot.devicePixelRatio()), int(p.y() * shot.devicePixelRatio()));
  }
};

// Seven tiles in a narrow stage: 190 x 106.875 each, rows centred and wrapped, the area scrolling;
// a click shows one tile alone over the whole area with its avatar at 120 px and "Show everyone".
// Frames go to QML without being owned there (QML keeps each value until its garbage collector
// runs): the tile holds the frame it shows and lets it go when the next one comes.
TEST(CallStage, ATileHoldsTheFrameItShowsAndLetsItGoForTheNext) {
  auto first = std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
  const std::weak_ptr<const QImage> watched = first;
  const QVariant kept_by_qml = frame_picture_variant(first);
  CallFrameItem tile;
  tile.set_picture(kept_by_qml);
  first.reset();
  EXPECT_TRUE(tile.has_picture());
  EXPECT_FALSE(watched.expired()) << "the tile does not hold the frame it shows";
  const auto second = std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
  tile.set_picture(frame_picture_variant(second));
  EXPECT_TRUE(watched.expired()) << "the value QML kept still owns the frame";
  EXPECT_EQ(picture_of(kept_by_qml), nullptr);
  EXPECT_EQ(picture_of(message_picture_variant(second)), second);
  EXPECT_EQ(picture_of(QVariant(QStringLiteral("not a picture"))), nullptr);
}

TEST(CallStage, TheGridWrapsAndScrollsAndAFocusedTileFillsTheStage) {
  QAccessible::setActive(true);
  DrawnStage drawn(QSize(640, 300));
  std::vector<CallTile> tiles;
  for (int i = 0; i < 7; ++i) tiles.push_back(person("@p" + std::to_string(i) + ":x", "P" + std::to_string(i)));
  tiles[6].joined = false;
  tiles[2].muted = true;
  drawn.view.set_snapshot(in_call(tiles));
  drawn.settle();

  QQuickItem* area = drawn.find(QStringLiteral("call-stage-tiles"));
  ASSERT_TRUE(area);
  std::vector<QQuickItem*> items;
  for (const CallTile& t : tiles) {
    items.push_back(drawn.tile(t.element_id));
    ASSERT_TRUE(items.back()) << t.element_id;
    EXPECT_EQ(items.back()->width(), 190) << t.element_id;
    EXPECT_EQ(items.back()->height(), 106.875) << t.element_id;
  }
  // 608 px inside the padding hold three tiles a row: rows of 3, 3 and 1, each centred.
  EXPECT_EQ(items[0]->y(), items[2]->y());
  EXPECT_GT(items[3]->y(), items[2]->y());
  EXPECT_GT(items[6]->y(), items[5]->y());
  EXPECT_EQ(items[6]->x() + items[6]->width() / 2, area->width() / 2) << "the last row is centred";
  EXPECT_GT(area->property("contentHeight").toDouble(), area->height()) << "three rows do not fit: the area scrolls";
  EXPECT_TRUE(area->property("interactive").toBool());
  EXPECT_FALSE(drawn.find(QStringLiteral("call-return-grid")));

  // The waiting tile: dimmed, unnamed for a screen reader, its badge says so, a click does nothing.
  EXPECT_EQ(items[6]->opacity(), 0.4);
  EXPECT_FALSE(items[6]->isEnabled());
  EXPECT_EQ(drawn.find(QStringLiteral("participant-@p6:x-name"))->property("text").toString(), QStringLiteral("P6 · waiting"));
  EXPECT_EQ(accessible_name_of(items[0]), QStringLiteral("Focus P0"));
  ASSERT_TRUE(drawn.find(QStringLiteral("participant-@p2:x-muted")));
  EXPECT_EQ(drawn.find(QStringLiteral("participant-@p2:x-muted"))->property("color").value<QColor>(), hex(0xFF8B8E));
  EXPECT_FALSE(drawn.find(QStringLiteral("participant-@p1:x-muted")));
  EXPECT_EQ(drawn.find(QStringLiteral("participant-@p0:x-ring"))->width(), call_tile_avatar_size(190, false) + 8);
  EXPECT_EQ(drawn.find(QStringLiteral("call-stage-status-dot"))->property("color").value<QColor>(), Theme::instance()->stage_live());

  // Focused: the one tile over the area inside its padding, letter-boxing and the button.
  drawn.view.toggleFocus(QStringLiteral("participant-@p1:x"));
  drawn.settle();
  QQuickItem* alone = drawn.tile("participant-@p1:x");
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->width(), area->width() - 32);
  EXPECT_EQ(alone->height(), area->height() - 32);
  EXPECT_FALSE(drawn.tile("participant-@p0:x"));
  EXPECT_EQ(accessible_name_of(alone), QStringLiteral("Return to grid from P1"));
  EXPECT_EQ(drawn.find(QStringLiteral("participant-@p1:x-ring"))->width(), 128);
  EXPECT_FALSE(area->property("interactive").toBool());
  QQuickItem* back = drawn.find(QStringLiteral("call-return-grid"));
  ASSERT_TRUE(back);
  EXPECT_EQ(accessible_name_of(back), QStringLiteral("Show everyone"));
  QMetaObject::invokeMethod(back, "clicked");
  drawn.settle();
  EXPECT_FALSE(drawn.view.focus_mode());
  EXPECT_TRUE(drawn.tile("participant-@p0:x"));

  // Out of the call, the dot is grey.
  CallStageSnapshot left = in_call(tiles);
  left.in_call = false;
  drawn.view.set_snapshot(left);
  drawn.settle();
  EXPECT_EQ(drawn.find(QStringLiteral("call-stage-status-dot"))->property("color").value<QColor>(),
            Theme::instance()->stage_status_text());
}

// A camera fills its grid tile (its frame's colour reaches the tile's left edge); a screen is
// letter-boxed (the tile's own fill shows at that edge); alone, the camera is letter-boxed too.
// The speaking border shows on the video tile.
TEST(CallStage, CamerasFillTheirTilesWhereScreensAndTheTileShownAloneAreLetterBoxed) {
  DrawnStage drawn(QSize(900, 500));
  const auto narrow = frame({240, 240}, QColor(0xD0, 0x20, 0x20));
  CallTile camera = video("@a:x", "Ann", narrow);
  camera.active = true;
  drawn.view.set_snapshot(in_call({camera, video("@a:x", "Ann's screen", narrow, true)}));
  drawn.settle();
  QQuickItem* cam = drawn.find(QStringLiteral("participant-@a:x-video"));
  QQuickItem* screen = drawn.find(QStringLiteral("screen-@a:x-video"));
  ASSERT_TRUE(cam && screen);
  ASSERT_TRUE(cam->property("hasPicture").toBool());
  const QPointF left_edge(6, cam->height() / 2);
  const auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 80; };
  EXPECT_TRUE(QTest::qWaitFor([&] { return reddish(drawn.pixel(cam, left_edge)); }, 5000))
      << drawn.pixel(cam, left_edge).name().toStdString();
  EXPECT_FALSE(reddish(drawn.pixel(screen, left_edge))) << drawn.pixel(screen, left_edge).name().toStdString();
  EXPECT_TRUE(reddish(drawn.pixel(screen, QPointF(screen->width() / 2, screen->height() / 2))));
  // The border of the speaking camera tile, and of the quiet screen tile.
  QQuickItem* cam_tile = drawn.tile("participant-@a:x");
  EXPECT_EQ(drawn.pixel(cam_tile, QPointF(cam_tile->width() / 2, 1)).rgb(), Theme::instance()->stage_live().rgb());

  drawn.view.toggleFocus(QStringLiteral("participant-@a:x"));
  drawn.settle();
  cam = drawn.find(QStringLiteral("participant-@a:x-video"));
  ASSERT_TRUE(cam);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !reddish(drawn.pixel(cam, left_edge)); }, 5000)) << "alone, the camera still fills";
}

// The theme as the test found it, put back at the end.
struct HighContrast {
  HighContrast() { set(true); }
  ~HighContrast() { set(false); }
  static void set(bool on) {
    Theme* theme = Theme::instance();
    theme->apply(qRound(theme->rem() * 100 / 16), theme->compact() ? Density::Compact : Density::Comfortable, on,
                 theme->reduce_motion());
  }
};

// High contrast: the tile's fill, the badge, the quiet ring and the status line take their
// high-contrast colours; the speaking ring keeps its green.
TEST(CallStage, HighContrastDrawsTheStageInItsOwnColours) {
  ASSERT_FALSE(Theme::instance()->high_contrast());
  HighContrast contrast;
  DrawnStage drawn(QSize(640, 360));
  CallTile quiet = person("@a:x", "Ann");
  CallTile speaking = person("@b:x", "Bo");
  speaking.active = true;
  drawn.view.set_snapshot({{quiet, speaking}, "2 in this channel", false});
  drawn.settle();
  const auto colour = [&](const QString& name, const char* property) {
    QQuickItem* item = drawn.find(name);
    return item ? item->property(property).value<QColor>() : QColor();
  };
  EXPECT_EQ(colour(QStringLiteral("participant-@a:x-badge"), "color"), hex(0x000000));
  EXPECT_EQ(colour(QStringLiteral("participant-@a:x-name"), "color"), hex(0xFFFFFF));
  EXPECT_EQ(colour(QStringLiteral("call-stage-status"), "color"), hex(0xD5D5D5));
  EXPECT_EQ(colour(QStringLiteral("call-stage-status-dot"), "color"), hex(0xD5D5D5)) << "not in the call";
  QQuickItem* ring = drawn.find(QStringLiteral("participant-@a:x-ring"));
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>(), hex(0x9A9A9A));
  QQuickItem* lit = drawn.find(QStringLiteral("participant-@b:x-ring"));
  ASSERT_TRUE(lit);
  EXPECT_EQ(lit->property("border").value<QObject*>()->property("color").value<QColor>(), hex(0x57C7A1));
  QQuickItem* tile = drawn.tile("participant-@a:x");
  EXPECT_EQ(drawn.pixel(tile, QPointF(12, tile->height() / 2)).rgb() & 0xFFFFFF, 0x202020u) << "the tile's fill";
}

}  // namespace
}  // namespace tovren::ui::call_stage_test
