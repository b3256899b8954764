// Avatars through the real window: a space's and the user's own picture set on the homeserver are
// downloaded once into the account's media cache and drawn; after a restart with the homeserver's
// media download failing they are drawn again from the cache files.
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

}  // namespace avatars_window_test
}  // namespace tovren::testing
