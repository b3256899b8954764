// The sync answer's reader against nlohmann/json on mutated text: valid answers (compact, spaced,
// with escapes, large enough to be read by several threads) changed by deterministic mutations of
// their bytes (one dropped, doubled, inserted or replaced, the text cut short). For every mutated
// text the reader accepts exactly what nlohmann/json reads as an object with a string
// "next_batch", and where both accept it the reader gives the values nlohmann/json gives: the
// events of each section that carry what the section requires, their values as parsed from the
// text they are kept as.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mx/api/sync.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"

using json = nlohmann::json;

namespace {

json mutated_message(const std::string& id, const std::string& sender, const json& content) {
  return json{{"type", "m.room.message"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 1700000000123}, {"content", content},
              {"unsigned", {{"age", 42}, {"transaction_id", "txn-" + id}}}};
}
json state(const std::string& type, const std::string& key, const std::string& id, const json& content) {
  return json{{"type", type}, {"state_key", key}, {"event_id", id}, {"sender", "@alice:t.test"}, {"origin_server_ts", 1700000000000}, {"content", content}};
}

// An answer with every section, strings with escapes and raw UTF-8, numbers of each kind and the
// literals.
json full_answer(int room_count, int events_per_room) {
  json join = json::object();
  for (int r = 0; r < room_count; ++r) {
    const std::string n = std::to_string(r);
    json timeline = json::array();
    for (int i = 0; i < events_per_room; ++i) {
      const std::string id = "$e" + n + "-" + std::to_string(i);
      json content = {{"msgtype", "m.text"}, {"body", "line \"" + std::to_string(i) + "\"\n\tsé 😀 \\ /"}, {"n", i}, {"f", -1.25e-3 * i},
                      {"flags", {true, false, nullptr}}, {"empty", json::object()}, {"none", json::array()}};
      if (i % 3 == 1) content["m.relates_to"] = {{"rel_type", "m.annotation"}, {"event_id", "$e" + n + "-0"}, {"key", "👍"}};
      timeline.push_back(mutated_message(id, i % 2 ? "@bob:t.test" : "@alice:t.test", content));
    }
    timeline.push_back(state("m.room.topic", "", "$topic" + n, {{"topic", "Topic " + n}}));
    join["!room" + n + ":t.test"] = {
        {"summary", {{"m.heroes", {"@alice:t.test", "@bob:t.test"}}, {"m.joined_member_count", 2}, {"m.invited_member_count", 0}}},
        {"unread_notifications", {{"notification_count", 3}, {"highlight_count", 0}}},
        {"state", {{"events", {state("m.room.create", "", "$create" + n, {{"creator", "@alice:t.test"}, {"room_version", "10"}}),
                               state("m.room.member", "@bob:t.test", "$bob" + n, {{"membership", "join"}, {"displayname", "Bob \"B\""}}),
                               state("m.room.power_levels", "", "$power" + n, {{"users", {{"@alice:t.test", 100}}}, {"ban", 50}, {"big", 18446744073709551615ull}})}}}},
        {"timeline", {{"limited", r % 2 == 0}, {"prev_batch", "p" + n}, {"events", timeline}}},
        {"ephemeral", {{"events", {{{"type", "m.typing"}, {"content", {{"user_ids", {"@bob:t.test"}}}}}}}}},
        {"account_data", {{"events", {{{"type", "m.fully_read"}, {"content", {{"event_id", "$e" + n + "-0"}}}}}}}}};
  }
  json answer = json::object();
  answer["next_batch"] = "s72_1_2";
  answer["account_data"]["events"] = json::array({{{"type", "m.direct"}, {"content", {{"@bob:t.test", {"!room0:t.test"}}}}}});
  answer["presence"]["events"] =
      json::array({{{"type", "m.presence"}, {"sender", "@bob:t.test"}, {"content", {{"presence", "online"}, {"last_active_ago", 1200}}}}});
  answer["to_device"]["events"] = json::array({{{"type", "m.room_key_request"}, {"sender", "@bob:t.test"}, {"content", {{"action", "request"}, {"request_id", "r1"}}}},
                                               {{"type", "m.dummy"}, {"sender", "@bob:t.test"}, {"content", json::object()}}});
  answer["device_lists"] = {{"changed", {"@bob:t.test"}}, {"left", json::array()}};
  answer["device_one_time_keys_count"] = {{"signed_curve25519", 50}};
  answer["device_unused_fallback_key_types"] = {"signed_curve25519"};
  answer["rooms"]["join"] = join;
  answer["rooms"]["invite"]["!inv:t.test"]["invite_state"]["events"] =
      json::array({{{"type", "m.room.name"}, {"state_key", ""}, {"sender", "@bob:t.test"}, {"content", {{"name", "Invite"}}}}});
  answer["rooms"]["leave"]["!left:t.test"]["timeline"]["events"] = json::array({mutated_message("$gone", "@bob:t.test", {{"body", "bye"}})});
  return answer;
}

// Keys and values with escapes, and a list under a key with escapes, as a homeserver may write them.
const char* escaped_answer = R"({"next_batch":"s\u0031","rooms":{"join":{"!r:t.test":{"timeline":{"ev\u0065nts":[
 {"type":"m.room.message","event_\u0069d":"$a\u0031","sender":"@a:t.test","content":{"body":"\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t","n":-0,"x":1E+2}}],
 "limited":false},"state":{"events":[{"type":"m.room.name","state_key":"","event_id":"$n","sender":"@a:t.test","content":{"name":"A\u0020B"}}]}},
 "!s:t.test":{"timeline":{"events":[{"type":"m.room.message","event_id":"$b","sender":"@a:t.test","content":{"body":"]}[{\"\\","y":"\u005d"}}]}}}},
 "to_device":{"events":[{"type":"m.x","sender":"@a:t.test","content":{"k":[1,2.5,-3e-2,true,null,"s"]}}]}})";

