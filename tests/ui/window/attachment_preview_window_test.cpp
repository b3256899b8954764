// A message's media outside the timeline rows, as the user meets it: the pinned-messages panel's
// cards show a picture (opening in the image viewer, a failed one with "Retry preview"), a file
// line whose "Download attachment" saves the file, and a video as its tile that plays in the card;
// the delete confirmation shows the picture of the message it deletes. A video from an encrypted
// room is saved decrypted, and a second save into the existing file asks again and replaces it
// only when the user chose that file.
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "mx/crypto/attachments.h"
#include "platform_matrix_crypto/homeserver_support.h"
#include "signed_in_window.h"
#include "test_file_portal.h"
#include "ui/root/tovren.h"
#include "video/test_video.h"

namespace tovren::testing {
namespace attachment_preview_window_test {

namespace fs = std::filesystem;
using nlohmann::json;

bool wait_until(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }

std::string upload(TestHomeserver& hs, const TestUser& user, const std::string& bytes, const std::string& type,
                   const std::string& name) {
  httplib::Client cli("127.0.0.1", hs.port());
  auto answer = cli.Post("/_matrix/media/v3/upload?filename=" + name, {{"Authorization", "Bearer " + user.access_token}}, bytes,
                         type);
  if (!answer || answer->status != 200) throw WindowTestFailure("upload failed");
  return json::parse(answer->body)["content_uri"];
}

std::string media_id(const std::string& mxc) { return mxc.substr(mxc.rfind('/') + 1); }

std::string image_message(TestHomeserver& hs, const TestUser& from, const std::string& room, const std::string& reference,
                          const std::string& name) {
  return hs.send_event(from, room, "m.room.message",
                       {{"msgtype", "m.image"},
                        {"body", name},
                        {"url", reference},
                        {"info", {{"mimetype", "image/png"}, {"w", 320}, {"h", 160}, {"size", 1000}}}});
}

// A small video made for the test: its bytes.
std::string test_video(WindowSession& session) {
  const fs::path file = session.directory() / "made" / "clip.mp4";
  fs::create_directories(file.parent_path());
  make_test_video(file, 2);
  return file_bytes(file);
}

// The video's info as its sender gives it; `w` and `h` decide the size of its tile.
json video_info(const std::string& bytes, int w = 320, int h = 240) {
  return {{"mimetype", "video/mp4"}, {"w", w}, {"h", h}, {"duration", 2000}, {"size", bytes.size()}};
}

// The item of that name inside the item named `within`, once it is shown.
QQuickItem* wait_within(WindowSession& session, const QString& within, const QString& name) {
  QQuickItem* found = nullptr;
  if (!wait_until([&] { return (found = session.item_within(within, name)) != nullptr && found->isVisible(); }))
    throw WindowTestFailure(("nothing shown named " + name + " in " + within).toStdString());
  return found;
}

// Scrolls the pinned-messages list, as its scroll bar would, until the card is made and the
// element of that name in it is wholly shown; returns the element.
QQuickItem* reveal_in_card(WindowSession& session, const QString& card, const QString& name) {
  const QString list_name = QStringLiteral("pinned-message-list");
  QQuickItem* found = nullptr;
  const bool made = wait_until([&] {
    if ((found = session.item_within(card, name)) != nullptr && found->isVisible()) return true;
    QQuickItem* list = session.item(list_name);
    if (!list || session.item(card)) return false;
    const double most = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
    const double at = list->property("contentY").toDouble();
    list->setProperty("contentY", at >= most ? 0.0 : std::min(most, at + 120));
    QTest::qWait(16);
    return false;
  });
  if (!made) throw WindowTestFailure(("nothing shown named " + name + " in " + card).toStdString());
  scroll_into_view(session, list_name, found, name);
  return session.item_within(card, name);
}

// Whether an item of that name is shown inside the item named `within`.
bool shown_within(WindowSession& session, const QString& within, const QString& name) {
  QQuickItem* found = session.item_within(within, name);
  return found && found->isVisible();
}

// The colour drawn at the middle of the item.
QColor drawn_middle(WindowSession& session, QQuickItem* item) {
  const QImage frame = session.window()->grabWindow();
  const QPointF middle = item->mapToScene(QPointF(item->width() / 4, item->height() / 2)) * session.window()->devicePixelRatio();
  return frame.pixelColor(middle.toPoint());
}

TEST(AttachmentPreviewWindow, PinnedCardsShowAPictureAFileAndAVideoAndTheirButtonsWork) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered());
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  hs.invite(alice, room, bob.user_id);
  hs.join_room(bob, room);

