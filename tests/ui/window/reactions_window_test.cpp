// Reactions through the real window and the test homeserver: another user's reaction shows as a
// chip under the message; clicking the chip adds the user's own reaction with that key, clicking it
// again takes it back, and the other user sees both on the homeserver. The same from the emoji
// picker that the add-reaction button opens, a custom picture key drawn as its picture, and rows
// handed to other messages while scrolling showing only their own message's chips.
#include <QQuickItem>
#include <QTest>

#include <map>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace reactions_window_test {

// Whether the user's sync shows a live (not redacted) reaction of `sender` with `key` on the event.
bool sees_reaction(TestHomeserver& hs, const TestUser& viewer, const std::string& room, const std::string& event_id,
                   const std::string& sender, const std::string& key) {
  const auto sync = hs.sync(viewer);
  const auto& timeline = sync["rooms"]["join"][room]["timeline"]["events"];
  for (const auto& event : timeline) {
    if (event.value("type", "") != "m.reaction" || event.value("sender", "") != sender) continue;
    const auto relates = event["content"].value("m.relates_to", nlohmann::json::object());
    if (relates.value("event_id", "") == event_id && relates.value("key", "") == key) return true;
  }
  return false;
}

bool eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

// What the frame shows in the item's area.
QImage drawn_area(const QImage& frame, QQuickItem* item) {
  const qreal ratio = frame.devicePixelRatio();
  return frame.copy(QRectF(item->mapToScene(QPointF(0, 0)) * ratio, item->size() * ratio).toAlignedRect())
      .convertToFormat(QImage::Format_ARGB32);
}

// Whether two drawn keys are the same picture but for antialiasing (a hovered chip's background
// shows through the edges).
bool same_picture(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 48) return false;
    }
  return true;
}

// Whether an item of that name lies under `within`, shown or hidden.
bool has_named_child(QQuickItem* within, const QString& name) {
  for (QQuickItem* child : within->childItems())
    if (child->objectName() == name || has_named_child(child, name)) return true;
  return false;
}

