// A video the other user sent: its tile in the row, played inline through libmpv, paused, seeked
// and shown enlarged in the video viewer, back in its row on a click beside it; its still picture
// on the tile; saved to a chosen file from the tile and from the player; and a player without the
// playback library saying so while the rest of the window works. Without a desktop portal the
// save prompt is Qt's own file dialog.
#include <QFileDialog>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/files.h"
#include "qt_file_dialog.h"
#include "signed_in_window.h"
#include "test_file_portal.h"
#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"
#include "video/playback_core.h"
#include "video/test_video.h"
#include "video/video_cache.h"

namespace tovren::testing {
namespace video_player_window_test {

namespace fs = std::filesystem;

std::string upload_video(TestHomeserver& hs, const TestUser& user, const std::string& bytes) {
  httplib::Client cli("127.0.0.1", hs.port());
  auto answer = cli.Post("/_matrix/media/v3/upload?filename=clip.mp4", {{"Authorization", "Bearer " + user.access_token}},
                         bytes, "video/mp4");
  if (!answer || answer->status != 200) throw std::runtime_error("upload failed");
  return nlohmann::json::parse(answer->body)["content_uri"];
}

// Bob's video of `seconds` in the room, with a still picture when `thumbnail` is given (an mxc
// URI); returns its event id.
std::string send_video(WindowSession& session, const TwoUserRoom& room, int seconds, std::string* bytes_out = nullptr,
                       const std::string& thumbnail = {}) {
  const fs::path file = session.directory() / "clip.mp4";
  make_test_video(file, seconds);
  const std::string bytes = file_bytes(file);
  if (bytes_out) *bytes_out = bytes;
  TestHomeserver& hs = session.homeserver();
  nlohmann::json info = {{"mimetype", "video/mp4"}, {"w", 320}, {"h", 240}, {"duration", seconds * 1000}, {"size", bytes.size()}};
  if (!thumbnail.empty()) {
    info["thumbnail_url"] = thumbnail;
    info["thumbnail_info"] = {{"mimetype", "image/png"}, {"w", 320}, {"h", 240}};
  }
  return hs.send_event(room.bob, room.room, "m.room.message",
                       {{"msgtype", "m.video"},
                        {"body", "clip.mp4"},
                        {"filename", "clip.mp4"},
                        {"url", upload_video(hs, room.bob, bytes)},
                        {"info", info}});
}

bool wait_until(const std::function<bool()>& done, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    QTest::qWait(20);
  }
  return done();
}

QString text_of(WindowSession& session, const char* name) {
  QQuickItem* item = session.item(QString::fromLatin1(name));
  return item ? item->property("text").toString() : QString();
}

// Whether the picture's middle shows something other than black.
bool picture_drawn(WindowSession& session) {
  QQuickItem* picture = session.item(QStringLiteral("video-picture"));
  if (!picture || !picture->isVisible()) return false;
  const QImage frame = session.window()->grabWindow();
  const QPointF middle = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 3)) * session.window()->devicePixelRatio();
  const QColor c = frame.pixelColor(middle.toPoint());
  return c.red() + c.green() + c.blue() > 60;
}

