// The caches of the window hold at most their bound in bytes, however much is put into them: the
// converted forms of rows (and the thread's tally of them), the decrypted pictures of messages and
// the decoded avatars; and the image cache names at most its bound of picture files and of pictures
// whose load failed.
#include <gtest/gtest.h>

#include <QImage>

#include "base/bounded_cache.h"
#include "ui/window_avatars/avatar_cache.h"
#include "ui/media_cache/avatar_image.h"
#include "ui/controls/message_row_items.h"
#include "ui/timeline/converted_rows.h"
#include "ui/session_port/message_images.h"
#include "ui/regions/picture_files.h"
#include "ui/timeline/message_picture_cache.h"
#include "ui/timeline/message_images.h"
#include "ui/app/root_update.h"
#include "ui/test_seams.h"

namespace bounded_caches_test {

using namespace tovren;
using namespace tovren::ui;

TEST(BoundedCache, PastTheBoundTheLeastRecentlyUsedGo) {
  BoundedCache<std::string> cache(10'000);
  const std::string value(1000, 'x');
  for (int i = 0; i < 100; ++i) {
    cache.put("key" + std::to_string(i), value, value.size());
    if (i > 0) {
      ASSERT_NE(cache.find("key0"), nullptr) << "used at every step, it stays";
    }
    EXPECT_LE(cache.bytes(), cache.max_bytes());
  }
  EXPECT_NE(cache.find("key0"), nullptr);
  EXPECT_NE(cache.find("key99"), nullptr);
  EXPECT_EQ(cache.find("key1"), nullptr);
  EXPECT_GT(cache.size(), 5u);
  // Replacing a key counts only the new value; a value bigger than the bound is not held.
  const std::size_t before = cache.bytes();
  cache.put("key99", value, value.size());
  EXPECT_EQ(cache.bytes(), before);
  cache.put("huge", std::string(20'000, 'y'), 20'000);
  EXPECT_EQ(cache.find("huge"), nullptr);
  EXPECT_LE(cache.bytes(), cache.max_bytes());
}

TEST(ConvertedRows, MadeOncePerVersionAndBoundedInBytes) {
  ConvertedRows rows;
  int made = 0;
  const auto make = [&] {
    ++made;
    return QVariant::fromValue(MessageBodyText{.shown = true, .html = QString(100'000, QLatin1Char('a'))});
  };
  const auto no_rooms = [] { return false; };
  rows.get(ConvertedRows::Form::BodyText, "!room", "$event", 1, make, no_rooms);
  rows.get(ConvertedRows::Form::BodyText, "!room", "$event", 1, make, no_rooms);
  EXPECT_EQ(made, 1) << "the same version is taken from the cache";
  rows.get(ConvertedRows::Form::BodyText, "!room", "$event", 2, make, no_rooms);
  EXPECT_EQ(made, 2) << "an edited message is made anew";
  rows.get(ConvertedRows::Form::AccessibleLabel, "!room", "$event", 2, make, no_rooms);
  EXPECT_EQ(made, 3) << "each form on its own";
  // A long stay in a room of long messages: the bytes stay within the bound.
  for (int i = 0; i < 1000; ++i) {
    rows.get(ConvertedRows::Form::BodyText, "!room", "$e" + std::to_string(i), 1, make, no_rooms);
    ASSERT_LE(rows.bytes(), ConvertedRows::max_bytes);
  }
  EXPECT_GE(rows.bytes(), ConvertedRows::max_bytes / 2);
  EXPECT_LT(rows.size(), 1000u);
}

// A room renamed: only the rows that may draw a room's name are made again; a row made before the
// change with a room link, and its accessible label, go; a row without one stays, and the bytes
// follow.
TEST(ConvertedRows, ARoomChangeLetsGoOnlyTheFormsThatNameRooms) {
  ConvertedRows rows;
  int made = 0;
  const auto make = [&] {
    ++made;
    return QVariant::fromValue(MessageBodyText{.shown = true, .html = QStringLiteral("text")});
  };
  const auto rooms = [] { return true; };
  const auto no_rooms = [] { return false; };
  rows.get(ConvertedRows::Form::BodyText, "!room", "$plain", 1, make, no_rooms);
  rows.get(ConvertedRows::Form::BodyText, "!room", "$link", 1, make, rooms);
  rows.get(ConvertedRows::Form::AccessibleLabel, "!room", "$link", 1, make, rooms);
  EXPECT_TRUE(rows.holds_body("$link"));
  EXPECT_FALSE(rows.holds_body("$unknown"));
  const std::size_t before = rows.bytes();
  rows.forget_room_names();
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_LT(rows.bytes(), before);
  EXPECT_FALSE(rows.holds_body("$link"));
  EXPECT_TRUE(rows.holds_body("$plain"));
  made = 0;
  rows.get(ConvertedRows::Form::BodyText, "!room", "$plain", 1, make, no_rooms);
  EXPECT_EQ(made, 0) << "a row without a room link is kept";
  rows.get(ConvertedRows::Form::BodyText, "!room", "$link", 1, make, rooms);
  rows.get(ConvertedRows::Form::AccessibleLabel, "!room", "$link", 1, make, rooms);
  EXPECT_EQ(made, 2) << "the room link's row and label are made again";
  rows.clear();
  EXPECT_EQ(rows.bytes(), 0u);
}

// The rooms the window keeps change: the forms of rooms neither kept nor open go, with their bytes;
// a room kept again converts its rows anew.
TEST(ConvertedRows, TheFormsOfARoomWhoseConversationWentGoWithIt) {
  ConvertedRows rows;
  int made = 0;
  const auto make = [&] {
    ++made;
    return QVariant::fromValue(MessageBodyText{.shown = true, .html = QString(1000, QLatin1Char('a'))});
  };
  const auto no_rooms = [] { return false; };
  for (const std::string room : {"!open", "!kept", "!gone"}) {
    rows.get(ConvertedRows::Form::BodyText, room, "$" + room, 1, make, no_rooms);
    rows.get(ConvertedRows::Form::AccessibleLabel, room, "$" + room, 1, make, no_rooms);
  }
  const std::size_t three_rooms = rows.bytes();
  rows.keep_rooms([](const std::string& room) { return room != "!gone"; });
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_LT(rows.bytes(), three_rooms);
  EXPECT_TRUE(rows.holds_body("$!open"));
  EXPECT_TRUE(rows.holds_body("$!kept"));
  EXPECT_FALSE(rows.holds_body("$!gone"));
  made = 0;
  rows.get(ConvertedRows::Form::BodyText, "!kept", "$!kept", 1, make, no_rooms);
  rows.get(ConvertedRows::Form::BodyText, "!gone", "$!gone", 1, make, no_rooms);
  EXPECT_EQ(made, 1) << "only the room that went is converted again";
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_LT(rows.bytes(), three_rooms) << "its label is not made until it is drawn";
}

// What the thread's converted rows hold, as the memory benchmark reads it beside their bound: the
// timeline's and the thread pane's together, through every change, and nothing once they are gone.
TEST(ConvertedRows, TheThreadsTallyFollowsEveryCacheThroughEachChange) {
  const std::size_t before = converted_row_bytes();
  const auto make = [] { return QVariant::fromValue(MessageBodyText{.shown = true, .html = QString(200'000, QLatin1Char('a'))}); };
  const auto rooms = [] { return true; };
  const auto no_rooms = [] { return false; };
  {
    ConvertedRows timeline, thread_pane;
    const auto held = [&] { return converted_row_bytes() - before; };
    for (int i = 0; i < 100; ++i)  // past the bound: the least recently used go
      timeline.get(ConvertedRows::Form::BodyText, "!room", "$e" + std::to_string(i), 1, make, i % 2 ? rooms : no_rooms);
    thread_pane.get(ConvertedRows::Form::AccessibleLabel, "!room", "$reply", 1, make, rooms);
    EXPECT_EQ(held(), timeline.bytes() + thread_pane.bytes());
    timeline.get(ConvertedRows::Form::BodyText, "!room", "$e99", 2, make, rooms);  // edited: made anew
    EXPECT_EQ(held(), timeline.bytes() + thread_pane.bytes());
    timeline.forget_room_names();
    EXPECT_EQ(held(), timeline.bytes() + thread_pane.bytes());
    timeline.keep_rooms([](const std::string&) { return false; });
    EXPECT_EQ(held(), thread_pane.bytes());
    timeline.get(ConvertedRows::Form::BodyText, "!room", "$again", 1, make, rooms);
    thread_pane.clear();
    EXPECT_EQ(held(), timeline.bytes());
    EXPECT_GT(held(), 0u);
  }
  EXPECT_EQ(converted_row_bytes(), before);
}

TEST(MessagePictures, KeptWithinTheirBoundInBytesTheShownLast) {
  ImageCache cache;
  const auto picture = [] {
    auto image = std::make_shared<QImage>(port::message_picture_max_width, port::message_picture_max_height,
                                          QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::red);
    return std::shared_ptr<const QImage>(std::move(image));
  };
  // The window shows the pictures numbered below 10.
  const auto shown = [](const std::string& key) { return key.size() == std::string("$picture0").size(); };
  for (int i = 0; i < 100; ++i) {
    keep_picture(cache, "$picture" + std::to_string(i), picture(), shown);
    ASSERT_LE(picture_bytes(cache), max_picture_bytes) << i;
  }
  EXPECT_TRUE(cache.pictures.contains("$picture99")) << "the one just kept stays";
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(cache.pictures.contains("$picture" + std::to_string(i))) << "shown: " << i;
  EXPECT_GT(picture_bytes(cache), max_picture_bytes / 2);
  // The same picture again replaces its bytes rather than adding them.
  const std::size_t before = picture_bytes(cache);
  keep_picture(cache, "$picture99", picture(), shown);
  EXPECT_EQ(picture_bytes(cache), before);
}

// Message images and the senders' preview pictures alike: the files of shown messages stay (a
// preview picture by its message's event id), the one just named stays, the others go past the
// bound.
TEST(PictureFiles, NamedWithinTheirBoundTheShownStay) {
  ImageCache cache;
  const auto shown = [](const std::string& key) {
    const std::string_view id = picture_key_event_id(key);
    return id == "$shown" || id == "$shown-preview";
  };
  keep_picture_file(cache, "$shown", "/cache/shown.png", shown);
  keep_picture_file(cache, "$shown-preview:link-preview:0", "/cache/preview.png", shown);
  for (std::size_t i = 0; i < 3 * max_picture_files; ++i) {
    const std::string key = i % 2 ? "$m" + std::to_string(i) : "$m" + std::to_string(i) + ":link-preview:0";
    keep_picture_file(cache, key, "/cache/" + std::to_string(i) + ".png", shown);
    ASSERT_LE(cache.files.size(), max_picture_files) << i;
    ASSERT_EQ(cache.files.at(key), "/cache/" + std::to_string(i) + ".png") << "the one just named stays";
  }
  EXPECT_EQ(cache.files.size(), max_picture_files);
  EXPECT_EQ(cache.files.at("$shown"), "/cache/shown.png");
  EXPECT_EQ(cache.files.at("$shown-preview:link-preview:0"), "/cache/preview.png");
  // Naming a held key again replaces its path rather than adding one.
  keep_picture_file(cache, "$shown", "/cache/again.png", shown);
  EXPECT_EQ(cache.files.size(), max_picture_files);
  EXPECT_EQ(cache.files.at("$shown"), "/cache/again.png");
}

// Pictures whose load failed, from rooms of broken pictures visited one after another: the
// failures remembered stop at their bound, those of the shown messages and the one just remembered
// stay, the rest go (shown again, their messages ask once more).
TEST(PictureFailures, RememberedWithinTheirBoundTheShownStay) {
  RootState root;
  root.image_cache = std::make_shared<ImageCache>();
  std::vector<ChatMessage> shown_rows;
  for (int i = 0; i < 3; ++i) {
    ChatMessage m;
    m.event_id = "$shown" + std::to_string(i);
    shown_rows.push_back(m);
  }
  root.timeline.replace_messages(shown_rows);
  const auto fail = [&](const std::string& event_id) {
    RootUpdate u(root);
    apply_message_image(u, event_id, std::unexpected(Error{"media gone"}));
  };
  for (const ChatMessage& m : shown_rows) fail(m.event_id);
  for (std::size_t i = 0; i < 2 * max_picture_failures; ++i) {
    const std::string id = "$gone" + std::to_string(i);
    fail(id);
    ASSERT_LE(root.image_cache->failed.size(), max_picture_failures) << i;
    ASSERT_TRUE(root.image_cache->failed.contains(id)) << "the one just remembered stays";
  }
  const auto& failed = root.image_cache->failed;
  EXPECT_EQ(failed.size(), max_picture_failures);
  for (const ChatMessage& m : shown_rows) EXPECT_EQ(failed.at(m.event_id), "media gone") << m.event_id;
  // Remembering a held key again replaces its text rather than adding one.
  fail("$shown0");
  EXPECT_EQ(failed.size(), max_picture_failures);
}

TEST(Avatars, KeptWithinTheirBoundInBytesTheShownStay) {
  QImage decoded(512, 512, QImage::Format_ARGB32);
  decoded.fill(Qt::blue);
  const avatar::AvatarHandle picture = avatar::prepare_avatar_image(decoded);
  LoadedImages images;
  std::unordered_set<std::string> shown;
  for (int i = 0; i < 1000; ++i) {
    const std::string reference = "mxc://example.org/avatar" + std::to_string(i);
    images[reference] = picture;
    if (i % 100 == 0) shown.insert(reference);
    avatar::bound_avatars(images, shown);
    ASSERT_LE(avatar::avatar_bytes(images), avatar::max_avatar_bytes) << i;
  }
  for (const std::string& reference : shown) EXPECT_TRUE(images.contains(reference)) << reference;
  EXPECT_GT(avatar::avatar_bytes(images), avatar::max_avatar_bytes / 2);
}

// A picture drawn at many sizes (a zooming window, a popup): its framed copies stay within their
// bound, the most recently drawn is taken from the cache, and a copy a view holds stays whole after
// its entry went.
TEST(Avatars, FramedCopiesStayWithinTheirBoundTheLatestKept) {
  QImage decoded(192, 192, QImage::Format_ARGB32);
  decoded.fill(Qt::green);
  const avatar::AvatarHandle picture = avatar::prepare_avatar_image(decoded);
  const QImage first = picture->framed(96, 2, true, std::nullopt);
  for (int i = 0; i < 300; ++i) {
    const QImage copy = picture->framed(16.0f + static_cast<float>(i) / 4.0f, 2, i % 2 == 0, 0x202020u);
    ASSERT_EQ(picture->framed(16.0f + static_cast<float>(i) / 4.0f, 2, i % 2 == 0, 0x202020u).cacheKey(), copy.cacheKey())
        << "drawn again at once, the same copy: " << i;
    ASSERT_LE(picture->framed_bytes(), avatar::AvatarImage::max_framed_bytes) << i;
  }
  EXPECT_GT(picture->framed_bytes(), avatar::AvatarImage::max_framed_bytes / 2);
  EXPECT_EQ(first.width(), 192);
  EXPECT_EQ(first.pixelColor(96, 96), QColor(Qt::green)) << "the copy a view holds is whole";
  EXPECT_NE(picture->framed(96, 2, true, std::nullopt).cacheKey(), first.cacheKey()) << "made again";
  // The map of avatars counts the copies against its own bound.
  LoadedImages images{{"mxc://example.org/a", picture}};
  EXPECT_GE(avatar::avatar_bytes(images), picture->framed_bytes());
}

// Flattened onto ever other colours (a theme that keeps changing its ground), a picture's flattened
// copies stay within their bound, the one just made kept, and the map of avatars counts them.
TEST(Avatars, FlattenedCopiesStayWithinTheirBound) {
  QImage decoded(192, 192, QImage::Format_ARGB32);
  decoded.fill(QColor(0, 0, 255, 128));
  const avatar::AvatarHandle picture = avatar::prepare_avatar_image(decoded);
  const avatar::AvatarLevel& largest = picture->levels().back();
  for (std::uint32_t colour = 0; colour < 200; ++colour) {
    const QImage copy = picture->flattened(largest, colour * 0x010101u);
    ASSERT_EQ(picture->flattened(largest, colour * 0x010101u).cacheKey(), copy.cacheKey()) << colour;
    ASSERT_LE(picture->flattened_bytes(), avatar::AvatarImage::max_flattened_bytes) << colour;
  }
  EXPECT_GT(picture->flattened_bytes(), avatar::AvatarImage::max_flattened_bytes / 2);
  LoadedImages images{{"mxc://example.org/a", picture}};
  EXPECT_GE(avatar::avatar_bytes(images), picture->flattened_bytes() + picture->framed_bytes());
}

}  // namespace bounded_caches_test
