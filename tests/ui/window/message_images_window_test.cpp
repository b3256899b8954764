// A message's media as the other user sent it: an image drawn in its tile from the picture the
// window downloaded into the account's media cache, an encrypted image decrypted and drawn from
// memory (nothing of it written to the cache), an image whose media is gone saying so, and a file
// as its card with its name; then a busy conversation of two users (grouped rows, a reply,
// reactions, an image, a deleted row) for its screenshot; and rows handed from picture messages to
// text messages while scrolling showing a tile only for their own picture.
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "mx/crypto/attachments.h"
#include "signed_in_window.h"
#include "ui/media_cache/cache_key.h"
#include "ui/root/tovren.h"
#include "ui/session_port/message_images.h"

namespace tovren::testing {
namespace message_images_window_test {

namespace fs = std::filesystem;
using nlohmann::json;

std::string image_message(TestHomeserver& hs, const TestUser& from, const std::string& room, const std::string& reference,
                          int width, int height) {
  return hs.send_event(from, room, "m.room.message",
                       {{"msgtype", "m.image"},
                        {"body", "picture.png"},
                        {"url", reference},
                        {"info", {{"mimetype", "image/png"}, {"w", width}, {"h", height}, {"size", 1000}}}});
}

// The colour drawn at the centre of the item, once its picture is shown.
QColor drawn_centre(WindowSession& session, const QString& name) {
  session.wait_for(name, "visible", true);
  QQuickItem* image = session.item(name);
  for (int tries = 0; tries < 1500 && image->property("status").toInt() != 1; ++tries) QTest::qWait(10);  // Image.Ready
  if (image->property("status").toInt() != 1) throw WindowTestFailure(("the picture " + name + " never loaded").toStdString());
  QTest::qWait(50);
  const QImage frame = session.window()->grabWindow();
  const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2)) * session.window()->devicePixelRatio();
  return frame.pixelColor(centre.toPoint());
}

// Whether an item under `within`, shown or hidden, has a name starting with `prefix`; the first such name.
QString named_child_starting(QQuickItem* within, const QString& prefix) {
  for (QQuickItem* child : within->childItems()) {
    if (child->objectName().startsWith(prefix)) return child->objectName();
    if (QString found = named_child_starting(child, prefix); !found.isEmpty()) return found;
  }
  return {};
}
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

QString shown_text(QQuickItem* within, const char* name) {
  QQuickItem* item = shown_child(within, QString::fromLatin1(name));
  if (!item) throw WindowTestFailure(std::string("nothing shown named ") + name);
  return item->property("text").toString();
}

