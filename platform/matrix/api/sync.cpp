#include "mx/api/sync.h"

#include <simdjson.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "mx/api/json_values.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"

namespace mx::api {

using json = nlohmann::json;

http::Request sync_request(const SyncRequest& r) {
  http::Request req;
  req.path = "/_matrix/client/v3/sync";
  if (r.since) req.query.emplace_back("since", *r.since);
  if (!r.filter.empty()) req.query.emplace_back("filter", r.filter);
  req.query.emplace_back("timeout", std::to_string(r.timeout.count()));
  if (r.full_state) req.query.emplace_back("full_state", "true");
  if (!r.set_presence.empty()) req.query.emplace_back("set_presence", r.set_presence);
  // Long-polling waits at the server; leave room for it and for a large initial answer.
  req.timeout = r.timeout + std::chrono::seconds(60);
  req.max_body_bytes = 512LL * 1024 * 1024;
  return req;
}

json lazy_loading_filter() {
  return json{{"room", {{"state", {{"lazy_load_members", true}}}, {"timeline", {{"lazy_load_members", true}}}}}};
}

// The answer is read with simdjson's on-demand parser, which reads nothing it is not asked for:
// everything is read below (what is not used, only to be checked), so that a body that is not
// valid JSON is refused whole, as any JSON parser would. Timeline events are read each by itself
// (see the cut) for the fields applying them needs and kept as their text; every other event is
// built into a nlohmann value. Values are read the way nlohmann/json parses text (a repeated key
// keeps its last value, integers past 64 bits become doubles), so that an event's fields as read
// here are the fields its readers find when they parse its stored text.
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

static_assert(sync_body_padding >= simdjson::SIMDJSON_PADDING);

bool is(od::value& v, od::json_type wanted) {
  od::json_type type;
  return v.type().get(type) == SUCCESS && type == wanted;
}

// --- the cut ---

// The answer's text in two parts: its timeline events (rooms/join|leave/<room>/timeline/events),
// each a slice of the text, and the rest, with "{}" where each event was. The rest is parsed as
// one document and each event by itself, so the parser never indexes the whole text at once (its
// index takes four bytes for each token). Every byte of the text is in exactly one part, and an
// event's place in the rest holds an object as the event did: the text is valid JSON exactly when
// every part is. The same scan measures the nesting, counting as json_nesting_depth does.
struct Cut {
  std::size_t depth = 0;  // the deepest nesting outside the events that were left out
  bool ended_inside_event = false;
  std::size_t too_deep_events = 0;  // events of any section left out for nesting past the limit
  // Offsets fit in 32 bits: a longer answer is refused before the cut.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> events;  // [begin, end) of each event in the text
  std::vector<std::uint32_t> placeholders;                       // where each event's "{}" begins in `rest`
  std::string rest;                                              // padded for the parser
};

// From just after a string's opening quote, the index of its closing quote (npos: none).
std::size_t string_end(std::string_view text, std::size_t from) {
  for (std::size_t at = from;;) {
    auto q = static_cast<const char*>(std::memchr(text.data() + at, '"', text.size() - at));
    if (!q) return std::string_view::npos;
    const std::size_t quote = static_cast<std::size_t>(q - text.data());
    std::size_t backslashes = 0;
    while (quote - backslashes > from && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    at = quote + 1;
  }
}

Cut cut(std::string_view text, std::size_t limit) {
  // Where a container lies: on the way to the timeline events, or elsewhere.
  enum class Path : std::uint8_t { root, rooms, group, room, timeline, events, elsewhere };
  struct Frame {
    Path path;
    bool object;
    bool expect_key;
    std::string_view key;  // the current key, as written (a key with escapes matches no name)
    bool events_array = false;  // an array under the key "events": its objects are events
  };
  Cut out;
  std::vector<Frame> frames;
  std::size_t copied = 0;
  auto child = [&](bool object) {
    if (frames.empty()) return object ? Path::root : Path::elsewhere;
    const Frame& parent = frames.back();
    switch (parent.path) {
      case Path::root: return object && parent.key == "rooms" ? Path::rooms : Path::elsewhere;
      case Path::rooms: return object && (parent.key == "join" || parent.key == "leave") ? Path::group : Path::elsewhere;
      case Path::group: return object ? Path::room : Path::elsewhere;
      case Path::room: return object && parent.key == "timeline" ? Path::timeline : Path::elsewhere;
      case Path::timeline: return !object && parent.key == "events" ? Path::events : Path::elsewhere;
      default: return Path::elsewhere;
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': {
        const std::size_t end = string_end(text, i + 1);
        if (end == std::string_view::npos) {
          i = text.size();
          break;
        }
        if (!frames.empty() && frames.back().object && frames.back().expect_key) frames.back().key = text.substr(i + 1, end - i - 1);
        i = end;
        break;
      }
      case '{':
      case '[': {
        const bool object = c == '{';
        const std::size_t depth = frames.size() + 1;
        if (object && !frames.empty() && frames.back().events_array) {
          // An event: found to its end, nesting measured on the way. One nested past the limit is
          // left out (its place holds "{}", which the door refuses as no event), so that no sender
          // can stop the sync with a deep event; the rest of the answer goes on.
          std::size_t nested = 1, j = i + 1, deepest = depth;
          for (; j < text.size() && nested > 0; ++j) {
            const char d = text[j];
            if (d == '"') {
              j = string_end(text, j + 1);
              if (j == std::string_view::npos) break;
            } else if (d == '{' || d == '[') {
              deepest = std::max(deepest, depth + nested);
              ++nested;
            } else if (d == '}' || d == ']') {
              --nested;
            }
          }
          if (nested > 0) {
            out.ended_inside_event = true;
            return out;
          }
          const bool too_deep = deepest > limit;
          const bool timeline = frames.back().path == Path::events;
          if (too_deep || timeline) {
            out.rest.append(text.substr(copied, i - copied));
            if (too_deep) {
              ++out.too_deep_events;
            } else {
              out.placeholders.push_back(static_cast<std::uint32_t>(out.rest.size()));
              out.events.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
            }
            out.rest.append("{}");
            copied = j;
            i = j - 1;
            break;
          }
          if (depth > out.depth) out.depth = depth;
          // An event of another section within the limit is read on as part of the rest.
        } else {
          if (depth > out.depth) out.depth = depth;
          if (out.depth > limit) return out;
        }
        const bool events_array = !object && !frames.empty() && frames.back().object && frames.back().key == "events";
        frames.push_back(Frame{child(object), object, object, {}, events_array});
        break;
      }
      case '}':
      case ']':
        if (!frames.empty()) frames.pop_back();
        break;
      case ':':
        if (!frames.empty() && frames.back().object) frames.back().expect_key = false;
        break;
      case ',':
        if (!frames.empty() && frames.back().object) frames.back().expect_key = true;
        break;
      default:
        break;
    }
  }
  out.rest.reserve(out.rest.size() + (text.size() - copied) + sync_body_padding);
  out.rest.append(text.substr(copied));
  return out;
}

// --- the door ---

// What each kind of event must carry to be let in: every reader after the door takes these
// fields as given.
enum class EventKind { state, stripped_state, typed, to_device };

bool has_string(const json& e, std::string_view key) { return json_string_view(e, key).has_value(); }

// Why `e` is refused, or nullptr when it is let in.
const char* refusal(const json& e, EventKind kind) {
  if (!e.is_object()) return "is no object";
  switch (kind) {
    case EventKind::state:
      if (!has_string(e, "event_id") || !has_string(e, "type") || !has_string(e, "sender") || !has_string(e, "state_key")) {
        return "lacks a string event_id, type, sender or state_key";
      }
      return nullptr;
    case EventKind::stripped_state:
      if (!has_string(e, "type") || !has_string(e, "state_key") || !has_string(e, "sender")) return "lacks a string type, state_key or sender";
      return nullptr;
    case EventKind::typed:
      return has_string(e, "type") ? nullptr : "lacks a string type";
    case EventKind::to_device:
      return has_string(e, "type") && has_string(e, "sender") ? nullptr : "lacks a string type or sender";
  }
  return nullptr;
}

void skipped(std::string_view section, std::string_view room_id, const char* why) {
  spdlog::debug("sync: skipped an event of {} {}{}: it {}", section, room_id.empty() ? "" : "in ", room_id, why);
}

// What the door reads of a timeline event; each string as a view that outlives the parser.
struct TimelineFields {
  std::optional<std::string_view> event_id, type, sender, state_key, transaction_id;
  bool has_state_key = false;
  json relates_to;
};

// Reads the rest of a cut answer (and its events where their placeholders are) into a response.
class Door {
 public:
  Door(ReceivedBody& body, std::string_view text, const Cut& cut) : body_(body), text_(text), cut_(cut), read_(cut.events.size()) {}