// --- what nlohmann/json reads ---

std::optional<json> mutated_reference(const std::string& text) {
  json v = json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_object() || !mx::json_string_view(v, "next_batch")) return std::nullopt;
  return v;
}

bool strings_are(const json& e, std::initializer_list<const char*> keys) {
  return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return mx::json_string_view(e, k).has_value(); });
}

// The objects of section/events that carry the fields `keys` as strings (and `extra` when given).
std::vector<json> section_events(const json* section, std::initializer_list<const char*> keys, bool timeline = false) {
  std::vector<json> out;
  const json* list = section ? mx::json_array(*section, "events") : nullptr;
  if (!list) return out;
  for (const auto& e : *list) {
    if (!e.is_object() || !strings_are(e, keys)) continue;
    if (timeline && mx::json_member(e, "state_key") && !mx::json_string_view(e, "state_key")) continue;
    out.push_back(e);
  }
  return out;
}

const json* object_at(const json& j, std::initializer_list<std::string_view> path) {
  const json* at = mx::json_path(j, path);
  return at && at->is_object() ? at : nullptr;
}

// Equal values with numbers of the same kinds.
bool same_text(const json& a, const json& b) { return a == b && a.dump() == b.dump(); }

template <typename T, typename F>
std::vector<json> values_of(const std::vector<T>& events, F&& value) {
  std::vector<json> out;
  for (const auto& e : events) out.push_back(value(e));
  return out;
}

bool same_lists(const std::vector<json>& a, const std::vector<json>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const json& x, const json& y) { return same_text(x, y); });
}

