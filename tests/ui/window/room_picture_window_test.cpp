// The room's picture through the real window: the admin chooses a file in the desktop's chooser
// (the test's portal), the picture editor cuts it, and the room's other members read the new
// picture on the homeserver; the overlay then offers to remove it.
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "room_settings_steps.h"
#include "test_file_portal.h"
#include "three_users.h"

namespace tovren::testing {
namespace room_picture_window_test {

namespace fs = std::filesystem;

TEST(RoomPictureWindow, AChosenPictureBecomesTheRoomsForEveryMember) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered());
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  const fs::path picture = session.directory() / "pictures" / "lobby.png";
  write_file(picture, solid_png(QColor(40, 120, 200), 128, 128));
  portal.answer_with({picture});
  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.wait_for(QStringLiteral("button-Upload picture"), "visible", true);
  QQuickItem* remove = session.item(QStringLiteral("button-Remove"));
  EXPECT_TRUE(!remove || !remove->isVisible()) << "no picture yet";

  press(session, QStringLiteral("button-Upload picture"));
  session.wait_for(QStringLiteral("image-editor-card"), "visible", true);
  EXPECT_EQ(portal.last_title(), QStringLiteral("Choose picture"));
  session.click(QStringLiteral("apply-image-editor"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Room picture updated"));
  EXPECT_EQ(session.item(QStringLiteral("image-editor-card")), nullptr);

  // The moderator and the member both read the new picture, and it is the chosen one.
  std::string url;
  for (const TestUser* reader : {&t.moderator, &t.member}) {
    const nlohmann::json avatar = server_state(hs, *reader, t.room, "m.room.avatar");
    url = avatar.value("url", "");
    ASSERT_TRUE(url.starts_with("mxc://")) << avatar.dump();
  }
  const HttpResult stored = hs.request("GET", "/_matrix/media/v3/download/" + url.substr(std::string("mxc://").size()));
  ASSERT_EQ(stored.status, 200);
  const QImage uploaded = QImage::fromData(QByteArray::fromStdString(stored.raw));
  ASSERT_FALSE(uploaded.isNull());
  const QColor centre = uploaded.pixelColor(uploaded.width() / 2, uploaded.height() / 2);
  EXPECT_TRUE(centre.blue() > 150 && centre.red() < 90) << centre.name().toStdString();

  // Once the sync brings the picture back, the overlay shows it and offers to remove it.
  session.wait_for(QStringLiteral("button-Remove"), "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* shown = session.item(QStringLiteral("room-settings-avatar"));
    const QVariant image = shown ? shown->property("image") : QVariant();
    return image.isValid() && !image.isNull();
  }, 15000)) << "the overlay still draws the initial";
  session.screenshot(QStringLiteral("room-settings-picture"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_picture_window_test
}  // namespace tovren::testing
