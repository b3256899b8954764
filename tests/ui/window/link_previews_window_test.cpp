// Link previews through the real window: a link in a received message gets a card made from the
// page (title, description, picture), whose picture opens in the image viewer; after a restart the
// card comes from the account's cache without asking the page again; a message the user sends with
// a link carries the page's preview; a link to a private address gets no card and its server never
// hears from us; a slow page does not hold a send back beyond the preview's time limit; in an
// encrypted room the cards come from the senders' previews alone and no page hears from us.
//
// The pages live on a loopback server. The preview fetch refuses loopback addresses, so the test
// gives the fetch a resolver of its own: the page's name stands for a public address, and
// connections to that address go to the loopback server.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "link_preview/preview_fetch.h"
#include "platform_matrix_crypto/homeserver_support.h"
#include "link_preview/preview_server.h"
#include "link_preview/test_seams.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace link_previews_window_test {

std::string png_bytes(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return out.toStdString();
}

// The pages, on the loopback server the preview tests share; the fetch reaches it through a
// network of the test's own.
class PageServer {
 public:
  PageServer() {
    httplib::Server& http = server_.http();
    http.Get("/story", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><title>ignored</title><meta property=\"og:title\" content=\"Lanterns over the harbour\">"
          "<meta property=\"og:description\" content=\"A thousand paper lanterns lit the bay last night.\">"
          "<meta property=\"og:image\" content=\"/cover.png\"></head><body>story</body></html>",
          "text/html");
    });
    http.Get("/cover.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(png_bytes(800, 420, QColor(230, 140, 40)), "image/png");
    });
    // A page whose picture comes a moment after its card.
    http.Get("/late-picture", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta property=\"og:title\" content=\"Lanterns, later\"><meta property=\"og:image\" content=\"/late.png\">",
                      "text/html");
    });
    http.Get("/late.png", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content(png_bytes(800, 420, QColor(40, 120, 230)), "image/png");
    });
    http.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta property=\"og:title\" content=\"Inside\">", "text/html");
    });
    http.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(15));
      res.set_content("<meta property=\"og:title\" content=\"Too late\">", "text/html");
    });
    server_.start();
    link_preview::set_preview_network(link_preview::testing::test_network(
        {{QStringLiteral("news.test"), {link_preview::testing::page_address}},
         {QStringLiteral("intranet.test"), {QHostAddress(QStringLiteral("10.20.30.40"))}}},
        {link_preview::testing::page_address}));
  }
  ~PageServer() { link_preview::set_preview_network(link_preview::system_preview_network()); }
  std::string url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(server_.port()) + path;
  }
  std::vector<std::string> paths() { return server_.paths(); }

 private:
  link_preview::testing::PreviewServer server_;
};

QQuickItem* wait_for_child(QQuickItem* row, const QString& name, int ms = 20000) {
  QQuickItem* found = nullptr;
  QTest::qWaitFor([&] { return (found = shown_child(row, name)) != nullptr; }, ms);
  return found;
}

nlohmann::json event_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  for (const auto& e : room_events(hs, user, room))
    if (e["content"].value("body", "") == body) return e;
  return nullptr;
}

void send_from_composer(WindowSession& session, const QString& text) {
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  session.type(text);
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
}

TEST(LinkPreviewsWindow, AReceivedLinkShowsTheCardAndASentLinkCarriesThePreview) {
  PageServer pages;
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  open_room(session, room, QStringLiteral("Harbour"));
  const std::string story = pages.url("news.test", "/story");
  const std::string shared = hs.send_message(bob, room, "did you see " + story + " ?");
  QQuickItem* row = wait_for_message(session, shared);

  QQuickItem* title = wait_for_child(row, QStringLiteral("link-preview-title"));
  const auto& work = session.root()->state().link_previews;
  ASSERT_NE(title, nullptr) << "loaded " << work.loaded_previews->size() << " in flight " << work.media_keys_in_flight.size()
                            << " failed " << work.failed_media_keys.size() << " requests " << pages.paths().size() << "\n"
                            << session.warnings().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Lanterns over the harbour"));
  QQuickItem* host = shown_child(row, QStringLiteral("link-preview-host"));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->property("text").toString(), QStringLiteral("news.test"));
  QQuickItem* description = shown_child(row, QStringLiteral("link-preview-description"));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->property("text").toString(), QStringLiteral("A thousand paper lanterns lit the bay last night."));
  QQuickItem* picture = wait_for_child(row, QStringLiteral("link-preview-image"));
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return picture->property("status").toInt() == 1; }, 10000));  // Image.Ready
  // 800 x 420 fits the 400 x 300 box at half its size.
  EXPECT_DOUBLE_EQ(picture->width(), 400);
  EXPECT_DOUBLE_EQ(picture->height(), 210);
  session.screenshot(QStringLiteral("link-preview-card"));

  // Alice shares the same page: her message goes out with the page's preview and its picture.
  const std::string mine = "worth a look " + story;
  send_from_composer(session, QString::fromStdString(mine));
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_with_body(hs, bob, room, mine)).is_null(); }, 20000));
  const auto& bundle = sent["content"]["com.beeper.linkpreviews"];
  ASSERT_TRUE(bundle.is_array()) << sent.dump();
  ASSERT_EQ(bundle.size(), 1u) << sent.dump();
  EXPECT_EQ(bundle[0].value("matched_url", ""), story);
  EXPECT_EQ(bundle[0].value("og:title", ""), "Lanterns over the harbour");
  EXPECT_EQ(bundle[0].value("og:description", ""), "A thousand paper lanterns lit the bay last night.");
  EXPECT_TRUE(bundle[0].value("og:image", "").starts_with("mxc://")) << sent.dump();
  EXPECT_EQ(bundle[0].value("og:image:width", 0), 800);
  EXPECT_EQ(bundle[0].value("og:image:height", 0), 420);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The conversation read to its end: a card's picture arriving above the newest message makes its
