// Table tests of the content readers and builders, the call notices' content and member reader, the
// room member entries, the device entries and the inbox watchers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "matrix/calls/call_membership.h"
#include "matrix/session/background_tasks.h"
#include "matrix/session/call_notices.h"
#include "matrix/rooms/public_rooms_search.h"
#include "matrix/rooms/summary_rules.h"
#include "matrix/send/thread_reply.h"
#include "matrix/session/content.h"
#include "matrix/session/session_crypto.h"
#include "matrix/timeline/event_rows.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Covers two readers that fall back rather than fail: the localpart of a user ID, and the file
// name shown for an attachment.
TEST(ContentBuilders, LocalpartsAndFileNames) {
  // The sigil and the server are cut off only when both are there with a name between them.
  // "@alice" has no colon and "@:s.org" has an empty name, so both come back whole, as does the
  // plain "alice".
  const std::pair<const char*, const char*> localparts[] = {
      {"@alice:s.org", "alice"}, {"alice", "alice"}, {"@alice", "@alice"}, {"@:s.org", "@:s.org"}};
  for (const auto& [text, want] : localparts) EXPECT_EQ(user_id_localpart(text), want) << text;

  // A string filename wins even when it is empty, so "" does not fall through to the body. A
  // filename of another type, here 3, counts as absent and the body is used. With no string in
  // either place, or with null content, there is no name.
  const std::pair<json, std::optional<std::string>> names[] = {
      {json{{"filename", "a.png"}, {"body", "b"}}, "a.png"},
      {json{{"filename", 3}, {"body", "b"}}, "b"},
      {json{{"filename", ""}}, ""},
      {json{{"body", 3}}, std::nullopt},
      {json(nullptr), std::nullopt},
  };
  for (const auto& [content, want] : names) EXPECT_EQ(attachment_file_name(content), want) << content.dump();
}

// The expected values are compared as dumped text, so a change in key order fails here even when
// the JSON is otherwise equal.
TEST(ContentBuilders, CallMembershipAndJoinRulesKeepTheirKeyOrder) {
  // The false flag wins over everything else: the content is an empty object although a service
  // URL is given.
  EXPECT_EQ(own_call_membership_content("D", false, "!r:s", std::string("https://lk")).dump(), "{}");
  // Without a service URL, foci_preferred is still written, as an empty array, and the rest of the
  // membership does not change.
  EXPECT_EQ(own_call_membership_content("D", true, "!r:s", std::nullopt).dump(),
            R"({"application":"m.call","call_id":"","scope":"m.room","device_id":"D","foci_preferred":[],)"
            R"("focus_active":{"type":"livekit","focus_selection":"oldest_membership"},"expires":90000})");
  // A service URL adds one entry, with the room ID as its alias.
  EXPECT_EQ(own_call_membership_content("D", true, "!r:s", std::string("https://lk"))["foci_preferred"].dump(),
            R"([{"type":"livekit","livekit_alias":"!r:s","livekit_service_url":"https://lk"}])");

  // Each room gives one entry, in the order of the input.
  EXPECT_EQ(join_rule_allow_entries({"!a:s", "!b:s"}).dump(),
            R"([{"type":"m.room_membership","room_id":"!a:s"},{"type":"m.room_membership","room_id":"!b:s"}])");
  // Space links: a removed one (empty content) and a malformed one name no room.
  EXPECT_EQ(live_state_keys({json::parse(R"({"state_key":"!a:s","content":{}})"),
                             json::parse(R"({"state_key":"!b:s","content":{"via":["s"]}})"),
                             json::parse(R"({"state_key":5,"content":{"via":["s"]}})"), json("not an event")}),
            (std::vector<std::string>{"!b:s"}));
}

TEST(ContentBuilders, ThreadReplies) {
  struct Case {
    const char* root;
    const char* fallback;
    std::optional<std::string> reply;
    std::optional<bool> falling_back;  // nothing: the call fails
    const char* target_or_error;
  };
  // With no explicit reply the fallback event becomes the reply target and is_falling_back is
  // true. With one, "$mine" is the target and the fallback is not even checked, so "not an id"
  // passes. The root is checked first: the third row also has a bad reply, yet its error names the
  // root.
  const Case cases[] = {
      {"$root", "$root", std::nullopt, true, "$root"},
      {"$root", "not an id", std::string("$mine"), false, "$mine"},
      {"root", "$root", std::string("bad"), std::nullopt, "invalid event ID: root"},
      {"$root", "bad", std::nullopt, std::nullopt, "invalid event ID: bad"},
  };
  for (const auto& c : cases) {
    auto content = thread_reply_content("plain words", c.root, c.fallback, c.reply);
    // An empty falling_back marks a failing row, whose last column then holds the error text
    // instead of the target event.
    if (!c.falling_back) {
      ASSERT_FALSE(content) << c.root;
      EXPECT_EQ(content.error().text, c.target_or_error);
      continue;
    }
    ASSERT_TRUE(content) << content.error().full_text();
    EXPECT_EQ((*content)["body"], "plain words");
    EXPECT_EQ((*content)["m.mentions"], json::object());  // present even when nobody is mentioned
    // The expected JSON is wrapped in parentheses because the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ((*content)["m.relates_to"], (json{{"rel_type", "m.thread"},
                                                {"event_id", c.root},
                                                {"is_falling_back", *c.falling_back},
                                                {"m.in_reply_to", {{"event_id", c.target_or_error}}}}));
  }
  // A Markdown link to a matrix.to user address is what makes a mention; the user ID is taken from
  // the link target.
  auto mention = thread_reply_content("[Bob](https://matrix.to/#/@bob:s.org) look", "$r", "$r", std::nullopt);
  ASSERT_TRUE(mention);
  EXPECT_EQ((*mention)["m.mentions"], (json{{"user_ids", {"@bob:s.org"}}}));
}

