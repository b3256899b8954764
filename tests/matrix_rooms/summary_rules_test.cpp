// The summary rules by tables: kind order, direct-chat target, defaults, counts, the creator's
// level, name fallbacks, identity freshness, power-level evaluation and voice participants.
#include <algorithm>
#include <gtest/gtest.h>

#include "matrix/rooms/room_summary.h"
#include "matrix/rooms/summary_rules.h"

using json = nlohmann::json;
using namespace tovren;
using namespace tovren::matrix;

namespace {

// Checks the rules that turn a stored room and an account snapshot into the summary of a room. The
// helpers below build events in the shape the store keeps them, gather them into a StoredRoom and
// pass it through assemble(), which resolves the create content first, as the summary needs it.
// Some tests call a single rule directly with a table of inputs; the others assemble a whole
// summary and look at the fields one rule decides. This id is the user from whose side the rooms
// are seen, so most rules treat it apart from the other members.
const std::string own = "@me:hs";

// Builds a state event. Unless told otherwise the sender is the own user, even when the key names
// somebody else; the voice presence test relies on that difference.
json state(const std::string& type, json content, const std::string& key = "", const std::string& sender = "@me:hs") {
  return json{{"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)}};
}

// The user is both state key and sender, as when they set their own membership. An empty name or
// avatar leaves its key out, so the rules see a missing value and not an empty string.
json member(const std::string& user, const std::string& membership, const std::string& name = "", const std::string& avatar = "") {
  json c{{"membership", membership}};
  if (!name.empty()) c["displayname"] = name;
  if (!avatar.empty()) c["avatar_url"] = avatar;
  return state("m.room.member", c, user, user);
}

// Builds a joined room, by default with the own user as its one member. Call members, space
// children and direct targets are not derived from the events; a test sets them on the result.
StoredRoom room_with(std::initializer_list<json> events, std::vector<json> members = {member(own, "join")}) {
  StoredRoom r;
  r.room_id = "!r:hs";
  // Keyed by type alone, so a second event of the same type would replace the first whatever its
  // state key.
  for (const auto& e : events) r.state[e["type"].get<std::string>()] = e;
  r.member_events = std::move(members);
  return r;
}

AccountSnapshot account() {
  AccountSnapshot a;
  a.own_user_id = own;
  return a;
}

// Runs the summary as a whole. The create content comes from the stored create event, and stays
// empty when there is none, which leaves the room without power levels in the defaults test.
RoomSummary assemble(const StoredRoom& r, const AccountSnapshot& a = account(), std::optional<json> identity = std::nullopt) {
  std::optional<json> create;
  if (const json* e = r.event("m.room.create")) create = normalize_create_content(*e);
  return assemble_room_summary(r, a, create, identity, 1000);
}

}  // namespace

TEST(SummaryRules, KindFirstMatchWins) {
  // The rows set several conditions at once to show which one wins: an invitation beats the space
  // type, the type beats a direct chat, and a direct chat beats a running call. The "m.spaces" row
  // shows that the type must match exactly.
  struct Case {
    bool invited;
    std::optional<std::string> type;
    bool direct, call;
    RoomKind kind;
  } cases[] = {
      {true, "m.space", true, true, RoomKind::Invite},
      {false, "m.space", true, true, RoomKind::Space},
      {false, "org.matrix.msc3417.call", true, false, RoomKind::Voice},
      {false, std::nullopt, true, true, RoomKind::Direct},
      {false, std::nullopt, false, true, RoomKind::Voice},
      {false, "m.spaces", false, false, RoomKind::Text},
      {false, std::nullopt, false, false, RoomKind::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_room_kind(c.invited, c.type, c.direct, c.call), c.kind);
}

TEST(SummaryRules, DirectTargetIsTheSmallestOtherUserId) {
  // The own id is left out, and so is an id without a leading "@", such as a mail address. The
  // last case holds nothing else and therefore gives no target.
  EXPECT_EQ(choose_direct_user_id({"@zed:hs", "@bob:hs", own, "bob@mail.example"}, own), "@bob:hs");
  EXPECT_EQ(choose_direct_user_id({"@b:hs", "@a:hs"}, own), "@a:hs");
  EXPECT_EQ(choose_direct_user_id({"@ab:hs", "@a:hs"}, own), "@a:hs");  // a prefix sorts first
  EXPECT_EQ(choose_direct_user_id({own, "x@y"}, own), std::nullopt);
}

TEST(SummaryRules, CountsNeverFallBelowTheNextOne) {
  // The three results never rise from left to right. A lone 3 in the first input fills them all,
  // while the 9 in the third input of the last case raises only the first result and leaves 1 and
  // 0 behind it.
  EXPECT_EQ(unread_counts({3, 0, 0, 0, 0}), (UnreadCounts{3, 3, 3}));
  EXPECT_EQ(unread_counts({1, 5, 2, 0, 4}), (UnreadCounts{5, 5, 4}));
  EXPECT_EQ(unread_counts({0, 0, 9, 1, 0}), (UnreadCounts{9, 1, 0}));
}

TEST(SummaryRules, CallDetailsFromTheFirstCallMembership) {
  // The leading string is not an event at all and must be passed over without ending the search.
  std::vector<json> events = {
      json("not an object"),
      state("org.matrix.msc3401.call.member", {{"memberships", {{{"application", "m.call"}, {"call_id", "c1"},
                                                                  {"foci_active", {{{"type", "livekit"}}}}}}}}),
  };
  // The call id comes from the first entry of the memberships list, and the focus from the type of
  // the first entry in its "foci_active".
  EXPECT_EQ(call_details_of(events), (CallDetails{"c1", "livekit"}));
  // A top-level "application" wins over a memberships list; "focus_active" over "foci_active".
  events.insert(events.begin(), state("org.matrix.msc3401.call.member",
                                      {{"application", "m.call"}, {"call_id", "top"}, {"focus_active", {{"type", "sfu"}}},
                                       {"memberships", json::array()}}));
  // The new event was put in front, so it is the first to match. Its empty memberships list does
  // not hide the call described at the top level.
  EXPECT_EQ(call_details_of(events), (CallDetails{"top", "sfu"}));
  EXPECT_EQ(call_details_of({}), CallDetails{});
}

TEST(SummaryRules, FallbackNames) {
  std::vector<MemberSummary> members;
  // The first element spells out std::pair and fixes the element type; the plain braces after it
  // are converted to that type.
  for (auto [id, name] : {std::pair{own, "Me"}, {"@b:hs", "Bea"}, {"@a:hs", "Al"}, {"@c:hs", "Cy"}, {"@d:hs", "Di"}, {"@e:hs", "Ed"}}) {
    MemberSummary m;
    m.user_id = id;
    m.name = name;
    members.push_back(m);
  }
  // The own user, Bea and Al: two others once the own user is left out.
  std::vector<MemberSummary> two(members.begin(), members.begin() + 3);
  // A name that is not blank is kept with its spaces, while a blank one counts as missing. The
  // names given with the inputs are sorted and lose duplicates, so Zoe, Al, Zoe becomes "Al, Zoe".
  // Without a name or alias the members are listed without the own user, four at most: five others
  // end in "...", exactly four do not, and none leaves the bare "Unnamed".
  struct Case {
    FallbackNameInputs in;
    RoomKind kind;
    std::vector<MemberSummary> members;
    std::string name;
  } cases[] = {
      {{"  Lobby ", "#x:hs", {}}, RoomKind::Text, members, "  Lobby "},
      {{"   ", "", {"Zoe", "Al", "Zoe"}}, RoomKind::Direct, members, "Al, Zoe"},
      {{"", "", {}}, RoomKind::Direct, two, "Al, Bea"},
      {{"", "#lobby:hs", {}}, RoomKind::Text, members, "lobby"},
      {{"", "", {}}, RoomKind::Text, two, "Unnamed (Al, Bea)"},
      {{"", "", {}}, RoomKind::Text, members, "Unnamed (Al, Bea, Cy, Di, ...)"},
      {{"", "", {}}, RoomKind::Text, std::vector<MemberSummary>(members.begin(), members.begin() + 5), "Unnamed (Al, Bea, Cy, Di)"},
      {{"", "", {}}, RoomKind::Text, {members[0]}, "Unnamed"},
  };
  for (const auto& c : cases) EXPECT_EQ(fallback_room_name(c.in, c.kind, c.members, own), c.name);
}

// The member names of an unnamed room are drawn as the member list draws them: a name's own
// overrides reorder nothing, and names that look alike carry their user ids.
TEST(SummaryRules, AnUnnamedRoomsMemberNamesAreIsolatedAndToldApart) {
  std::vector<MemberSummary> members;
  // U+202E makes the text after it run from right to left, so "ecila" would be shown as "alice".
  // These two names look alike and get their ids; the third resembles neither and gets none.
  for (auto [id, name] : {std::pair{own, "Me"}, {"@m:hs", "\u202eecila"}, {"@a:hs", "alice"}, {"@r:hs", "mallory \u202egnp.exe\u202c admin"}}) {
    MemberSummary m;
    m.user_id = id;
    m.name = name;
    members.push_back(m);
  }
  EXPECT_EQ(fallback_room_name({"", "", {}}, RoomKind::Text, members, own),
            "Unnamed (alice (@a:hs), ecila (@m:hs), mallory gnp.exe admin)");
}

// A room of thousands lists the first `max_summary_members` members, joined before invited, with
// the user among them wherever the store holds them; a room at the bound or under it lists all.
TEST(SummaryRules, TheMemberListStaysWithinItsBound) {
  // The second row fills the bound exactly, with one invited member in the last place, to catch a
  // limit that is off by one. The last row puts the user at index 2999, far down the joined
  // members, where a plain cut would lose them.
  struct Case {
    const char* what;
    std::size_t joined, invited, own_at;  // own_at: the user's place among the joined
    std::size_t listed;
  } cases[] = {
      {"under the bound", 10, 5, 3, 15},
      {"at the bound", max_summary_members - 1, 1, 0, max_summary_members},
      {"past it, the user early", 3000, 200, 7, max_summary_members},
      {"past it, the user last", 3000, 200, 2999, max_summary_members},
  };
  for (const Case& c : cases) {
    std::vector<json> members;
    for (std::size_t i = 0; i < c.joined; ++i)
      members.push_back(i == c.own_at ? member(own, "join", "Me") : member("@j" + std::to_string(i) + ":hs", "join", "J"));
    for (std::size_t i = 0; i < c.invited; ++i) members.push_back(member("@i" + std::to_string(i) + ":hs", "invite"));
    auto s = assemble(room_with({state("m.room.create", {{"room_version", "10"}})}, members));
    // Stops here on a wrong size, because front() and back() below need a list that is not empty.
    ASSERT_EQ(s.members.size(), c.listed) << c.what;
    // Exactly one: the user is brought in when the cut would drop them, but not added again when
    // they are already within it.
    EXPECT_EQ(std::count_if(s.members.begin(), s.members.end(), [](const MemberSummary& m) { return m.user_id == own; }), 1) << c.what;
    EXPECT_EQ(s.members.front().membership, MemberMembership::Joined) << c.what;
    // At the bound itself nothing is cut, so the invited member is still last. Past it the 3000
    // joined members fill the list alone and nobody invited gets in.
    const bool cut = c.joined + c.invited > max_summary_members;
    EXPECT_EQ(s.members.back().membership, cut ? MemberMembership::Joined : MemberMembership::Invited) << c.what;
  }
}

TEST(SummaryRules, IdentityNameAndAliasRules) {
  auto r = room_with({state("m.room.create", {{"room_version", "10"}})});
  // A blank identity name counts as missing, so the name falls to the alias, without its "#" and
  // server.
  EXPECT_EQ(assemble(r, account(), json{{"name", "  "}, {"alias", "#lobby:hs"}, {"alt_aliases", {"#b:hs", 3}}}).name, "lobby");
  // This alias has nothing between "#" and ":", and the name comes out empty, not as "Unnamed".
  EXPECT_EQ(assemble(r, account(), json{{"name", nullptr}, {"alias", "#:hs"}}).name, "");
  auto s = assemble(r, account(), json{{"name", "Hall"}, {"alias", "#hall:hs"}, {"alt_aliases", {"#b:hs", 3}}});
  EXPECT_EQ(s.name, "Hall");
  EXPECT_EQ(s.canonical_alias, "#hall:hs");
  // The canonical alias leads the addresses and the alternative ones follow; the number 3 among
  // them is skipped.
  EXPECT_EQ(s.addresses, (std::vector<std::string>{"#hall:hs", "#b:hs"}));
}

TEST(SummaryRules, IdentityFreshness) {
  const std::int64_t now = 100000;
  // A record is fresh at an age of 0 to 599. With now at 100000, a check at 99401 still counts and
  // one at 99400 does not. A time in the future is refused as well, so a clock that was set back
  // cannot keep a record fresh, and so is a value that is not a number.
  struct Case {
    json checked_at;
    bool fresh;
  } cases[] = {{now - 599, true}, {now - 600, false}, {now, true}, {now + 5, false}, {-1, false}, {"1", false}, {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(identity_record_fresh(json{{"checked_at", c.checked_at}}, now), c.fresh) << c.checked_at;
  // A record without the time is treated as stale.
  EXPECT_FALSE(identity_record_fresh(json::object(), now));
}

TEST(SummaryRules, InvitedSpace) {
  StoredRoom r;
  r.room_id = "!s:hs";
  r.invited = true;
  r.state["m.room.create"] = state("m.room.create", {{"type", "m.space"}, {"room_version", "11"}}, "", "@inviter:hs");
  // Written out by hand because member() would name the own user as the sender, and the inviter is
  // read from the sender of this event.
  r.member_events = {json{{"type", "m.room.member"}, {"state_key", own}, {"sender", "@inviter:hs"},
                          {"content", {{"membership", "invite"}, {"is_direct", true}}}},
                     member("@inviter:hs", "join", "Ina")};
  auto s = assemble(r);
  // The kind stays Invite although the create event says "m.space"; that the room is a space is
  // told by a separate flag.
  EXPECT_EQ(s.kind, RoomKind::Invite);
  EXPECT_TRUE(s.invite_is_space);
  EXPECT_TRUE(s.invite_is_direct);
  EXPECT_EQ(s.membership, "invite");
  EXPECT_EQ(s.invite_sender, "@inviter:hs");
  // The name comes from the inviter's own member event among those stored with the invitation.
  EXPECT_EQ(s.invite_sender_name, "Ina");
}

// An unnamed room one is invited to: a direct chat is named by its inviter (by name, else by the
// localpart of the id), any other room by the members its invitation lists.
TEST(SummaryRules, AnInvitationsNameWithoutARoomName) {
  struct Case {
    bool is_direct;
    std::optional<std::string> inviter_name;
    std::string expected;
  } cases[] = {{true, "Ina", "Ina"}, {true, std::nullopt, "inviter"}, {false, "Ina", "Unnamed (Ina)"}};
  for (const auto& c : cases) {
    StoredRoom r;
    r.room_id = "!d:hs";
    r.invited = true;
    r.member_events = {json{{"type", "m.room.member"}, {"state_key", own}, {"sender", "@inviter:hs"},
                            {"content", {{"membership", "invite"}, {"is_direct", c.is_direct}}}}};
    // Without this event the inviter's name is unknown, which is what makes the second row fall
    // back to "inviter" from "@inviter:hs".
    if (c.inviter_name) r.member_events.push_back(member("@inviter:hs", "join", *c.inviter_name));
    EXPECT_EQ(assemble(r).name, c.expected) << c.is_direct << " " << c.inviter_name.value_or("-");
  }
}

TEST(SummaryRules, DefaultsWithoutState) {
  auto s = assemble(room_with({}));
  // A room without state events still gets definite values: invite only, shared history and room
  // version "1".
  EXPECT_EQ(s.join_rule, "invite");
  EXPECT_TRUE(s.restricted_allow.empty());
  EXPECT_EQ(s.history_visibility, "shared");
  EXPECT_EQ(s.room_version, "1");
  EXPECT_EQ(s.predecessor_room_id, std::nullopt);
  // No power levels (no create content either): zeros and no permissions.
  EXPECT_EQ(s.own_power_level, 0);
  EXPECT_EQ(s.message_permissions, MessagePermissions{});
  EXPECT_EQ(s.power_levels, RoomPowerLevelsInfo{});
  EXPECT_FALSE(s.can_manage_space_children);
  // With no setting for the room itself, the mode is the account's default and is marked as
  // inherited.
  EXPECT_TRUE(s.notification_inherited);
  EXPECT_EQ(s.notification_mode, s.notification_default);
}

TEST(SummaryRules, JoinRulesAndVisibility) {
  auto r = room_with({state("m.room.join_rules", {{"join_rule", "knock_restricted"},
                                                   {"allow", {{{"type", "m.room_membership"}, {"room_id", "!p:hs"}},
                                                              {{"type", "other"}, {"room_id", "!q:hs"}}}}}),
                      state("m.room.history_visibility", {{"history_visibility", "custom"}})});
  auto s = assemble(r);
  EXPECT_EQ(s.join_rule, "knock_restricted");
  // Only the entry of type "m.room_membership" gives a room; "!q:hs" stands under another type and
  // is left out.
  EXPECT_EQ(s.restricted_allow, std::vector<std::string>{"!p:hs"});
  // A value outside the known ones is passed on as it stands and not replaced by the default.
  EXPECT_EQ(s.history_visibility, "custom");
}

TEST(SummaryRules, VoiceAndSpaceKindsAndDirectAvatar) {
  // This room and the next one have a direct target too, so they show that the create type is
  // looked at before it.
  auto call_room = room_with({state("m.room.create", {{"type", "org.matrix.msc3417.call"}})});
  call_room.direct_targets = {"@b:hs"};
  EXPECT_EQ(assemble(call_room).kind, RoomKind::Voice);

  auto space = room_with({state("m.room.create", {{"type", "m.space"}})});
  space.direct_targets = {"@b:hs"};
  EXPECT_EQ(assemble(space).kind, RoomKind::Space);

  auto text = room_with({state("m.room.create", {{"room_version", "10"}})});
  // The create event names no type here; the call membership alone makes the room a voice room.
  text.call_members = {state("org.matrix.msc3401.call.member", {{"memberships", {{{"application", "m.call"}, {"device_id", "D"}}}}}, "k",
                             "@caller:hs")};
  EXPECT_EQ(assemble(text).kind, RoomKind::Voice);

  // A direct chat takes its first other member's avatar, even when it has none and later ones do.
  auto dm = room_with({state("m.room.create", {{"room_version", "10"}})},
                      {member(own, "join", "", "mxc://hs/me"), member("@b:hs", "join"), member("@c:hs", "join", "", "mxc://hs/c")});
  // The targets are listed with "@c:hs" first, yet the smallest id becomes the direct user. The
  // avatar does not follow the targets either way: it stays empty because "@b:hs" has none, and
  // neither the own avatar nor that of "@c:hs" fills in.
  dm.direct_targets = {"@c:hs", "@b:hs"};
  auto s = assemble(dm);
  EXPECT_EQ(s.kind, RoomKind::Direct);
  EXPECT_EQ(s.avatar_url, std::nullopt);
  EXPECT_EQ(s.direct_user_id, "@b:hs");

  // A partner who left the member list is named by the localpart of their id.
  auto gone = room_with({state("m.room.create", {{"room_version", "10"}})}, {member(own, "join")});
  gone.direct_targets = {"@zed:hs"};
  EXPECT_EQ(assemble(gone).name, "zed");
}

TEST(SummaryRules, SpaceChildrenSkipRemovedLinks) {
  auto r = room_with({state("m.room.create", {{"type", "m.space"}})});
  // Only the first link counts. The second has empty content, which is how Matrix removes a child,
  // and the third has a number where the state key must be a string.
  r.space_children = {state("m.space.child", {{"via", {"hs"}}}, "!a:hs"), state("m.space.child", json::object(), "!gone:hs"),
                      json{{"type", "m.space.child"}, {"state_key", 5}, {"content", {{"via", {"hs"}}}}}};
  auto s = assemble(r);
  EXPECT_EQ(s.children, std::vector<std::string>{"!a:hs"});
  EXPECT_FALSE(s.can_manage_space_children);  // no power levels
}

TEST(PowerLevelEvaluation, CreatorsAndVersions) {
  // From room version 12 on, creators stand above the users map: the last row lists the own user
  // at 1 and still expects the creator level. Version 11 takes the 20 from the map, though the
  // user is named as an additional creator. An unsupported version gives no levels at all, even
  // with a power-levels event stored.
  struct Case {
    const char* what;
    json create;          // the stored create event; null: none stored
    json create_content;  // the create content the builder resolved
    json power_levels;    // null: no power-levels event
    std::optional<std::int64_t> own_level;  // nothing: no power levels at all
  } cases[] = {
      {"v12 without power levels, own creator", nullptr, {{"room_version", "12"}, {"creator", own}}, nullptr,
       mx::creator_power_level},
      {"v12 without power levels, other creator", nullptr, {{"room_version", "12"}, {"creator", "@x:hs"}}, nullptr, std::nullopt},
      {"v12 own user as additional creator", nullptr,
       {{"room_version", "12"}, {"creator", "@x:hs"}, {"additional_creators", {"bad", own}}}, nullptr, mx::creator_power_level},
      {"v11 ignores additional creators", nullptr,
       {{"room_version", "11"}, {"creator", "@x:hs"}, {"additional_creators", {own}}}, {{"users", {{own, 20}}}}, 20},
      {"numeric version counts as 1", nullptr, {{"room_version", 7}}, {{"users_default", 5}}, 5},
      {"unsupported version", nullptr, {{"room_version", "99"}}, {{"users_default", 5}}, std::nullopt},
      {"stored events", state("m.room.create", {{"room_version", "12"}}, "", own), nullptr, {{"users", {{own, 1}}}},
       mx::creator_power_level},
  };
  for (const auto& c : cases) {
    StoredRoom r;
    // Only the last row stores a create event, and it passes no resolved content, so the version
    // and the creator must then come from the event and its sender.
    if (!c.create.is_null()) r.state["m.room.create"] = c.create;
    if (!c.power_levels.is_null()) r.state["m.room.power_levels"] = state("m.room.power_levels", c.power_levels);
    std::optional<json> content;
    if (!c.create_content.is_null()) content = c.create_content;
    auto levels = evaluate_power_levels(r, content, own);
    // Compares presence first and stops on a difference, so that *c.own_level below is read only
    // when it holds a value.
    ASSERT_EQ(levels.has_value(), c.own_level.has_value()) << c.what;
    if (levels) {
      EXPECT_EQ(levels->user_level(own), *c.own_level) << c.what;
    }
  }
}

TEST(PowerLevelEvaluation, SummaryFieldsAndPermissions) {
  auto r = room_with({state("m.room.create", {{"room_version", "10"}}),
                      state("m.room.power_levels", {{"users", {{"@b:hs", 100}, {own, 40}, {"@a:hs", 10}}},
                                                    {"redact", 50}, {"events", {{"m.room.pinned_events", 50}}},
                                                    {"events_default", 0}})},
                     {member(own, "join"), member("@b:hs", "invite", "Bee")});
  auto s = assemble(r);
  EXPECT_EQ(s.own_power_level, 40);
  // The users come out ordered by id, not in the order written above and not by level.
  EXPECT_EQ(s.power_levels.users, (std::vector<std::pair<std::string, std::int64_t>>{{"@a:hs", 10}, {"@b:hs", 100}, {own, 40}}));
  // Level 40 is enough for the events default of 0 but not for the 50 that redacting and pinning
  // ask for.
  EXPECT_EQ(s.message_permissions, (MessagePermissions{true, true, false, false}));
  ASSERT_EQ(s.members.size(), 2u);
  EXPECT_EQ(s.members[1].membership, MemberMembership::Invited);
  // An invited member carries a level from the users map just as a joined one does.
  EXPECT_EQ(s.members[1].power_level, 100);
  EXPECT_EQ(s.members[0].name, own);  // no display name: the user id
}

TEST(Participants, CallFirstThenVoicePresenceSortedByName) {
  std::vector<MemberSummary> members;
  for (auto [id, name] : {std::pair{"@c:hs", "carol"}, {"@a:hs", "Alice"}, {"@b:hs", "bob"}}) {
    MemberSummary m;
    m.user_id = id;
    m.name = name;
    members.push_back(m);
  }
  // The own user is dropped and the repeated "@b:hs" counts once. Ids and names are parallel
  // lists: both follow the order of the names, so one index fits both.
  auto [ids, names] = collect_participants({"@c:hs", "@b:hs", "@a:hs", own, "@b:hs"}, {}, own, members);
  EXPECT_EQ(names, (std::vector<std::string>{"Alice", "bob", "carol"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"@a:hs", "@b:hs", "@c:hs"}));

  // Only the own user in the call: the voice presence events count, strangers named by local part.
  std::vector<json> voice = {state("com.tovren.voice", {{"joined", true}}, "@zed:hs"), state("com.tovren.voice", {{"joined", false}}, "@a:hs"),
                             state("com.tovren.voice", {{"joined", true}}, own)};
  // These events have the own user as their sender, so the person is taken from the state key.
  // Al's entry says not joined and the own one is skipped, which leaves "@zed:hs", who is not in
  // the member list.
  auto [vids, vnames] = collect_participants({own}, voice, own, members);
  EXPECT_EQ(vids, std::vector<std::string>{"@zed:hs"});
  EXPECT_EQ(vnames, std::vector<std::string>{"zed"});
}

TEST(SummaryRules, SmallHelpers) {
  EXPECT_EQ(name_from_user_id("@carol:hs"), "carol");
  // An id is shortened only when it has "@", a local part that is not empty and a ":"; otherwise
  // it comes back whole.
  for (const char* unchanged : {"carol", "@:hs", "@carol", ""}) EXPECT_EQ(name_from_user_id(unchanged), unchanged);
  // The creator is filled in from the sender of the event, since the content does not name one.
  EXPECT_EQ(normalize_create_content(json{{"sender", "@a:hs"}, {"content", {{"room_version", "9"}}}}),
            (json{{"room_version", "9"}, {"creator", "@a:hs"}}));
  // An object without a "content" key is taken as the content itself, and with no sender there is
  // no creator to add.
  EXPECT_EQ(normalize_create_content(json{{"room_version", "9"}}), (json{{"room_version", "9"}}));
  // Content that is not an object, or an event that is not one, gives nothing instead of an empty
  // object.
  EXPECT_EQ(normalize_create_content(json{{"content", 5}}), std::nullopt);
  EXPECT_EQ(normalize_create_content(json::array()), std::nullopt);
  // Goes beyond ASCII and looks at the neighbours of a letter: the last sigma becomes "ς" while
  // those inside the word become "σ", which a mapping letter by letter would miss.
  EXPECT_EQ(lower_case("ÀLICE ΟΔΥΣΣΕΥΣ"), "àlice οδυσσευς");
}
