/*
 * Checks that room, message and related records are written as one exact JSON text, read back
 * equal, and are refused with an error naming the offending field. Sample functions build filled
 * records, and a typed suite round-trips them beside default ones. Many tables take a sample's
 * written text, change one spot and compare what `read_error` returns; it turns success into the
 * word "read", so accepted and refused cases share one column. The edits match written text byte
 * for byte, so changing a sample value or the compact format means updating the tables that quote
 * it. The last test feeds in cut, damaged and random bytes.
 */
#include "records/record_json.h"
#include "record_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace tovren {
namespace {

// The exact-form test and the media source tests quote or rebuild this file's text, so its values
// and key order are part of their expectations.
EncryptedFile sample_file() {
  return EncryptedFile{"mxc://example.org/enc",
                       JsonWebKey{"oct", {"encrypt", "decrypt"}, "A256CTR", "a2V5", true},
                       "aXY",
                       {{"sha256", "aGFzaA"}},
                       "v2"};
}

// The minus sign of the power level is the first "-1" in this record's text, which the signed
// overflow case relies on when it replaces "-1". Another value holding "-1" ahead of it would be
// edited instead.
MemberSummary sample_member() {
  return MemberSummary{MemberMembership::Banned, "@bob:example.org", "Bob", "mxc://example.org/bob",
                       MemberPresence::Unavailable, -1};
}

RoomPowerLevelsInfo sample_power_levels() {
  // The users are deliberately out of alphabetical order: they are written as a list of pairs in
  // the order given, @zed before @amy. The events are a map and come out sorted by key, so
  // m.room.avatar is written before m.room.name although it is listed second here.
  return RoomPowerLevelsInfo{0,  50, 50, 50, 0, 50, 0, {{"@zed:x", 100}, {"@amy:x", -1}},
                             {{"m.room.name", 50}, {"m.room.avatar", 75}}};
}

// Fills the room with values that differ from the defaults nearly throughout, so a field lost in
// writing or reading shows up as an inequality. Several values also act as search text for
// `edited`, which changes the first match; for instance the room's own membership is "invite"
// while the first member's is "Banned", which lets a case remove the member's key and leave the
// room's alone.
RoomSummary sample_room() {
  RoomSummary r;
  r.id = "!room:example.org";
  // Non-ASCII letters and embedded quotes make the round trip cover both UTF-8 passed through and
  // characters that need escaping.
  r.name = "Général \"quoted\"";
  r.topic = "line\nbreak";
  r.kind = RoomKind::Invite;
  r.avatar_url = "mxc://example.org/a";
  r.canonical_alias = "#room:example.org";
  r.direct_user_id = "@bob:example.org";
  r.encrypted = true;
  r.room_version = "10";
  r.membership = "invite";
  r.join_rule = "restricted";
  r.restricted_allow = {"!space:example.org"};
  r.history_visibility = "shared";
  r.addresses = {"#a:example.org", "#b:example.org"};
  // Negative on purpose: power levels are signed, unlike the unread, notification and highlight
  // counts.
  r.own_power_level = -1;
  r.power_levels = sample_power_levels();
  r.message_permissions = {true, false, true, false};
  r.pinned_events = {"$pin"};
  r.predecessor_room_id = "!old:example.org";
  r.tombstone_replacement_room_id = "!new:example.org";
  // The largest unsigned 64-bit value, which a reader going through a double or a signed integer
  // would not keep. Its digits occur once in the written room, so the unread cases can find the
  // field by number alone.
  r.unread = 18446744073709551615ull;
  r.notifications = 2;
  r.highlights = 1;
  r.marked_unread = true;
  r.notification_mode = NotificationLevel::Mentions;
  r.notification_default = NotificationLevel::Off;
  r.notification_inherited = true;
  r.latest_activity = 1700000000000;
  r.latest_event_id = "$latest";
  r.participants = 1;
  r.participant_names = {"Bob"};
  r.participant_ids = {"@bob:example.org"};
  // The filled member comes first, so a case that edits "presence" or "membership" by its value
  // hits `members[0]`. The default member after it checks that an unfilled record survives inside
  // a list as well.
  r.members = {sample_member(), MemberSummary{}};
  r.children = {"!c1:x", "!c2:x"};
  r.parents = {"!p:x"};
  r.can_manage_space_children = true;
  // Present but empty, which is different from absent. The default room covers the absent case, so
  // between them the round trip shows that "" and null are not merged.
  r.call_id = "";
  r.call_focus = "https://focus.example.org";
  r.invite_sender = "@carol:example.org";
  r.invite_sender_name = "Carol";
  r.invite_is_space = true;
  r.invite_is_direct = true;
  return r;
}

// Builds a message with its 23 regular keys filled in. The flags `unencrypted`,
// `sender_device_warning` and `sender_identity_changed` stay at their defaults here, because they
// are written only when set and would change the key count and the array length that other tests
// quote.
ChatMessage sample_message() {
  ChatMessage m;
  m.event_id = "$event";
  m.sender = "@alice:example.org";
  m.sender_display_name = "Alice";
  m.sender_avatar_url = "mxc://example.org/alice";
  m.body = "hello 👋";
  // A message keeps its timestamp as text, whereas `Document` holds a number. A table below checks
  // that a bare number is refused here.
  m.timestamp = "1700000000000";
  m.formatted_body = "<b>hello</b>";
  m.event_type = "m.image";
  m.media_url = "mxc://example.org/enc";
  m.media_encrypted = true;
  m.media_kind = "image";
  m.media_source = MediaSource::encrypted(sample_file());
  m.media_filename = "cat.png";
  m.media_dimensions = MediaDimensions{1920, 1080};
  m.attachment_info = {"image/png", 1500, 42, MediaSource::plain("mxc://example.org/thumb")};
  // The two previews complement each other: one has a title and an image but no description, the
  // other only a description, so null and filled values of the optional fields both pass through a
  // list.
  m.link_previews = std::vector<LinkPreview>{LinkPreview{"https://example.org", "Title", std::nullopt, MediaSource::plain("mxc://x/p")},
                                             LinkPreview{"https://b.example", std::nullopt, "desc", std::nullopt}};
  m.reply_to = "$parent";
  // The latest timestamp is -5 to show that this field is signed and that a negative time is kept.
  // The participants are not in sorted order, so a reader that sorted them would fail the equality
  // check.
  m.thread = ThreadInfo{"$root", 3, true, "$last", "@bob:example.org", -5, {"@bob:example.org", "@alice:example.org"}};
  m.edited = true;
  m.redacted = false;
  m.reactions = {ChatReaction{"👍", {"$r1", "$r2"}, {"@a:x", "@b:x"}}};
  m.pending = true;
  m.transaction_id = "tovren-00000000000000000000000000000001";
  return m;
}

// Declared without a body, so a type added to `RecordTypes` without its own specialization fails
// to compile instead of being tested with nothing but a default value.
template <typename T>
struct Sample;
template <>
struct Sample<RoomSummary> {
  static RoomSummary value() { return sample_room(); }
};
template <>
struct Sample<RoomPowerLevelsInfo> {
  static RoomPowerLevelsInfo value() { return sample_power_levels(); }
};
template <>
struct Sample<MessagePermissions> {
  static MessagePermissions value() { return {false, true, false, true}; }
};
template <>
struct Sample<MemberSummary> {
  static MemberSummary value() { return sample_member(); }
};
template <>
struct Sample<SpaceRoomSummary> {
  static SpaceRoomSummary value() {
    return {"!r:x", "!space:x", "Room", "Topic", std::nullopt, RoomKind::Voice, {"x", "y"}, 7, "public"};
  }
};
template <>
struct Sample<ChatMessage> {
  static ChatMessage value() { return sample_message(); }
};
template <>
struct Sample<AttachmentInfo> {
  // A duration of 0 stands between two absent values. The reader and writer have to tell zero from
  // null: treating 0 as "not set" would lose it. The encrypted thumbnail covers the nested file
  // form, which the sample message's attachment does not use.
  static AttachmentInfo value() { return {std::nullopt, 0, std::nullopt, MediaSource::encrypted(sample_file())}; }
};
template <>
struct Sample<LinkPreview> {
  // The message is a temporary, but the preview is returned by value, so it is copied out before
  // the message is destroyed. Returning a reference here would leave it dangling.
  static LinkPreview value() { return sample_message().link_previews->front(); }
};
template <>
struct Sample<ChatReaction> {
  static ChatReaction value() { return sample_message().reactions[0]; }
};
template <>
struct Sample<ThreadInfo> {
  static ThreadInfo value() { return sample_message().thread; }
};
template <>
struct Sample<Document> {
  // Quotes and a backslash in the body need escaping in JSON, so the round trip fails if either
  // direction mishandles them.
  static Document value() { return {"$e", "@a:x", "Alice", "text with \"quotes\" and \\", 1700000000000}; }
};

template <typename T>
class RecordRoundTrip : public testing::Test {};
using RecordTypes = testing::Types<RoomSummary, RoomPowerLevelsInfo, MessagePermissions, MemberSummary,
                                   SpaceRoomSummary, ChatMessage, AttachmentInfo, LinkPreview, ChatReaction,
                                   ThreadInfo, Document>;
// Runs the typed test below once per listed type. A new record type needs an entry in this list
// and a `Sample` specialization, and the test itself needs equality comparison and a default
// constructor from it.
TYPED_TEST_SUITE(RecordRoundTrip, RecordTypes);

// Takes one filled and one default record through writing, reading and writing again, first alone
// and then as a list. The default record matters because it exercises nulls and empty lists that a
// filled sample skips.
TYPED_TEST(RecordRoundTrip, FilledAndDefaultRecordsReadBackEqualAndWriteTheSameText) {
  for (const TypeParam& record : {Sample<TypeParam>::value(), TypeParam{}}) {
    std::string text = record_text(record);
    auto back = parse_record<TypeParam>(text);
    // Stops the test for this type when reading fails, since the next lines dereference `back`.
    ASSERT_TRUE(back) << back.error().text << "\n" << text;
    EXPECT_EQ(*back, record);
    // Comparing the text as well as the record catches a difference in key order or number form
    // that the records' own equality cannot see.
    EXPECT_EQ(record_text(*back), text);
  }
  std::vector<TypeParam> list{Sample<TypeParam>::value(), TypeParam{}};
  std::string text = record_list_text(std::span<const TypeParam>(list));
  // Pins the list form: the single records' texts joined by a bare comma, with no spaces or line
  // breaks. Code that builds list text by hand, as a later test does, depends on this.
  EXPECT_EQ(text, "[" + record_text(list[0]) + "," + record_text(list[1]) + "]");
  auto back = parse_record_list<TypeParam>(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, list);
}

TEST(RecordJson, WritesExactCompactForms) {
  // Literal texts are needed here because a round trip alone would still pass if writer and reader
  // changed together, for example by renaming a key on both sides, while text written earlier
  // would stop reading.
  struct Case {
    std::string written, expected;
  } cases[] = {
      {record_text(MessagePermissions{true, false, true, false}),
       R"({"edit":true,"redact_own":false,"redact_other":true,"pin":false})"},
      {record_text(sample_member()),
       R"({"membership":"Banned","user_id":"@bob:example.org","name":"Bob","avatar_url":"mxc://example.org/bob","presence":"Unavailable","power_level":-1})"},
      {record_text(sample_power_levels()),
       R"({"invite":0,"kick":50,"ban":50,"redact":50,"events_default":0,"state_default":50,"users_default":0,"users":[["@zed:x",100],["@amy:x",-1]],"events":{"m.room.avatar":75,"m.room.name":50}})"},
      {record_text(AttachmentInfo{}), R"({"mime_type":null,"duration_ms":null,"size":null,"thumbnail":null})"},
      {record_text(ThreadInfo{}),
       R"({"root":null,"reply_count":0,"participated":false,"latest_event":null,"latest_sender":null,"latest_timestamp":null,"participants":[]})"},
      {record_text(MediaSource::plain("mxc://a/b")), R"({"url":"mxc://a/b"})"},
      {record_text(MediaSource::encrypted(sample_file())),
       R"({"file":{"url":"mxc://example.org/enc","key":{"kty":"oct","key_ops":["encrypt","decrypt"],"alg":"A256CTR","k":"a2V5","ext":true},"iv":"aXY","hashes":{"sha256":"aGFzaA"},"v":"v2"}})"},
      {record_text(Document{"$e", "@a:x", "A", "b", 5}),
       R"({"event_id":"$e","sender":"@a:x","sender_name":"A","body":"b","timestamp":5})"},
      {record_text(NotificationLevel::Off), R"("Off")"},
      {record_list_text(std::span<const Document>()), "[]"},
  };
  // Among the forms held fixed: keys follow a set order, absent values are written as null instead
  // of being left out, a media source has either "url" or "file" but not both, and an enumeration
  // on its own is a quoted name. An empty span gives "[]".
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(RecordJson, EmptyRoomAndMessageStillWriteEveryKey) {
  auto room = record_to_json(RoomSummary{});
  // A default room still writes 42 keys, which is also the length its array form must have. Adding
  // a field changes this count, the array cases below and the error texts that quote 42.
  ASSERT_EQ(room.size(), 42u);
  EXPECT_EQ(room.begin().key(), "id");
  // Relies on the JSON object keeping insertion order. Checking the first and last key guards
  // against fields being added at either end, which would shift positions or alter the end of the
  // array form.
  EXPECT_EQ((--room.end()).key(), "invite_is_direct");
  int nulls = 0;
  // Adds 1 for a null value and 0 otherwise. The 10 nulls are the room's optional texts; the later
  // test on a bare room lists them by name.
  for (auto& [key, value] : room.items()) nulls += value.is_null();
  EXPECT_EQ(nulls, 10);
  EXPECT_EQ(room["members"].dump(), "[]");

  auto message = record_to_json(ChatMessage{});
  // The default message has 23 keys, without the three flags that are written only when set. Its
  // thread and attachment info are still written as full objects, while the dimensions, which are
  // optional, become null.
  ASSERT_EQ(message.size(), 23u);
  EXPECT_EQ(message["thread"].size(), 7u);
  EXPECT_EQ(message["attachment_info"].dump(), R"({"mime_type":null,"duration_ms":null,"size":null,"thumbnail":null})");
  EXPECT_TRUE(message["media_dimensions"].is_null());
  EXPECT_NE(record_text(sample_message()).find(R"("media_dimensions":[1920,1080])"), std::string::npos);
}

// Replaces the first occurrence of `from` in the written text of `record`.
template <typename T>
std::string edited(const T& record, const std::string& from, const std::string& to) {
  std::string text = record_text(record);
  // `from` has to match the compact text as written. A line break in a value appears there as a
  // backslash and an "n", which is why the callers use raw strings such as
  // `R"("topic":"line\nbreak",)"`. Commas belong to the edit too: leaving one behind would turn a
  // missing-field case into a syntax error.
  auto at = text.find(from);
  // A fatal assertion cannot be used in a function that returns a value, so a missing `from` is
  // recorded as a failure and the text goes back unchanged. The message names the search text,
  // which points to a sample value that no longer matches.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

template <typename T>
std::string read_error(const std::string& text) {
  // Success is reported as the plain word "read". The value itself is dropped, so cases that care
  // what was read parse the text again and look at the record.
  auto read = parse_record<T>(text);
  return read ? "read" : read.error().text;
}

// Covers the wording of errors: the path to the field, with dots for keys and brackets for
// indexes, then what was expected and what was found. Numbers are quoted with their value, as in
// "found integer -2", while a wrongly placed string is named only by its type.
TEST(RecordJson, RefusesMalformedInputNamingTheField) {
  const RoomSummary room = sample_room();
  const ChatMessage message = sample_message();
  // Byte positions count from 1. The text `{"event_id":` is 12 bytes long, so its missing value is
  // reported at byte 13; in the UTF-8 case 13 good bytes precede 0xff, which is byte 14. The
  // overflow cases sit one past a limit: 9223372036854775808 is 2^63 and 4294967296 is 2^32. In
  // the "nested record type" case the old thread body is moved under the unknown key "x", so the
  // text stays valid JSON and the null thread is what fails.
  struct Case {
    std::string name, error, expected;
  } cases[] = {
      {"syntax", read_error<Document>(R"({"event_id":)"), "invalid JSON at byte 13"},
      {"not utf-8", read_error<Document>("{\"event_id\":\"\xff\"}"), "invalid JSON at byte 14"},
      {"top level type", read_error<RoomSummary>("[]"), "expected RoomSummary object or array of 42 values, found 0 values"},
      {"duplicate key", read_error<RoomSummary>(edited(room, R"("topic":)", R"("name":"x","topic":)")),
       R"(duplicate field "name")"},
      {"duplicate nested key",
       read_error<RoomSummary>(edited(room, R"("kick":50)", R"("kick":50,"kick":50)")),
       R"(duplicate field "power_levels.kick")"},
      {"duplicate key in list element",
       read_error<ChatMessage>(edited(message, R"("key":"👍")", R"("key":"👍","key":"x")")),
       R"(duplicate field "reactions[0].key")"},
      {"missing key", read_error<RoomSummary>(edited(room, R"("topic":"line\nbreak",)", "")),
       R"(missing field "topic")"},
      {"missing nested key", read_error<ChatMessage>(edited(message, R"("reply_count":3,)", "")),
       R"(missing field "thread.reply_count")"},
      {"string for bool", read_error<RoomSummary>(edited(room, R"("encrypted":true)", R"("encrypted":"true")")),
       R"(field "encrypted": expected boolean, found string)"},
      {"negative unsigned", read_error<RoomSummary>(edited(room, R"("notifications":2)", R"("notifications":-2)")),
       R"(field "notifications": expected unsigned 64-bit integer, found integer -2)"},
      {"fraction", read_error<Document>(R"({"event_id":"","sender":"","sender_name":"","body":"","timestamp":1.5})"),
       R"(field "timestamp": expected unsigned 64-bit integer, found number 1.5)"},
      {"signed overflow",
       read_error<MemberSummary>(edited(sample_member(), "-1", "9223372036854775808")),
       R"(field "power_level": expected signed 64-bit integer, found integer 9223372036854775808)"},
      {"dimension overflow",
       read_error<ChatMessage>(edited(message, "[1920,1080]", "[1920,4294967296]")),
       R"(field "media_dimensions[1]": expected unsigned 32-bit integer, found integer 4294967296)"},
      {"dimension arity", read_error<ChatMessage>(edited(message, "[1920,1080]", "[1920]")),
       R"(field "media_dimensions": expected two-element array, found array)"},
      {"null for required text", read_error<RoomSummary>(edited(room, R"("room_version":"10")", R"("room_version":null)")),
       R"(field "room_version": expected string, found null)"},
      {"list element type",
       read_error<RoomSummary>(edited(room, R"("children":["!c1:x")", R"("children":[7)")),
       R"(field "children[0]": expected string, found integer 7)"},
      {"power pair type", read_error<RoomSummary>(edited(room, R"(["@amy:x",-1])", R"(["@amy:x","-1"])")),
       R"(field "power_levels.users[1][1]": expected signed 64-bit integer, found string)"},
      {"nested record type", read_error<ChatMessage>(edited(message, R"("thread":{)", R"("thread":null,"x":{)")),
       R"(field "thread": expected ThreadInfo object, found null)"},
      {"enum case", read_error<RoomSummary>(edited(room, R"("notification_mode":"Mentions")", R"("notification_mode":"mentions")")),
       R"(field "notification_mode": unknown value "mentions", expected one of "All", "Mentions", "Off")"},
      {"enum in list",
       read_error<RoomSummary>(edited(room, R"("presence":"Unavailable")", R"("presence":"online")")),
       R"(field "members[0].presence": unknown value "online", expected one of "Online", "Unavailable", "Offline", "Unknown")"},
      {"enum type", read_error<RoomSummary>(edited(room, R"("kind":"Invite")", R"("kind":4)")),
       R"(field "kind": expected RoomKind name, found integer 4)"},
      {"media source empty", read_error<ChatMessage>(edited(message, R"("thumbnail":{"url":"mxc://example.org/thumb"})", R"("thumbnail":{})")),
       R"(missing field "attachment_info.thumbnail.url")"},
      {"media source nulls", read_error<MediaSource>(R"({"url":null,"file":null})"), R"(missing field "url")"},
      {"media url twice", read_error<MediaSource>(R"({"url":"mxc://a/b","url":"mxc://a/b"})"), R"(duplicate field "url")"},
      {"media url type", read_error<MediaSource>(R"({"url":5})"), R"(field "url": expected string, found integer 5)"},
      {"incomplete file", read_error<MediaSource>(R"({"url":"mxc://a/b","file":{"url":"mxc://a/b"}})"),
       R"(missing field "file.key")"},
      {"too deep", read_error<Document>(std::string(300, '[') + std::string(300, ']')), "JSON nested too deeply"},
  };
  // For media sources, a missing or null pair of keys is reported as a missing "url". An
  // incomplete "file" is an error even when a valid "url" stands beside it, so a damaged encrypted
  // source is not quietly read as a plain one. The 300 nested arrays are refused for their depth
  // and not for being the wrong type.
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.name;
}

// The cached room list's read rules: optional texts may be missing or null, a few members have
// defaults, each record may come as an array of its values, and numbers must fit their field.
TEST(RecordJson, CachedRoomRecordsFollowTheCacheReadRules) {
  const RoomSummary room = sample_room();
  const std::string text = record_text(room);
  // Collects the room's values in key order, which is what the array form means: position alone
  // says which field a value belongs to. Reordering the fields in the writer therefore changes
  // what a stored array stands for.
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  const nlohmann::ordered_json object = record_to_json(room);
  for (const auto& [key, value] : object.items()) values.push_back(value);
  const std::string as_array = values.dump();
  nlohmann::ordered_json short_array = values;
  // Drops the last value, leaving 41. The room must have exactly 42 in array form, even though
  // several of its keys may be missing from an object.
  short_array.erase(short_array.size() - 1);
  nlohmann::ordered_json long_array = values;
  long_array.push_back(true);

  // A default shortens the array form only where the record allows it. Power levels have 9 values
  // and may end after 8, because `events` comes last and has a default; 7 would leave out `users`,
  // which is required. A member may omit `membership` as a key, yet its array needs all 6 values.
  // For `unread`, 2.0 is refused like 2.5, since a number written as a fraction does not count as
  // an integer.
  struct Case {
    std::string name, input, expected;  // expected: "read" or the start of the error
  } cases[] = {
      {"optional missing", edited(room, R"("avatar_url":"mxc://example.org/a",)", ""), "read"},
      {"optional null", edited(room, R"("avatar_url":"mxc://example.org/a")", R"("avatar_url":null)"), "read"},
      {"required null", edited(room, R"("topic":"line\nbreak")", R"("topic":null)"), "field \"topic\": expected string"},
      {"list null", edited(room, R"("children":["!c1:x","!c2:x"])", R"("children":null)"), "field \"children\": expected array"},
      {"unknown key of any value", edited(room, R"("topic":)", R"("x":{"a":[1,{"b":null}]},"y":"z","topic":)"), "read"},
      {"unread twice", edited(room, R"("notifications":2)", R"("unread":1,"notifications":2)"), "duplicate field \"unread\""},
      {"unread negative", edited(room, "18446744073709551615", "-1"), "field \"unread\""},
      {"unread 2.0", edited(room, "18446744073709551615", "2.0"), "field \"unread\""},
      {"unread 2.5", edited(room, "18446744073709551615", "2.5"), "field \"unread\""},
      {"unread as text", edited(room, "18446744073709551615", R"("3")"), "field \"unread\""},
      {"unread past 64 bits", edited(room, "18446744073709551615", "18446744073709551616"), "field \"unread\""},
      {"power level -100", edited(room, R"("own_power_level":-1)", R"("own_power_level":-100)"), "read"},
      {"kind lower case", edited(room, R"("kind":"Invite")", R"("kind":"voice")"), "field \"kind\": unknown value"},
      {"kind as one-key object", edited(room, R"("kind":"Invite")", R"("kind":{"Voice":null})"), "read"},
      {"kind object with a value", edited(room, R"("kind":"Invite")", R"("kind":{"Voice":1})"), "field \"kind\": expected RoomKind name"},
      {"membership missing", edited(room, R"("membership":"Banned",)", ""), "read"},
      {"presence missing", edited(room, R"("presence":"Unavailable",)", ""), "missing field \"members[0].presence\""},
      {"events missing", edited(room, R"(,"events":{"m.room.avatar":75,"m.room.name":50})", ""), "read"},
      {"users missing", edited(room, R"("users":[["@zed:x",100],["@amy:x",-1]],)", ""), "missing field \"power_levels.users\""},
      {"user pair of three", edited(room, R"(["@amy:x",-1])", R"(["@amy:x",-1,0])"), "field \"power_levels.users[1]\""},
      {"array of 42 values", as_array, "read"},
      {"array of 41 values", short_array.dump(), "expected RoomSummary object or array of 42 values, found 41 values"},
      {"array of 43 values", long_array.dump(), "expected RoomSummary object or array of 42 values, found 43 values"},
      {"power levels as 8 values", edited(room, R"({"invite":0,"kick":50,"ban":50,"redact":50,"events_default":0,"state_default":50,"users_default":0,"users":[["@zed:x",100],["@amy:x",-1]],"events":{"m.room.avatar":75,"m.room.name":50}})",
                                          R"([0,50,50,50,0,50,0,[]])"), "read"},
      {"power levels as 7 values", edited(room, R"({"invite":0,"kick":50,"ban":50,"redact":50,"events_default":0,"state_default":50,"users_default":0,"users":[["@zed:x",100],["@amy:x",-1]],"events":{"m.room.avatar":75,"m.room.name":50}})",
                                          R"([0,50,50,50,0,50,0])"), "field \"power_levels\": expected RoomPowerLevelsInfo object or array of 8 to 9 values"},
      {"member as 5 values", edited(room, R"({"membership":"Banned","user_id":"@bob:example.org","name":"Bob","avatar_url":"mxc://example.org/bob","presence":"Unavailable","power_level":-1})",
                                    R"(["Banned","@bob:example.org","Bob",null,"Online"])"), "field \"members[0]\": expected MemberSummary object or array of 6 values"},
  };
  for (const auto& c : cases) {
    const std::string error = read_error<RoomSummary>(c.input);
    // Compares only as many characters as the case gives, so an entry can name the field and leave
    // out the rest of the wording. An error shorter than the expected text still fails.
    EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.name << "\n" << c.input;
  }

  // What the defaults give.
  auto missing = parse_record<RoomSummary>(edited(room, R"("avatar_url":"mxc://example.org/a",)", ""));
  ASSERT_TRUE(missing);
  // Leaving the key out gives the same result as writing null: no value, not an empty string.
  EXPECT_EQ(missing->avatar_url, std::nullopt);
  auto joined = parse_record<RoomSummary>(edited(room, R"("membership":"Banned",)", ""));
  ASSERT_TRUE(joined);
  // A member without a `membership` key counts as joined. The edit removes the one belonging to
  // the first member, because the room's own membership has a different value.
  EXPECT_EQ(joined->members[0].membership, MemberMembership::Joined);
  auto voice = parse_record<RoomSummary>(edited(room, R"("kind":"Invite")", R"("kind":{"Voice":null})"));
  ASSERT_TRUE(voice);
  // The one-key object `{"Voice":null}` is a second spelling of the name "Voice" and gives the
  // same enumeration value.
  EXPECT_EQ(voice->kind, RoomKind::Voice);
  auto positional = parse_record<RoomSummary>(as_array);
  ASSERT_TRUE(positional);
  // Shows that the array reader assigns positions in the order the writer emits keys. If two
  // fields of the same type were swapped on one side, the text would still read but this
  // comparison would fail.
  EXPECT_EQ(*positional, room);
  auto later = parse_record<RoomSummary>(edited(room, R"("m.room.avatar":75,"m.room.name":50)", R"("m.room.name":50,"m.room.name":75)"));
  ASSERT_TRUE(later) << later.error().text;
  // Repeated keys are treated differently in a map than in a record. A field given twice is an
  // error, but here "m.room.name" appears first with 50 and then with 75, and the later value is
  // kept, leaving one entry.
  EXPECT_EQ(later->power_levels.events, (std::map<std::string, std::int64_t>{{"m.room.name", 75}}));
}

// Ten optional texts left empty are written as null and read back as none; a name with a tab,
// U+0001 and an accented letter is escaped the short way, the letter and a slash left as they are.
TEST(RecordJson, CachedRoomRecordsWriteEveryKeyAndEscapeTheShortWay) {
  RoomSummary bare;
  bare.name = "a\tb\x01" "\xc3\xa9/";
  const std::string text = record_text(bare);
  EXPECT_NE(text.find(R"("name":"a\tb\u0001)" "\xc3\xa9/\""), std::string::npos) << text;
  for (const char* key : {"avatar_url", "canonical_alias", "direct_user_id", "predecessor_room_id", "tombstone_replacement_room_id",
                          "latest_event_id", "call_id", "call_focus", "invite_sender", "invite_sender_name"})
    EXPECT_NE(text.find("\"" + std::string(key) + "\":null"), std::string::npos) << key;
  auto back = parse_record<RoomSummary>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bare);
  // The second writing must give identical bytes, so loading and saving an untouched room does not
  // alter its stored text.
  EXPECT_EQ(record_text(*back), text);
}

// A list's element is named by its index from the top, a map's member by its key (dots and all), and
// a name is made of the whole chain down to the failing value.
TEST(RecordJson, ListAndMapFailuresNameTheWholePath) {
  const RoomSummary sample = sample_room();
  const std::string room = record_text(sample);
  const std::string list = "[" + room + "," + room + "]";
  // Combines two problems: the first element has a number where a boolean belongs, and the text
  // then breaks off inside the second. It shows which of the two is reported.
  const std::string bad_then_cut = "[" + edited(sample, R"("encrypted":true)", R"("encrypted":1)") + ",{";
  // Does for lists what `read_error` does for single records. The paths it yields begin with the
  // element's index, as in "[1].encrypted".
  auto list_error = [](const std::string& text) {
    auto read = parse_record_list<RoomSummary>(text);
    return read ? std::string("read") : read.error().text;
  };
  // The cut text's expected error is taken from the strict parser and not spelled out, since its
  // byte position depends on the length of the sample room. A duplicate key in the second element
  // likewise wins over a wrong type in the first, because keys are checked across the whole text
  // before records are read. Among type failures, the earlier element is reported.
  struct Case {
    std::string name, error, expected;
  } cases[] = {
      {"second element", list_error("[" + room + "," + edited(sample, R"("encrypted":true)", R"("encrypted":1)") + "]"),
       R"(field "[1].encrypted": expected boolean, found integer 1)"},
      {"element not an object", list_error("[" + room + ",3]"), R"(field "[1]": expected RoomSummary object, found integer 3)"},
      {"missing in element", list_error("[" + edited(sample, R"("topic":"line\nbreak",)", "") + "]"),
       R"(missing field "[0].topic")"},
      {"nested in element", list_error("[" + room + "," + edited(sample, R"("presence":"Unavailable")", R"("presence":"x")") + "]"),
       R"(field "[1].members[0].presence": unknown value "x", expected one of "Online", "Unavailable", "Offline", "Unknown")"},
      {"map member", read_error<RoomSummary>(edited(sample, R"("m.room.name":50)", R"("m.room.name":"50")")),
       R"(field "power_levels.events.m.room.name": expected signed 64-bit integer, found string)"},
      {"first of two failures", list_error("[" + edited(sample, R"("kind":"Invite")", R"("kind":4)") + "," +
                                           edited(sample, R"("encrypted":true)", R"("encrypted":1)") + "]"),
       R"(field "[0].kind": expected RoomKind name, found integer 4)"},
      // The whole text's syntax and keys come before any element's failure.
      {"failure then syntax", list_error(bad_then_cut), parse_json_strict(bad_then_cut).error().text},
      {"failure then duplicate", list_error("[" + edited(sample, R"("encrypted":true)", R"("encrypted":1)") + "," +
                                            edited(sample, R"("topic":)", R"("name":"x","topic":)") + "]"),
       R"(duplicate field "[1].name")"},
      {"not a list", list_error(room), "expected array, found object"},
      {"empty list", list_error(" [ ] "), "read"},
      {"sound list", list_error(list), "read"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.name;
}

// A message written before `unencrypted` existed reads as an ordinary row; a flagged row carries the
// key last and reads back flagged; a wrong type there still fails naming the field.
TEST(RecordJson, UnencryptedMarkIsReadFromOlderFilesAsAbsent) {
  const ChatMessage plain = sample_message();
  // The sample has no flag set, so its text has the same shape as one written before the key
  // existed.
  const std::string older = record_text(plain);
  // An unset flag leaves no trace, not even `false`. That keeps the text of ordinary messages
  // unchanged and their key count at 23.
  EXPECT_EQ(older.find("unencrypted"), std::string::npos);
  auto read_older = parse_record<ChatMessage>(older);
  ASSERT_TRUE(read_older) << read_older.error().text;
  EXPECT_FALSE(read_older->unencrypted);

  ChatMessage flagged = plain;
  flagged.unencrypted = true;
  const std::string text = record_text(flagged);
  // `older.size() - 1` cuts off the closing brace, and the new key and a fresh brace are appended.
  // The comparison thus shows that the flag comes after the existing keys and changes nothing
  // before it.
  EXPECT_EQ(text, older.substr(0, older.size() - 1) + R"(,"unencrypted":true})");
  auto back = parse_record<ChatMessage>(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, flagged);
  // Being optional does not make the key lenient: once it is present, its value must be a boolean.
  EXPECT_EQ(read_error<ChatMessage>(edited(flagged, R"("unencrypted":true)", R"("unencrypted":"yes")")),
            R"(field "unencrypted": expected boolean, found string)");
}

// The sender marks, added later still: absent from a plain row's text, written by name when set,
// read back; an unknown warning name fails naming the field.
TEST(RecordJson, SenderMarksAreWrittenOnlyWhenSet) {
  const ChatMessage plain = sample_message();
  const std::string older = record_text(plain);
  // Both marks must be missing from a plain row, or text written for unmarked messages would
  // change.
  EXPECT_EQ(older.find("sender_device_warning"), std::string::npos);
  EXPECT_EQ(older.find("sender_identity_changed"), std::string::npos);
  ChatMessage marked = plain;
  // The two marks are set together so that the check below also fixes their order, the warning
  // ahead of the identity change. `unencrypted` stays unset, which shows that the flags are
  // written independently of each other.
  marked.sender_device_warning = SenderDeviceWarning::UnknownDevice;
  marked.sender_identity_changed = true;
  const std::string text = record_text(marked);
  EXPECT_EQ(text, older.substr(0, older.size() - 1) +
                      R"(,"sender_device_warning":"UnknownDevice","sender_identity_changed":true})");
  auto back = parse_record<ChatMessage>(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, marked);
  // Replaces the quoted name with one the enumeration does not know. An unknown warning makes the
  // whole message fail to read instead of being dropped, so it cannot pass for an unmarked
  // message. The checks look only for the field's name and leave the rest of the wording free.
  const std::string refused = read_error<ChatMessage>(edited(marked, R"("UnknownDevice")", R"("Forged")"));
  EXPECT_NE(refused, "read");
  EXPECT_NE(refused.find("sender_device_warning"), std::string::npos) << refused;
}

TEST(RecordJson, ReadsEnumerationsByNameOrOneKeyObject) {
  // Names are compared exactly, including case and inner spaces: " Online" fails, while a space
  // outside the JSON value is harmless. The object form needs a single key with a null value, so
  // both `{"Online":1}` and a two-key object are refused.
  struct Case {
    std::string text;
    std::optional<MemberPresence> expected;
  } cases[] = {
      {R"("Online")", MemberPresence::Online},
      {R"( {"Online":null})", MemberPresence::Online},
      {R"("Unknown")", MemberPresence::Unknown},
      {R"("online")", std::nullopt},
      {R"(" Online")", std::nullopt},
      {R"({"Online":1})", std::nullopt},
      {R"({"Online":null,"Offline":null})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = parse_record<MemberPresence>(c.text);
    // Turns a failed read into an empty optional, so the table records that a text is refused but
    // not with which message.
    EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.expected) << c.text;
  }
}

TEST(RecordJson, MediaSourcePrefersFileAndSkipsOtherMembers) {
  // Unknown members stand before and after "url", one of them nested, so the reader has to skip
  // whole values to find the key it needs and must carry on past it.
  auto plain = parse_record<MediaSource>(R"({"other":[1,{"x":2}],"url":"mxc://a/b","more":null})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, MediaSource::plain("mxc://a/b"));

  std::string file = record_text(sample_file());
  // The two sources carry different URLs, which makes it clear which one was used. The encrypted
  // file wins, whatever order the keys come in would suggest: "url" is read first here.
  auto both = parse_record<MediaSource>(R"({"url":"mxc://other/x","file":)" + file + "}");
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, MediaSource::encrypted(sample_file()));
  // The unused "url" is not kept, so writing such a source back gives a shorter text than the one
  // that was read.
  EXPECT_EQ(record_text(*both), R"({"file":)" + file + "}");
}

// The message record's written object with `edit` applied to it, as text.
std::string message_text(const std::function<void(nlohmann::ordered_json&)>& edit) {
  // Editing the JSON object avoids having to match written text and lets a case reach nested
  // values directly. It cannot produce the same key twice, though, so the duplicate cases go
  // through `edited`, which works on the text.
  nlohmann::ordered_json value = record_to_json(sample_message());
  edit(value);
  return value.dump();
}

// The written record's values in key order: its array form.
template <typename T>
nlohmann::ordered_json values_of(const T& record) {
  // Held in a named variable so that the object outlives the loop over its items.
  const nlohmann::ordered_json object = record_to_json(record);
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const auto& [key, value] : object.items()) values.push_back(value);
  return values;
}

std::string drop_key(const std::string& key) {
  // Erasing a key that is not there does nothing, so a misspelled name leaves the message whole
  // and the outcome becomes "read" in place of the expected missing field.
  return message_text([&](nlohmann::ordered_json& v) { v.erase(key); });
}

// The read rules of the message records in the drafts file: which keys may be left out and what they
// become, which values and array lengths are refused, and what is skipped.
TEST(RecordJson, MessageRecordsFollowTheirReadRules) {
  const ChatMessage message = sample_message();
  const nlohmann::ordered_json message_values = values_of(message);
  // Takes the values by copy, so one array can be cut to several lengths. `keep` must not exceed
  // the number of values, since the erase starts at that position.
  auto shortened = [](nlohmann::ordered_json values, std::size_t keep) {
    values.erase(values.begin() + std::ptrdiff_t(keep), values.end());
    return values.dump();
  };
  auto lengthened = [](nlohmann::ordered_json values) {
    // The extra value is null, so it is the length that is refused and not a wrong type at the new
    // position.
    values.push_back(nullptr);
    return values.dump();
  };
  // Missing and null are separate questions. `thread`, `attachment_info` and `redacted` may be
  // left out and then take their defaults, but null is refused for them. A message array needs
  // exactly 23 values, so the flags written only when set have no position in it. A thread may end
  // after 4 of its 7 values, which leaves out the latest sender, the latest timestamp and the
  // participants; 3 values would also lose the latest event.
  struct Case {
    std::string name, outcome, expected;  // "read" when the record is accepted
  } cases[] = {
      // Keys a message must hold; the ones it may leave out.
      {"no event_id", read_error<ChatMessage>(drop_key("event_id")), R"(missing field "event_id")"},
      {"no sender", read_error<ChatMessage>(drop_key("sender")), R"(missing field "sender")"},
      {"no body", read_error<ChatMessage>(drop_key("body")), R"(missing field "body")"},
      {"no timestamp", read_error<ChatMessage>(drop_key("timestamp")), R"(missing field "timestamp")"},
      {"no event_type", read_error<ChatMessage>(drop_key("event_type")), R"(missing field "event_type")"},
      {"no media_encrypted", read_error<ChatMessage>(drop_key("media_encrypted")), R"(missing field "media_encrypted")"},
      {"no edited", read_error<ChatMessage>(drop_key("edited")), R"(missing field "edited")"},
      {"no reactions", read_error<ChatMessage>(drop_key("reactions")), R"(missing field "reactions")"},
      {"no pending", read_error<ChatMessage>(drop_key("pending")), R"(missing field "pending")"},
      {"no optional texts", read_error<ChatMessage>(message_text([](auto& v) {
         // The names must match keys the record really writes. Erasing an absent key has no
         // effect, and since this case expects "read", a misspelling would go unnoticed.
         for (const char* key : {"sender_display_name", "formatted_body", "media_kind", "reply_to", "transaction_id"}) v.erase(key);
       })),
       "read"},
      {"attachment_info null", read_error<ChatMessage>(message_text([](auto& v) { v["attachment_info"] = nullptr; })),
       R"(field "attachment_info": expected AttachmentInfo object, found null)"},
      {"thread null", read_error<ChatMessage>(message_text([](auto& v) { v["thread"] = nullptr; })),
       R"(field "thread": expected ThreadInfo object, found null)"},
      {"redacted null", read_error<ChatMessage>(message_text([](auto& v) { v["redacted"] = nullptr; })),
       R"(field "redacted": expected boolean, found null)"},
      // Forms of single values.
      {"timestamp as number", read_error<ChatMessage>(message_text([](auto& v) { v["timestamp"] = 1700000000000; })),
       R"(field "timestamp": expected string, found integer 1700000000000)"},
      {"reactions null", read_error<ChatMessage>(message_text([](auto& v) { v["reactions"] = nullptr; })),
       R"(field "reactions": expected array, found null)"},
      {"senders null", read_error<ChatMessage>(message_text([](auto& v) { v["reactions"][0]["senders"] = nullptr; })),
       R"(field "reactions[0].senders": expected array, found null)"},
      {"dimensions 640x480", read_error<ChatMessage>(message_text([](auto& v) { v["media_dimensions"] = {640, 480}; })), "read"},
      {"one dimension", read_error<ChatMessage>(message_text([](auto& v) { v["media_dimensions"] = {640}; })),
       R"(field "media_dimensions": expected two-element array, found array)"},
      {"three dimensions", read_error<ChatMessage>(message_text([](auto& v) { v["media_dimensions"] = {640, 480, 1}; })),
       R"(field "media_dimensions": expected two-element array, found array)"},
      {"negative width", read_error<ChatMessage>(message_text([](auto& v) { v["media_dimensions"] = {-1, 480}; })),
       R"(field "media_dimensions[0]": expected unsigned 32-bit integer, found integer -1)"},
      {"width past 32 bits", read_error<ChatMessage>(message_text([](auto& v) { v["media_dimensions"] = {4294967296ull, 1}; })),
       R"(field "media_dimensions[0]": expected unsigned 32-bit integer, found integer 4294967296)"},
      {"reply_count -1", read_error<ChatMessage>(message_text([](auto& v) { v["thread"]["reply_count"] = -1; })),
       R"(field "thread.reply_count": expected unsigned 64-bit integer, found integer -1)"},
      {"reply_count 1.5", read_error<ChatMessage>(message_text([](auto& v) { v["thread"]["reply_count"] = 1.5; })),
       R"(field "thread.reply_count": expected unsigned 64-bit integer, found number 1.5)"},
      {"media source empty", read_error<ChatMessage>(message_text([](auto& v) { v["media_source"] = nlohmann::ordered_json::object(); })),
       R"(missing field "media_source.url")"},
      // Keys: exact and once.
      {"unknown key with nested values",
       read_error<ChatMessage>(message_text([](auto& v) { v["later"] = {{"a", {1, {{"b", nullptr}}}}}; })), "read"},
      {"key in another case", read_error<ChatMessage>(message_text([](auto& v) {
         // Keys match only in their exact case, so "Event_id" is skipped as an unknown key and the
         // message is left without its required "event_id".
         v["Event_id"] = v["event_id"];
         v.erase("event_id");
       })),
       R"(missing field "event_id")"},
      {"key twice, same value", read_error<ChatMessage>(edited(message, R"("edited":true)", R"("edited":true,"edited":true)")),
       R"(duplicate field "edited")"},
      {"nested key twice", read_error<ChatMessage>(edited(message, R"("reply_count":3)", R"("reply_count":3,"reply_count":3)")),
       R"(duplicate field "thread.reply_count")"},
      // Array forms: exact lengths, and where they may end early.
      {"message of 23 values", read_error<ChatMessage>(message_values.dump()), "read"},
      {"message of 22 values", read_error<ChatMessage>(shortened(message_values, 22)),
       "expected ChatMessage object or array of 23 values, found 22 values"},
      {"message of 24 values", read_error<ChatMessage>(lengthened(message_values)),
       "expected ChatMessage object or array of 23 values, found 24 values"},
      {"thread of 7 values", read_error<ThreadInfo>(values_of(message.thread).dump()), "read"},
      {"thread of 4 values", read_error<ThreadInfo>(shortened(values_of(message.thread), 4)), "read"},
      {"thread of 3 values", read_error<ThreadInfo>(shortened(values_of(message.thread), 3)),
       "expected ThreadInfo object or array of 4 to 7 values, found 3 values"},
      {"thread of 8 values", read_error<ThreadInfo>(lengthened(values_of(message.thread))),
       "expected ThreadInfo object or array of 4 to 7 values, found 8 values"},
      {"thread of 4 nulls", read_error<ThreadInfo>(R"([null,0,false,null])"), "read"},
      {"reaction of 3 values", read_error<ChatReaction>(values_of(message.reactions[0]).dump()), "read"},
      {"reaction of 2 values", read_error<ChatReaction>(shortened(values_of(message.reactions[0]), 2)),
       "expected ChatReaction object or array of 3 values, found 2 values"},
      {"preview of 4 values with nulls", read_error<LinkPreview>(R"(["https://a",null,null,null])"), "read"},
      {"preview of 3 values", read_error<LinkPreview>(R"(["https://a",null,null])"),
       "expected LinkPreview object or array of 4 values, found 3 values"},
      {"preview without url", read_error<LinkPreview>(R"({"title":"T"})"), R"(missing field "matched_url")"},
      {"preview null", read_error<LinkPreview>("null"), "expected LinkPreview object, found null"},
      {"attachment of 4 values", read_error<AttachmentInfo>(R"(["image/png",null,7,{"url":"mxc://a/b"}])"), "read"},
      {"attachment of 3 values", read_error<AttachmentInfo>(R"(["image/png",null,7])"),
       "expected AttachmentInfo object or array of 4 values, found 3 values"},
      {"attachment keys all missing", read_error<AttachmentInfo>(R"({"other":[{}]})"), "read"},
      {"attachment key twice", read_error<AttachmentInfo>(R"({"size":1,"size":1})"), R"(duplicate field "size")"},
      {"attachment size as text", read_error<AttachmentInfo>(R"({"size":"1"})"),
       R"(field "size": expected unsigned 64-bit integer, found string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.outcome, c.expected) << c.name;

  // What the left-out keys become.
  auto sparse = parse_record<ChatMessage>(message_text([](auto& v) {
    // The sample fills the thread, the attachment info and the previews, so the defaults checked
    // below can come only from the reader.
    for (const char* key : {"redacted", "thread", "attachment_info", "link_previews"}) v.erase(key);
  }));
  ASSERT_TRUE(sparse) << sparse.error().text;
  EXPECT_FALSE(sparse->redacted);
  // A message without a thread key gets an empty `ThreadInfo`, not an absent one, so code using
  // the record can look at the thread without testing for it first.
  EXPECT_EQ(sparse->thread, ThreadInfo{});
  EXPECT_EQ(sparse->attachment_info, AttachmentInfo{});
  // Unlike the thread and the attachment info, the previews become an absent value. That differs
  // from an empty list, as the loop at the end of this test shows.
  EXPECT_FALSE(sparse->link_previews);
  auto short_thread = parse_record<ThreadInfo>(shortened(values_of(message.thread), 4));
  ASSERT_TRUE(short_thread);
  // The four values given land in the first four fields, and the remaining three take their
  // defaults: no sender, no timestamp and an empty participant list.
  EXPECT_EQ(*short_thread, (ThreadInfo{"$root", 3, true, "$last", std::nullopt, std::nullopt, {}}));
  auto from_array = parse_record<ChatMessage>(message_values.dump());
  ASSERT_TRUE(from_array);
  EXPECT_EQ(*from_array, message);
  // The nested braces build an object: "later" holds the key "a" with the array [1, 2]. Skipping
  // it must leave the rest of the message untouched.
  auto skipped = parse_record<ChatMessage>(message_text([](auto& v) { v["later"] = {{"a", {1, 2}}}; }));
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped, message);

  // No preview data and an empty preview list stay apart, and each is written back as it was read.
  for (const nlohmann::ordered_json& previews : {nlohmann::ordered_json(nullptr), nlohmann::ordered_json::array()}) {
    const std::string text = message_text([&](auto& v) { v["link_previews"] = previews; });
    auto read = parse_record<ChatMessage>(text);
    ASSERT_TRUE(read) << read.error().text;
    // Null gives an optional without a value, and `[]` gives one holding an empty list. Merging
    // the two would lose the difference between no preview data and previews known to be none.
    EXPECT_EQ(read->link_previews.has_value(), previews.is_array());
    // Assigning to an existing key keeps its place in the object, so the edited text has the
    // writer's key order and can be compared byte for byte.
    EXPECT_EQ(record_text(*read), text);
  }
}

// Truncated and randomly damaged texts never crash a reader; what reads back writes a readable text.
TEST(RecordJson, DamagedInputFailsCleanly) {
  std::vector<ChatMessage> messages{sample_message(), ChatMessage{}};
  std::vector<RoomSummary> rooms{sample_room()};
  const std::string texts[] = {record_list_text(std::span<const ChatMessage>(messages)),
                               record_list_text(std::span<const RoomSummary>(rooms))};
  // The fixed seed makes a failure repeatable. The engine's raw numbers are reduced with `%`
  // because the standard fixes the engine's sequence but not how its distributions map it. Adding
  // or removing a draw changes the damage done in the rounds that follow.
  std::mt19937 random(20240611);
  // Gives a text to both list readers, whichever record it came from. Damage can leave valid JSON,
  // for example by changing a letter inside a string, so either outcome is accepted. A failure
  // must carry a message, and a success must write text that reads again; whether the values are
  // equal is not checked.
  auto check = [](const std::string& text) {
    auto m = parse_record_list<ChatMessage>(text);
    if (m) EXPECT_TRUE(parse_record_list<ChatMessage>(record_list_text(std::span<const ChatMessage>(*m))));
    else EXPECT_FALSE(m.error().text.empty());
    auto r = parse_record_list<RoomSummary>(text);
    if (r) EXPECT_TRUE(parse_record_list<RoomSummary>(record_list_text(std::span<const RoomSummary>(*r))));
    else EXPECT_FALSE(r.error().text.empty());
  };
  for (const auto& text : texts) {
    // Starts with the empty text and goes on in steps of 7 bytes. The limit leaves out the whole
    // text, and a cut may fall inside an escape or a multi-byte character.
    for (std::size_t cut = 0; cut < text.size(); cut += 7) check(text.substr(0, cut));
    for (int round = 0; round < 400; ++round) {
      std::string damaged = text;
      // Between 1 and 4 bytes are overwritten: a draw of 7 gives 1 + 7 % 4 = 4. The same position
      // can be hit twice and a byte can be replaced by itself, so a text may have fewer real
      // changes or none.
      int changes = 1 + int(random() % 4);
      for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = char(random() % 256);
      check(damaged);
    }
  }
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 63, so empty input is possible here too. The bytes can include zero,
    // which does not end a `std::string`, so the readers get the full length.
    std::string noise(random() % 64, '\0');
    for (auto& ch : noise) ch = char(random() % 256);
    check(noise);
  }
}

}  // namespace
}  // namespace tovren
