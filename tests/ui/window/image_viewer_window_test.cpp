// The image viewer and the picture editor through the real window: a picture the other user sent
// opens in the viewer from its tile, zooms with a click and the zoom button (reached with Tab),
// pans by dragging and with the arrow keys, and is saved to the file the user picks in the save
// prompt; a picture file chosen for the profile opens upright in the editor, is cropped and
// uploaded, and the homeserver holds it as the account's avatar. A stalled upload ends with its
// failure so that the editor can be closed. Where no desktop portal answers, the save prompt is Qt's
// own file dialog.
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qt_file_dialog.h"
#include "signed_in_window.h"
#include "test_file_portal.h"
#include "ui/media/picture_files.h"
#include "ui/root/tovren.h"
#include "ui/media_cache/cache_key.h"
#include "ui/media_cache/cached_images.h"
#include "ui/session_port/media.h"
#include "ui/session_port/media_saving.h"
#include "ui/session_port/message_images.h"

namespace tovren::testing {
namespace image_viewer_window_test {

namespace fs = std::filesystem;

// A JPEG whose left half is red and right half blue; with a turn, written as an orientation tag.
std::string halves_jpeg(int width, int height, QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(220, 30, 40));
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) image.setPixelColor(x, y, QColor(30, 60, 220));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setTransformation(turn);
  writer.write(image);
  return bytes.toStdString();
}

ui::PointF pan_offset(WindowSession& session) {
  const auto& viewer = session.root()->state().media.image_viewer;
  return viewer ? viewer->scroll.offset : ui::PointF{};
}

bool wait_until(const std::function<bool()>& done, int ms = 15000) { return QTest::qWaitFor(done, ms); }

// Waits until the image element of that name has decoded its picture (Image.Ready).
void wait_ready(WindowSession& session, const QString& name) {
  session.wait_for(name, "visible", true);
  if (!wait_until([&] { return session.item(name) && session.item(name)->property("status").toInt() == 1; }))
    throw WindowTestFailure(("the picture " + name + " never loaded").toStdString());
}

