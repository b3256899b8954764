// Files reach the open conversation's draft three ways: the attach button's file chooser (the
// desktop portal, here the test's own on the private session bus), a drop of file links on the
// conversation, and a picture pasted into the composer. Each is copied into the account's
// attachments folder first and shows as a card in the tray above the composer; a picture pasted in a
// format a message does not name (TIFF, SVG) is redrawn as PNG. The tray's remove button takes one
// out, and its copy goes once the drafts file no longer names it. Where no desktop portal answers, the
// attach button opens Qt's own file dialog instead, and the file picked there is sent. Each file of a
// draft shows as sent as soon as the homeserver takes it, while the next one is still on its way; a
// file the homeserver took counts as sent even when the drafts file cannot record it.
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drafts/draft_store.h"
#include "qt_file_dialog.h"
#include "signed_in_window.h"
#include "test_file_portal.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace attachments_window_test {

namespace fs = std::filesystem;

bool is_png(const std::string& bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&out, format)) << format;
  return bytes;
}

// The attachments of the room's draft as the account's drafts store holds them.
std::vector<PendingAttachment> stored_attachments(WindowSession& session, const std::string& room) {
  std::shared_ptr<DraftStore> store = session.root()->state().timeline.drafts.store;
  if (!store) return {};
  return store->with_state([&](const DraftArchive& archive) {
    auto found = archive.drafts.find(room);
    return found == archive.drafts.end() ? std::vector<PendingAttachment>{} : found->second.attachments;
  });
}

// The cards of the tray (the sideways list makes only those near its view); none while it is hidden.
int shown_cards(WindowSession& session) {
  QQuickItem* tray = session.item(QStringLiteral("pending-attachments"));
  if (!tray || !tray->isVisible()) return 0;
  return static_cast<int>(tray->property("cards").toList().size());
}

void wait_for_cards(WindowSession& session, int count) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_cards(session) == count; }, 15000))
      << "the tray shows " << shown_cards(session) << " cards, not " << count;
}

// A drag of file links from the desktop onto the conversation, as the window receives it: enter,
// move over the timeline, drop. Returns the drop zone's opacity while the drag was over the column.
double drop_files(WindowSession& session, const std::vector<fs::path>& files) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
  data->setUrls(urls);
  QQuickItem* timeline = session.item(QStringLiteral("chat-file-drop"));
  EXPECT_NE(timeline, nullptr);
  const QPointF point = timeline->mapToScene(QPointF(timeline->width() / 2, timeline->height() / 3));
  QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(session.window(), &enter);
  QDragMoveEvent move(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(session.window(), &move);
  QTest::qWait(0);
  const double shown = session.item(QStringLiteral("chat-file-drop-zone"))->opacity();
  QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(session.window(), &drop);
  EXPECT_TRUE(drop.isAccepted()) << "the conversation did not take the drop";
  delete data;
  return shown;
}

// Puts the data on the clipboard and pastes into the composer as the user does.
void paste(WindowSession& session, QMimeData* data) {
  QGuiApplication::clipboard()->setMimeData(data);
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_V, Qt::ControlModifier);
}

