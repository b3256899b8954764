// Avatars through the real window: a space's and the user's own picture set on the homeserver are
// downloaded once into the account's media cache and drawn; after a restart with the homeserver's
// media download failing they are drawn again from the cache files.
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "signed_in_window.h"
#include "ui/avatar/avatar_items.h"
#include "ui/media_cache/cache_key.h"
#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace avatars_window_test {

namespace fs = std::filesystem;

void collect(QQuickItem* item, std::vector<ui::avatar::AvatarViewItem*>& out) {
  if (!item || !item->isVisible()) return;
  if (auto* view = qobject_cast<ui::avatar::AvatarViewItem*>(item); view && !qobject_cast<ui::avatar::GeneratedAvatarItem*>(item))
    out.push_back(view);
  for (QQuickItem* child : item->childItems()) collect(child, out);
}

// The colour drawn at the centre of every picture avatar shown inside `within` (the window when null).
std::vector<QColor> drawn_pictures(WindowSession& session, QQuickItem* within = nullptr) {
  std::vector<ui::avatar::AvatarViewItem*> views;
  collect(within ? within : session.window()->contentItem(), views);
  QImage frame = session.window()->grabWindow();
  const qreal scale = session.window()->devicePixelRatio();
  std::vector<QColor> colours;
  for (auto* view : views) {
    if (!view->has_image()) continue;
    QPointF centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)) * scale;
    colours.push_back(frame.pixelColor(centre.toPoint()));
  }
  return colours;
}

bool shows(const std::vector<QColor>& colours, QColor wanted) {
  return std::any_of(colours.begin(), colours.end(), [&](const QColor& c) {
    return std::abs(c.red() - wanted.red()) < 8 && std::abs(c.green() - wanted.green()) < 8 && std::abs(c.blue() - wanted.blue()) < 8;
  });
}

void wait_for_picture(WindowSession& session, const QString& container, QColor colour) {
  session.wait_for(container, "visible", true);
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (shows(drawn_pictures(session, session.item(container)), colour)) return;
    QTest::qWait(50);
  }
  ADD_FAILURE() << "no picture of " << colour.name().toStdString() << " in " << container.toStdString();
}

TEST(AvatarsWindow, PicturesAreDownloadedOnceIntoTheCacheAndDrawnFromItAfterARestart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const QColor own(Qt::blue), space_colour(Qt::red);
  const std::string own_png = solid_png(own), space_png = solid_png(space_colour);
  const std::string own_ref = upload_png(hs, alice, own_png), space_ref = upload_png(hs, alice, space_png);

  hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(alice.user_id) + "/avatar_url",
             {{"avatar_url", own_ref}}, alice.access_token);
  const std::string space = hs.create_room(alice, {{"name", "Orchard"}, {"creation_content", {{"type", "m.space"}}}});
  hs.set_state(alice, space, "m.room.avatar", "", {{"url", space_ref}});
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  hs.send_message(alice, lobby, "Hello with a face");

  const QString space_item = QStringLiteral("space-%1").arg(QString::fromStdString(space));
  wait_for_picture(session, space_item, space_colour);
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Hello with a face"));
  // The sender's row and the user widget both draw the own picture.
  for (int attempt = 0; attempt < 200 && !shows(drawn_pictures(session), own); ++attempt) QTest::qWait(50);
  EXPECT_TRUE(shows(drawn_pictures(session), own));
  session.screenshot(QStringLiteral("avatars-downloaded"));

  // Each reference has its one file, holding the bytes the homeserver served.
  const auto& avatars = session.root()->state().avatars.avatar_paths;
  ASSERT_TRUE(avatars.contains(own_ref) && avatars.contains(space_ref));
  const fs::path own_file = avatars.at(own_ref), space_file = avatars.at(space_ref);
  EXPECT_EQ(own_file.filename().string(), ui::media_cache::cache_key_hex(own_ref) + ".img");
  EXPECT_EQ(own_file.parent_path(), space_file.parent_path());
  EXPECT_EQ(file_bytes(own_file), own_png);
  EXPECT_EQ(file_bytes(space_file), space_png);
  EXPECT_EQ(fs::status(own_file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  // The media path of the space's picture fails from now on; the cache draws it after the restart.
  const std::string media_id = space_ref.substr(space_ref.rfind('/'));
  hs.set_fault({{"fail_count", 100000}, {"fail_status", 500}, {"fail_path", media_id}});
  session.restart();
  wait_for_workspace(session, alice.user_id);
  wait_for_picture(session, space_item, space_colour);
  session.screenshot(QStringLiteral("avatars-from-cache"));
  EXPECT_EQ(file_bytes(space_file), space_png);
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The noise of a picture that compresses badly: its PNG is several megabytes.
std::string noise_png(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  std::uint32_t state = 12345;
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) line[x] = (state = state * 1664525u + 1013904223u) | 0xff000000u;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The media paths the homeserver answered for the media id (the part of an mxc:// address after
// its last "/").
std::vector<std::string> media_requests(TestHomeserver& hs, const std::string& reference) {
  const std::string media_id = reference.substr(reference.rfind('/'));
  std::vector<std::string> paths;
  for (const auto& entry : hs.request_log()) {
    const std::string path = entry.value("path", "");
    if (path.ends_with(media_id)) paths.push_back(path);
  }
  return paths;
}

// Avatars come as the homeserver's thumbnails, never as whole files: a space's small picture is
// drawn from its thumbnail, and a member's picture of megabytes (which this homeserver answers whole
// even for a thumbnail) is cut off at the bound; the member's rows keep the initial, and the window
// keeps answering the keyboard.
TEST(AvatarsWindow, AvatarsComeAsThumbnailsAndAnOversizedOneShowsTheInitial) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  hs.set_fault({{"log_requests", true}});
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Faces");
  const QColor small(Qt::green);
  const std::string small_ref = upload_png(hs, alice, solid_png(small));
  const std::string space = hs.create_room(alice, {{"name", "Grove"}, {"creation_content", {{"type", "m.space"}}}});
  hs.set_state(alice, space, "m.room.avatar", "", {{"url", small_ref}});
  const std::string huge_png = noise_png(1100);
  ASSERT_GT(huge_png.size(), 3u * 1024 * 1024);
  const std::string huge_ref = upload_png(hs, bob, huge_png);
  hs.set_state(bob, room, "m.room.member", bob.user_id, {{"membership", "join"}, {"displayname", "Bob"}, {"avatar_url", huge_ref}});
  const std::string from_bob = hs.send_message(bob, room, "A face too large");
  open_room(session, room, QStringLiteral("Faces"));
  QQuickItem* bob_row = wait_for_message(session, from_bob);

  wait_for_picture(session, QStringLiteral("space-%1").arg(QString::fromStdString(space)), small);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().avatars.failed.contains(huge_ref); }, 20000))
      << "the oversized picture was never given up";
  for (const std::string& reference : {small_ref, huge_ref}) {
    const std::vector<std::string> paths = media_requests(hs, reference);
    EXPECT_FALSE(paths.empty()) << reference;
    for (const std::string& path : paths) EXPECT_NE(path.find("/_matrix/client/v1/media/thumbnail/"), std::string::npos) << path;
  }
  EXPECT_TRUE(drawn_pictures(session, bob_row).empty()) << "the member's row draws a picture";
  EXPECT_FALSE(session.root()->state().avatars.avatar_paths.contains(huge_ref));

  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  session.type(QStringLiteral("ok"));
  session.wait_for(field, "text", QStringLiteral("ok"));
  session.screenshot(QStringLiteral("avatars-thumbnails"));
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace avatars_window_test
}  // namespace tovren::testing