QPoint centre_of(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

// The requests of the log that fetched the media of `media_id` through `kind` ("/thumbnail/" or "/download/").
int media_requests(TestHomeserver& hs, const std::string& kind, const std::string& media_id) {
  int n = 0;
  for (const auto& r : hs.request_log()) {
    const std::string path = r.value("path", "");
    if (path.find(kind) != std::string::npos && path.ends_with(media_id)) ++n;
  }
  return n;
}

// A picture sent without a thumbnail: its tile draws the homeserver's thumbnail, not the picture
// itself; the viewer fetches the picture, and closing it stops that download (nothing of it is kept),
// while opening it again fetches the picture afresh.
TEST(ImageViewerWindow, TheTileDrawsAThumbnailAndAClosedViewerStopsItsDownload) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));
  hs.set_fault({{"log_requests", true}});

  const std::string jpeg = halves_jpeg(1600, 1200);
  const std::string reference = upload_png(hs, bob, jpeg);
  const std::string media_id = reference.substr(reference.rfind('/'));
  const std::string event = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.image"},
                                           {"body", "harbour.jpg"},
                                           {"url", reference},
                                           {"info", {{"mimetype", "image/jpeg"}, {"w", 1600}, {"h", 1200}, {"size", jpeg.size()}}}});
  wait_for_message(session, event);
  const QString tile = q("chat-image-message-" + event);
  wait_ready(session, tile);
  EXPECT_EQ(media_requests(hs, "/thumbnail/", media_id), 1);
  EXPECT_EQ(media_requests(hs, "/download/", media_id), 0) << "the tile fetched the whole picture";

  // The picture's download is slow from now on: the viewer is closed while it runs.
  hs.set_fault({{"slow_path", media_id}, {"slow_ms", 4000}});
  session.click(tile);
  session.wait_for(QStringLiteral("viewer-image"), "visible", true);
  session.click(QStringLiteral("viewer-close"));
  ASSERT_TRUE(wait_until([&] { return !session.root()->state().media.image_viewer; }));
  ASSERT_TRUE(wait_until([&] { return media_requests(hs, "/download/", media_id) == 1; }, 20000));
  QTest::qWait(1000);  // time for a download that went on to be kept
  const auto media_dir = ui::port::session_media_dir(session.root()->state().session);
  ASSERT_TRUE(media_dir);
  EXPECT_FALSE(ui::media_cache::find_cached_image(ui::port::message_images_dir(*media_dir), ui::port::message_image_cache_key(reference, false)))
      << "the closed viewer's download went on to its end";

  // Opened again, the viewer fetches the picture and offers its file.
  hs.clear_faults();
  session.click(tile);
  ASSERT_TRUE(wait_until([&] {
    const auto& viewer = session.root()->state().media.image_viewer;
    return viewer && viewer->cached_path;
  }));
  wait_ready(session, QStringLiteral("viewer-image"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ImageViewerWindow, APictureOpensZoomsPansAndIsSavedToTheChosenFile) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered()) << "the test portal could not take its bus name";
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));

  const std::string jpeg = halves_jpeg(1600, 1200);
  const std::string reference = upload_png(hs, bob, jpeg);
  const std::string event = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.image"},
                                           {"body", "harbour.jpg"},
                                           {"url", reference},
                                           {"info", {{"mimetype", "image/jpeg"}, {"w", 1600}, {"h", 1200}, {"size", jpeg.size()}}}});
  wait_for_message(session, event);
  const QString tile = q("chat-image-message-" + event);
  wait_ready(session, tile);

  // The tile opens the viewer: the whole picture, fitted, with the sender and the buttons.
  session.click(tile);
  wait_ready(session, QStringLiteral("viewer-image"));
  session.wait_for(QStringLiteral("viewer-zoom"), "visible", true);
  QQuickItem* image = session.item(QStringLiteral("viewer-image"));
  EXPECT_LE(image->width(), session.window()->width() - 40);
  EXPECT_LE(image->height(), session.window()->height() - 100);
  QTest::qWait(300);  // past the layer's entrance
  session.screenshot(QStringLiteral("image-viewer"));

  // A click on the picture zooms in to twice the fitted width, centred; the top bar keeps only Close.
  session.click(QStringLiteral("viewer-image-area"));
  session.wait_for(QStringLiteral("viewer-zoom"), "visible", false);
  ASSERT_TRUE(wait_until([&] { return pan_offset(session).x < 0; })) << "the zoomed picture was never centred";
  EXPECT_NEAR(session.item(QStringLiteral("viewer-image"))->width(), 2.0 * (session.window()->width() - 40), 1.0);
  const ui::PointF centred = pan_offset(session);

  // Dragging pans; the release that ends the drag does not zoom out.
  const QPoint from = centre_of(session.item(QStringLiteral("viewer-image-area")));
  QTest::mousePress(session.window(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 10; ++step) {
    // A move with the left button held, as the window system reports a drag.
    const QPointF at = from + QPoint(step * 6, step * 4);
    QMouseEvent move(QEvent::MouseMove, at, session.window()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(session.window(), &move);
    QTest::qWait(10);
  }
  QTest::mouseRelease(session.window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 40));
  ASSERT_TRUE(wait_until([&] { return pan_offset(session).x != centred.x; }))
      << "the drag from " << from.x() << "," << from.y() << " did not pan";
  EXPECT_NEAR(pan_offset(session).x, centred.x + 60, 1.0);
  EXPECT_NEAR(pan_offset(session).y, centred.y + 40, 1.0);
  QTest::qWait(100);
  EXPECT_TRUE(session.root()->state().media.image_viewer->zoomed);

  // The arrow keys pan too: Right shows more of the picture's right side.
  const ui::PointF before_key = pan_offset(session);
  session.key(Qt::Key_Right);
  ASSERT_TRUE(wait_until([&] { return pan_offset(session).x == before_key.x - 40; }));
  session.key(Qt::Key_Down);
  ASSERT_TRUE(wait_until([&] { return pan_offset(session).y == before_key.y - 40; }));

  // A plain click zooms back out; Tab reaches the zoom button, and Space zooms in again.
  session.click(QStringLiteral("viewer-image-area"));
  session.wait_for(QStringLiteral("viewer-zoom"), "visible", true);
  EXPECT_EQ(pan_offset(session).x, 0);
  for (int press = 0; press < 8 && focused_name(session) != QStringLiteral("viewer-zoom"); ++press) session.key(Qt::Key_Tab);
  ASSERT_EQ(focused_name(session), QStringLiteral("viewer-zoom"));
  session.key(Qt::Key_Space);
  session.wait_for(QStringLiteral("viewer-zoom"), "visible", false);
  session.click(QStringLiteral("viewer-image-area"));
  session.wait_for(QStringLiteral("viewer-download"), "visible", true);

  // Download: the save prompt proposes "image.<extension>" in the download folder; the picture is
  // written whole to the chosen file.
  const fs::path chosen = session.directory() / "saved" / "harbour copy.jpg";
  portal.answer_with({chosen});
  session.click(QStringLiteral("viewer-download"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(chosen); })) << session.root()->state().status_text;
  EXPECT_EQ(portal.save_calls(), 1);
  EXPECT_TRUE(portal.last_options().value(QStringLiteral("current_name")).toString().startsWith(QStringLiteral("image.")));
  EXPECT_EQ(file_bytes(chosen), jpeg);
  session.wait_for_text(q("Saved " + chosen.string()));

  // Escape closes the viewer.
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return !session.root()->state().media.image_viewer; }));
  EXPECT_FALSE(shown(session, QStringLiteral("viewer-backdrop")));
}