TEST(AttachmentsWindow, FilesPickedDroppedAndPastedJoinTheDraftAsCopiesWithTheirCards) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered()) << "the test portal could not take its bus name";
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  open_room(session, room, QStringLiteral("Lobby"));

  // The room is not encrypted: the strip above the composer says so.
  session.wait_for(QStringLiteral("encryption-strip-text"), "text", QStringLiteral("Not end-to-end encrypted"));
  // Amber, with the warning sign; resting on it says what that means.
  QQuickItem* strip = session.item(QStringLiteral("encryption-strip-text"));
  EXPECT_EQ(strip->property("colour").value<QColor>(), QColor(0xF2C078));
  EXPECT_EQ(strip->property("iconName").toString(), QStringLiteral("warning"));
  const QString meaning = QStringLiteral("Not end-to-end encrypted. The server handling this conversation can access its content.");
  EXPECT_EQ(strip->property("tooltip").toString(), meaning);
  session.hover(strip);
  session.wait_for_text(meaning);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  session.wait_for(QStringLiteral("add-attachment"), "enabled", true);

  const fs::path outside = session.directory() / "outside";
  fs::create_directories(outside);
  const fs::path photo = outside / "photo.png", notes = outside / "quarterly notes with a long name for the card.pdf",
                 report = outside / "report.txt";
  write_file(photo, solid_png(QColor("#3a7bd5"), 120, 80));
  write_file(notes, "%PDF-1.4\n% notes\n");
  write_file(report, "figures\n");

  // The attach button asks the portal for several files, no folders, titled "Add files".
  portal.answer_with({photo, notes});
  session.click(QStringLiteral("add-attachment"));
  wait_for_cards(session, 2);
  EXPECT_EQ(portal.calls(), 1);
  EXPECT_EQ(portal.last_title(), QStringLiteral("Add files"));
  EXPECT_TRUE(portal.last_options().value(QStringLiteral("multiple")).toBool());
  EXPECT_FALSE(portal.last_options().value(QStringLiteral("directory")).toBool());

  // A cancelled chooser adds nothing.
  portal.answer_with({});
  session.click(QStringLiteral("add-attachment"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls() == 2; }, 15000));
  QTest::qWait(50);
  EXPECT_EQ(shown_cards(session), 2);

  // A drop of a file link on the conversation: the zone shows while the drag is over the column.
  EXPECT_EQ(session.item(QStringLiteral("chat-file-drop-zone"))->opacity(), 0.0);
  EXPECT_EQ(drop_files(session, {report}), 1.0);
  wait_for_cards(session, 3);

  // Pasted pictures: PNG kept, TIFF and SVG redrawn as PNG.
  const QImage picture = QImage::fromData(QByteArray::fromStdString(solid_png(QColor("#d53a7b"), 40, 30)));
  struct PasteCase {
    const char* mime_type;
    QByteArray bytes;
  };
  const std::vector<PasteCase> pastes = {
      {"image/png", encoded(picture, "PNG")},
      {"image/tiff", encoded(picture, "TIFF")},
      {"image/svg+xml", QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='16'>"
                                          "<rect width='24' height='16' fill='#57c7a1'/></svg>")},
  };
  int cards = 3;
  for (const PasteCase& c : pastes) {
    SCOPED_TRACE(c.mime_type);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(c.mime_type), c.bytes);
    paste(session, data);
    wait_for_cards(session, ++cards);
  }
  // Text on the clipboard is the field's own paste: no card.
  auto* text = new QMimeData;
  text->setText(QStringLiteral("plain words"));
  paste(session, text);
  session.wait_for(QStringLiteral("composer-input"), "text", QStringLiteral("plain words"));
  EXPECT_EQ(shown_cards(session), cards);

  // The draft holds copies inside the account's attachments folder, never the picked files.
  std::vector<PendingAttachment> stored = stored_attachments(session, room);
  ASSERT_EQ(stored.size(), 6u);
  const std::vector<std::string> names = {"photo.png", notes.filename().string(), "report.txt",
                                          "pasted-image.png", "pasted-image.png", "pasted-image.png"};
  const fs::path folder = session.root()->state().timeline.drafts.store->attachments_dir();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(stored[i].name, names[i]);
    EXPECT_EQ(stored[i].path.parent_path(), folder);
    EXPECT_TRUE(fs::exists(stored[i].path));
    EXPECT_EQ(stored[i].image, i == 0 || i >= 3);
  }
  EXPECT_EQ(file_bytes(stored[0].path), file_bytes(photo));
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_EQ(stored[i].path.extension(), ".png");
    EXPECT_TRUE(is_png(file_bytes(stored[i].path))) << stored[i].path;
  }
  // The picture's card shows the copy; a file's card the download sign; the name in full as its tooltip.
  EXPECT_TRUE(session.item(QStringLiteral("pending-attachment-preview-0"))->isVisible());
  EXPECT_TRUE(session.item(QStringLiteral("pending-attachment-file-1"))->isVisible());
  EXPECT_EQ(session.item(QStringLiteral("pending-attachment-name-1"))->property("text").toString().toStdString(), names[1]);

  // The drafts file names every copy once the saves after the copies are done.
  const fs::path drafts_file = session.root()->state().timeline.drafts.store->account_dir() / "drafts.json";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::string file = file_bytes(drafts_file);
    for (const auto& a : stored)
      if (file.find(a.path.filename().string()) == std::string::npos) return false;
    return true;
  }, 15000)) << file_bytes(drafts_file);
  session.screenshot(QStringLiteral("composer-attachment-tray"));

  // Removing the first card: the others move up, the copy is deleted after the save.
  session.click(QStringLiteral("remove-attachment-0"));
  wait_for_cards(session, 5);
  session.wait_for(QStringLiteral("pending-attachment-name-0"), "text", QString::fromStdString(names[1]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(stored[0].path); }, 15000)) << "the removed copy stayed";
  EXPECT_TRUE(fs::exists(photo)) << "the user's own file is never touched";
  EXPECT_EQ(stored_attachments(session, room).size(), 5u);

  // Enter sends the draft: its files arrive as pictures and files with their MIME types, the text as
  // the first file's caption; the tray is empty at once, and the messages are drawn in the timeline.
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_Return);
  wait_for_cards(session, 0);
  struct Arrival {
    std::string body, msgtype, mimetype, file_name;
  };
  const std::vector<Arrival> arrivals = {
      {"plain words", "m.file", "application/octet-stream", names[1]},
      {"report.txt", "m.file", "application/octet-stream", "report.txt"},
      {"pasted-image.png", "m.image", "image/png", "pasted-image.png"},
      {"pasted-image.png", "m.image", "image/png", "pasted-image.png"},
      {"pasted-image.png", "m.image", "image/png", "pasted-image.png"},
  };
  std::vector<nlohmann::json> sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    sent.clear();
    HttpResult page = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/messages?dir=b&limit=50",
                                 nullptr, alice.access_token);
    if (page.status != 200) return false;
    for (const auto& event : page.body["chunk"])  // newest first
      if (event.value("type", "") == "m.room.message") sent.insert(sent.begin(), event);
    return sent.size() >= arrivals.size();
  }, 30000)) << "the homeserver has " << [&] {
    std::string bodies;
    for (const auto& e : sent) bodies += " [" + e["content"].value("msgtype", "") + " " + e["content"].value("body", "") + "]";
    return bodies;
  }();
  ASSERT_EQ(sent.size(), arrivals.size()) << "each part of the draft arrives once";
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    SCOPED_TRACE(arrivals[i].body);
    const nlohmann::json& content = sent[i]["content"];
    EXPECT_EQ(content.value("body", ""), arrivals[i].body);
    EXPECT_EQ(content.value("msgtype", ""), arrivals[i].msgtype);
    EXPECT_EQ(content["info"].value("mimetype", ""), arrivals[i].mimetype);
    EXPECT_TRUE(content.value("url", "").starts_with("mxc://"));
    EXPECT_EQ(content.value("filename", content.value("body", "")), arrivals[i].file_name);
  }
  wait_for_message(session, sent[0]["event_id"].get<std::string>());
  // The pasted PNG and the redrawn TIFF and SVG all decode as the pictures of their messages.
  for (std::size_t i = 2; i < 5; ++i) {
    const std::string event_id = sent[i]["event_id"].get<std::string>();
    wait_for_message(session, event_id);
    const QString picture = QStringLiteral("chat-image-message-%1").arg(QString::fromStdString(event_id));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QQuickItem* image = session.item(picture);
      return image && image->isVisible() && image->property("status").toInt() == 1;  // Image.Ready
    }, 15000)) << "the picture of " << event_id << " is not drawn";
  }
  session.screenshot(QStringLiteral("attachments-sent"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Many X11 desktops run no portal: the attach button then opens Qt's own file dialog, titled as the
// portal's chooser would be, and the file picked there joins the draft and is sent.
TEST(AttachmentsWindow, WithoutADesktopPortalQtsOwnDialogPicksTheFileThatIsSent) {
  WindowSession session({.homeserver = true});
  NoDesktopPortal no_portal;
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  open_room(session, room, QStringLiteral("Lobby"));
  session.wait_for(QStringLiteral("add-attachment"), "enabled", true);
  const fs::path notes = session.directory() / "outside" / "minutes.txt";
  write_file(notes, "minutes of the meeting\n");

  session.click(QStringLiteral("add-attachment"));
  QFileDialog* dialog = wait_for_file_dialog();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add files"));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_TRUE(dialog->isModal());
  session.screenshot(QStringLiteral("attachments-qt-file-dialog"));
  choose_in_file_dialog(dialog, QString::fromStdString(notes.string()));
  wait_for_cards(session, 1);
  session.wait_for(QStringLiteral("pending-attachment-name-0"), "text", QStringLiteral("minutes.txt"));
  EXPECT_EQ(session.root()->state().status_text.find("Could not open the file chooser"), std::string::npos)
      << session.root()->state().status_text;

  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_Return);
  wait_for_cards(session, 0);
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const nlohmann::json& event : room_events(hs, alice, room))
      if (event.value("type", "") == "m.room.message" && event["content"].value("body", "") == "minutes.txt") sent = event;
    return !sent.is_null();
  }, 30000)) << "the file never reached the homeserver";
  EXPECT_EQ(sent["content"].value("msgtype", ""), "m.file");
  EXPECT_TRUE(sent["content"].value("url", "").starts_with("mxc://"));
  wait_for_message(session, sent["event_id"].get<std::string>());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The rows of the draft's files still waiting for their events, and how many of them are still sending.