  error_code answer(od::object top, SyncResponse& r);
  // Checks the events no part of the answer led to, so that nothing of the text goes unchecked.
  error_code check_unread_events();

 private:
  error_code event_text(od::value v, std::string_view& text);
  error_code events(od::value section, std::string_view name, EventKind kind, std::string_view room_id, std::vector<json>& out);
  error_code timeline(od::value section, std::string_view room_id, Timeline& out);
  error_code timeline_event(std::string_view text, TimelineFields& f);
  error_code string_field(od::value v, std::optional<std::string_view>& out);
  error_code rooms(od::value v, SyncResponse& r);
  error_code joined_room(od::object room, std::string_view id, JoinedRoom& out);
  error_code left_room(od::object room, std::string_view id, LeftRoom& out);
  error_code room_section(std::string_view key, od::value v, std::string_view id, std::vector<json>& state, Timeline& timeline,
                          std::vector<json>& account_data);
  error_code invited_room(od::object room, std::string_view id, std::string_view section, InvitedRoom& out);

  ReceivedBody& body_;
  std::string_view text_;  // the answer's text, which the cut's events are slices of
  const Cut& cut_;
  std::vector<bool> read_;  // which of the cut's events were read
  od::parser event_parser_;
};

// The text of the timeline event `v` (an object): its slice of the answer where `v` is the
// placeholder the cut left, else (an event the cut did not see as one) a padded copy.
error_code Door::event_text(od::value v, std::string_view& text) {
  od::object o;
  MX_JSON_TRY(v.get_object().get(o));
  std::string_view raw;
  MX_JSON_TRY(o.raw_json().get(raw));
  const auto at = static_cast<std::size_t>(raw.data() - cut_.rest.data());
  auto it = std::lower_bound(cut_.placeholders.begin(), cut_.placeholders.end(), static_cast<std::uint32_t>(at));
  if (it != cut_.placeholders.end() && *it == at) {
    const auto i = static_cast<std::size_t>(it - cut_.placeholders.begin());
    read_[i] = true;
    const auto [begin, end] = cut_.events[i];
    text = text_.substr(begin, end - begin);
    return SUCCESS;
  }
  const std::string& copy = body_.unescaped.emplace_back(padded_sync_text(raw));
  text = std::string_view(copy.data(), raw.size());
  return SUCCESS;
}

error_code Door::check_unread_events() {
  for (std::size_t i = 0; i < read_.size(); ++i) {
    if (read_[i]) continue;
    TimelineFields unused;
    const auto [begin, end] = cut_.events[i];
    MX_JSON_TRY(timeline_event(text_.substr(begin, end - begin), unused));
  }
  return SUCCESS;
}

// The events of a section ({"events": [...]}) that pass the door. A repeated key counts with its
// last value, here and below.
error_code Door::events(od::value section, std::string_view name, EventKind kind, std::string_view room_id, std::vector<json>& out) {
  out.clear();
  if (!is(section, od::json_type::object)) return read_json_value(section, nullptr);
  od::object object;
  MX_JSON_TRY(section.get_object().get(object));
  return each_field(object, [&](std::string_view key, od::value v) -> error_code {
    if (key != "events") return read_json_value(v, nullptr);
    out.clear();
    if (!is(v, od::json_type::array)) return read_json_value(v, nullptr);
    od::array array;
    MX_JSON_TRY(v.get_array().get(array));
    for (auto element : array) {
      od::value ev;
      MX_JSON_TRY(element.get(ev));
      json e;
      MX_JSON_TRY(read_json_value(ev, &e));
      if (auto why = refusal(e, kind)) {
        skipped(name, room_id, why);
        continue;
      }
      out.push_back(std::move(e));
    }
    return SUCCESS;
  });
}

// The string `v` holds, as a view into the text being read when it needed no unescaping (nearly
// always), else into the body's unescaped strings; nothing when `v` holds no string.
error_code Door::string_field(od::value v, std::optional<std::string_view>& out) {
  if (!is(v, od::json_type::string)) {
    out.reset();
    return read_json_value(v, nullptr);
  }
  const std::string_view token = v.raw_json_token();
  std::string_view s;
  MX_JSON_TRY(v.get_string().get(s));
  if (token.size() > s.size() + 1 && token[s.size() + 1] == '"' && token.substr(1, s.size()).find('\\') == std::string_view::npos) {
    out = token.substr(1, s.size());
  } else {
    out = body_.unescaped.emplace_back(s);
  }
  return SUCCESS;
}

// A timeline event read by itself: checked whole, its fields taken.
error_code Door::timeline_event(std::string_view text, TimelineFields& f) {
  // The text lies inside the padded body, so the parser may read past its end.
  od::document doc;
  MX_JSON_TRY(event_parser_.iterate(simdjson::padded_string_view(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING)).get(doc));
  od::object event;
  MX_JSON_TRY(doc.get_object().get(event));
  return each_field(event, [&](std::string_view key, od::value v) -> error_code {
    if (key == "event_id") {
      MX_JSON_TRY(string_field(v, f.event_id));
    } else if (key == "type") {
      MX_JSON_TRY(string_field(v, f.type));
    } else if (key == "sender") {
      MX_JSON_TRY(string_field(v, f.sender));
    } else if (key == "state_key") {
      f.has_state_key = true;
      MX_JSON_TRY(string_field(v, f.state_key));
    } else if (key == "unsigned" && is(v, od::json_type::object)) {
      f.transaction_id.reset();
      od::object u;
      MX_JSON_TRY(v.get_object().get(u));
      MX_JSON_TRY(each_field(u, [&](std::string_view name, od::value m) {
        return name == "transaction_id" ? string_field(m, f.transaction_id) : read_json_value(m, nullptr);
      }));
    } else if (key == "content" && is(v, od::json_type::object)) {
      f.relates_to = nullptr;
      od::object c;
      MX_JSON_TRY(v.get_object().get(c));
      MX_JSON_TRY(each_field(c, [&](std::string_view name, od::value m) -> error_code {
        if (name != "m.relates_to") return read_json_value(m, nullptr);
        json r;
        MX_JSON_TRY(read_json_value(m, &r));
        f.relates_to = r.is_object() ? std::move(r) : json();
        return SUCCESS;
      }));
    } else {
      if (key == "unsigned") f.transaction_id.reset();
      if (key == "content") f.relates_to = nullptr;
      MX_JSON_TRY(read_json_value(v, nullptr));
    }
    return SUCCESS;
  });
}

error_code Door::timeline(od::value section, std::string_view room_id, Timeline& out) {
  out = Timeline{};
  if (!is(section, od::json_type::object)) return read_json_value(section, nullptr);
  od::object object;
  MX_JSON_TRY(section.get_object().get(object));
  return each_field(object, [&](std::string_view key, od::value v) -> error_code {
    if (key == "limited") {
      out.limited = false;
      if (is(v, od::json_type::boolean)) {
        MX_JSON_TRY(v.get_bool().get(out.limited));
      } else {
        MX_JSON_TRY(read_json_value(v, nullptr));
      }
    } else if (key == "prev_batch") {
      std::optional<std::string_view> prev;
      MX_JSON_TRY(string_field(v, prev));
      out.prev_batch = prev ? std::optional<std::string>(std::string(*prev)) : std::nullopt;
    } else if (key == "events") {
      out.events.clear();
      if (!is(v, od::json_type::array)) return read_json_value(v, nullptr);
      od::array array;
      MX_JSON_TRY(v.get_array().get(array));
      std::size_t count = 0;
      MX_JSON_TRY(array.count_elements().get(count));  // cheap: the events are placeholders here
      out.events.reserve(count);
      for (auto element : array) {
        od::value ev;
        MX_JSON_TRY(element.get(ev));
        if (!is(ev, od::json_type::object)) {
          MX_JSON_TRY(read_json_value(ev, nullptr));
          skipped("timeline", room_id, "is no object");
          continue;
        }
        std::string_view text;
        MX_JSON_TRY(event_text(ev, text));
        TimelineFields f;
        MX_JSON_TRY(timeline_event(text, f));
        if (!f.event_id || !f.type || !f.sender) {
          skipped("timeline", room_id, "lacks a string event_id, type or sender");
          continue;
        }
        if (f.has_state_key && !f.state_key) {
          skipped("timeline", room_id, "has a state_key that is no string");
          continue;
        }
        ReceivedEvent& e = out.events.emplace_back();
        e.text = text;
        e.event_id = *f.event_id;
        e.type = *f.type;
        e.is_state = f.has_state_key;
        if (f.transaction_id && !f.transaction_id->empty()) e.extras().transaction_id = *f.transaction_id;
        if (!f.relates_to.is_null()) e.extras().relates_to = std::move(f.relates_to);
      }
    } else {
      MX_JSON_TRY(read_json_value(v, nullptr));
    }
    return SUCCESS;
  });
}

std::vector<std::string> strings(const json& parent, std::string_view key) {
  std::vector<std::string> out;
  auto list = json_array(parent, key);
  if (!list) return out;
  for (const auto& v : *list) {
    if (auto s = json_as_string(v)) out.emplace_back(*s);
  }
  return out;
}

// The room summary with its known members checked: counts are integers, heroes are user ids.
json checked_summary(json summary) {
  if (!summary.is_object()) return json::object();
  for (auto count : {"m.joined_member_count", "m.invited_member_count"}) {
    if (json_member(summary, count) && !json_int(summary, count)) summary.erase(count);
  }
  if (auto heroes = json_member(summary, "m.heroes")) {
    if (heroes->is_array()) {
      json kept = json::array();
      for (auto& h : *heroes) {
        if (h.is_string()) kept.push_back(std::move(h));
      }
      *heroes = std::move(kept);
    } else {
      summary.erase("m.heroes");
    }
  }
  return summary;
}

error_code Door::joined_room(od::object room, std::string_view id, JoinedRoom& out) {
  return each_field(room, [&](std::string_view key, od::value v) -> error_code {
    if (key == "ephemeral") return events(v, "ephemeral", EventKind::typed, id, out.ephemeral);
    if (key == "summary") {
      json summary;
      MX_JSON_TRY(read_json_value(v, &summary));
      out.summary = checked_summary(std::move(summary));
      return SUCCESS;
    }
    if (key == "unread_notifications") {
      json counts;
      MX_JSON_TRY(read_json_value(v, &counts));
      out.notification_count = json_int(counts, "notification_count");
      out.highlight_count = json_int(counts, "highlight_count");
      return SUCCESS;
    }
    return room_section(key, v, id, out.state, out.timeline, out.account_data);
  });
}

error_code Door::left_room(od::object room, std::string_view id, LeftRoom& out) {
  return each_field(room, [&](std::string_view key, od::value v) {
    return room_section(key, v, id, out.state, out.timeline, out.account_data);
  });
}

// The sections joined and left rooms share; any other is read past.
error_code Door::room_section(std::string_view key, od::value v, std::string_view id, std::vector<json>& state, Timeline& timeline,
                              std::vector<json>& account_data) {
  if (key == "state") return events(v, "state", EventKind::state, id, state);
  if (key == "timeline") return this->timeline(v, id, timeline);
  if (key == "account_data") return events(v, "account_data", EventKind::typed, id, account_data);
  return read_json_value(v, nullptr);
}

error_code Door::invited_room(od::object room, std::string_view id, std::string_view section, InvitedRoom& out) {
  return each_field(room, [&](std::string_view key, od::value v) {
    return key == section ? events(v, section, EventKind::stripped_state, id, out.invite_state) : read_json_value(v, nullptr);
  });
}

error_code Door::rooms(od::value v, SyncResponse& r) {
  r.join.clear();
  r.invite.clear();
  r.leave.clear();
  r.knock.clear();
  if (!is(v, od::json_type::object)) return read_json_value(v, nullptr);
  od::object rooms;
  MX_JSON_TRY(v.get_object().get(rooms));
  for (auto group : rooms) {
    std::string_view name;
    MX_JSON_TRY(group.unescaped_key().get(name));
    od::value g;
    MX_JSON_TRY(group.value().get(g));
    const bool known = name == "join" || name == "invite" || name == "leave" || name == "knock";
    if (!known || !is(g, od::json_type::object)) {
      MX_JSON_TRY(read_json_value(g, nullptr));
      continue;
    }
    const std::string kind(name);
    if (kind == "join") r.join.clear();
    if (kind == "invite") r.invite.clear();
    if (kind == "leave") r.leave.clear();
    if (kind == "knock") r.knock.clear();
    od::object members;
    MX_JSON_TRY(g.get_object().get(members));
    for (auto member : members) {
      std::string_view key;
      MX_JSON_TRY(member.unescaped_key().get(key));
      std::string id(key);
      od::value room;
      MX_JSON_TRY(member.value().get(room));
      // The id keys the room's rows everywhere, and an empty one would stand for the account.
      if (!is_room_id(id)) {
        spdlog::debug("sync: skipped a room of {} whose key is no room id", kind);
        MX_JSON_TRY(read_json_value(room, nullptr));
        continue;
      }
      if (!is(room, od::json_type::object)) {
        MX_JSON_TRY(read_json_value(room, nullptr));
        continue;
      }
      od::object o;
      MX_JSON_TRY(room.get_object().get(o));
      if (kind == "join") {
        JoinedRoom j;
        MX_JSON_TRY(joined_room(o, id, j));
        r.join.insert_or_assign(id, std::move(j));
      } else if (kind == "leave") {
        LeftRoom l;
        MX_JSON_TRY(left_room(o, id, l));
        r.leave.insert_or_assign(id, std::move(l));
      } else {
        InvitedRoom i;
        MX_JSON_TRY(invited_room(o, id, kind == "invite" ? "invite_state" : "knock_state", i));
        (kind == "invite" ? r.invite : r.knock).insert_or_assign(id, std::move(i));
      }
    }
  }
  return SUCCESS;
}

error_code Door::answer(od::object top, SyncResponse& r) {
  std::optional<std::string_view> next_batch;
  MX_JSON_TRY(each_field(top, [&](std::string_view key, od::value v) -> error_code {
    if (key == "next_batch") {
      MX_JSON_TRY(string_field(v, next_batch));
    } else if (key == "rooms") {
      MX_JSON_TRY(rooms(v, r));
    } else if (key == "presence") {
      MX_JSON_TRY(events(v, "presence", EventKind::typed, {}, r.presence));
    } else if (key == "account_data") {
      MX_JSON_TRY(events(v, "account_data", EventKind::typed, {}, r.account_data));
    } else if (key == "to_device") {
      MX_JSON_TRY(events(v, "to_device", EventKind::to_device, {}, r.to_device));
    } else if (key == "device_lists") {
      json lists;
      MX_JSON_TRY(read_json_value(v, &lists));
      r.device_lists_changed = strings(lists, "changed");
      r.device_lists_left = strings(lists, "left");
    } else if (key == "device_one_time_keys_count") {
      json counts;
      MX_JSON_TRY(read_json_value(v, &counts));
      r.one_time_key_counts.clear();
      if (counts.is_object()) {
        for (const auto& [algorithm, n] : counts.items()) {
          if (auto count = json_int(counts, algorithm)) r.one_time_key_counts[algorithm] = *count;
        }
      }
    } else if (key == "device_unused_fallback_key_types") {
      json types{{"types", nullptr}};
      MX_JSON_TRY(read_json_value(v, &types["types"]));
      r.unused_fallback_key_types = json_array(types, "types") ? std::optional(strings(types, "types")) : std::nullopt;
    } else {
      MX_JSON_TRY(read_json_value(v, nullptr));
    }
    return SUCCESS;
  }));
  if (next_batch) r.next_batch = std::string(*next_batch);
  return next_batch ? SUCCESS : simdjson::NO_SUCH_FIELD;
}

Result<SyncResponse> refuse_deep() {
  return fail(ErrorKind::parse, "the sync answer nests deeper than " + std::to_string(max_json_nesting) + " levels");
}

}  // namespace