TEST(ImageViewerWindow, AFileCardSavesTheFileWithItsOwnName) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered());
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));
  const std::string notes = "%PDF-1.4\n% the quarterly notes\n";
  const std::string reference = upload_png(hs, bob, notes);
  const std::string event = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.file"}, {"body", "notes.pdf"}, {"filename", "notes.pdf"}, {"url", reference}});
  wait_for_message(session, event);
  const fs::path chosen = session.directory() / "Downloads" / "notes.pdf";
  portal.answer_with({chosen});
  session.click(q("download-attachment-" + event));
  ASSERT_TRUE(wait_until([&] { return fs::exists(chosen); })) << session.root()->state().status_text;
  EXPECT_EQ(portal.last_options().value(QStringLiteral("current_name")).toString(), QStringLiteral("notes.pdf"));
  EXPECT_EQ(file_bytes(chosen), notes);
  session.wait_for_text(q("Media saved to " + chosen.string()));
}

// Without a desktop portal the viewer's download asks in Qt's own save dialog, which proposes the
// name in the download folder; the picture is written to the file typed there.
TEST(ImageViewerWindow, WithoutADesktopPortalTheSavePromptIsQtsOwnDialog) {
  WindowSession session({.homeserver = true});
  NoDesktopPortal no_portal;
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));
  const std::string jpeg = halves_jpeg(320, 240);
  const std::string reference = upload_png(hs, bob, jpeg);
  const std::string event = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.image"},
                                           {"body", "harbour.jpg"},
                                           {"url", reference},
                                           {"info", {{"mimetype", "image/jpeg"}, {"w", 320}, {"h", 240}, {"size", jpeg.size()}}}});
  wait_for_message(session, event);
  const QString tile = q("chat-image-message-" + event);
  wait_ready(session, tile);
  session.click(tile);
  wait_ready(session, QStringLiteral("viewer-image"));
  session.wait_for(QStringLiteral("viewer-download"), "visible", true);

  session.click(QStringLiteral("viewer-download"));
  QFileDialog* dialog = wait_for_file_dialog();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save As"));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_TRUE(file_dialog_name(dialog).startsWith(QStringLiteral("image."))) << file_dialog_name(dialog).toStdString();
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
            QDir(QString::fromStdString(ui::media::save_start_folder().string())).canonicalPath());
  const fs::path chosen = session.directory() / "harbour copy.jpg";
  choose_in_file_dialog(dialog, QString::fromStdString(chosen.string()));
  ASSERT_TRUE(wait_until([&] { return fs::exists(chosen); })) << session.root()->state().status_text;
  EXPECT_EQ(file_bytes(chosen), jpeg);
  session.wait_for_text(q("Saved " + chosen.string()));
}

