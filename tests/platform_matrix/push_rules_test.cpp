// The push rules applied on this device and the unread counts they give, by tables: the rule
// kinds in their order, each condition kind, word boundaries, and which events count after the
// read receipt (decrypted ones included).
#include <gtest/gtest.h>

#include "mx/events/push_rule_evaluation.h"
#include "mx/events/unread_counts.h"

namespace {

using json = nlohmann::json;

json match(const char* key, const char* pattern) { return {{"kind", "event_match"}, {"key", key}, {"pattern", pattern}}; }
// The highlight tweak is written out with its value even when false, so notify(false) also covers
// the case of a tweak that is present but switched off.
json notify(bool highlight) { return json::array({"notify", {{"set_tweak", "highlight"}, {"value", highlight}}}); }
// A rule with an empty condition list matches every event. That is why the master rule below is
// passed as disabled: enabled, it would come first and silence everything.
json rule(const char* id, json conditions, json actions, bool enabled = true) {
  return {{"rule_id", id}, {"enabled", enabled}, {"conditions", std::move(conditions)}, {"actions", std::move(actions)}};
}

// Alice's rules: the defaults a homeserver gives, less the ones no case here reaches, and a muted room.
json alice_rules() {
  // The first matching rule wins, so the order of this array matters. The notice rule stands
  // before the mention rules, which keeps a notice that names Alice silent. "x.unknown" has a
  // condition kind the evaluator does not know and must never match; if it did, it would highlight
  // reactions, whose silencing rule comes after it. In the keys, "m\\.mentions" escapes the dot so
  // that it is part of one key and not a step into a nested object.
  json override_rules = json::array({
      rule(".m.rule.master", json::array(), json::array(), false),
      rule(".m.rule.suppress_notices", {match("content.msgtype", "m.notice")}, json::array()),
      rule(".m.rule.member_event", {match("type", "m.room.member")}, json::array()),
      rule(".m.rule.is_user_mention",
           {{{"kind", "event_property_contains"}, {"key", "content.m\\.mentions.user_ids"}, {"value", "@alice:hs"}}}, notify(true)),
      rule(".m.rule.contains_display_name", {{{"kind", "contains_display_name"}}}, notify(true)),
      rule(".m.rule.roomnotif", {match("content.body", "@room"), {{"kind", "sender_notification_permission"}, {"key", "room"}}},
           notify(true)),
      rule("x.unknown", {{{"kind", "x.future_condition"}}}, notify(true)),
      rule(".m.rule.reaction", {match("type", "m.reaction")}, json::array()),
      rule(".m.rule.suppress_edits",
           {{{"kind", "event_property_is"}, {"key", "content.m\\.relates_to.rel_type"}, {"value", "m.replace"}}}, json::array()),
  });
  // Content rules have a bare pattern instead of conditions, and it is matched as words against
  // the body. They are tried before room rules, so "ask alice" still highlights in the muted room.
  json content = json::array({{{"rule_id", ".m.rule.contains_user_name"}, {"enabled", true}, {"pattern", "alice"}, {"actions", notify(true)}}});
  // A room rule has no conditions either: its rule_id is the room it applies to, and its empty
  // action list means silence.
  json room = json::array({{{"rule_id", "!muted:hs"}, {"enabled", true}, {"actions", json::array()}}});
  json underride = json::array({
      rule(".m.rule.room_one_to_one", {{{"kind", "room_member_count"}, {"is", "2"}}, match("type", "m.room.message")}, notify(false)),
      rule(".m.rule.message", {match("type", "m.room.message")}, notify(false)),
      rule(".m.rule.encrypted", {match("type", "m.room.encrypted")}, notify(false)),
  });
  return {{"global", {{"override", override_rules}, {"content", content}, {"room", room}, {"sender", json::array()}, {"underride", underride}}}};
}

// The default sender is someone other than Alice. The unread test passes her own id where it needs
// one of her events.
json text(const std::string& body, const std::string& sender = "@bob:hs") {
  return {{"type", "m.room.message"}, {"sender", sender}, {"content", {{"msgtype", "m.text"}, {"body", body}}}};
}

TEST(PushRules, KindsConditionsAndWords) {
  // Only @mod:hs has a level, 50; @bob:hs falls back to 0. This separates the two "@room" rows:
  // Bob's message fails the permission condition and drops through to the plain message rule,
  // which notifies without a highlight.
  const json power = {{"users", {{"@mod:hs", 50}}}};
  const mx::PowerLevels levels = mx::PowerLevels::from(&power, nullptr);
  // The context keeps a pointer to the levels, so they must outlive it and its copies. With 5
  // members the one-to-one rule, which wants exactly 2, does not match.
  mx::PushContext group{"!group:hs", "@alice:hs", "Ally B", 5, &levels};
  json mentioned = text("hi");
  mentioned["content"]["m.mentions"] = {{"user_ids", {"@alice:hs"}}};
  json notice = text("alice, the build broke");
  notice["content"]["msgtype"] = "m.notice";
  json edit = text("* alice");
  edit["content"]["m.relates_to"] = {{"rel_type", "m.replace"}, {"event_id", "$e"}};
  const json sealed = {{"type", "m.room.encrypted"}, {"sender", "@bob:hs"}, {"content", {{"ciphertext", "..."}}}};
  const json reaction = {{"type", "m.reaction"}, {"sender", "@bob:hs"}, {"content", json::object()}};

  struct Case {
    const char* what;
    json event;
    std::string room = "!group:hs";
    mx::PushActions want;
  } cases[] = {
      {"a plain message notifies", text("hello"), "!group:hs", {true, false}},
      {"the user name as a word highlights", text("ask Alice!"), "!group:hs", {true, true}},
      {"not inside a word", text("malice"), "!group:hs", {true, false}},
      {"the display name as words", text("hey ally b."), "!group:hs", {true, true}},
      {"the mention list", mentioned, "!group:hs", {true, true}},
      {"notices stay silent", notice, "!group:hs", {false, false}},
      {"edits stay silent", edit, "!group:hs", {false, false}},
      {"@room needs the level", text("@room lunch"), "!group:hs", {true, false}},
      {"@room from a moderator", text("@room lunch", "@mod:hs"), "!group:hs", {true, true}},
      {"a room rule silences the rest", text("hello"), "!muted:hs", {false, false}},
      {"a keyword still reaches through it", text("ask alice"), "!muted:hs", {true, true}},
      {"what cannot be read notifies", sealed, "!group:hs", {true, false}},
      {"reactions stay silent", reaction, "!group:hs", {false, false}},
  };
  for (const Case& c : cases) {
    // A copy for each case, so that the muted room of one row does not carry over to the next or
    // to the checks after the loop.
    mx::PushContext context = group;
    context.room_id = c.room;
    EXPECT_EQ(mx::evaluate_push_rules(alice_rules(), c.event, context), c.want) << c.what;
  }
  EXPECT_EQ(mx::evaluate_push_rules(json::object(), text("ask alice"), group), mx::PushActions{}) << "no rules";
  // The member count condition with its operators.
  json counted = alice_rules();
  // The new rule replaces all underride rules and has no condition on the type, so an event gets
  // there only if no earlier kind matched. "x.custom" has no body and no matching type, so the
  // count alone decides: 5 meets ">=5", 4 does not.
  counted["global"]["underride"] = json::array({rule("big", {{{"kind", "room_member_count"}, {"is", ">=5"}}}, notify(false))});
  EXPECT_TRUE(mx::evaluate_push_rules(counted, reaction, group).notify == false);  // the reaction rule comes first
  EXPECT_TRUE(mx::evaluate_push_rules(counted, json{{"type", "x.custom"}, {"sender", "@bob:hs"}}, group).notify);
  group.member_count = 4;
  EXPECT_FALSE(mx::evaluate_push_rules(counted, json{{"type", "x.custom"}, {"sender", "@bob:hs"}}, group).notify);
}

TEST(PushRules, GlobMatch) {
  struct Case {
    const char* pattern;
    const char* value;
    bool words, want;
  } cases[] = {
      {"m.room.*", "m.room.message", false, true}, {"m.room.*", "m.reaction", false, false}, {"c?ke", "CAKE", false, true},
      {"cake", "cakes", false, false},             {"al*e", "hi alice!", true, true},     {"al*e", "hi alicex", true, false},
      {"ali", "alice", true, false},               {"lunch", "lunch", true, true},        {"", "anything", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(mx::push_glob_match(c.pattern, c.value, c.words), c.want) << c.pattern << " / " << c.value;
}

// One number serves as both the time and the event id, so held(..., 5) is the event "$5" that the
// edit below points to.
mx::TimelineEvent held(json event, std::int64_t ts) {
  event["origin_server_ts"] = ts;
  event["event_id"] = "$" + std::to_string(ts);
  return mx::TimelineEvent{std::move(event), std::nullopt, {}};
}

TEST(LocalUnreadCounts, CountFromTheNewestOwnEventOnAndDecryptedEventsToo) {
  // The display name is empty and must match nothing. If it matched every body, "hello" would be
  // highlighted too and the third count would be 3 instead of 2.
  const mx::PushContext context{"!group:hs", "@alice:hs", "", 5, nullptr};
  json redacted = text("alice");
  // The body still says "alice", so this marker alone keeps the event from being counted.
  redacted["unsigned"] = {{"redacted_because", json::object()}};
  mx::TimelineEvent sealed = held({{"type", "m.room.encrypted"}, {"sender", "@bob:hs"}, {"content", {{"ciphertext", "..."}}}}, 7);
  // The decrypted event has no time of its own. Its place in the timeline comes from the sealed
  // event around it, at 7.
  sealed.decrypted = text("alice, look");  // decrypted here, so the mention shows
  json edit = text("* alice");
  edit["content"]["m.relates_to"] = {{"rel_type", "m.replace"}, {"event_id", "$5"}};
  const std::vector<mx::TimelineEvent> events = {
      held(text("before my own"), 1), held(text("mine", "@alice:hs"), 2), held(text("hello"), 3), held(redacted, 4),
      held(text("ask alice"), 5),     held(edit, 6),                        sealed,
      held({{"type", "m.reaction"}, {"sender", "@bob:hs"}, {"content", json::object()}}, 8),
      held({{"type", "m.room.member"}, {"state_key", "@carol:hs"}, {"sender", "@carol:hs"}, {"content", {{"membership", "join"}}}}, 9),
  };
  // Counting starts after Alice's own event at 2. Events 3, 5 and 7 count, and 5 and 7 mention
  // her, hence 3, 3 and 2. The redacted event, the edit, the reaction and the membership change
  // add nothing. With a receipt time of 6 only event 7 is left.
  EXPECT_EQ(mx::count_local_unread(events, std::nullopt, alice_rules(), context), (mx::LocalUnreadCounts{3, 3, 2}));
  // The receipt's own time when its event is not held: only later events count.
  EXPECT_EQ(mx::count_local_unread(events, 6, alice_rules(), context), (mx::LocalUnreadCounts{1, 1, 1}));
  EXPECT_EQ(mx::count_local_unread({}, std::nullopt, alice_rules(), context), mx::LocalUnreadCounts{});
}

}  // namespace