TEST(ReactionsWindow, AChipClickAddsAndTakesBackTheOwnReactionSeenByTheOtherUser) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string message = hs.send_message(bob, room, "Games at eight?");
  hs.send_event(bob, room, "m.reaction",
                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", "👍"}}}});

  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  // The chip is named by the row's place and its own.
  const QString chip = QStringLiteral("message-reaction-%1-0").arg(row->property("index").toInt());
  const QString count = chip + QStringLiteral("-count");
  session.wait_for(count, "text", QStringLiteral("1"));

  // Alice's click adds her reaction: the chip counts two, and Bob sees her reaction.
  session.click(chip);
  session.wait_for(count, "text", QStringLiteral("2"));
  EXPECT_TRUE(eventually([&] { return sees_reaction(hs, bob, room, message, alice.user_id, "👍"); }));
  session.screenshot(QStringLiteral("reactions-added"));

  // A second click takes it back: one again, and Bob's view loses it.
  session.click(chip);
  session.wait_for(count, "text", QStringLiteral("1"));
  EXPECT_TRUE(eventually([&] { return !sees_reaction(hs, bob, room, message, alice.user_id, "👍"); }));
  EXPECT_TRUE(sees_reaction(hs, bob, room, message, bob.user_id, "👍"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ReactionsWindow, AnEmojiPickedFromThePickerIsAddedAndTakenBackSeenByTheOtherUser) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string message = hs.send_message(bob, room, "Who brings the cake?");
  hs.send_event(bob, room, "m.reaction",
                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", "👍"}}}});

  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  const QString place = QString::number(row->property("index").toInt());
  const QString add = QStringLiteral("add-inline-reaction-") + place;
  const QString suffix = QStringLiteral("reaction-") + place;
  const QString search = QStringLiteral("emoji-search-") + suffix;
  const QString first_cell = QStringLiteral("emoji-picker-item-%1-0").arg(suffix);
  const QString party_chip = QStringLiteral("message-reaction-%1-1").arg(place);
  session.wait_for(QStringLiteral("message-reaction-%1-0-count").arg(place), "text", QStringLiteral("1"));

  // The button opens the picker on the recent emojis; a search finds the party popper.
  session.click(add);
  session.wait_for(QStringLiteral("emoji-title-") + suffix, "text", QStringLiteral("Frequently Used"));
  enter(session, search, QStringLiteral("tada"));
  session.wait_for(QStringLiteral("emoji-title-") + suffix, "text", QStringLiteral("Search results — 1"));
  session.wait_for(first_cell, "highlighted", false);
  session.screenshot(QStringLiteral("emoji-picker-search"));

  // Picking it adds Alice's reaction: a chip of its own, and Bob sees it on the homeserver.
  session.click(first_cell);
  session.wait_for(party_chip + QStringLiteral("-key"), "text", QStringLiteral("🎉"));
  session.wait_for(party_chip + QStringLiteral("-count"), "text", QStringLiteral("1"));
  EXPECT_TRUE(eventually([&] { return sees_reaction(hs, bob, room, message, alice.user_id, "🎉"); }));

  // Opened again, the picker's search box is empty and frames her key; picking it takes it back.
  session.click(add);
  session.wait_for(search, "text", QString());
  enter(session, search, QStringLiteral("tada"));
  session.wait_for(first_cell, "highlighted", true);
  session.click(first_cell);
  EXPECT_TRUE(eventually([&] { return !sees_reaction(hs, bob, room, message, alice.user_id, "🎉"); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(party_chip) == nullptr; }, 30000));
  EXPECT_TRUE(sees_reaction(hs, bob, room, message, bob.user_id, "👍"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ReactionsWindow, TheHoverBarReactsAtOnceOrOpensThePicker) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string message = hs.send_message(bob, room, "Ship it?");

  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  const QString place = QString::number(row->property("index").toInt());

  // The first quick reaction of a new account is 👍: one click reacts, Bob sees it.
  hover_message(session, row);
  const QString quick = QStringLiteral("quick-react-%1-0").arg(place);
  session.wait_for(quick, "visible", true);
  session.click(quick);
  session.wait_for(QStringLiteral("message-reaction-%1-0-key").arg(place), "text", QStringLiteral("👍"));
  session.wait_for(QStringLiteral("message-reaction-%1-0-count").arg(place), "text", QStringLiteral("1"));
  EXPECT_TRUE(eventually([&] { return sees_reaction(hs, bob, room, message, alice.user_id, "👍"); }));

  // "Add Reaction" of the bar opens the picker for the row, its 👍 framed as hers.
  hover_message(session, row);
  const QString react = QStringLiteral("react-message-") + place;
  session.wait_for(react, "visible", true);
  session.click(react);
  const QString suffix = QStringLiteral("reaction-") + place;
  session.wait_for(QStringLiteral("emoji-title-") + suffix, "text", QStringLiteral("Frequently Used"));
  session.wait_for(QStringLiteral("emoji-picker-item-%1-0").arg(suffix), "highlighted", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ReactionsWindow, ThePickerOpensOverABusyConversation) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!general:demo.tovren.invalid"));
  // The demo's general room: pictures, replies, a link, a thread and a message with reactions.
  QQuickItem* row = wait_for_message(session, "$demo-17");
  const QString place = QString::number(row->property("index").toInt());
  const QString laugh = QStringLiteral("message-reaction-%1-0").arg(place);
  session.wait_for(laugh + QStringLiteral("-count"), "text", QStringLiteral("3"));
  // The chip's bubble: the glyph large, then who reacted, named in bold, and the shortcode.
  session.hover(session.item(laugh));
  // Pointed at, a chip the user's own reaction is among takes the own chips' hover background.
  auto chip_colour = [&] {
    auto* background = session.item(laugh)->property("background").value<QQuickItem*>();
    return background ? background->property("color").value<QColor>() : QColor();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return chip_colour() == QColor(0x315F52); }, 5000)) << chip_colour().name().toStdString();
  session.wait_for(QStringLiteral("reaction-tooltip-key-") + laugh, "text", QStringLiteral("😂"));
  session.wait_for(QStringLiteral("reaction-tooltip-key-") + laugh, "visible", true);
  session.wait_for(QStringLiteral("reaction-tooltip-text-") + laugh, "text",
                   QStringLiteral("<b>trout, blobfish, and eel</b> reacted with :joy:"));
  session.screenshot(QStringLiteral("reaction-tooltip"));
  session.click(QStringLiteral("add-inline-reaction-") + place);
  const QString suffix = QStringLiteral("reaction-") + place;
  session.wait_for(QStringLiteral("emoji-title-") + suffix, "text", QStringLiteral("Frequently Used"));
  session.click(QStringLiteral("emoji-category-%1-1").arg(suffix));
  session.wait_for(QStringLiteral("emoji-title-") + suffix, "text", QStringLiteral("Smileys & Emotion"));
  session.wait_for(QStringLiteral("emoji-picker-item-%1-0").arg(suffix), "visible", true);
  session.screenshot(QStringLiteral("emoji-picker-open"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ReactionsWindow, ACustomPictureKeyShowsItsPictureOnTheChipAndInItsTooltip) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string message = hs.send_message(bob, room, "Our new logo?");
  const std::string logo = upload_png(hs, bob, solid_png(QColor(0x57, 0xC7, 0xA1)));
  hs.send_event(bob, room, "m.reaction",
                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", logo}}}});

  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  const QString chip = QStringLiteral("message-reaction-%1-0").arg(row->property("index").toInt());

  // The picture comes from the homeserver through the window's picture cache, 20 pixels square.
  session.wait_for(chip + QStringLiteral("-picture"), "hasImage", true);
  session.wait_for(chip + QStringLiteral("-picture"), "width", 20.0);
  session.wait_for(chip + QStringLiteral("-key"), "visible", false);
  session.wait_for(chip + QStringLiteral("-count"), "text", QStringLiteral("1"));

  // Hovered, the chip's bubble shows the picture at 40 pixels and names Bob in bold.
  session.hover(session.item(chip));
  session.wait_for(QStringLiteral("reaction-tooltip-picture-") + chip, "hasImage", true);
  session.wait_for(QStringLiteral("reaction-tooltip-picture-") + chip, "width", 40.0);
  session.wait_for(QStringLiteral("reaction-tooltip-text-") + chip, "text",
                   QStringLiteral("<b>bob</b> reacted with Custom emoji"));
  session.screenshot(QStringLiteral("reaction-custom-picture"));

  // Alice's click adds her reaction with the same key; Bob sees it on the homeserver.
  session.click(chip);
  session.wait_for(chip + QStringLiteral("-count"), "text", QStringLiteral("2"));
  EXPECT_TRUE(eventually([&] { return sees_reaction(hs, bob, room, message, alice.user_id, logo); }));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Scrolling hands the rows that leave the list to the messages that come into it. A row keeps
// the chips it made, hidden while its message has fewer keys: every row shown along the way has
// exactly its own message's chips, and a kept chip answers to no name. Each key is drawn as a
// picture of its own size, the same picture wherever that key shows and another for another key:
// a chip handed a new key draws the new one.
TEST(ReactionsWindow, RowsHandedOnWhileScrollingShowOnlyTheirOwnMessagesChips) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  // Two keys, one key, none, in turn, the keys changing each round: a row given another message
  // has a different count of chips or other keys on them.
  const std::vector<std::vector<std::string>> patterns = {{"👍", "🎉"}, {"❤️"}, {}, {"😂", "👀"}, {"🚀"}, {}};
  std::vector<std::pair<std::string, std::vector<std::string>>> messages;
  for (int i = 0; i < 45; ++i) {
    const std::string event = hs.send_message(bob, room, "Plan number " + std::to_string(i) + " for the weekend trip");
    const std::vector<std::string>& keys = patterns[static_cast<std::size_t>(i) % patterns.size()];
    for (const std::string& key : keys)
      hs.send_event(bob, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", event}, {"key", key}}}});
    messages.emplace_back(event, keys);
  }

  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, messages.back().first);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(list);

  // The picture first drawn for each key.
  std::map<std::string, QImage> pictures;
  // What is wrong with the shown rows' chips; empty when each row has its own message's.
  auto wrong_chips = [&]() -> std::string {
    std::string wrong;
    int shown = 0;
    const QImage frame = session.window()->grabWindow();
    std::map<std::string, QImage> drawn;
    for (const auto& [event, keys] : messages) {
      QQuickItem* row = session.item(QStringLiteral("message-") + QString::fromStdString(event));
      if (!row || !row->isVisible()) continue;
      ++shown;
      const QString chip = QStringLiteral("message-reaction-%1-").arg(row->property("index").toInt());
      for (std::size_t k = 0; k <= keys.size(); ++k) {
        QQuickItem* key = shown_child(row, chip + QString::number(k) + QStringLiteral("-key"));
        if (k == keys.size()) {
          if (has_named_child(row, chip + QString::number(k))) wrong += event + " shows a chip " + std::to_string(k) + " too many\n";
        } else if (!key || key->property("text").toString().toStdString() != keys[k]) {
          wrong += event + " lacks its chip " + keys[k] + "\n";
        } else if (shown_child(row, chip + QString::number(k) + QStringLiteral("-count"))->property("text").toString() != "1") {
          wrong += event + " counts its chip " + keys[k] + " wrongly\n";
        } else {
          const QSizeF pixels = key->size() * frame.devicePixelRatio();
          if (pixels.isEmpty() || key->property("pictureSize").toSize() != QSize(std::ceil(pixels.width()), std::ceil(pixels.height())))
            wrong += event + " draws no picture of its key's size for " + keys[k] + "\n";
          else if (list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).contains(key->mapRectToScene(QRectF(0, 0, key->width(), key->height()))))
            drawn[keys[k]] = drawn_area(frame, key);  // a key the list's edge cuts is not compared
        }
      }
    }
    if (!wrong.empty()) return wrong;
    for (const auto& [key, picture] : drawn) {
      const auto first = pictures.try_emplace(key, picture).first;
      if (!same_picture(first->second, picture)) wrong += "the chip of " + key + " draws another picture than before\n";
    }
    for (const auto& [key, picture] : pictures)
      for (const auto& [other, other_picture] : pictures)
        if (key < other && same_picture(picture, other_picture)) wrong += key + " and " + other + " draw the same picture\n";
    return shown == 0 ? std::string("no rows shown") : wrong;
  };
  auto rows_match = [&] {
    std::string wrong;
    const bool matched = QTest::qWaitFor([&] { wrong = wrong_chips(); return wrong.empty(); }, 10000);
    EXPECT_TRUE(matched) << wrong;
    return matched;
  };
  // Up to the first message a wheel notch at a time (older pages come in on the way), then
  // back down to the newest: the chips are right at every stop.
  const QString first = QStringLiteral("message-") + QString::fromStdString(messages.front().first);
  wheel_through_timeline(session, list, first, rows_match, QStringLiteral("reactions-scrolled-to-start"));
  EXPECT_EQ(pictures.size(), 6u);  // every key was seen drawn
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace reactions_window_test
}  // namespace tovren::testing