Result<SyncResponse> parse_sync_response_text(std::string text) {
  auto body = std::make_shared<ReceivedBody>();
  body->text = std::move(text);
  if (body->text.capacity() < body->text.size() + sync_body_padding) body->text.reserve(body->text.size() + sync_body_padding);
  std::string_view view = body->text;
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);  // a byte order mark, as nlohmann/json allows
  if (view.size() > std::numeric_limits<std::uint32_t>::max()) return fail(ErrorKind::parse, "the sync answer is too large");
  // Nothing recursive may meet a deep body: the cut measures it before any parsing.
  const Cut parts = cut(view, max_json_nesting);
  if (parts.depth > max_json_nesting) return refuse_deep();
  if (parts.ended_inside_event) return fail(ErrorKind::parse, "the sync answer is not valid JSON: it ends inside an event");
  if (parts.too_deep_events > 0) {
    spdlog::debug("sync: left out {} events nested deeper than {} levels", parts.too_deep_events, max_json_nesting);
  }

  SyncResponse r;
  error_code e = SUCCESS;
  bool is_object = false;
  {
    od::parser parser;
    od::document doc;
    e = parser.iterate(simdjson::padded_string_view(parts.rest.data(), parts.rest.size(), parts.rest.capacity())).get(doc);
    od::json_type type;
    if (!e) e = doc.type().get(type);
    if (!e && type == od::json_type::object) {
      is_object = true;
      od::object top;
      Door door(*body, view, parts);
      e = doc.get_object().get(top);
      if (!e) e = door.answer(top, r);
      const char* rest = nullptr;
      if (!e && doc.current_location().get(rest) == SUCCESS) e = simdjson::TRAILING_CONTENT;
      if (!e) e = door.check_unread_events();
    }
  }
  if (e == simdjson::NO_SUCH_FIELD || (!e && !is_object)) return fail(ErrorKind::parse, "the sync answer has no next_batch");
  if (e) return fail(ErrorKind::parse, std::string("the sync answer is not valid JSON: ") + simdjson::error_message(e));
  r.body = std::move(body);
  return r;
}

std::string padded_sync_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + sync_body_padding);
  out.append(text);
  return out;
}

Result<SyncResponse> parse_sync_response(json&& body) {
  if (json_value_depth(body, max_json_nesting) > max_json_nesting) return refuse_deep();
  auto text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  body = nullptr;
  return parse_sync_response_text(std::move(text));
}

json parse_received_event(const ReceivedEvent& event) {
  thread_local od::parser parser;
  json out;
  od::document doc;
  od::value v;
  // The text lies inside a padded body (see ReceivedBody) and was checked whole at the door.
  auto view = simdjson::padded_string_view(event.text.data(), event.text.size(), event.text.size() + sync_body_padding);
  if (parser.iterate(view).get(doc) != SUCCESS || doc.get_value().get(v) != SUCCESS || read_json_value(v, &out) != SUCCESS) return json();
  return out;
}

}  // namespace mx::api
