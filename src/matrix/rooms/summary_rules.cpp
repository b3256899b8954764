/*
 * Turns raw state JSON, member lists and counts into the plain values a room summary is made of.
 * The functions keep no state between calls, and most JSON readers check a value's type before
 * using it, so malformed state yields a default or nothing. Small rules feed larger ones: the join
 * rule text decides whether allow conditions are read, and the alias and blank-text rules serve
 * the fallback room name. Lists meant for display are sorted here, so their order does not hang on
 * the order in which the store returned them.
 */
#include "matrix/rooms/summary_rules.h"

#include <QString>
#include <algorithm>
#include <set>

#include "records/display_names.h"
#include "mx/events/events.h"
#include "mx/base/json_read.h"
#include "mx/base/ids.h"

namespace tovren::matrix {

using json = nlohmann::json;

bool bytes_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Plain char may be signed, and then a UTF-8 byte such as 0xC3 would count as negative and
    // sort before "a". As unsigned it is 195 and sorts after every ASCII byte.
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The first match wins, so the order of the tests is the rule. An invitation to a space is Invite,
// not Space, and a direct chat with a call running stays Direct. An absent create type equals
// neither text and falls through to the later tests.
RoomKind decide_room_kind(bool invited, const std::optional<std::string>& create_type, bool direct, bool active_call) {
  if (invited) return RoomKind::Invite;
  if (create_type == "m.space") return RoomKind::Space;
  if (create_type == "org.matrix.msc3417.call") return RoomKind::Voice;
  if (direct) return RoomKind::Direct;
  if (active_call) return RoomKind::Voice;
  return RoomKind::Text;
}

std::optional<std::string> create_type_of(const std::optional<json>& create_content) {
  if (!create_content || !create_content->is_object()) return std::nullopt;
  auto it = create_content->find("type");
  if (it == create_content->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Taking the smallest id makes the choice independent of list order: {"@b:hs", "@a:hs"} and its
// reverse both give "@a:hs". Entries that are not user ids are skipped, and a list holding only
// the own id gives nothing.
std::optional<std::string> choose_direct_user_id(const std::vector<std::string>& targets, const std::string& own_user_id) {
  std::optional<std::string> best;
  for (const auto& t : targets) {
    if (!mx::is_user_id(t) || t == own_user_id) continue;
    if (!best || bytes_less(t, *best)) best = t;
  }
  return best;
}

std::string join_rule_text(const json* content) {
  if (content && content->is_object()) {
    auto it = content->find("join_rule");
    if (it != content->end() && it->is_string()) return it->get<std::string>();
  }
  return "invite";
}

std::optional<std::string> restricted_allow_room_id(const json& condition) {
  if (mx::json_string(condition, "type") != "m.room_membership") return std::nullopt;
  auto id = mx::json_string(condition, "room_id");
  if (id.empty()) return std::nullopt;
  return id;
}

std::vector<std::string> restricted_allow_of(const json* content) {
  std::vector<std::string> out;
  const std::string rule = join_rule_text(content);
  if (rule != "restricted" && rule != "knock_restricted") return out;
  // `content` is a non-null object here: join_rule_text answers "invite" for anything else, and
  // that rule has already returned above.
  auto it = content->find("allow");
  if (it == content->end() || !it->is_array()) return out;
  for (const auto& c : *it) {
    // A condition that yields no room id is left out and the others still count. Order and
    // duplicates are kept.
    if (auto id = restricted_allow_room_id(c)) out.push_back(*id);
  }
  return out;
}

std::string history_visibility_text(const json* content) {
  if (content && content->is_object()) {
    auto it = content->find("history_visibility");
    if (it != content->end() && it->is_string()) return it->get<std::string>();
  }
  return "shared";
}

UnreadCounts unread_counts(const CountSources& s) {
  UnreadCounts c;
  // Computed from the narrowest count outwards, because each later maximum includes the one
  // before. With 2 local mentions, 1 server notification, 1 local message and the rest 0,
  // highlights are 2, notifications max(1, 0, 2) = 2 and unread max(1, 2) = 2.
  c.highlights = std::max(s.server_highlights, s.local_mentions);
  c.notifications = std::max({s.server_notifications, s.local_notifications, c.highlights});
  c.unread = std::max(s.local_messages, c.notifications);
  return c;
}

namespace {
bool is_call_application(const json& membership) { return mx::json_string(membership, "application") == "m.call"; }
}  // namespace

CallDetails call_details_of(const std::vector<json>& events) {
  for (const auto& e : events) {
    const json* content = mx::json_object(e, "content");
    if (!content) continue;
    const json* membership = nullptr;
    // The membership is either the content itself or an entry of its "memberships" array, where
    // the first "m.call" entry wins. `membership` points into `events` and copies nothing.
    if (is_call_application(*content)) {
      membership = content;
    } else if (auto it = content->find("memberships"); it != content->end() && it->is_array()) {
      for (const auto& m : *it) {
        if (m.is_object() && is_call_application(m)) {
          membership = &m;
          break;
        }
      }
    }
    if (!membership) continue;
    CallDetails d;
    if (auto id = membership->find("call_id"); id != membership->end() && id->is_string()) d.call_id = id->get<std::string>();
    // An active focus without a usable "type" does not end the search: the first entry of
    // "foci_active" is tried next. Later entries are not looked at.
    if (auto fa = mx::json_object(*membership, "focus_active"); fa && mx::json_string_view(*fa, "type")) {
      d.call_focus = mx::json_string(*fa, "type");
    } else if (auto foci = mx::json_array(*membership, "foci_active"); foci && !foci->empty()) {
      if (auto type = mx::json_optional_string(foci->front(), "type")) d.call_focus = std::move(*type);
    }
    // The first event with a call membership settles the answer, even when it names neither a call
    // id nor a focus. Later events do not fill the gaps.
    return d;
  }
  return {};
}

std::optional<std::string> live_state_key(const json& event) {
  if (!event.is_object()) return std::nullopt;
  auto key = event.find("state_key");
  if (key == event.end() || !key->is_string()) return std::nullopt;
  auto content = event.find("content");
  if (content == event.end() || !content->is_object() || content->empty()) return std::nullopt;
  return key->get<std::string>();
}

// Store order is kept, and events that are not live leave no placeholder, so positions in the
// result do not match positions in `events`.
std::vector<std::string> live_state_keys(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (auto k = live_state_key(e)) out.push_back(*k);
  }
  return out;
}

std::string name_from_user_id(std::string_view text) {
  if (text.empty() || text.front() != '@') return std::string(text);
  auto colon = text.find(':', 1);
  // "@alice" has no server part and "@:hs" has an empty local part, so both come back whole and
  // never as an empty name.
  if (colon == std::string_view::npos || colon == 1) return std::string(text);
  return std::string(text.substr(1, colon - 1));
}

std::optional<json> normalize_create_content(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto content = value.find("content");
  // Without a "content" member the value is taken to be the content already, and any "creator" in
  // it stays.
  if (content == value.end()) return value;
  if (!content->is_object()) return std::nullopt;
  json out = *content;
  // The sender replaces a "creator" already in the content. An event without a sender keeps the
  // one it has. The change is made on a copy, so `value` stays as it was.
  if (auto sender = value.find("sender"); sender != value.end()) out["creator"] = *sender;
  return out;
}

bool is_blank(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().isEmpty(); }

std::optional<std::string> alias_local_part(std::string_view alias) {
  if (alias.empty() || alias.front() != '#') return std::nullopt;
  // The first colon ends the local part, which keeps a port out of it: in "#room:hs:8448" the
  // colon is at 5, so 4 characters from position 1 give "room".
  auto colon = alias.find(':', 1);
  if (colon == std::string_view::npos) return std::nullopt;
  return std::string(alias.substr(1, colon - 1));
}

namespace {
std::vector<std::string> sorted_unique(std::vector<std::string> names) {
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}
}  // namespace

std::string fallback_room_name(const FallbackNameInputs& room, RoomKind kind, const std::vector<MemberSummary>& members,
                               const std::string& own_user_id) {
  if (!is_blank(room.name)) return room.name;
  std::vector<std::string> others;
  for (const auto& m : members) {
    if (m.user_id != own_user_id) others.push_back(m.name);
  }
  // A direct chat with no target names and no other members does not stop here but goes on to the
  // alias and then to "Unnamed".
  if (kind == RoomKind::Direct) {
    auto names = sorted_unique(room.direct_target_names.empty() ? others : room.direct_target_names);
    if (!names.empty()) return joined(names);
  }
  if (auto local = alias_local_part(room.canonical_alias)) return *local;
  // The members' names as every other place draws them: isolated, and told apart by the user id.
  const RoomNames room_names(members);
  std::vector<std::string> drawn;
  for (const auto& m : members)
    if (m.user_id != own_user_id && !is_blank(m.name)) drawn.push_back(room_names.drawn(m.user_id, m.name));
  // Sorting and removing duplicates come before the cut, so neither member order nor repeats
  // change the result: drawn names E, A, C, B, D give "Unnamed (A, B, C, D, ...)". The dots are
  // added after the sort and stay last.
  auto names = sorted_unique(std::move(drawn));
  if (names.empty()) return "Unnamed";
  // More than four: the first four and "..." as a fifth entry.
  if (names.size() > 4) {
    names.resize(4);
    names.push_back("...");
  }
  return "Unnamed (" + joined(names) + ")";
}

RoomPowerLevelsInfo power_levels_info(const std::optional<mx::PowerLevels>& levels) {
  RoomPowerLevelsInfo info;
  if (!levels) return info;
  info.invite = levels->invite;
  info.kick = levels->kick;
  info.ban = levels->ban;
  info.redact = levels->redact;
  info.events_default = levels->events_default;
  info.state_default = levels->state_default;
  info.users_default = levels->users_default;
  for (const auto& [user, level] : levels->users) info.users.emplace_back(user, level);  // std::map: byte order
  for (const auto& [type, level] : levels->events) info.events.emplace(type, level);
  return info;
}

MemberSummary member_summary_of(const std::string& user_id, const std::string& display_name, const std::string& avatar_url,
                                const std::string& membership, const std::optional<mx::PowerLevels>& levels,
                                const PresenceMap& presence) {
  MemberSummary m;
  // Any text other than "invite" becomes Joined, "leave" included, so callers must pass only
  // joined or invited members.
  m.membership = membership == "invite" ? MemberMembership::Invited : MemberMembership::Joined;
  m.user_id = user_id;
  // The user id stands in for an empty display name, so sorting and drawing have a text to work
  // with. An empty avatar URL leaves the field unset.
  m.name = display_name.empty() ? user_id : display_name;
  if (!avatar_url.empty()) m.avatar_url = avatar_url;
  auto p = presence.find(user_id);
  m.presence = p == presence.end() ? MemberPresence::Unknown : p->second;
  m.power_level = levels ? levels->user_level(user_id) : 0;
  return m;
}

std::string lower_case(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString lower = s.toLower();
  // A capital sigma at the end of a word becomes the final form; toLower maps it to the medial one.
  if (lower.size() == s.size()) {
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s[i] != QChar(0x03A3)) continue;
      const bool after_letter = i > 0 && s[i - 1].isLetter();
      const bool before_letter = i + 1 < s.size() && s[i + 1].isLetter();
      if (after_letter && !before_letter) lower[i] = QChar(0x03C2);
    }
  }
  return lower.toStdString();
}