  const std::string picture_ref = upload_png(hs, bob, solid_png(QColor(230, 120, 20), 320, 160));
  // The second picture's first fetches fail, as a flaky media server would.
  const std::string flaky_ref = upload_png(hs, bob, solid_png(QColor(40, 90, 230), 320, 160));
  hs.set_fault({{"fail_count", 1000}, {"fail_status", 404}, {"fail_errcode", "M_NOT_FOUND"}, {"fail_path", media_id(flaky_ref)}});
  const std::string minutes = "%PDF-1.4\n% the minutes\n";
  const std::string file_ref = upload(hs, bob, minutes, "application/pdf", "minutes.pdf");
  const std::string video_bytes = test_video(session);
  const std::string video_ref = upload(hs, bob, video_bytes, "video/mp4", "clip.mp4");

  const std::string picture = image_message(hs, bob, room, picture_ref, "sunset.png");
  const std::string flaky = image_message(hs, bob, room, flaky_ref, "harbour.png");
  const std::string file = hs.send_event(bob, room, "m.room.message",
                                         {{"msgtype", "m.file"},
                                          {"body", "minutes.pdf"},
                                          {"filename", "minutes.pdf"},
                                          {"url", file_ref},
                                          {"info", {{"mimetype", "application/pdf"}, {"size", minutes.size()}}}});
  const std::string video = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.video"},
                                           {"body", "clip.mp4"},
                                           {"filename", "clip.mp4"},
                                           {"url", video_ref},
                                           {"info", video_info(video_bytes, 640, 480)}});
  hs.set_state(alice, room, "m.room.pinned_events", "", {{"pinned", json::array({picture, file, flaky, video})}});
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, video);

  session.click(QStringLiteral("open-pinned-messages"));
  const QString picture_card = QStringLiteral("pin-card-") + q(picture), file_card = QStringLiteral("pin-card-") + q(file),
                flaky_card = QStringLiteral("pin-card-") + q(flaky), video_card = QStringLiteral("pin-card-") + q(video);

  // The picture in its card, drawn from the image cache.
  QQuickItem* shown_picture = reveal_in_card(session, picture_card, QStringLiteral("message-attachment-") + q(picture));
  EXPECT_LE(shown_picture->height(), 220);
  ASSERT_TRUE(wait_until([&] {
    const QColor c = drawn_middle(session, shown_picture);
    return c.red() > 200 && c.blue() < 60;
  }));
  EXPECT_FALSE(shown_within(session, picture_card, QStringLiteral("download-attachment-") + q(picture)))
      << "a picture has no file line";

  // The file: its name and "Download attachment".
  QQuickItem* name = reveal_in_card(session, file_card, QStringLiteral("attachment-preview-name"));
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("minutes.pdf"));
  QQuickItem* download = reveal_in_card(session, file_card, QStringLiteral("download-attachment-") + q(file));
  EXPECT_EQ(download->property("text").toString(), QStringLiteral("Download attachment"));
  session.screenshot(QStringLiteral("pinned-card-picture-and-file"));

  // The failed picture says so; once the media server answers again, "Retry preview" shows it.
  QQuickItem* failed = reveal_in_card(session, flaky_card, QStringLiteral("attachment-preview-failed"));
  EXPECT_EQ(failed->property("text").toString(), QStringLiteral("Image preview could not load."));
  QQuickItem* retry = reveal_in_card(session, flaky_card, QStringLiteral("retry-preview-") + q(flaky));
  EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Retry preview"));
  hs.clear_faults();
  reveal_in_card(session, flaky_card, QStringLiteral("retry-preview-") + q(flaky));
  session.click(QStringLiteral("retry-preview-") + q(flaky), flaky_card);
  QQuickItem* recovered = reveal_in_card(session, flaky_card, QStringLiteral("message-attachment-") + q(flaky));
  ASSERT_TRUE(wait_until([&] {
    const QColor c = drawn_middle(session, recovered);
    return c.blue() > 200 && c.red() < 80;
  }));
  EXPECT_FALSE(shown_within(session, flaky_card, QStringLiteral("retry-preview-") + q(flaky)));

  // "Download attachment" saves the file where the user chose, under the name it proposed.
  const fs::path saved = session.directory() / "Downloads" / "minutes-saved.pdf";
  reveal_in_card(session, file_card, QStringLiteral("download-attachment-") + q(file));
  portal.answer_with({saved});
  session.click(QStringLiteral("download-attachment-") + q(file), file_card);
  ASSERT_TRUE(wait_until([&] { return fs::exists(saved) && file_bytes(saved) == minutes; }))
      << session.root()->state().status_text;
  EXPECT_EQ(portal.last_options().value(QStringLiteral("current_name")).toString(), QStringLiteral("minutes.pdf"));
  session.wait_for_text(q("Media saved to " + saved.string()));

  // The video: its tile, fitted to the card, then its name and "Download attachment".
  QQuickItem* card = session.item(video_card);
  QQuickItem* tile = reveal_in_card(session, video_card, QStringLiteral("video-tile-") + q(video));
  // A 640 x 480 video's tile is 420 x 315; the narrower card shrinks it, keeping its shape.
  auto fits_the_card = [&](QQuickItem* item) {
    return item->width() > 100 && item->width() < 420 && item->x() + item->width() <= card->width() &&
           std::abs(item->height() - std::floor(item->width() * 315 / 420)) <= 1;
  };
  ASSERT_TRUE(wait_until([&] { return fits_the_card(tile); })) << tile->width() << "x" << tile->height();
  const QSizeF tile_size(tile->width(), tile->height());
  EXPECT_EQ(reveal_in_card(session, video_card, QStringLiteral("attachment-preview-name"))->property("text").toString(),
            QStringLiteral("clip.mp4"));
  reveal_in_card(session, video_card, QStringLiteral("download-attachment-") + q(video));

  // Its play button plays it in the card, in the tile's place, and the message's row in the
  // conversation shows the same player. Once the picture is drawn, the control bar holds the
  // player's "Close player"; the close beside the status text went with the status.
  reveal_in_card(session, video_card, QStringLiteral("play-video-") + q(video));
  session.click(QStringLiteral("play-video-") + q(video), video_card);
  QQuickItem* player = reveal_in_card(session, video_card, QStringLiteral("attachment-player"));
  ASSERT_TRUE(wait_until([&] { return QSizeF(player->width(), player->height()) == tile_size; }))
      << "the player takes the tile's place and size: " << player->width() << "x" << player->height();
  QQuickItem* frame = reveal_in_card(session, video_card, QStringLiteral("video-picture"));
  ASSERT_TRUE(wait_until([&] { return drawn_middle(session, frame).value() > 60; })) << "the card's player draws no picture";
  reveal_in_card(session, video_card, QStringLiteral("video-controls"));
  EXPECT_FALSE(shown_within(session, video_card, QStringLiteral("video-cancel")));
  const QString row = QStringLiteral("message-") + q(video);
  ASSERT_TRUE(wait_until([&] { return shown_within(session, row, QStringLiteral("video-picture")); }))
      << "the row does not show the player that plays in the card";
  session.screenshot(QStringLiteral("pinned-card-video-playing"));

  // Enlarged from the card, the player leaves the card (and the row) for the viewer; back in the
  // chat, the card shows it again.
  session.click(QStringLiteral("video-expand"), video_card);
  session.wait_for(QStringLiteral("video-backdrop"), "visible", true);
  wait_within(session, video_card, QStringLiteral("video-tile-") + q(video));
  EXPECT_FALSE(shown_within(session, video_card, QStringLiteral("attachment-player")));
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return session.item(QStringLiteral("video-backdrop")) == nullptr; }));
  reveal_in_card(session, video_card, QStringLiteral("video-picture"));

  // The card's "Close player" stops it: the tile is back in the card and in the row.
  reveal_in_card(session, video_card, QStringLiteral("video-stop"));
  session.click(QStringLiteral("video-stop"), video_card);
  reveal_in_card(session, video_card, QStringLiteral("video-tile-") + q(video));
  ASSERT_TRUE(wait_until([&] { return shown_within(session, row, QStringLiteral("video-tile-") + q(video)); }));
  EXPECT_FALSE(session.root()->state().video.inline_video_player);

  // A click on the card's picture opens it in the image viewer.
  reveal_in_card(session, picture_card, QStringLiteral("message-attachment-") + q(picture));
  session.click(QStringLiteral("message-attachment-") + q(picture), picture_card);
  session.wait_for(QStringLiteral("viewer-backdrop"), "visible", true);
  EXPECT_EQ(session.root()->state().media.image_viewer->message.event_id, picture);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(AttachmentPreviewWindow, TheDeleteConfirmationShowsThePictureItDeletes) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string mine = image_message(hs, alice, room, upload_png(hs, alice, solid_png(QColor(30, 180, 90), 320, 160)),
                                         "wrong-picture.png");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, mine);

  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-delete"));
  const QString dialog = QStringLiteral("message-editor-content");
  QQuickItem* shown_picture = wait_within(session, dialog, QStringLiteral("message-attachment-") + q(mine));
  ASSERT_TRUE(wait_until([&] {
    const QColor c = drawn_middle(session, shown_picture);
    return c.green() > 150 && c.red() < 80;
  }));
  EXPECT_FALSE(shown_within(session, dialog, QStringLiteral("download-attachment-") + q(mine)));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  session.screenshot(QStringLiteral("delete-dialog-picture"));
  session.click(QStringLiteral("cancel-message-edit"));
  EXPECT_TRUE(wait_until([&] { return session.item(dialog) == nullptr; }));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(AttachmentPreviewWindow, AVideoFromAnEncryptedRoomIsSavedDecryptedAndNeverReplacedUnasked) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered());
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed"));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));
  wait_for_device_keys(session, alice);

  // Bob's client seals the video and the message: the homeserver holds neither in the clear.
  const std::string bytes = test_video(session);
  auto sealed = mx::crypto::encrypt_attachment(mx::crypto::Bytes(bytes.begin(), bytes.end()));
  const std::string ciphertext(sealed.ciphertext.begin(), sealed.ciphertext.end());
  ASSERT_NE(ciphertext, bytes);
  json file = sealed.file;
  file["url"] = upload(hs, bob, ciphertext, "application/octet-stream", "");
  mx_test::TempDir bob_dir;
  auto bob_device = crypto_hs::open_device(hs.base_url(), bob, bob_dir.path(), mx::store::random_store_key());
  crypto_hs::sync(*bob_device);
  auto sent = mx_test::run(bob_device->client->send_event(
      room, "m.room.message",
      {{"msgtype", "m.video"}, {"body", "clip.mp4"}, {"filename", "clip.mp4"}, {"file", file}, {"info", video_info(bytes)}},
      "sealed-video-1"));
  ASSERT_TRUE(sent) << sent.error().text();
  const std::string event = *sent;
  bool sealed_on_server = false;
  for (const json& e : room_events(hs, bob, room)) sealed_on_server |= e.value("event_id", "") == event && e.value("type", "") == "m.room.encrypted";
  EXPECT_TRUE(sealed_on_server);

  // The window decrypts the message and shows the video's tile.
  QQuickItem* row = wait_for_message(session, event);
  QQuickItem* save = nullptr;
  ASSERT_TRUE(wait_until([&] { return (save = shown_child(row, QStringLiteral("save-video-") + q(event))) != nullptr; }));

  // Saved: the download is decrypted, so the file holds what Bob recorded.
  const fs::path chosen = session.directory() / "Downloads" / "clip.mp4";
  portal.answer_with({chosen});
  session.click(QStringLiteral("save-video-") + q(event));
  ASSERT_TRUE(wait_until([&] { return fs::exists(chosen) && fs::file_size(chosen) == bytes.size(); }))
      << session.root()->state().status_text;
  EXPECT_EQ(file_bytes(chosen), bytes);
  EXPECT_EQ(portal.last_options().value(QStringLiteral("current_name")).toString(), QStringLiteral("clip.mp4"));
  session.wait_for_text(q("Media saved to " + chosen.string()));

  // The user changed the file since. A second save asks again; cancelled, the file stays as it is.
  write_file(chosen, "the user's own edit");
  portal.answer_with({});
  session.click(QStringLiteral("save-video-") + q(event));
  ASSERT_TRUE(wait_until([&] { return portal.save_calls() == 2; }));
  QTest::qWait(300);
  EXPECT_EQ(file_bytes(chosen), "the user's own edit");

  // Chosen in the prompt, the existing file is what the user asked to replace.
  portal.answer_with({chosen});
  session.click(QStringLiteral("save-video-") + q(event));
  ASSERT_TRUE(wait_until([&] { return portal.save_calls() == 3 && file_bytes(chosen) == bytes; }))
      << session.root()->state().status_text;
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(chosen.parent_path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{chosen}) << "no temporary file is left beside it";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// An encrypted picture has no thumbnail the homeserver could make: its tile and the image viewer,
// opened while the tile's download still runs, share that one download of the picture.
TEST(AttachmentPreviewWindow, AnEncryptedPicturesTileAndViewerShareOneDownload) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed"));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));
  wait_for_device_keys(session, alice);

  const std::string png = solid_png(QColor(40, 160, 90), 320, 240);
  auto sealed = mx::crypto::encrypt_attachment(mx::crypto::Bytes(png.begin(), png.end()));
  json file = sealed.file;
  const std::string reference = upload(hs, bob, std::string(sealed.ciphertext.begin(), sealed.ciphertext.end()),
                                       "application/octet-stream", "");
  file["url"] = reference;
  const std::string media_id = reference.substr(reference.rfind('/'));
  hs.set_fault({{"slow_path", media_id}, {"slow_ms", 3000}, {"log_requests", true}});
  mx_test::TempDir bob_dir;
  auto bob_device = crypto_hs::open_device(hs.base_url(), bob, bob_dir.path(), mx::store::random_store_key());
  crypto_hs::sync(*bob_device);
  auto sent = mx_test::run(bob_device->client->send_event(
      room, "m.room.message",
      {{"msgtype", "m.image"}, {"body", "field.png"}, {"file", file}, {"info", {{"mimetype", "image/png"}, {"w", 320}, {"h", 240}}}},
      "sealed-picture-1"));
  ASSERT_TRUE(sent) << sent.error().text();
  const std::string event = *sent;

  wait_for_message(session, event);
  session.click(QStringLiteral("message-image-tile"), QStringLiteral("message-") + q(event));
  ASSERT_TRUE(wait_until([&] {
    const auto& viewer = session.root()->state().media.image_viewer;
    return viewer && viewer->picture;
  })) << session.root()->state().status_text;
  ASSERT_TRUE(wait_until([&] { return session.root()->state().image_cache->pictures.contains(event); }));
  int downloads = 0;
  for (const auto& r : hs.request_log()) downloads += r.value("path", "").ends_with(media_id) ? 1 : 0;
  EXPECT_EQ(downloads, 1);
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace attachment_preview_window_test
}  // namespace tovren::testing