// row taller, and the list stays at its end with the newest message whole.
TEST(LinkPreviewsWindow, APictureThatGrowsARowAboveKeepsTheListAtItsEnd) {
  PageServer pages;
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  for (int i = 0; i < 30; ++i) hs.send_message(bob, room, "earlier " + std::to_string(i));
  open_room(session, room, QStringLiteral("Harbour"));
  const std::string shared = hs.send_message(bob, room, "look " + pages.url("news.test", "/late-picture"));
  const std::string newest = hs.send_message(bob, room, "and that is all");
  QQuickItem* row = wait_for_message(session, shared);
  QQuickItem* last = wait_for_message(session, newest);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  const double before = row->height();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("atYEnd").toBool(); }, 5000));

  QQuickItem* picture = wait_for_child(row, QStringLiteral("link-preview-image"));
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return picture->property("status").toInt() == 1; }, 10000));  // Image.Ready
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->height() > before + 100; }, 5000)) << "the picture did not grow its row";
  QTest::qWait(200);  // the frames after the growth
  EXPECT_TRUE(list->property("atYEnd").toBool()) << "the list left its end";
  const QPointF bottom = last->mapToItem(list, QPointF(0, last->height()));
  EXPECT_LE(bottom.y(), list->height() + 1) << "the newest message is cut off";
  EXPECT_GE(bottom.y(), 0);
}

TEST(LinkPreviewsWindow, TheCardsPictureOpensInTheViewerAndARestartShowsTheCardFromTheCache) {
  PageServer pages;
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  open_room(session, room, QStringLiteral("Harbour"));
  const std::string story = pages.url("news.test", "/story");
  const std::string shared = hs.send_message(bob, room, "look: " + story);
  QQuickItem* row = wait_for_message(session, shared);
  QQuickItem* picture = wait_for_child(row, QStringLiteral("link-preview-image"));
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return picture->property("status").toInt() == 1; }, 10000));  // Image.Ready

  // A click on the picture shows it in the image viewer, for Bob's message.
  session.click(QStringLiteral("link-preview-image"));
  session.wait_for(QStringLiteral("viewer-backdrop"), "visible", true);
  const auto& viewer = session.root()->state().media.image_viewer;
  ASSERT_TRUE(viewer.has_value());
  EXPECT_EQ(viewer->message.event_id, shared);
  const auto& loaded = *session.root()->state().link_previews.loaded_previews;
  ASSERT_TRUE(loaded.contains(story));
  EXPECT_EQ(viewer->file, *loaded.at(story).image);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* shown_picture = session.item(QStringLiteral("viewer-image"));
        return shown_picture && shown_picture->property("status").toInt() == 1;  // Image.Ready
      },
      10000));
  session.screenshot(QStringLiteral("link-preview-picture-in-viewer"));
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().media.image_viewer; }, 10000));

  // After a restart the card is there again, and the page server heard nothing more.
  const std::size_t requests = pages.paths().size();
  session.restart();
  wait_for_workspace(session, alice.user_id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().link_previews.loaded_previews->contains(story); }, 15000))
      << "read from the account's cache at start";
  open_room(session, room, QStringLiteral("Harbour"));
  row = wait_for_message(session, shared);
  QQuickItem* title = wait_for_child(row, QStringLiteral("link-preview-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Lanterns over the harbour"));
  ASSERT_NE(wait_for_child(row, QStringLiteral("link-preview-image")), nullptr);
  EXPECT_FALSE(session.root()->state().link_previews.failed_media_keys.contains("link:" + story));
  EXPECT_EQ(pages.paths().size(), requests);
}

