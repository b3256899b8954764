/*
 * Decides what a push rule set says about one event. Evaluation walks the rule kinds in a fixed
 * order and the rules of each kind in list order, and the first enabled rule that matches supplies
 * the actions. Content rules and conditions look values up by dotted key and compare them through
 * the glob matcher or by equality, while room facts come from the PushContext. Input of an
 * unexpected shape mostly counts as no match, so the search goes on to the next rule.
 */
#include "mx/events/push_rule_evaluation.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mx {

using json = nlohmann::json;

namespace {

// Changes ASCII letters only, so a string keeps its length and byte positions; accented letters
// match only in the same case.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes of UTF-8 sequences count as word characters, so a boundary never falls inside a letter.
bool word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z') || c == '_';
}

// Whether `pattern` matches a prefix of `value` that ends at an accepted end (`at_end` tells).
template <class End>
bool glob_prefix(std::string_view pattern, std::string_view value, End at_end) {
  std::size_t p = 0, v = 0;
  // Only the last star is remembered, since it can take over whatever an earlier one might have
  // absorbed; this avoids recursion. With "a*c" on "abcbc" and the end of the value required, the
  // star first takes "b", then grows to "bcb" so that "c" meets the last byte. A "?" takes one
  // byte, not one whole UTF-8 letter.
  std::optional<std::size_t> star_p, star_v;
  for (;;) {
    if (p == pattern.size() && at_end(v)) return true;
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_v = v;
      continue;
    }
    if (p < pattern.size() && v < value.size() && (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(value[v]))) {
      ++p;
      ++v;
      continue;
    }
    // Backtrack: the last star takes one more character.
    if (!star_p || *star_v >= value.size()) return false;
    p = *star_p + 1;
    v = ++*star_v;
  }
}

// A hostile body cannot make a glob with words cost more than this many bytes' worth of starts.
constexpr std::size_t glob_words_limit = 4096;

// The value at a dotted key ("content.body"; "\." is a dot inside a name, "\\" a backslash).
const json* value_at(const json& event, std::string_view key) {
  const json* at = &event;
  std::string part;
  // Descends one level by the name gathered in `part`. For "content.m\.relates_to.rel_type" the
  // steps are "content", "m.relates_to" and "rel_type". The last name has no dot after it, hence
  // the extra step at the return. The result points into `event` and lives no longer than it.
  auto step = [&]() -> bool {
    if (!at->is_object()) return false;
    auto it = at->find(part);
    if (it == at->end()) return false;
    at = &*it;
    part.clear();
    return true;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\\' && i + 1 < key.size() && (key[i + 1] == '.' || key[i + 1] == '\\')) {
      part += key[++i];
    } else if (key[i] == '.') {
      if (!step()) return nullptr;
    } else {
      part += key[i];
    }
  }
  return step() ? at : nullptr;
}

