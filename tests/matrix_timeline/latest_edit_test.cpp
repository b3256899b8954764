// Which edit a message shows: only a valid edit counts (same sender, type and room, no state key,
// a replacement of this very event, not redacted, with readable new content), and of those the
// latest by time, then by the greater event id.
#include <gtest/gtest.h>

#include <functional>

#include "matrix/timeline/event_rows.h"

using json = nlohmann::json;

namespace {

// Sender, type and room match those in latest_edit_event, so a candidate passes unless a case
// alters it. The time 1000 plays no part in the choice: the ordering cases below let an edit with
// time 0 apply to this event.
json original() {
  return {{"type", "m.room.message"}, {"event_id", "$orig"}, {"sender", "@alice:hs"}, {"origin_server_ts", 1000},
          {"room_id", "!r:hs"}, {"content", {{"msgtype", "m.text"}, {"body", "orig"}}}};
}

// The fallback body gets a "* " prefix that the new content lacks, so a result of "new" and not "*
// new" shows that m.new_content was used. The time is a json value because cases also pass null
// and text; nullptr leaves origin_server_ts present with a null value.
json latest_edit_event(const std::string& id, const std::string& body, json ts = 2000) {
  return {{"type", "m.room.message"}, {"event_id", id}, {"sender", "@alice:hs"}, {"origin_server_ts", std::move(ts)},
          {"room_id", "!r:hs"},
          {"content", {{"msgtype", "m.text"}, {"body", "* " + body},
                       {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                       {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$orig"}}}}}};
}

// Works on its own copy of the event and returns it, so a case can alter one field of a valid edit
// inline. The operator[] used in the callbacks creates absent objects on the way, which is how
// "unsigned" comes to exist in the redacted cases.
json changed(json event, const std::function<void(json&)>& change) {
  change(event);
  return event;
}

// The body shown, or "orig" when no edit applies.
std::string shown_body(const json& target, const std::vector<json>& candidates) {
  // Two levels of answer: a failed result means the target cannot be edited at all, while a false
  // second means it can but no candidate qualified. The content is read only once second is true.
  auto result = tovren::matrix::latest_edit_content(target, candidates);
  if (!result) return "(not editable)";
  return result->second ? result->first["content"].value("body", "") : "orig";
}

TEST(LatestEdit, OnlyValidEditsCount) {
  // Presence alone decides for the state key: an empty string already disqualifies. A missing room
  // id is tolerated, while a differing one is not.
  struct Case {
    const char* name;
    json candidate;
    std::string shown;
  } cases[] = {
      {"a valid edit", latest_edit_event("$e", "new"), "new"},
      {"by another sender", changed(latest_edit_event("$e", "x"), [](json& e) { e["sender"] = "@bob:hs"; }), "orig"},
      {"without a sender", changed(latest_edit_event("$e", "x"), [](json& e) { e.erase("sender"); }), "orig"},
      {"sender of another JSON kind", changed(latest_edit_event("$e", "x"), [](json& e) { e["sender"] = 7; }), "orig"},
      {"of another type", changed(latest_edit_event("$e", "x"), [](json& e) { e["type"] = "m.sticker"; }), "orig"},
      {"without a type", changed(latest_edit_event("$e", "x"), [](json& e) { e.erase("type"); }), "orig"},
      {"with a state key", changed(latest_edit_event("$e", "x"), [](json& e) { e["state_key"] = ""; }), "orig"},
      {"from another room", changed(latest_edit_event("$e", "x"), [](json& e) { e["room_id"] = "!other:hs"; }), "orig"},
      {"without a room id", changed(latest_edit_event("$e", "kept"), [](json& e) { e.erase("room_id"); }), "kept"},
      {"of another event", changed(latest_edit_event("$e", "x"), [](json& e) { e["content"]["m.relates_to"]["event_id"] = "$else"; }), "orig"},
      {"an annotation", changed(latest_edit_event("$e", "x"), [](json& e) { e["content"]["m.relates_to"]["rel_type"] = "m.annotation"; }), "orig"},
      {"redacted", changed(latest_edit_event("$e", "x"), [](json& e) { e["unsigned"]["redacted_because"] = json::object(); }), "orig"},
      {"without new content", changed(latest_edit_event("$e", "x"), [](json& e) { e["content"].erase("m.new_content"); }), "orig"},
      {"new content not a message", changed(latest_edit_event("$e", "x"), [](json& e) { e["content"]["m.new_content"] = {{"body", "x"}}; }), "orig"},
  };
  // One candidate per case, so "orig" can only mean that it was refused, not that it lost to a
  // better one.
  for (const Case& c : cases) EXPECT_EQ(shown_body(original(), {c.candidate}), c.shown) << c.name;

  // A target without a room id takes an edit that has one.
  EXPECT_EQ(shown_body(changed(original(), [](json& e) { e.erase("room_id"); }), {latest_edit_event("$e", "new")}), "new");
}

TEST(LatestEdit, LatestByTimeThenGreaterEventIdWhateverTheOrder) {
  struct Case {
    const char* name;
    // "$c" stands between "$b" and "$a", so taking simply the first or the last candidate would
    // fail. The text "9999" would beat 5 if it were parsed; -5 becomes 0, ties with the other 0
    // and wins as "$b" over "$a".
    std::vector<json> candidates;
    std::string shown;
  } cases[] = {
      {"later time wins", {latest_edit_event("$b", "late", 3000), latest_edit_event("$a", "early", 2000)}, "late"},
      {"later time wins in either order", {latest_edit_event("$a", "early", 2000), latest_edit_event("$b", "late", 3000)}, "late"},
      {"same time: greater id", {latest_edit_event("$b", "b"), latest_edit_event("$c", "c"), latest_edit_event("$a", "a")}, "c"},
      {"same time: a proper prefix is smaller", {latest_edit_event("$ab", "longer"), latest_edit_event("$a", "prefix")}, "longer"},
      {"same time and id: the later candidate", {latest_edit_event("$a", "first"), latest_edit_event("$a", "second")}, "second"},
      {"missing time counts as 0", {latest_edit_event("$z", "timeless", nullptr), latest_edit_event("$a", "timed", 1)}, "timed"},
      {"text time counts as 0", {latest_edit_event("$a", "timed", 5), latest_edit_event("$z", "text", "9999")}, "timed"},
      {"negative time counts as 0", {latest_edit_event("$a", "zero", 0), latest_edit_event("$b", "negative", -5)}, "negative"},
      {"time 0 against time 0: greater id", {latest_edit_event("$b", "b", nullptr), latest_edit_event("$a", "a", 0)}, "b"},
      {"an invalid later edit does not hide a valid earlier one",
       {latest_edit_event("$a", "valid", 2000), changed(latest_edit_event("$b", "x", 9000), [](json& e) { e["sender"] = "@bob:hs"; })}, "valid"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_body(original(), c.candidates), c.shown) << c.name;
}

TEST(LatestEdit, TheServersAggregatedEditCompetesWithTheLoadedOnes) {
  json target = original();
  // The aggregated edit sits inside the target, not in the candidate list, and goes through the
  // same comparison: 5000 beats the loaded 2000, then loses to the loaded 6000.
  target["unsigned"]["m.relations"]["m.replace"] = latest_edit_event("$agg", "aggregated", 5000);
  EXPECT_EQ(shown_body(target, {latest_edit_event("$a", "loaded", 2000)}), "aggregated");
  EXPECT_EQ(shown_body(target, {latest_edit_event("$b", "loaded later", 6000)}), "loaded later");
  // Events that cannot be edited: redacted, themselves an edit, state.
  EXPECT_EQ(shown_body(changed(original(), [](json& e) { e["unsigned"]["redacted_because"] = json::object(); }), {latest_edit_event("$e", "x")}),
            "(not editable)");
  // The target has the id "$orig" that the candidate names, so the candidate would match; the
  // refusal comes from the target's own m.replace relation.
  EXPECT_EQ(shown_body(latest_edit_event("$orig", "an edit itself"), {latest_edit_event("$e", "x")}), "(not editable)");
  EXPECT_EQ(shown_body(changed(original(), [](json& e) { e["state_key"] = ""; }), {latest_edit_event("$e", "x")}), "(not editable)");
}

}  // namespace