TEST(MessageImagesWindow, AnImageOfTheOtherUserIsDrawnFromTheCacheAndAFileShowsItsCard) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));

  const std::string png = solid_png(QColor(220, 30, 40));
  const std::string reference = upload_png(hs, bob, png);
  const std::string image = image_message(hs, bob, room, reference, 800, 600);
  // The same kind of picture, encrypted: the homeserver holds only its ciphertext.
  const std::string secret_png = solid_png(QColor(40, 200, 90));
  auto encrypted = mx::crypto::encrypt_attachment(mx::crypto::Bytes(secret_png.begin(), secret_png.end()));
  json secret_file = encrypted.file;
  secret_file["url"] = upload_png(hs, bob, std::string(encrypted.ciphertext.begin(), encrypted.ciphertext.end()));
  const std::string secret = hs.send_event(bob, room, "m.room.message",
                                           {{"msgtype", "m.image"},
                                            {"body", "secret.png"},
                                            {"file", secret_file},
                                            {"info", {{"mimetype", "image/png"}, {"w", 64}, {"h", 64}}}});
  const std::string gone = image_message(hs, bob, room, "mxc://localhost/NoSuchMedia", 64, 64);
  const std::string file = hs.send_event(bob, room, "m.room.message",
                                         {{"msgtype", "m.file"},
                                          {"body", "../minutes.pdf"},
                                          {"filename", "../minutes.pdf"},
                                          {"url", reference},
                                          {"info", {{"mimetype", "application/pdf"}, {"size", 1000}}}});

  // The picture in its tile: 800 x 600 fits 420 x 315.
  QQuickItem* image_row = wait_for_message(session, image);
  const QString picture = QStringLiteral("chat-image-message-%1").arg(QString::fromStdString(image));
  EXPECT_TRUE(near(drawn_centre(session, picture), QColor(220, 30, 40)));
  QQuickItem* tile = shown_child(image_row, QStringLiteral("message-image-tile"));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->width(), 420);
  EXPECT_EQ(tile->height(), 315);
  EXPECT_EQ(shown_child(image_row, QStringLiteral("message-image-placeholder")), nullptr);

  // Its one file in the account's cache holds the bytes the homeserver served as its thumbnail
  // (the test homeserver's thumbnail is the picture itself), named as a thumbnail's.
  const auto& files = session.root()->state().image_cache->files;
  ASSERT_TRUE(files.contains(image));
  const fs::path kept = files.at(image);
  EXPECT_EQ(kept.filename().string(), ui::port::message_image_cache_key(reference, true) + ".png");
  EXPECT_EQ(kept.parent_path().filename(), "images");
  EXPECT_EQ(file_bytes(kept), png);

  // The encrypted picture is drawn at its own size from memory; the cache folder holds only the
  // plain picture's file.
  QQuickItem* secret_row = wait_for_message(session, secret);
  const QString decrypted = QStringLiteral("chat-picture-message-%1").arg(QString::fromStdString(secret));
  session.wait_for(decrypted, "hasPicture", true);
  QQuickItem* secret_tile = shown_child(secret_row, QStringLiteral("message-image-tile"));
  ASSERT_NE(secret_tile, nullptr);
  EXPECT_EQ(secret_tile->width(), 64);
  QTest::qWait(50);
  const QImage frame = session.window()->grabWindow();
  const QPointF centre = secret_tile->mapToScene(QPointF(32, 32)) * session.window()->devicePixelRatio();
  EXPECT_TRUE(near(frame.pixelColor(centre.toPoint()), QColor(40, 200, 90)));
  EXPECT_FALSE(session.root()->state().image_cache->files.contains(secret));
  std::vector<fs::path> kept_files;
  for (const auto& entry : fs::directory_iterator(kept.parent_path())) kept_files.push_back(entry.path());
  EXPECT_EQ(kept_files, std::vector<fs::path>{kept});

  // Media the homeserver does not have: the tile says so.
  QQuickItem* gone_row = wait_for_message(session, gone);
  for (int tries = 0; tries < 1500; ++tries) {
    QQuickItem* text = shown_child(gone_row, QStringLiteral("message-image-placeholder"));
    if (text && text->property("text").toString() == QStringLiteral("Unable to load image")) break;
    QTest::qWait(10);
  }
  EXPECT_EQ(shown_text(gone_row, "message-image-placeholder"), QStringLiteral("Unable to load image"));
  // And the window's status line says why.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* line = session.item(QStringLiteral("status-line"));
    return line && line->isVisible() && line->property("text").toString().startsWith(QStringLiteral("Image preview failed: "));
  }, 5000)) << (session.item(QStringLiteral("status-line")) ? session.item(QStringLiteral("status-line"))->property("text").toString().toStdString() : "");

  // A file: its card with the name's last part and what the card offers.
  QQuickItem* file_row = wait_for_message(session, file);
  QQuickItem* card = shown_child(file_row, QStringLiteral("download-attachment-%1").arg(QString::fromStdString(file)));
  ASSERT_NE(card, nullptr);
  EXPECT_LE(card->width(), 420);
  EXPECT_EQ(shown_text(card, "attachment-name"), QStringLiteral("minutes.pdf"));
  EXPECT_EQ(shown_text(card, "attachment-status"), QStringLiteral("Save attachment"));
  session.screenshot(QStringLiteral("message-images"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MessageImagesWindow, BusyConversationOfTwoUsers) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));

  hs.send_message(bob, room, "Morning! Photos from the hike are up.");
  hs.send_message(bob, room, "The view from the ridge was worth the climb.");
  const std::string image = image_message(hs, bob, room, upload_png(hs, bob, solid_png(QColor(60, 140, 200), 480, 270)), 480, 270);
  const std::string question = hs.send_message(alice, room, "Lovely. Which trail did you take?");
  hs.send_event(bob, room, "m.room.message",
                {{"msgtype", "m.text"},
                 {"body", "The north loop, about 12 km."},
                 {"m.relates_to", {{"m.in_reply_to", {{"event_id", question}}}}}});
  for (const auto& [who, key] : {std::pair{&alice, "👍"}, std::pair{&bob, "👍"}, std::pair{&alice, "🏔️"}})
    hs.send_event(*who, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", image}, {"key", key}}}});
  const std::string oops = hs.send_message(alice, room, "Sent to the wrong room, sorry");
  hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/redact/" + TestHomeserver::encode(oops) + "/t1",
             json{{"reason", "wrong room"}}, alice.access_token);
  const std::string last = hs.send_message(alice, room, "Same time next week?");

  wait_for_message(session, last);
  session.wait_for_text(QStringLiteral("Reason: wrong room"));
  EXPECT_TRUE(near(drawn_centre(session, QStringLiteral("chat-image-message-%1").arg(QString::fromStdString(image))),
                   QColor(60, 140, 200)));
  session.wait_for_text(QStringLiteral("The north loop, about 12 km."));
  // Sender names in their colour, grey on the deleted message.
  auto sender_colour = [&](const std::string& event_id) {
    QQuickItem* name = shown_child(wait_for_message(session, event_id), QStringLiteral("message-sender"));
    return name ? name->property("color").value<QColor>() : QColor();
  };
  EXPECT_EQ(sender_colour(question), QColor(0x57, 0xC7, 0xA1));
  EXPECT_EQ(sender_colour(oops), QColor(0x94, 0x9B, 0xA4));
  session.screenshot(QStringLiteral("timeline-busy-conversation"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Scrolling hands the rows that leave the list to the messages that come into it; a row that drew
// a picture keeps its tile hidden for a text message. Every row shown on the way up and back down
// has a tile only when its message is a picture, named for that message alone.
TEST(MessageImagesWindow, RowsHandedOnWhileScrollingShowATileOnlyForTheirOwnPicture) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string reference = upload_png(hs, bob, solid_png(QColor(220, 30, 40)));
  std::vector<std::pair<std::string, bool>> messages;  // event id, a picture
  for (int i = 0; i < 40; ++i) {
    const bool picture = i % 4 == 1;
    messages.emplace_back(picture ? image_message(hs, bob, room, reference, 120, 90)
                                  : hs.send_message(bob, room, "Line " + std::to_string(i) + " of the holiday notes"),
                          picture);
  }

  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, messages.back().first);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(list);
  auto wrong_tiles = [&]() -> std::string {
    std::string wrong;
    int shown = 0;
    for (const auto& [event, picture] : messages) {
      QQuickItem* row = session.item(QStringLiteral("message-") + QString::fromStdString(event));
      if (!row || !row->isVisible()) continue;
      ++shown;
      const QString named = named_child_starting(row, QStringLiteral("chat-image-message-"));
      const bool tile = shown_child(row, QStringLiteral("message-image-tile")) != nullptr;
      if (picture && (!tile || named != QStringLiteral("chat-image-message-") + QString::fromStdString(event)))
        wrong += event + " lacks its own tile\n";
      if (!picture && (tile || !named.isEmpty())) wrong += event + " shows or names a tile: " + named.toStdString() + "\n";
    }
    return shown == 0 ? std::string("no rows shown") : wrong;
  };
  auto rows_match = [&] {
    std::string wrong;
    const bool matched = QTest::qWaitFor([&] { wrong = wrong_tiles(); return wrong.empty(); }, 10000);
    EXPECT_TRUE(matched) << wrong;
    return matched;
  };
  const QString first = QStringLiteral("message-") + QString::fromStdString(messages.front().first);
  wheel_through_timeline(session, list, first, rows_match);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The list idles a moment after the room opens: its rows make, hidden, the parts only some
// messages show. Scrolling then hands those rows messages with a reply, reactions or a picture
// and messages without: every row shown on the way up and back down shows its own quote, chips and
// tile, and a part made ahead that its message does not have never shows.
TEST(MessageImagesWindow, PartsMadeAheadShowOnlyForTheMessagesThatHaveThem) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string reference = upload_png(hs, bob, solid_png(QColor(40, 160, 90)));
  struct Sent {
    std::string event;
    std::string reply_text;  // the quoted message's text; empty without a reply
    bool reaction = false;
    bool picture = false;
  };
  std::vector<Sent> messages;
  for (int i = 0; i < 40; ++i) {
    Sent m;
    const std::string body = "Note " + std::to_string(i) + " about the trip";
    m.picture = i % 7 == 4;
    if (m.picture) {
      m.event = image_message(hs, bob, room, reference, 120, 90);
    } else if (i % 3 == 2 && !messages.empty() && !messages.back().picture) {
      m.reply_text = "Note " + std::to_string(i - 1) + " about the trip";
      m.event = hs.send_event(alice, room, "m.room.message",
                              {{"msgtype", "m.text"},
                               {"body", body},
                               {"m.relates_to", {{"m.in_reply_to", {{"event_id", messages.back().event}}}}}});
    } else {
      m.event = hs.send_message(i % 2 ? alice : bob, room, body);
    }
    if (i % 5 == 1) {
      m.reaction = true;
      hs.send_event(bob, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", m.event}, {"key", "👍"}}}});
    }
    messages.push_back(std::move(m));
  }

  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, messages.back().event);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(list);
  // Every row the list holds, shown or pooled, made its parts while the list idled.
  QQuickItem* rows = list->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(rows);
  const auto all_made_ahead = [&] {
    int made = 0;
    for (QQuickItem* row : rows->childItems()) {
      const QVariant ahead = row->property("partsAhead");
      if (!ahead.isValid()) continue;
      if (!ahead.toBool()) return false;
      ++made;
    }
    return made > 0;
  };
  ASSERT_TRUE(QTest::qWaitFor(all_made_ahead, 20000)) << "the rows never made their parts ahead";

  auto wrong_parts = [&]() -> std::string {
    std::string wrong;
    int shown = 0;
    for (const Sent& m : messages) {
      QQuickItem* row = session.item(QStringLiteral("message-") + QString::fromStdString(m.event));
      if (!row || !row->isVisible()) continue;
      ++shown;
      const std::string& id = m.event;
      QQuickItem* quote = shown_child(row, QStringLiteral("reply-preview"));
      if (m.reply_text.empty() && quote) wrong += id + " shows a quote it has none of\n";
      if (!m.reply_text.empty()) {
        QQuickItem* text = quote ? shown_child(quote, QStringLiteral("reply-preview-text")) : nullptr;
        if (!text || text->property("text").toString().toStdString() != m.reply_text) wrong += id + " lacks its quote\n";
      }
      const QString chip = QStringLiteral("message-reaction-%1-0-key").arg(row->property("index").toInt());
      QQuickItem* key = shown_child(row, chip);
      if (m.reaction && (!key || key->property("text").toString() != QStringLiteral("👍"))) wrong += id + " lacks its chip\n";
      if (!m.reaction && named_child_starting(row, QStringLiteral("message-reaction-")).size() > 0)
        wrong += id + " names a chip it has none of\n";
      const bool tile = shown_child(row, QStringLiteral("message-image-tile")) != nullptr;
      const QString named = named_child_starting(row, QStringLiteral("chat-image-message-"));
      if (m.picture && (!tile || named != QStringLiteral("chat-image-message-") + QString::fromStdString(id)))
        wrong += id + " lacks its own tile\n";
      if (!m.picture && (tile || !named.isEmpty())) wrong += id + " shows or names a tile: " + named.toStdString() + "\n";
    }
    return shown == 0 ? std::string("no rows shown") : wrong;
  };
  auto rows_match = [&] {
    std::string wrong;
    const bool matched = QTest::qWaitFor([&] { wrong = wrong_parts(); return wrong.empty(); }, 10000);
    EXPECT_TRUE(matched) << wrong;
    return matched;
  };
  const QString first = QStringLiteral("message-") + QString::fromStdString(messages.front().event);
  wheel_through_timeline(session, list, first, rows_match, QStringLiteral("timeline-parts-made-ahead-at-start"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace message_images_window_test
}  // namespace tovren::testing
