// Reading JSON that came from outside: the homeserver, another client's event, a stored copy of
// either. Every accessor answers the member when it is present with the asked type and nothing
// otherwise; none of them throws. A member of the wrong type counts as absent.
//
// nlohmann's own `.value(key, default)`, `.at(key)`, `get<T>()` on an unchecked value and
// `operator[]` on a const value throw or assert on such input: code that reads outside JSON uses
// these instead (a suite test looks for the throwing forms).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mx {

// The member `key` of an object, of any type; nullptr when `j` is no object or lacks it.
inline const nlohmann::json* json_member(const nlohmann::json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it != j.end() ? &*it : nullptr;
}
inline nlohmann::json* json_member(nlohmann::json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it != j.end() ? &*it : nullptr;
}

inline const nlohmann::json* json_object(const nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  return m && m->is_object() ? m : nullptr;
}
inline nlohmann::json* json_object(nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  return m && m->is_object() ? m : nullptr;
}
inline const nlohmann::json* json_array(const nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  return m && m->is_array() ? m : nullptr;
}
inline nlohmann::json* json_array(nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  return m && m->is_array() ? m : nullptr;
}

// The string member, or nothing. The view lives as long as `j` is unchanged.
inline std::optional<std::string_view> json_string_view(const nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  if (!m || !m->is_string()) return std::nullopt;
  return std::string_view(m->get_ref<const std::string&>());
}
// The string member, or `fallback` (empty unless given).
inline std::string json_string(const nlohmann::json& j, std::string_view key, std::string_view fallback = {}) {
  auto v = json_string_view(j, key);
  return std::string(v ? *v : fallback);
}
inline std::optional<std::string> json_optional_string(const nlohmann::json& j, std::string_view key) {
  auto v = json_string_view(j, key);
  return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

// An integer member (a JSON number without fraction that fits in 64 bits), or nothing.
inline std::optional<std::int64_t> json_int(const nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  if (!m) return std::nullopt;
  if (m->is_number_unsigned()) {
    auto u = m->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (m->is_number_integer()) return m->get<std::int64_t>();
  return std::nullopt;
}
inline std::int64_t json_int_or(const nlohmann::json& j, std::string_view key, std::int64_t fallback) {
  return json_int(j, key).value_or(fallback);
}
inline std::optional<bool> json_bool(const nlohmann::json& j, std::string_view key) {
  auto m = json_member(j, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}
inline bool json_bool_or(const nlohmann::json& j, std::string_view key, bool fallback) {
  return json_bool(j, key).value_or(fallback);
}

// A member reached through nested objects, e.g. json_path(e, {"content", "m.relates_to"}).
inline const nlohmann::json* json_path(const nlohmann::json& j, std::initializer_list<std::string_view> keys) {
  const nlohmann::json* at = &j;
  for (auto key : keys) {
    at = json_member(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

// The value itself as a string (for array elements and the like), or nothing.
inline std::optional<std::string_view> json_as_string(const nlohmann::json& v) {
  if (!v.is_string()) return std::nullopt;
  return std::string_view(v.get_ref<const std::string&>());
}

// How deep `text` nests arrays and objects, scanning past strings; stops counting once `limit`
// is passed. Used before parsing untrusted bodies, so that nothing recursive meets a deep one.
inline std::size_t json_nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == '}' || c == ']') && depth > 0) --depth;
  }
  return deepest;
}

// The deepest nesting a body from outside may have; deeper ones are refused before parsing.
inline constexpr std::size_t max_json_nesting = 256;

// The object member, or an empty object when it is absent or of another type. The reference lives
// as long as `j` is unchanged (or for ever, when it is the empty object).
inline const nlohmann::json& json_object_or_empty(const nlohmann::json& j, std::string_view key) {
  static const nlohmann::json empty = nlohmann::json::object();
  auto m = json_object(j, key);
  return m ? *m : empty;
}

inline bool json_too_deep(std::string_view text) { return json_nesting_depth(text, max_json_nesting) > max_json_nesting; }

// `text` parsed; a discarded value (is_discarded()) when it is no JSON or nests deeper than
// max_json_nesting.
inline nlohmann::json json_parse_bounded(std::string_view text) {
  if (json_too_deep(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

// How deep an already parsed value nests arrays and objects (a scalar nests 0), found without
// recursion; stops counting once `limit` is passed. Checked before a value from outside is
// serialised or walked recursively.
inline std::size_t json_value_depth(const nlohmann::json& j, std::size_t limit) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&j, 1}};
  std::size_t deepest = 0;
  while (!pending.empty()) {
    auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    if (depth > deepest) deepest = depth;
    if (deepest > limit) return deepest;
    for (const auto& child : *at) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return deepest;
}

}  // namespace mx