TEST(VideoPlayerWindow, ASmallVideoPlaysInlineAndInTheViewerPausesSeeksAndShowsItsPosition) {
  WindowSession session({.homeserver = true});
  TwoUserRoom room = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room.room, QStringLiteral("Lobby"));
  std::string bytes;
  const std::string event = send_video(session, room, 10, &bytes);
  const QString id = QString::fromStdString(event);

  // The still tile with the file's name and length.
  QQuickItem* row = wait_for_message(session, event);
  QQuickItem* tile = shown_child(row, QStringLiteral("video-tile-") + id);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->width(), 320);
  EXPECT_EQ(tile->height(), 240);
  EXPECT_EQ(shown_child(row, QStringLiteral("video-tile-name"))->property("text").toString(), QStringLiteral("clip.mp4"));
  EXPECT_EQ(shown_child(row, QStringLiteral("video-tile-duration"))->property("text").toString(), QStringLiteral("0:10"));
  QQuickItem* save = shown_child(row, QStringLiteral("save-video-") + id);
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(shown_child(row, QStringLiteral("video-still-") + id), nullptr) << "a video without a still picture";

  // Played inline: the picture in the row and the position moving.
  session.click(QStringLiteral("play-video-") + id);
  session.wait_for(QStringLiteral("video-picture"), "visible", true);
  ASSERT_NE(shown_child(row, QStringLiteral("attachment-player")), nullptr);
  ASSERT_TRUE(wait_until([&] { return text_of(session, "video-time").startsWith(QStringLiteral("0:01 / 0:10")); }))
      << text_of(session, "video-time").toStdString();
  EXPECT_TRUE(picture_drawn(session));
  session.wait_for(QStringLiteral("video-play-pause"), "label", QStringLiteral("Pause"));

  // Paused, the position stays.
  session.click(QStringLiteral("video-play-pause"));
  session.wait_for(QStringLiteral("video-play-pause"), "label", QStringLiteral("Play"));
  const QString paused_at = text_of(session, "video-time");
  QTest::qWait(600);
  EXPECT_EQ(text_of(session, "video-time"), paused_at);

  // A click in the middle of the seek bar goes to the middle of the video.
  session.click(QStringLiteral("video-seek"));
  session.wait_for(QStringLiteral("video-time"), "text", QStringLiteral("0:05 / 0:10"));
  QQuickItem* progress = session.item(QStringLiteral("video-progress"));
  QQuickItem* seek = session.item(QStringLiteral("video-seek"));
  EXPECT_NEAR(progress->width() / seek->width(), 0.5, 0.05);

  // The video was downloaded once into the account's own video cache.
  const fs::path cached = video::video_cache_path(*media_cache_dir(), ui::port::session_account_id(session.root()->state().session), event);
  EXPECT_EQ(file_bytes(cached), bytes);

  // Enlarged in the viewer, where it plays on.
  session.click(QStringLiteral("video-expand"));
  session.wait_for(QStringLiteral("video-backdrop"), "visible", true);
  ASSERT_NE(session.item_within(QStringLiteral("video-backdrop"), QStringLiteral("attachment-player")), nullptr);
  EXPECT_EQ(shown_child(row, QStringLiteral("attachment-player")), nullptr);
  session.wait_for(QStringLiteral("video-expand"), "label", QStringLiteral("Return to chat"));
  QQuickItem* player = session.item_within(QStringLiteral("video-backdrop"), QStringLiteral("attachment-player"));
  EXPECT_GT(player->width(), 640);
  session.click(QStringLiteral("video-play-pause"));
  session.wait_for(QStringLiteral("video-play-pause"), "label", QStringLiteral("Pause"));
  ASSERT_TRUE(wait_until([&] { return text_of(session, "video-time").startsWith(QStringLiteral("0:06")); }));
  ASSERT_TRUE(wait_until([&] { return picture_drawn(session); }));
  session.screenshot(QStringLiteral("video-player-viewer"));

  // A click on the dimmed area beside the player puts it back into its row, still playing.
  QTest::mouseClick(session.window(), Qt::LeftButton, {}, QPoint(8, 8));
  ASSERT_TRUE(wait_until([&] { return session.item(QStringLiteral("video-backdrop")) == nullptr; }));
  ASSERT_TRUE(wait_until([&] { return shown_child(row, QStringLiteral("attachment-player")) != nullptr; }));
  session.wait_for(QStringLiteral("video-expand"), "label", QStringLiteral("Expand video"));
  const QString before = text_of(session, "video-time");
  ASSERT_TRUE(wait_until([&] { return text_of(session, "video-time") != before; })) << before.toStdString();
  session.screenshot(QStringLiteral("video-player-inline"));

  // Escape also puts the enlarged player back.
  session.click(QStringLiteral("video-expand"));
  session.wait_for(QStringLiteral("video-backdrop"), "visible", true);
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return session.item(QStringLiteral("video-backdrop")) == nullptr; }));
  ASSERT_TRUE(wait_until([&] { return shown_child(row, QStringLiteral("attachment-player")) != nullptr; }));

  // Closed, the tile is back.
  session.click(QStringLiteral("video-stop"));
  ASSERT_TRUE(wait_until([&] { return shown_child(row, QStringLiteral("video-tile-") + id) != nullptr; }));
  EXPECT_EQ(shown_child(row, QStringLiteral("attachment-player")), nullptr);
}