TEST(PictureEditorWindow, AChosenPictureIsCroppedUprightAndBecomesTheProfilePicture) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered());
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  // A 600 x 300 picture whose file is stored turned: it opens upright, 300 wide and 600 high.
  const fs::path picture = session.directory() / "pictures" / "portrait.jpg";
  write_file(picture, halves_jpeg(600, 300, QImageIOHandler::TransformationRotate90));
  portal.answer_with({picture});
  // The account page of the settings window opens the chooser.
  session.click(QStringLiteral("profile-settings"));
  session.click(QStringLiteral("settings-tab-My Account"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("My Account"));
  session.click(QStringLiteral("button-Change profile picture"));
  session.wait_for(QStringLiteral("image-editor-card"), "visible", true);
  EXPECT_EQ(portal.last_title(), QStringLiteral("Choose picture"));
  EXPECT_FALSE(portal.last_options().value(QStringLiteral("multiple")).toBool());
  const auto& editor = session.root()->state().media.picture_editor;
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->crop.width, 300);
  EXPECT_EQ(editor->crop.height, 600);

  // Zoom with the slider from the keyboard, move the square with the arrow keys.
  session.wait_for(QStringLiteral("image-editor-zoom-percent"), "text", QStringLiteral("100%"));
  for (int press = 0; press < 8 && focused_name(session) != QStringLiteral("avatar-zoom"); ++press) session.key(Qt::Key_Tab);
  ASSERT_EQ(focused_name(session), QStringLiteral("avatar-zoom"));
  session.key(Qt::Key_End);
  session.wait_for(QStringLiteral("image-editor-zoom-percent"), "text", QStringLiteral("400%"));
  session.click(QStringLiteral("reset-image-editor"));
  session.wait_for(QStringLiteral("image-editor-zoom-percent"), "text", QStringLiteral("100%"));
  session.click(QStringLiteral("image-crop-pan"));
  session.key(Qt::Key_Down, Qt::ShiftModifier);
  // The picture moves down: the square's centre moves up over it.
  ASSERT_TRUE(wait_until([&] { return editor && editor->crop.center.y < 300; }));
  session.screenshot(QStringLiteral("image-editor"));

  // A stalled upload ends with its failure; the editor can then be closed or tried again.
  ui::port::picture_upload_timeout() = std::chrono::milliseconds(1500);
  hs.set_fault({{"delay_ms", 5000}});
  session.click(QStringLiteral("apply-image-editor"));
  session.wait_for(QStringLiteral("apply-image-editor"), "text", QStringLiteral("Uploading…"));
  EXPECT_FALSE(session.item(QStringLiteral("cancel-image-editor"))->isEnabled());
  session.wait_for(QStringLiteral("image-editor-error"), "text", QStringLiteral("Could not upload picture: Upload timed out"));
  EXPECT_TRUE(session.item(QStringLiteral("cancel-image-editor"))->isEnabled());
  hs.clear_faults();
  ui::port::picture_upload_timeout() = ui::port::picture_upload_limit;
  QTest::qWait(4000);  // the delayed answers of the stalled requests drain

  session.click(QStringLiteral("apply-image-editor"));
  session.wait_for_text(QStringLiteral("Profile picture updated"));
  EXPECT_FALSE(session.root()->state().media.picture_editor);
  const HttpResult profile = hs.request("GET", "/_matrix/client/v3/profile/" + TestHomeserver::encode(alice.user_id) + "/avatar_url");
  ASSERT_EQ(profile.status, 200) << profile.raw;
  const std::string avatar = profile.body.value("avatar_url", "");
  EXPECT_TRUE(avatar.starts_with("mxc://")) << profile.raw;
  EXPECT_EQ(session.root()->state().own_avatar_url, avatar);
  // What the homeserver holds is the upright crop: the picture's red half is on top, so both top
  // corners are red (a crop of the stored, unturned file would be red on the left, blue on the right).
  const HttpResult stored = hs.request("GET", "/_matrix/media/v3/download/" + avatar.substr(std::string("mxc://").size()));
  ASSERT_EQ(stored.status, 200);
  const QImage uploaded = QImage::fromData(QByteArray::fromStdString(stored.raw));
  ASSERT_FALSE(uploaded.isNull());
  EXPECT_EQ(uploaded.width(), uploaded.height());
  for (const QPoint corner : {QPoint(2, 2), QPoint(uploaded.width() - 3, 2)}) {
    const QColor c = uploaded.pixelColor(corner);
    EXPECT_TRUE(c.red() > 150 && c.blue() < 110) << corner.x() << ": " << c.name().toStdString();
  }
}

}  // namespace image_viewer_window_test
}  // namespace tovren::testing