TEST(LinkPreviewsWindow, PrivateAddressesGetNoCardAndNoRequest) {
  PageServer pages;
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  open_room(session, room, QStringLiteral("Harbour"));
  const std::string by_name = hs.send_message(bob, room, "inside " + pages.url("intranet.test", "/secret"));
  const std::string by_literal = hs.send_message(bob, room, "also " + pages.url("127.0.0.1", "/secret"));
  const std::string nat64 = hs.send_message(bob, room, "and " + pages.url("[64:ff9b::7f00:1]", "/secret"));
  // A public page after them: once its card shows, the work on the earlier links has been done.
  const std::string public_one = hs.send_message(bob, room, "outside " + pages.url("news.test", "/story"));
  QQuickItem* last = wait_for_message(session, public_one);
  ASSERT_NE(wait_for_child(last, QStringLiteral("link-preview-title")), nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& failed = session.root()->state().link_previews.failed_media_keys;
        return failed.size() == 3;
      },
      10000));
  for (const std::string& event : {by_name, by_literal, nat64}) {
    QQuickItem* row = wait_for_message(session, event);
    EXPECT_EQ(shown_child(row, QStringLiteral("link-preview")), nullptr) << event;
  }
  for (const std::string& path : pages.paths()) EXPECT_NE(path, "/secret");
  session.screenshot(QStringLiteral("link-preview-private-refused"));
}

// Bob's encrypted messages, one with his own preview of the page and one without: the card shows
// what Bob's client made, the other link gets none, and the page is never asked for.
TEST(LinkPreviewsWindow, AnEncryptedRoomShowsTheSendersPreviewAndAsksNoPage) {
  PageServer pages;
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Vault"));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Vault"));
  wait_for_device_keys(session, alice);

  mx_test::TempDir bob_dir;
  auto bob_device = crypto_hs::open_device(hs.base_url(), bob, bob_dir.path(), mx::store::random_store_key());
  crypto_hs::sync(*bob_device);
  const std::string story = pages.url("news.test", "/story");
  const std::string other = pages.url("news.test", "/late-picture");
  const std::string unbundled = crypto_hs::send_text(*bob_device, room, "no preview for " + other);
  nlohmann::json content = {{"msgtype", "m.text"},
                            {"body", "did you see " + story},
                            {"com.beeper.linkpreviews",
                             {{{"matched_url", story}, {"og:title", "Lanterns, as Bob saw them"}}}}};
  auto bundled = mx_test::run(bob_device->client->send_event(room, "m.room.message", content, "bob-bundled-1"));
  ASSERT_TRUE(bundled) << bundled.error().text();

  QQuickItem* row = wait_for_message(session, *bundled);
  QQuickItem* title = wait_for_child(row, QStringLiteral("link-preview-title"));
  ASSERT_NE(title, nullptr) << session.warnings().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Lanterns, as Bob saw them"));
  QQuickItem* plain_row = wait_for_message(session, unbundled);
  // Its row shows the decrypted text, whose link a page fetch would have been for.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& shown = session.root()->state().timeline.messages;
        if (!shown) return false;
        for (const ChatMessage& m : *shown)
          if (m.event_id == unbundled) return m.body == "no preview for " + other;
        return false;
      },
      10000));
  EXPECT_EQ(shown_child(plain_row, QStringLiteral("link-preview")), nullptr);
  const auto& work = session.root()->state().link_previews;
  for (const std::string& url : {story, other}) {
    EXPECT_FALSE(work.media_keys_in_flight.contains("link:" + url)) << url;
    EXPECT_FALSE(work.failed_media_keys.contains("link:" + url)) << url;
    EXPECT_FALSE(work.loaded_previews->contains(url)) << url;
  }
  EXPECT_TRUE(pages.paths().empty()) << pages.paths().front();
  bob_device.reset();
}

// The page answers only after 15 seconds; the message goes out when the preview's 8 seconds are
// up, with an empty preview list.
TEST(LinkPreviewsWindow, ASlowPageDoesNotHoldTheSendBackPastTheLimit) {
  PageServer pages;
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  open_room(session, room, QStringLiteral("Harbour"));
  const std::string mine = "slow one " + pages.url("news.test", "/slow");
  send_from_composer(session, QString::fromStdString(mine));
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_with_body(hs, bob, room, mine)).is_null(); }, 14000));
  ASSERT_TRUE(sent["content"].contains("com.beeper.linkpreviews")) << sent.dump();
  EXPECT_TRUE(sent["content"]["com.beeper.linkpreviews"].empty()) << sent.dump();
}

}  // namespace link_previews_window_test
}  // namespace tovren::testing
