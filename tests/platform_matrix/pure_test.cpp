// Pure parts of the library by tables: identifiers, room names, power levels, relations,
// redaction, error decoding, answers of the API that are missing or malformed, and the store cipher.
#include <gtest/gtest.h>

#include "mx/api/auth.h"
#include "mx/api/rooms.h"
#include "mx/http/transport.h"
#include "mx/base/ids.h"
#include "mx/events/power_levels.h"
#include "mx/events/redaction.h"
#include "mx/events/relations.h"
#include "mx/room/room.h"
#include "mx/events/room_name.h"
#include "mx/store/cipher.h"

using json = nlohmann::json;

// The rows differ from a valid identifier in one point, so a failure names the broken rule. A room
// id may lack the server part, as ids of newer room versions do, while a user id needs text on
// both sides of the colon.
TEST(Ids, SyntaxAndContentUris) {
  EXPECT_TRUE(mx::is_room_id("!abc:example.org"));
  EXPECT_TRUE(mx::is_room_id("!abc"));
  EXPECT_FALSE(mx::is_room_id("abc:example.org"));
  EXPECT_FALSE(mx::is_room_id("!a b:example.org"));
  EXPECT_TRUE(mx::is_user_id("@a:example.org"));
  EXPECT_FALSE(mx::is_user_id("@:example.org"));
  EXPECT_FALSE(mx::is_user_id("@a:"));
  EXPECT_FALSE(mx::is_user_id("@a"));
  EXPECT_TRUE(mx::is_room_alias("#lobby:example.org"));

  struct Case { const char* uri; bool ok; };
  // Only the first row parses. The others lack a media id or a server, have extra path segments,
  // use another scheme, contain a space or carry a query. The URI is printed on failure because
  // the expectation itself only compares two booleans.
  for (auto c : std::vector<Case>{{"mxc://example.org/AbC_1-2", true}, {"mxc://example.org/", false},
                                  {"mxc:///abc", false}, {"mxc://example.org/a/../b", false},
                                  {"https://example.org/a", false}, {"mxc://exa mple/abc", false},
                                  {"mxc://example.org/abc?x=1", false}}) {
    EXPECT_EQ(mx::parse_content_uri(c.uri).has_value(), c.ok) << c.uri;
  }
  EXPECT_EQ(mx::parse_content_uri("mxc://s.org/id")->server_name, "s.org");
}

TEST(RoomName, Rules) {
  struct Case {
    mx::RoomNameInputs in;
    std::string expected;
  };
  // Inputs are positional: name, alias, names of other members, then two member counts that are
  // added up. The sum includes the user, so the "others" are sum - 1 - listed names: for 6 and 1
  // with Bob and Carol that is 7 - 1 - 2 = 4. A sum of 1 or less means nobody else is there, and a
  // listed name then becomes "was Bob". A name of blanks counts as unset, so the alias is used.
  std::vector<Case> cases = {
      {{"Lobby", "#a:s", {"Bob"}, 2, 0}, "Lobby"},
      {{"  ", "#a:s", {"Bob"}, 2, 0}, "#a:s"},
      {{"", "", {"Bob"}, 2, 0}, "Bob"},
      {{"", "", {"Bob", "Carol"}, 3, 0}, "Bob and Carol"},
      {{"", "", {"Bob", "Carol", "Dan"}, 4, 0}, "Bob, Carol and Dan"},
      {{"", "", {"Bob", "Carol"}, 6, 1}, "Bob, Carol and 4 others"},
      {{"", "", {"Bob", "Carol"}, 3, 1}, "Bob, Carol and 1 other"},
      {{"", "", {"Bob"}, 1, 0}, "Empty Room (was Bob)"},
      {{"", "", {}, 1, 0}, "Empty Room"},
      {{"", "", {}, 0, 0}, "Empty Room"},
  };
  for (const auto& c : cases) EXPECT_EQ(mx::room_display_name(c.in), c.expected);
}