std::pair<std::vector<std::string>, std::vector<std::string>> collect_participants(
    const std::vector<std::string>& active_call_user_ids, const std::vector<json>& voice_events, const std::string& own_user_id,
    const std::vector<MemberSummary>& members) {
  // The set drops repeated ids and hands them out in byte order, which later settles ties between
  // equal names.
  std::set<std::string> ids;
  for (const auto& u : active_call_user_ids) {
    if (u != own_user_id) ids.insert(u);
  }
  // The voice events are consulted when the call list names nobody else, which includes a list
  // holding only the own user.
  if (ids.empty()) {
    for (const auto& e : voice_events) {
      auto key = e.is_object() ? e.find("state_key") : e.end();
      if (!e.is_object() || key == e.end() || !key->is_string()) continue;
      const json* content = mx::json_object(e, "content");
      if (!content) continue;
      auto joined = content->find("joined");
      // The type is tested before the value, because get<bool>() throws on a JSON value that is
      // not a boolean.
      if (joined == content->end() || !joined->is_boolean() || !joined->get<bool>()) continue;
      auto user = key->get<std::string>();
      if (!own_user_id.empty() && user == own_user_id) continue;
      ids.insert(user);
    }
  }
  struct Entry {
    std::string id, name, key;
  };
  std::vector<Entry> entries;
  for (const auto& id : ids) {
    std::string name;
    auto m = std::find_if(members.begin(), members.end(), [&](const MemberSummary& s) { return s.user_id == id; });
    name = m != members.end() ? m->name : name_from_user_id(id);
    entries.push_back({id, name, lower_case(name)});
  }
  // The stable sort keeps the set's order for equal keys: "@a:hs" named "bob" and "@b:hs" named
  // "Bob" share the key "bob", and "@a:hs" comes first. Keys are made once per entry, not in each
  // comparison.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return bytes_less(a.key, b.key); });
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (auto& e : entries) {
    // Both lists are filled in step, so the same index in each refers to the same user.
    out.first.push_back(std::move(e.id));
    out.second.push_back(std::move(e.name));
  }
  return out;
}

}  // namespace tovren::matrix
