// The member panel's pictures through the real window, against the test homeserver: a member who
// never wrote has their picture fetched once the panel lays out their row, not before, and drawn in
// that row; a picture set while the panel was closed is fetched when the panel shows the row again.
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "three_users.h"
#include "ui/avatar/avatar_items.h"
#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace member_avatars_window_test {

QString q(const std::string& s) { return QString::fromStdString(s); }

void collect_pictures(QQuickItem* item, std::vector<ui::avatar::AvatarViewItem*>& out) {
  if (!item || !item->isVisible()) return;
  if (auto* view = qobject_cast<ui::avatar::AvatarViewItem*>(item); view && !qobject_cast<ui::avatar::GeneratedAvatarItem*>(item))
    out.push_back(view);
  for (QQuickItem* child : item->childItems()) collect_pictures(child, out);
}

// Whether a picture avatar inside `container` is drawn in `colour` at its centre.
bool draws_picture(WindowSession& session, const QString& container, QColor colour) {
  QQuickItem* within = session.item(container);
  if (!within) return false;
  std::vector<ui::avatar::AvatarViewItem*> views;
  collect_pictures(within, views);
  const QImage frame = session.window()->grabWindow();
  const qreal scale = session.window()->devicePixelRatio();
  for (auto* view : views) {
    if (!view->has_image()) continue;
    const QColor c = frame.pixelColor((view->mapToScene(QPointF(view->width() / 2, view->height() / 2)) * scale).toPoint());
    if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 && std::abs(c.blue() - colour.blue()) < 8)
      return true;
  }
  return false;
}

// `user` sets a picture of `colour` on their membership of the room; its reference.
std::string set_member_picture(TestHomeserver& hs, const TestUser& user, const std::string& room, QColor colour) {
  const std::string ref = upload_png(hs, user, solid_png(colour));
  hs.set_state(user, room, "m.room.member", user.user_id, {{"membership", "join"}, {"avatar_url", ref}});
  return ref;
}

bool fetched(WindowSession& session, const std::string& ref) { return session.root()->state().avatars.avatar_paths.contains(ref); }

TEST(MemberAvatarsWindow, AMembersPictureIsFetchedWhenThePanelLaysOutTheirRow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  const QColor mel_colour(Qt::green), mona_colour(Qt::magenta);
  const std::string mel_ref = set_member_picture(hs, t.member, t.room, mel_colour);
  const std::string marker = hs.send_message(t.admin, t.room, "After Mel's picture");
  open_room(session, t.room, QStringLiteral("Lobby"));
  wait_for_message(session, marker);
  // Mel never wrote, and the panel is closed: nothing draws Mel's picture, so it is not fetched.
  QTest::qWait(500);
  EXPECT_FALSE(fetched(session, mel_ref));

  session.click(QStringLiteral("toggle-members"));
  const QString mel_row = QStringLiteral("member-") + q(t.member.user_id);
  session.wait_for(mel_row, "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return draws_picture(session, mel_row, mel_colour); }, 10000));
  EXPECT_TRUE(fetched(session, mel_ref));
  session.screenshot(QStringLiteral("member-avatars-fetched"));

  // Mona's picture comes while the panel is closed; the rows the panel kept ask for it when it shows again.
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", false);
  const std::string mona_ref = set_member_picture(hs, t.moderator, t.room, mona_colour);
  wait_for_message(session, hs.send_message(t.admin, t.room, "After Mona's picture"));
  QTest::qWait(500);
  EXPECT_FALSE(fetched(session, mona_ref));
  session.click(QStringLiteral("toggle-members"));
  const QString mona_row = QStringLiteral("member-") + q(t.moderator.user_id);
  session.wait_for(mona_row, "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return draws_picture(session, mona_row, mona_colour); }, 10000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace member_avatars_window_test
}  // namespace tovren::testing