std::string string_member(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Splits a text such as "<=10" at its first digit into the operator "<=" and the number 10; a bare
// "2" means equality. Text without digits, or with anything after them, never holds.
bool member_count_holds(const std::string& is, std::int64_t count) {
  std::size_t digits = is.find_first_of("0123456789");
  if (digits == std::string::npos || is.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  const std::string op = is.substr(0, digits);
  // Eighteen digits always fit in an int64, so stoll below cannot throw.
  if (is.size() - digits > 18) return false;
  const std::int64_t n = std::stoll(is.substr(digits));
  if (op.empty() || op == "==") return count == n;
  if (op == "<") return count < n;
  if (op == ">") return count > n;
  if (op == "<=") return count <= n;
  if (op == ">=") return count >= n;
  return false;
}

bool condition_holds(const json& c, const json& event, const PushContext& ctx) {
  if (!c.is_object()) return false;
  const std::string kind = string_member(c, "kind");
  if (kind == "event_match") {
    const std::string key = string_member(c, "key");
    const json* v = value_at(event, key);
    auto pattern = c.find("pattern");
    if (!v || !v->is_string() || pattern == c.end() || !pattern->is_string()) return false;
    // Only the message body is searched for words; under any other key the pattern must cover the
    // whole value.
    return push_glob_match(pattern->get<std::string>(), v->get<std::string>(), key == "content.body");
  }
  if (kind == "event_property_is" || kind == "event_property_contains") {
    const json* v = value_at(event, string_member(c, "key"));
    auto want = c.find("value");
    // Only scalars can be compared, and by JSON type as well: the string "1" does not equal the
    // number 1.
    if (!v || want == c.end() || want->is_structured()) return false;
    if (kind == "event_property_is") return *v == *want;
    return v->is_array() && std::find(v->begin(), v->end(), *want) != v->end();
  }
  if (kind == "contains_display_name") {
    const json* body = value_at(event, "content.body");
    // An empty name would be found at every position, so it is turned away here.
    if (!body || !body->is_string() || ctx.own_display_name.empty()) return false;
    // The name is matched as it is written: a "*" in it is no glob.
    const std::string& text = body->get_ref<const std::string&>();
    const std::string& name = ctx.own_display_name;
    std::string lowered_text(text.size(), ' '), lowered_name(name.size(), ' ');
    std::transform(text.begin(), text.end(), lowered_text.begin(), ascii_lower);
    std::transform(name.begin(), name.end(), lowered_name.begin(), ascii_lower);
    // A hit inside a longer word does not end the search: for "ann" in "joann ann" the hit at 2
    // fails on its left side and the one at 6 holds. Lowering keeps positions, so the boundaries
    // can be read from the original text.
    for (auto at = lowered_text.find(lowered_name); at != std::string::npos; at = lowered_text.find(lowered_name, at + 1)) {
      const std::size_t end = at + lowered_name.size();
      const bool left = at == 0 || !word_byte(text[at - 1]);
      const bool right = end == text.size() || !word_byte(text[end]);
      if (left && right) return true;
    }
    return false;
  }
  if (kind == "room_member_count") return member_count_holds(string_member(c, "is"), ctx.member_count);
  if (kind == "sender_notification_permission") {
    if (!ctx.levels) return false;
    // Only "room" has a level of its own here; any other key needs 50.
    const std::int64_t needed = string_member(c, "key") == "room" ? ctx.levels->notifications_room : 50;
    return ctx.levels->user_level(string_member(event, "sender")) >= needed;
  }
  return false;  // a condition this device does not know never holds
}

PushActions actions_of(const json& actions) {
  PushActions out;
  if (!actions.is_array()) return out;
  for (const json& a : actions) {
    if (a == "notify" || a == "coalesce") out.notify = true;
    if (a.is_object() && string_member(a, "set_tweak") == "highlight") {
      auto value = a.find("value");
      // A highlight tweak without a value means true, and a value that is not a boolean means
      // false. If the tweak is repeated, the last one counts.
      out.highlight = value == a.end() || (value->is_boolean() && value->get<bool>());
    }
  }
  // A highlight has no effect without a notification, wherever the two stood in the list.
  if (!out.notify) out.highlight = false;
  return out;
}

bool rule_matches(std::string_view kind, const json& rule, const json& event, const PushContext& ctx) {
  if (kind == "content") {
    const json* body = value_at(event, "content.body");
    auto pattern = rule.find("pattern");
    return body && body->is_string() && pattern != rule.end() && pattern->is_string() &&
           push_glob_match(pattern->get<std::string>(), body->get<std::string>(), true);
  }
  if (kind == "room") return string_member(rule, "rule_id") == ctx.room_id;
  if (kind == "sender") return string_member(rule, "rule_id") == string_member(event, "sender");
  // Override and underride rules end up here. Without conditions, or with an empty list, they
  // match every event; otherwise all conditions must hold.
  auto conditions = rule.find("conditions");
  if (conditions == rule.end()) return true;
  if (!conditions->is_array()) return false;
  return std::all_of(conditions->begin(), conditions->end(), [&](const json& c) { return condition_holds(c, event, ctx); });
}

}  // namespace

bool push_glob_match(std::string_view pattern, std::string_view value, bool words) {
  if (!words) return glob_prefix(pattern, value, [&](std::size_t v) { return v == value.size(); });
  if (pattern.empty()) return false;
  const bool literal = pattern.find_first_of("*?") == std::string_view::npos;
  // A pattern without wildcards is searched for in the whole value; one with them sees only the
  // first 4096 bytes, and the cut then counts as the text's end.
  const std::string_view text = literal ? value : value.substr(0, glob_words_limit);
  // A word boundary: the text's ends, or a byte that is not a word character.
  auto boundary_after = [&](std::size_t v) { return v == text.size() || !word_byte(text[v]); };
  for (std::size_t start = 0; start < text.size(); ++start) {
    // A match may start only at a word boundary: for "cat" in "concat cat", start 3 is skipped and
    // start 7 matches.
    if (start > 0 && word_byte(text[start - 1])) continue;
    if (literal) {
      // Later starts leave even less text, so the search can end; the check also keeps std::equal
      // from reading past the end.
      if (text.size() - start < pattern.size()) return false;
      if (!std::equal(pattern.begin(), pattern.end(), text.begin() + static_cast<std::ptrdiff_t>(start),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); }))
        continue;
      if (boundary_after(start + pattern.size())) return true;
      continue;
    }
    // glob_prefix counts from the start of the substring, so `start` is added back before the
    // boundary is looked up in the full text.
    if (glob_prefix(pattern, text.substr(start), [&](std::size_t v) { return boundary_after(start + v); })) return true;
  }
  return false;
}

PushActions evaluate_push_rules(const json& rules, const json& event, const PushContext& context) {
  if (!rules.is_object()) return {};
  auto global = rules.find("global");
  if (global == rules.end() || !global->is_object()) return {};
  // The order is the priority: an override rule wins over all other kinds, and underride rules are
  // tried last.
  for (const char* kind : {"override", "content", "room", "sender", "underride"}) {
    auto list = global->find(kind);
    if (list == global->end() || !list->is_array()) continue;
    for (const json& rule : *list) {
      if (!rule.is_object()) continue;
      // Only an explicit false disables a rule; a missing or non-boolean "enabled" leaves it
      // active.
      if (auto enabled = rule.find("enabled"); enabled != rule.end() && enabled->is_boolean() && !enabled->get<bool>()) continue;
      if (!rule_matches(kind, rule, event, context)) continue;
      auto actions = rule.find("actions");
      // The first match ends the evaluation even when it has no actions, which is how a rule can
      // silence an event that later rules would notify for.
      return actions == rule.end() ? PushActions{} : actions_of(*actions);
    }
  }
  return {};
}

}  // namespace mx