TEST(RoomName, MembersDisambiguated) {
  auto member = [](const char* user, const char* name, const char* membership) {
    return json{{"type", "m.room.member"}, {"state_key", user}, {"content", {{"membership", membership}, {"displayname", name}}}};
  };
  // Two joined members share the name Sam, so both get their user id appended. The member @e:s
  // calls itself "@x:s", which looks like someone else's id, so its real id is shown too although
  // no other member has that name.
  auto members = mx::members_from_state({member("@a:s", "Sam", "join"), member("@b:s", "Sam", "join"),
                                         member("@c:s", "", "invite"), member("@d:s", "Sam", "leave"),
                                         member("@e:s", "@x:s", "join")});
  // The count must hold before the indexed checks below, which would otherwise read past the end.
  // The expected order is joined, then invited, then left.
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(members[0].name, "Sam (@a:s)");
  EXPECT_EQ(members[1].name, "Sam (@b:s)");
  EXPECT_EQ(members[2].name, "@x:s (@e:s)");
  EXPECT_EQ(members[3].name, "@c:s");        // invited, no display name
  EXPECT_EQ(members[4].membership, "leave");  // left members come last
}

TEST(PowerLevels, LevelsAndChecks) {
  // One level is the string "100" and has to be read as the number 100, as the @admin:s row below
  // depends on it. There is no default for ordinary events here, so an unlisted message type needs
  // 0.
  json content{{"users", {{"@mod:s", 50}, {"@admin:s", "100"}}},
               {"users_default", 0},
               {"events", {{"m.room.name", 75}, {"m.reaction", 10}}},
               {"state_default", 50},
               {"redact", 50},
               {"kick", "bad"}};
  auto pl = mx::PowerLevels::from(&content, nullptr);
  struct Case { std::string user; std::string type; bool state; bool can; };
  // An entry in "events" decides first, then the default for state or for messages. @mod:s has 50,
  // so it fails m.room.name at 75 but passes m.room.topic, which is unlisted state and needs
  // exactly 50. @u:s falls back to users_default 0 and is below the 10 that m.reaction asks for.
  for (const auto& c : std::vector<Case>{{"@u:s", "m.room.message", false, true},
                                         {"@u:s", "m.reaction", false, false},
                                         {"@mod:s", "m.room.name", true, false},
                                         {"@admin:s", "m.room.name", true, true},
                                         {"@mod:s", "m.room.topic", true, true},
                                         {"@u:s", "m.room.topic", true, false}}) {
    EXPECT_EQ(pl.can_send(c.user, c.type, c.state), c.can) << c.user << " " << c.type;
  }
  EXPECT_EQ(pl.kick, 50);  // malformed level keeps the default

  // No power levels: state needs nothing, the creator of an older room version has 100.
  json create{{"type", "m.room.create"}, {"sender", "@c:s"}, {"content", {{"room_version", "10"}}}};
  auto none = mx::PowerLevels::from(nullptr, &create);
  EXPECT_TRUE(none.can_send("@u:s", "m.room.name", true));
  EXPECT_EQ(none.user_level("@c:s"), 100);

  // Privileged creators outrank every level in newer room versions.
  json create12{{"type", "m.room.create"}, {"sender", "@c:s"},
                {"content", {{"room_version", "12"}, {"additional_creators", {"@d:s"}}}}};
  // Neither creator is listed under "users", so their level can come only from the create event:
  // its sender and its additional_creators. @mod:s keeps the 50 from the power levels content,
  // which shows that both sources are combined.
  auto v12 = mx::PowerLevels::from(&content, &create12);
  EXPECT_EQ(v12.user_level("@c:s"), mx::creator_power_level);
  EXPECT_EQ(v12.user_level("@d:s"), mx::creator_power_level);
  EXPECT_EQ(v12.user_level("@mod:s"), 50);
}