struct LocalRows {
  int shown = 0;
  int sending = 0;
};
void count_local_rows(QQuickItem* item, LocalRows& rows) {
  if (!item || !item->isVisible()) return;
  if (item->objectName().startsWith(QStringLiteral("message-local:"))) {
    ++rows.shown;
    if (item->property("pending").toBool()) ++rows.sending;
  }
  for (QQuickItem* child : item->childItems()) count_local_rows(child, rows);
}

TEST(AttachmentsWindow, EachFileOfADraftShowsAsSentOnceTheHomeserverTakesIt) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  session.wait_for(QStringLiteral("add-attachment"), "enabled", true);
  const fs::path first = session.directory() / "outside" / "agenda.txt";
  const fs::path second = session.directory() / "outside" / "minutes.txt";
  write_file(first, "the agenda\n");
  write_file(second, "the minutes\n");
  drop_files(session, {first, second});
  wait_for_cards(session, 2);

  // No echo reaches the window (its syncs are held), and every answer of the homeserver takes a
  // while, so the second file is still on its way for seconds after the first was taken: the first
  // one's row shows as sent meanwhile, the second's as sending.
  hold_syncs(session, [&] { hs.send_message(alice, room, "Files follow"); });
  hs.set_fault({{"delay_ms", 1500}});
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_Return);
  wait_for_cards(session, 0);
  LocalRows rows;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    rows = {};
    count_local_rows(session.window()->contentItem(), rows);
    return rows.shown == 2 && rows.sending == 1;
  }, 15000)) << rows.shown << " rows, " << rows.sending << " sending";
  session.screenshot(QStringLiteral("attachments-first-of-two-sent"));

  // The second one goes too; the echoes then take both rows.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    rows = {};
    count_local_rows(session.window()->contentItem(), rows);
    return rows.sending == 0;
  }, 30000)) << "the second file is still sending";
  hs.clear_faults();
  std::vector<std::string> sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    sent.clear();
    for (const nlohmann::json& event : room_events(hs, alice, room)) {
      const std::string body = event["content"].value("body", "");
      if (body == "agenda.txt" || body == "minutes.txt") sent.push_back(event["event_id"].get<std::string>());
    }
    return sent.size() == 2;
  }, 30000)) << "the files never both reached the homeserver";
  for (const std::string& event_id : sent) wait_for_message(session, event_id);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    rows = {};
    count_local_rows(session.window()->contentItem(), rows);
    return rows.shown == 0;
  }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(AttachmentsWindow, FilesTheHomeserverTookAreSentEvenWhenTheDraftsFileCannotRecordThem) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  session.wait_for(QStringLiteral("add-attachment"), "enabled", true);
  const fs::path file = session.directory() / "XDG_DATA_HOME" / "tovren" / "drafts" /
                        session.root()->state().saved_accounts.accounts.at(0).id / "drafts.json";
  const fs::path first = session.directory() / "outside" / "agenda.txt";
  const fs::path second = session.directory() / "outside" / "minutes.txt";
  write_file(first, "the agenda\n");
  write_file(second, "the minutes\n");
  drop_files(session, {first, second});
  wait_for_cards(session, 2);

  // The send is recorded before anything leaves; then the drafts file can no longer be written
  // while the homeserver takes the files, slowly.
  hs.set_fault({{"delay_ms", 800}});
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return file_bytes(file).find("minutes.txt") != std::string::npos &&
                                           file_bytes(file).find("\"sending\":true") != std::string::npos; }, 15000))
      << file_bytes(file);
  fs::remove_all(file);
  fs::create_directories(file / "in-the-way");

  // Both files arrive once; the composer says the progress was not saved, no row says "Not sent".
  std::vector<std::string> sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    sent.clear();
    for (const nlohmann::json& event : room_events(hs, alice, room)) {
      const std::string body = event["content"].value("body", "");
      if (body == "agenda.txt" || body == "minutes.txt") sent.push_back(event["event_id"].get<std::string>());
    }
    return sent.size() == 2;
  }, 30000)) << "the files never both reached the homeserver";
  QString shown;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    shown = text_of(session, QStringLiteral("drafts-error-text"));
    return shown.startsWith(QStringLiteral("Could not save send progress: "));
  }, 30000)) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral(". Retry saving drafts before closing."))) << shown.toStdString();
  hs.clear_faults();
  for (const std::string& event_id : sent) wait_for_message(session, event_id);
  EXPECT_EQ(session.root()->state().status_text.find("Could not send message"), std::string::npos)
      << session.root()->state().status_text;
  EXPECT_FALSE(shown_child(session.window()->contentItem(), QStringLiteral("send-failed")));
  session.screenshot(QStringLiteral("attachments-sent-progress-unsaved"));
  fs::remove_all(file);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace attachments_window_test
}  // namespace tovren::testing