// Where the reader's values differ from nlohmann/json's; empty when they agree.
std::string difference(const mx::api::SyncResponse& r, const json& ref) {
  if (r.next_batch != mx::json_string(ref, "next_batch")) return "next_batch";
  auto compare = [](const char* what, const std::vector<json>& got, const std::vector<json>& want) -> std::string {
    if (same_lists(got, want)) return {};
    return std::string(what) + ": " + json(got).dump() + " against " + json(want).dump();
  };
  std::string d;
  auto also = [&](std::string more) {
    if (d.empty()) d = std::move(more);
  };
  also(compare("to_device", r.to_device, section_events(object_at(ref, {"to_device"}), {"type", "sender"})));
  also(compare("account_data", r.account_data, section_events(object_at(ref, {"account_data"}), {"type"})));
  also(compare("presence", r.presence, section_events(object_at(ref, {"presence"}), {"type"})));
  const json empty = json::object();
  for (const char* group : {"join", "leave"}) {
    const json* rooms = object_at(ref, {"rooms", group});
    std::size_t expected_rooms = 0;
    for (const auto& [id, room] : (rooms ? *rooms : empty).items()) {
      if (!mx::is_room_id(id) || !room.is_object()) continue;
      ++expected_rooms;
      const bool joined = std::string_view(group) == "join";
      if (joined ? !r.join.contains(id) : !r.leave.contains(id)) return std::string("the room ") + id + " is missing";
      const auto& timeline = joined ? r.join.at(id).timeline : r.leave.at(id).timeline;
      const auto& st = joined ? r.join.at(id).state : r.leave.at(id).state;
      also(compare("timeline", values_of(timeline.events, [](const mx::ReceivedEvent& e) { return mx::api::parse_received_event(e); }),
                   section_events(object_at(room, {"timeline"}), {"event_id", "type", "sender"}, true)));
      also(compare("state", values_of(st, [](const mx::api::StateEvent& e) { return e.event; }),
                   section_events(object_at(room, {"state"}), {"event_id", "type", "sender", "state_key"})));
    }
    if ((std::string_view(group) == "join" ? r.join.size() : r.leave.size()) != expected_rooms) also(std::string("the rooms of ") + group);
  }
  const json* invites = object_at(ref, {"rooms", "invite"});
  for (const auto& [id, room] : (invites ? *invites : empty).items()) {
    if (!mx::is_room_id(id) || !room.is_object()) continue;
    if (!r.invite.contains(id)) return "the invite " + id + " is missing";
    also(compare("invite_state", r.invite.at(id).invite_state, section_events(object_at(room, {"invite_state"}), {"type", "state_key", "sender"})));
  }
  return d;
}

// --- the mutations ---

struct Mutation {
  std::string text;
  std::string what;
};

Mutation mutate(const std::string& base, std::mt19937& rng) {
  // Bytes that change what the text means: structure, string and escape parts, number and literal
  // parts, white space, a control character, a lone UTF-8 lead byte.
  static const std::string alphabet = "{}[]\":,\\ \n0123456789-+.eEtrufalsn/u\x01\xc3";
  const std::size_t at = rng() % base.size();
  const char c = alphabet[rng() % alphabet.size()];
  std::string text = base;
  std::string what;
  switch (rng() % 5) {
    case 0:
      text.erase(at, 1);
      what = "dropped";
      break;
    case 1:
      text.insert(at, 1, base[at]);
      what = "doubled";
      break;
    case 2:
      text.insert(at, 1, c);
      what = "inserted '" + std::string(1, c) + "' before";
      break;
    case 3:
      text[at] = c;
      what = "replaced by '" + std::string(1, c) + "'";
      break;
    default:
      text.resize(at);
      what = "cut at";
      break;
  }
  const std::size_t from = at < 30 ? 0 : at - 30;
  return {std::move(text), what + " byte " + std::to_string(at) + " of: ..." + base.substr(from, 60) + "..."};
}

struct Base {
  const char* name;
  std::string text;
  int mutations;
};

}  // namespace

// The faults the corpus first found, each alone: a string value followed by a colon, which the
// parser's skip over an unread value took for a key.
TEST(SyncTextMutation, AStringWhereAValueEndsIsRefused) {
  const std::vector<std::string> texts = {
      R"({"next_batch":"s","x":"a":1}})",
      R"({"next_batch":"s","rooms":{"join":{"!r:t.test":{"timeline":{"events":[{"type":"m.room.message","event_id":"$e","sender":"@a:t.test","content":{"body":"hi","k":"v":1}}]}}}}})",
      R"({"next_batch":"s","rooms":{"join":{"!r:t.test":{"timeline":{"events":[{"type":"m.room.message","event_id":"$e":1,"sender":"@a:t.test"}]}}}}})",
      R"({"next_batch":"s","rooms":{"join":{"!r:t.test":{"state":{"events":[{"type":"m.room.name","state_key":"","event_id":"$e","sender":"@a:t.test","content":{"name":"n","x":["a":1]}}]}}}}})",
      R"({"next_batch":"s","to_device":{"events":[{"type":"m.x","sender":"@a:t.test","content":{"k":"v":2}}]}})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(mutated_reference(text));
    auto parsed = mx::api::parse_sync_response_text(text);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message.find("not valid JSON"), std::string::npos) << parsed.error().message;
  }
}