TEST(ContentBuilders, PublicRoomSearchRequests) {
  struct Case {
    const char* server;
    const char* text;
    std::uint8_t choice;
    std::optional<std::string> term;
    std::vector<std::optional<std::string>> types;
  };
  // The text is trimmed, so "   " gives no search term and "  word \t" gives "word". Choice 0 sets
  // no room types, 1 sets "m.space" and 2 sets a null type. A choice out of range, such as 255, is
  // handled like 2.
  const Case cases[] = {
      {"example.org", "   ", 0, std::nullopt, {}},
      {"example.org:8448", "  word \t", 1, "word", {std::string("m.space")}},
      {"127.0.0.1", "x", 2, "x", {std::nullopt}},
      {"[::1]:80", "x", 255, "x", {std::nullopt}},
  };
  for (const auto& c : cases) {
    auto request = public_rooms_search_request(c.server, c.text, c.choice, 20, std::string("tok"));
    ASSERT_TRUE(request) << c.server;
    EXPECT_EQ(*request, (PublicRoomsSearchRequest{c.server, 20, "tok", c.term, c.types}));
  }
  // An empty text and a missing page token leave their keys out of the body, while the null room
  // type is sent as a real null inside the array.
  auto spaces = public_rooms_search_request("example.org", "", 2, 5, std::nullopt);
  EXPECT_EQ(spaces->body().dump(), R"({"limit":5,"filter":{"room_types":[null]}})");
  // All rooms sends no type filter at all; spaces only names "m.space".
  EXPECT_EQ(public_rooms_search_request("example.org", " ", 0, 24, std::string("p24"))->body().dump(),
            R"({"limit":24,"since":"p24","filter":{}})");
  EXPECT_EQ(public_rooms_search_request("example.org", "ale", 1, 48, std::nullopt)->body().dump(),
            R"({"limit":48,"filter":{"generic_search_term":"ale","room_types":["m.space"]}})");
  // The server name is checked before a request is built: empty, with a space, with an empty or
  // non-numeric port, with an unclosed bracket, or with a path. The error repeats the name as
  // given, so for "" it ends after the colon and space.
  for (const char* bad : {"", "exa mple.org", "example.org:", "example.org:port", "[::1", "a/b"}) {
    auto request = public_rooms_search_request(bad, "x", 0, 5, std::nullopt);
    ASSERT_FALSE(request) << bad;
    EXPECT_EQ(request.error().text, std::string("invalid server name: ") + bad);
  }
}