// Saved from the tile before it ever played (downloaded, the video cache left alone) and from the
// playing player's bar (its cached copy), each to the file chosen in the save prompt.
TEST(VideoPlayerWindow, AVideoShowsItsStillPictureAndIsSavedFromTheTileAndFromThePlayer) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered());
  TwoUserRoom room = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room.room, QStringLiteral("Lobby"));
  const std::string still = upload_png(session.homeserver(), room.bob, solid_png(QColor(40, 160, 220), 320, 240));
  std::string bytes;
  const std::string event = send_video(session, room, 3, &bytes, still);
  const QString id = QString::fromStdString(event);

  // The tile shows the sender's still picture under its play button.
  QQuickItem* row = wait_for_message(session, event);
  QQuickItem* picture = nullptr;
  ASSERT_TRUE(wait_until([&] { return (picture = shown_child(row, QStringLiteral("video-still-") + id)) != nullptr; }));
  ASSERT_TRUE(wait_until([&] { return picture->property("status").toInt() == 1; }));  // Image.Ready
  ASSERT_TRUE(wait_until([&] {
    const QImage frame = session.window()->grabWindow();
    const QPointF corner = picture->mapToScene(QPointF(picture->width() / 4, picture->height() / 4)) * session.window()->devicePixelRatio();
    const QColor c = frame.pixelColor(corner.toPoint());
    return c.blue() > 180 && c.red() < 90;
  }));
  session.screenshot(QStringLiteral("video-tile-still"));

  // From the tile: nothing cached yet, so the video is downloaded and written where the user chose.
  const fs::path from_tile = session.directory() / "Downloads" / "from-tile.mp4";
  portal.answer_with({from_tile});
  session.click(QStringLiteral("save-video-") + id);
  ASSERT_TRUE(wait_until([&] { return fs::exists(from_tile); })) << session.root()->state().status_text;
  EXPECT_EQ(portal.last_options().value(QStringLiteral("current_name")).toString(), QStringLiteral("clip.mp4"));
  EXPECT_EQ(file_bytes(from_tile), bytes);
  session.wait_for_text(q("Media saved to " + from_tile.string()));
  const fs::path cached = video::video_cache_path(*media_cache_dir(), ui::port::session_account_id(session.root()->state().session), event);
  EXPECT_FALSE(fs::exists(cached)) << "saving does not fill the video cache";

  // From the player's bar while it plays: the cached copy goes to the second file.
  session.click(QStringLiteral("play-video-") + id);
  session.wait_for(QStringLiteral("video-picture"), "visible", true);
  ASSERT_TRUE(wait_until([&] { return fs::exists(cached); }));
  const fs::path from_player = session.directory() / "Downloads" / "from-player.mp4";
  portal.answer_with({from_player});
  session.click(QStringLiteral("video-save"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(from_player); })) << session.root()->state().status_text;
  EXPECT_EQ(file_bytes(from_player), bytes);
  session.wait_for_text(q("Media saved to " + from_player.string()));
  EXPECT_EQ(portal.save_calls(), 2);
  // The player plays on.
  EXPECT_NE(shown_child(row, QStringLiteral("attachment-player")), nullptr);

  // A prompt the user cancels writes nothing and leaves the status line as it was.
  const std::string before = session.root()->state().status_text;
  portal.answer_with({});
  session.click(QStringLiteral("video-save"));
  ASSERT_TRUE(wait_until([&] { return portal.save_calls() == 3; }));
  QTest::qWait(200);
  EXPECT_EQ(session.root()->state().status_text, before);
}

TEST(VideoPlayerWindow, WithoutADesktopPortalTheTilesSaveAsksInQtsOwnDialog) {
  WindowSession session({.homeserver = true});
  NoDesktopPortal no_portal;
  TwoUserRoom room = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room.room, QStringLiteral("Lobby"));
  std::string bytes;
  const std::string event = send_video(session, room, 1, &bytes);
  wait_for_message(session, event);
  session.click(QStringLiteral("save-video-") + QString::fromStdString(event));
  QFileDialog* dialog = wait_for_file_dialog();
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(file_dialog_name(dialog), QStringLiteral("clip.mp4"));
  const fs::path chosen = session.directory() / "kept clip.mp4";
  choose_in_file_dialog(dialog, QString::fromStdString(chosen.string()));
  ASSERT_TRUE(wait_until([&] { return fs::exists(chosen); })) << session.root()->state().status_text;
  EXPECT_EQ(file_bytes(chosen), bytes);
  session.wait_for_text(q("Media saved to " + chosen.string()));
}

TEST(VideoPlayerWindow, WithoutThePlaybackLibraryThePlayerSaysSoAndTheWindowGoesOn) {
  ::setenv(video::mpv_library_variable, "/nonexistent/libmpv.so.2", 1);
  WindowSession session({.homeserver = true});
  TwoUserRoom room = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room.room, QStringLiteral("Lobby"));
  const std::string event = send_video(session, room, 2);
  const QString id = QString::fromStdString(event);
  QQuickItem* row = wait_for_message(session, event);

  session.click(QStringLiteral("play-video-") + id);
  session.wait_for(QStringLiteral("video-status"), "text", QStringLiteral("Unable to play video"));
  EXPECT_TRUE(text_of(session, "video-error").startsWith(QStringLiteral("Could not load replacement playback library /nonexistent/libmpv.so.2")))
      << text_of(session, "video-error").toStdString();
  session.wait_for(QStringLiteral("retry-video"), "visible", true);
  ASSERT_NE(shown_child(row, QStringLiteral("video-cancel")), nullptr);
  session.screenshot(QStringLiteral("video-player-no-library"));

  // Retry tries again and says the same; closing brings the tile back.
  session.click(QStringLiteral("retry-video"));
  session.wait_for(QStringLiteral("video-status"), "text", QStringLiteral("Unable to play video"));
  session.click(QStringLiteral("video-cancel"));
  ASSERT_TRUE(wait_until([&] { return shown_child(row, QStringLiteral("play-video-") + id) != nullptr; }));

  // The rest of the window works: a message goes out.
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("still here"));
  session.key(Qt::Key_Return);
  session.wait_for_text(QStringLiteral("still here"));
  ::unsetenv(video::mpv_library_variable);
}

}  // namespace video_player_window_test
}  // namespace tovren::testing