TEST(SyncTextMutation, MutatedAnswersAreAcceptedExactlyWhenNlohmannAcceptsThemAndReadAlike) {
  std::vector<Base> bases = {
      {"compact", full_answer(2, 4).dump(), 5000},
      {"spaced", full_answer(2, 3).dump(1), 3000},
      {"escaped", escaped_answer, 3000},
      // Lists large enough together to be read by threads of their own beside the rest.
      {"large", full_answer(40, 30).dump(), 150},
  };
  std::mt19937 rng(61);
  for (const auto& base : bases) {
    SCOPED_TRACE(base.name);
    ASSERT_TRUE(mutated_reference(base.text)) << "the base answer is valid";
    auto read = mx::api::parse_sync_response_text(base.text);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(difference(*read, *mutated_reference(base.text)), "");
    int accepted = 0, refused = 0, disagreements = 0;
    for (int i = 0; i < base.mutations; ++i) {
      const Mutation m = mutate(base.text, rng);
      const auto expected = mutated_reference(m.text);
      if (expected && mx::json_value_depth(*expected, mx::max_json_nesting) > mx::max_json_nesting) continue;
      auto parsed = mx::api::parse_sync_response_text(m.text);
      std::string problem;
      if (parsed.has_value() != expected.has_value()) {
        problem = expected ? "refused (" + parsed.error().text() + ") what nlohmann/json reads" : "accepted what nlohmann/json refuses";
      } else if (parsed) {
        problem = difference(*parsed, *expected);
      }
      (expected ? accepted : refused) += 1;
      if (!problem.empty() && ++disagreements <= 5) ADD_FAILURE() << "mutation " << i << ", " << m.what << ": " << problem;
    }
    EXPECT_EQ(disagreements, 0);
    // The corpus holds both kinds.
    EXPECT_GT(accepted, base.mutations / 20);
    EXPECT_GT(refused, base.mutations / 4);
  }
}

// A timeline's list is walked a block of bytes at a time: strings that hold quotes, backslashes
// and brackets, begun and ended at every offset of a block, and lists that end inside a string,
// read as nlohmann/json reads them.
TEST(SyncTextMutation, StringsWithEscapesAndBracketsAtEveryOffsetOfAListReadAlike) {
  const std::vector<std::string> tricky = {"\"", "\\", "\\\"", "\\\\\"", "]}", "\"]}\"", "[{", "\\\\\\\\]", "\"\\u005d\"", "😀]"};
  for (const auto& inner : tricky) {
    for (std::size_t shift = 0; shift < 130; ++shift) {
      SCOPED_TRACE("string " + inner + ", shifted by " + std::to_string(shift));
      json events = json::array();
      for (int i = 0; i < 3; ++i) {
        events.push_back(mutated_message("$e" + std::to_string(i), "@alice:t.test",
                                         {{"msgtype", "m.text"}, {"body", std::string(shift + i, 'x') + inner + std::string(i, 'y')}}));
      }
      json answer = {{"next_batch", "s1"}, {"rooms", {{"join", {{"!r:t.test", {{"timeline", {{"events", events}, {"limited", true}}}}}}}}}};
      const std::string text = answer.dump();
      auto read = mx::api::parse_sync_response_text(text);
      ASSERT_TRUE(read) << read.error().text();
      EXPECT_EQ(difference(*read, *mutated_reference(text)), "");
      // The same list cut short inside its last event's body: no closing bracket is found.
      const std::size_t body = text.rfind("\"body\":\"");
      const std::string cut_short = text.substr(0, body + 8 + shift);
      ASSERT_FALSE(mutated_reference(cut_short));
      EXPECT_FALSE(mx::api::parse_sync_response_text(cut_short));
    }
  }
}