TEST(ContentBuilders, DirectoryEntriesByCase) {
  struct Case {
    const char* name;
    const char* entry;
    DirectoryRoom want;
  };
  // The shown name is the name, then the alias, then "Unnamed room", and only a missing or wrongly
  // typed name moves on to the next. The last column is true for "m.space" alone. A count that is
  // negative or not a number becomes 0, so a bad field never drops the room.
  const Case cases[] = {
      {"everything", R"({"room_id":"!a:x","name":"Ale","topic":"Songs","canonical_alias":"#ale:x","avatar_url":"mxc://x/p",
        "num_joined_members":1234,"room_type":"m.space","world_readable":true})",
       {"!a:x", "Ale", "Songs", "#ale:x", "mxc://x/p", 1234, true}},
      {"alias names it", R"({"room_id":"!a:x","canonical_alias":"#ale:x","num_joined_members":0})",
       {"!a:x", "#ale:x", "", "#ale:x", std::nullopt, 0, false}},
      {"neither name nor alias", R"({"room_id":"!a:x","num_joined_members":3})",
       {"!a:x", "Unnamed room", "", std::nullopt, std::nullopt, 3, false}},
      {"an empty name stays empty", R"({"room_id":"!a:x","name":"","canonical_alias":"#ale:x","num_joined_members":2})",
       {"!a:x", "", "", "#ale:x", std::nullopt, 2, false}},
      {"another room type", R"({"room_id":"!a:x","name":"A","room_type":"org.example.game","num_joined_members":1})",
       {"!a:x", "A", "", std::nullopt, std::nullopt, 1, false}},
      {"wrong types count as absent", R"({"room_id":"!a:x","name":7,"topic":[],"num_joined_members":"many","room_type":1})",
       {"!a:x", "Unnamed room", "", std::nullopt, std::nullopt, 0, false}},
      {"a negative count", R"({"room_id":"!a:x","name":"A","num_joined_members":-5})",
       {"!a:x", "A", "", std::nullopt, std::nullopt, 0, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(directory_room_from_chunk(nlohmann::json::parse(c.entry)), c.want) << c.name;
}

TEST(CallNotices, ContentKeyOrderAndTheLiveMemberReader) {
  // With both flags false the type is "notification" and there is no m.call.intent key. The 7
  // passed in is the sender_ts, and the lifetime is 30000.
  EXPECT_EQ(call_notification_content("$m", false, false, 7).dump(),
            R"({"m.mentions":{"room":true},"notification_type":"notification","sender_ts":7,"lifetime":30000,)"
            R"("m.relates_to":{"rel_type":"m.reference","event_id":"$m"}})");
  auto ring = call_notification_content("$m", true, true, 7);
  EXPECT_EQ(ring["notification_type"], "ring");
  // These two checks pin the ends of the key order: the mentions come first, and the intent is
  // added last, after the relation.
  EXPECT_EQ(ring.items().begin().key(), "m.mentions");
  EXPECT_EQ((--ring.end()).key(), "m.call.intent");
  EXPECT_EQ(call_decline_content("$n").dump(), R"({"m.relates_to":{"rel_type":"m.reference","event_id":"$n"}})");

  // The call membership reader: one live member, or none.
  const std::int64_t now = 5000;
  // The device ID may sit inside member or directly in the content. An expires_ts equal to now
  // (5000) has already expired, while 5001 is live. Values that are no usable time, -5 and 1.5, do
  // not expire the member. A top-level device_id of the wrong type is refused even when member
  // holds a good one.
  const std::pair<const char*, bool> cases[] = {
      {R"({"sender":"@a:s","content":{"member":{"device_id":"D"}}})", true},
      {R"({"sender":"@a:s","content":{"member":{"device_id":"D"},"application":{"type":"m.call"}}})", true},
      {R"({"sender":"@a:s","content":{"member":{"device_id":"D"},"application":"m.other"}})", false},
      {R"({"sender":"@a:s","content":{"device_id":"D","expires_ts":5000}})", false},
      {R"({"sender":"@a:s","content":{"device_id":"D","expires_ts":5001}})", true},
      {R"({"sender":"@a:s","content":{"device_id":"D","expires_ts":-5}})", true},
      {R"({"sender":"@a:s","content":{"device_id":"D","expires_ts":1.5}})", true},
      {R"({"sender":"@a:s","content":{}})", false},
      {R"({"sender":"@a:s","content":{"device_id":3,"member":{"device_id":"D"}}})", false},
      {R"({"sender":1,"content":{"device_id":"D"}})", false},
  };
  for (const auto& [raw, live] : cases) {
    std::optional<CallParticipant> want;
    if (live) want = CallParticipant{"@a:s", "D"};
    EXPECT_EQ(read_rtc_member(json::parse(raw), now), want) << raw;
  }
}

TEST(OwnDevices, EntriesFollowTheServerListWithTheCryptoStoresTrust) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A last-seen time of 0 is a real time and must show as 1970; only a missing one gives no text.
  const std::vector<ServerDevice> listed = {
      {"A", std::string("Laptop"), 0},
      {"B", std::nullopt, std::nullopt},
      {"C", std::string("Phone"), 1700000000000},
  };
  // The flag beside each ID is the trust that ends up in the entry. B is left out on purpose, so
  // it must come out as not trusted.
  const std::vector<KnownDevice> known = {{"A", true}, {"C", false}};
  auto entries = own_device_entries(listed, known, std::string("B"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (OwnDevice{"A", "Laptop", "01 Jan 1970, 00:00", true, false}));
  // The current device is current although the crypto store does not know it.
  EXPECT_EQ(entries[1], (OwnDevice{"B", "Unnamed device", std::nullopt, false, true}));
  // 1700000000000 ms is 22:13:20 UTC; the seconds are cut, not rounded.
  EXPECT_EQ(entries[2], (OwnDevice{"C", "Phone", "14 Nov 2023, 22:13", false, false}));
  // A time too large for a calendar date gives no text.
  EXPECT_EQ(last_seen_text(std::numeric_limits<std::int64_t>::max()), std::nullopt);
  // A device without an ID is skipped and the rest of the list is kept.
  EXPECT_EQ(server_devices(json{{"devices", {{{"device_id", "X"}, {"last_seen_ts", 5}}, {{"display_name", "no id"}}}}}).size(), 1u);
}

TEST(InboxWatchers, RoomKeysAndRedecryptionReportsBecomeNotes) {
  SessionInboxes in;
  // Three keys for one room are not merged: each leaves its own note, which carries the room ID
  // but neither the session ID nor the key.
  watch_received_room_keys(in, {{"!r:s", "s1", "k"}, {"!r:s", "s2", "k"}, {"!r:s", "s3", "k"}});
  // One report makes one note, with its event IDs sorted and repeats removed: $b, $a, $b becomes
  // $a, $b. The report below, with an empty room ID, leaves none.
  watch_decryption_reports(in, "!q:s", {"$b", "$a", "$b"});
  watch_decryption_reports(in, "", {"$c"});
  const PendingSessionItem key{"!r:s", {}, {}, {}, {}, false};
  // The notes come out in the order they were put in, keys first.
  EXPECT_EQ(take_pending_session_items(in),
            (std::vector<PendingSessionItem>{key, key, key, {"!q:s", {"$a", "$b"}, {}, {}, {}, false}}));
}

}  // namespace
}  // namespace tovren::matrix
