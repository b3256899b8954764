/*
 * Turns binding texts such as "Ctrl + Space" into parts and compares them with keys. A press has
 * to match one whole binding, modifiers included, while a release only has to name some part of
 * one. Both paths go through `binding_parts` and ignore ASCII case, so they agree on what counts
 * as a part.
 */
#include "ui/ptt/ptt_keys.h"

#include <algorithm>
#include <cctype>

namespace tovren::ui {

namespace {
bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::vector<std::string> binding_parts(const std::string& binding) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = binding.find(" + ", start);
    // "Ctrl + Space" finds the separator at 4, stores "Ctrl" and goes on at 7 with "Space". An
    // empty binding still gives one empty part.
    parts.push_back(binding.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 3;
  }
  return parts;
}

bool binding_matches_press(const std::string& binding, const std::string& key, const PttModifiers& modifiers) {
  auto parts = binding_parts(binding);
  if (parts.empty() || !equal_ignoring_ascii_case(parts.back(), key)) return false;
  // The search stops before the last part, because the key itself doesn't count as a modifier.
  auto names = [&](const char* modifier) {
    return std::any_of(parts.begin(), parts.end() - 1, [&](const std::string& p) { return equal_ignoring_ascii_case(p, modifier); });
  };
  // Extra modifiers fail too: "Ctrl + Space" doesn't match while Shift is also held.
  return names("ctrl") == modifiers.control && names("alt") == modifiers.alt && names("shift") == modifiers.shift &&
         names("cmd") == modifiers.platform;
}

std::optional<std::string_view> canonical_modifier_name(std::string_view token) {
  struct Name {
    std::string_view token, canonical;
  };
  static constexpr Name names[] = {
      {"ALT", "ALT"},           {"SHIFT", "SHIFT"},         {"META", "CMD"},           {"SUPER", "CMD"},
      {"CONTROL", "CTRL"},      {"LEFTALT", "LEFTALT"},     {"RIGHTALT", "RIGHTALT"},  {"LEFTCTRL", "LEFTCTRL"},
      {"RIGHTCTRL", "RIGHTCTRL"}, {"LEFTCONTROL", "LEFTCTRL"}, {"RIGHTCONTROL", "RIGHTCTRL"}, {"LEFTSHIFT", "LEFTSHIFT"},
      {"RIGHTSHIFT", "RIGHTSHIFT"},
  };
  // The table's shortest token is "ALT" (3) and its longest "RIGHTCONTROL" (12).
  if (token.size() < 3 || token.size() > 12) return std::nullopt;
  for (const Name& name : names)
    if (name.token == token) return name.canonical;
  return std::nullopt;
}

bool bindings_mention_key(const std::vector<std::string>& bindings, const std::string& key) {
  for (const auto& binding : bindings)
    for (const auto& part : binding_parts(binding))
      if (equal_ignoring_ascii_case(part, key)) return true;
  return false;
}

}  // namespace tovren::ui