TEST(Relations, ReadAndBuild) {
  auto rel = [](json relates) { return json{{"content", {{"body", "x"}, {"m.relates_to", relates}}}}; };
  struct Case {
    json event;
    std::optional<mx::Relation> expected;
  };
  // The values of a Relation stand in this order: relation type, target event, replied-to event,
  // fallback flag, annotation key. A plain reply has no rel_type and fills only the third. A
  // rel_type without its event_id gives no relation at all, and neither does an m.relates_to that
  // is not an object.
  std::vector<Case> cases = {
      {rel({{"rel_type", "m.replace"}, {"event_id", "$a"}}), mx::Relation{"m.replace", "$a", "", false, ""}},
      {rel({{"rel_type", "m.annotation"}, {"event_id", "$a"}, {"key", "👍"}}), mx::Relation{"m.annotation", "$a", "", false, "👍"}},
      {rel({{"m.in_reply_to", {{"event_id", "$r"}}}}), mx::Relation{"", "", "$r", false, ""}},
      {rel({{"rel_type", "m.thread"}, {"event_id", "$t"}, {"is_falling_back", true}, {"m.in_reply_to", {{"event_id", "$l"}}}}),
       mx::Relation{"m.thread", "$t", "$l", true, ""}},
      {rel({{"rel_type", "m.replace"}}), std::nullopt},
      {rel("nonsense"), std::nullopt},
      {json{{"content", {{"body", "x"}}}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mx::relation_of(c.event), c.expected) << c.event.dump();

  // The outer body, with "* " in front, is for clients that do not understand edits; the real new
  // text is in m.new_content. Reading the built content back through relation_of ties builder and
  // reader together, so neither can change its keys alone.
  auto edit = mx::edit_content("$a", json{{"msgtype", "m.text"}, {"body", "new"}});
  EXPECT_EQ(edit["body"], "* new");
  EXPECT_EQ(edit["m.new_content"]["body"], "new");
  EXPECT_EQ(mx::relation_of(json{{"content", edit}})->rel_type, "m.replace");
  // The thread relation points at the root, while the reply part names the latest event and is
  // flagged as a fallback, so that it is not taken for a real reply to that event.
  auto thread = mx::thread_reply_content(json{{"body", "t"}}, "$root", "$latest");
  EXPECT_EQ(mx::relation_of(json{{"content", thread}}), (mx::Relation{"m.thread", "$root", "$latest", true, ""}));
}

TEST(Redaction, KeepsOnlyProtectedKeys) {
  json member{{"type", "m.room.member"}, {"event_id", "$m"}, {"sender", "@a:s"}, {"state_key", "@a:s"},
              {"content", {{"membership", "join"}, {"displayname", "A"}}}, {"unsigned", {{"age", 1}}}};
  json redaction{{"type", "m.room.redaction"}, {"event_id", "$r"}, {"redacts", "$m"}};
  auto out = mx::redact_event(member, redaction);
  // Membership survives because the room's state depends on it, while the display name goes. The
  // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(out["content"], (json{{"membership", "join"}}));
  EXPECT_EQ(out["unsigned"]["redacted_because"]["event_id"], "$r");
  EXPECT_EQ(out["state_key"], "@a:s");
  json message{{"type", "m.room.message"}, {"event_id", "$x"}, {"content", {{"body", "secret"}}}};
  // The redaction names "$m" while this event is "$x", and its content is still emptied:
  // redact_event does not compare the ids, so its caller has to pair the two. A message has no
  // protected content keys, which leaves an empty object rather than null.
  EXPECT_EQ(mx::redact_event(message, redaction)["content"], json::object());
  // Newer room versions carry the target inside the content instead of at the top level of the
  // event.
  EXPECT_EQ(mx::redaction_target(json{{"content", {{"redacts", "$v11"}}}}), "$v11");
}

TEST(Transport, DecodesMatrixErrors) {
  // The last argument is a retry delay known from outside the body. It is absent here, so the 1200
  // comes from the JSON. In the HTML case below nothing can be parsed, the kind becomes http, and
  // the 3000 passed in is kept.
  auto e = mx::http::decode_error(429, R"({"errcode":"M_LIMIT_EXCEEDED","error":"slow down","retry_after_ms":1200})", std::nullopt);
  EXPECT_EQ(e.kind, mx::ErrorKind::matrix);
  EXPECT_EQ(e.errcode, "M_LIMIT_EXCEEDED");
  EXPECT_EQ(e.retry_after_ms, 1200);
  EXPECT_EQ(e.text(), "M_LIMIT_EXCEEDED: slow down");
  auto soft = mx::http::decode_error(401, R"({"errcode":"M_UNKNOWN_TOKEN","error":"expired","soft_logout":true})", std::nullopt);
  EXPECT_TRUE(soft.soft_logout);
  auto plain = mx::http::decode_error(502, "<html>bad gateway</html>", 3000);
  EXPECT_EQ(plain.kind, mx::ErrorKind::http);
  EXPECT_EQ(plain.retry_after_ms, 3000);
  // Each segment is percent-encoded on its own, so the slash inside the id becomes %2F and cannot
  // start a new path segment. Dots stay as they are.
  EXPECT_EQ(mx::http::path({"rooms", "!a:s/../x", "send"}), "/rooms/%21a%3As%2F..%2Fx/send");
}

TEST(Api, MalformedAnswersFailOrAreSkipped) {
  // Answers that must carry a value fail with kind parse when it is missing or malformed.
  struct Case {
    const char* what;
    mx::Status outcome;
  };
  // The parsers return results of different value types. Dropping the value and keeping only the
  // error lets them all share one table.
  auto status = [](auto r) -> mx::Status {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const Case cases[] = {
      {"login without token", status(mx::api::parse_login_response(json{{"user_id", "@a:s"}}))},
      {"refresh without token", status(mx::api::parse_refresh_response(json{{"refresh_token", "r"}}))},
      {"event id not an id", status(mx::api::event_id_of(json{{"event_id", "nope"}}))},
      {"room id of an array", status(mx::api::room_id_of(json::array()))},
      {"upload with a web URL", status(mx::api::parse_upload(json{{"content_uri", "https://evil.example/x"}}))},
      {"upload with a path in the media id", status(mx::api::parse_upload(json{{"content_uri", "mxc://s/../x"}}))},
      {"discovery with a file URL", status(mx::api::parse_well_known(json{{"m.homeserver", {{"base_url", "file:///etc"}}}}))},
      {"OpenID without token", status(mx::api::parse_openid_token(json{{"expires_in", 5}}))},
  };
  for (const auto& c : cases) {
    // An assertion rather than an expectation, because error() may only be read from an outcome
    // that failed.
    ASSERT_FALSE(c.outcome) << c.what;
    EXPECT_EQ(c.outcome.error().kind, mx::ErrorKind::parse) << c.what;
  }
  // Lists keep what has the right shape and pass over the rest.
  auto members = mx::api::parse_members(json{{"chunk", {{{"type", "m.room.member"}, {"state_key", "@a:s"}}, 5,
                                                        {{"type", "m.room.message"}, {"state_key", "@b:s"}},
                                                        {{"type", "m.room.member"}}}}});
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["state_key"], "@a:s");
  EXPECT_TRUE(mx::api::parse_messages(json{{"chunk", "not a list"}}).chunk.empty());
  // An empty "end" is read as no token, so a caller that pages until the token is missing stops
  // here.
  EXPECT_FALSE(mx::api::parse_messages(json{{"chunk", json::array()}, {"end", ""}}).end);
}

TEST(Cipher, SealsAndRefusesWrongKeyOrContext) {
  mx::store::Cipher cipher(mx::store::random_store_key());
  // The second argument is a context bound to the sealed text. Opening needs the same key and the
  // same context, which is why "custom" fails below even with the right key.
  auto sealed = cipher.seal("secret message", "events");
  EXPECT_EQ(sealed.find("secret"), std::string::npos);
  EXPECT_EQ(cipher.open(sealed, "events").value(), "secret message");
  EXPECT_FALSE(cipher.open(sealed, "custom").has_value());
  EXPECT_FALSE(mx::store::Cipher(mx::store::random_store_key()).open(sealed, "events").has_value());
  EXPECT_FALSE(mx::store::Cipher().open(sealed, "events").has_value());
  auto damaged = sealed;
  // A single flipped bit must make opening fail instead of returning altered text. The index needs
  // a sealed text longer than 20 bytes.
  damaged[20] ^= 1;
  EXPECT_FALSE(cipher.open(damaged, "events").has_value());
  // A cipher built without a key still opens what it sealed itself, although it refused the keyed
  // text above.
  mx::store::Cipher plain;
  EXPECT_EQ(plain.open(plain.seal("x", "c"), "c").value(), "x");
}
