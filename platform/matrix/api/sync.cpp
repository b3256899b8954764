#include "mx/api/sync.h"

#include <simdjson.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>


#include "mx/api/json_scan.h"
#include "mx/api/json_values.h"
#include "mx/api/event_size.h"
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
  req.text_padding = sync_body_padding;  // parsed where it was read
  return req;
}

json lazy_loading_filter() {
  return json{{"room", {{"state", {{"lazy_load_members", true}}}, {"timeline", {{"lazy_load_members", true}}}}}};
}

// The answer is read with simdjson's on-demand parser, which reads nothing it is not asked for:
// everything is read below (what is not used, only to be checked), so that a body that is not
// valid JSON is refused whole, as any JSON parser would. Timeline events are read in one pass over
// each room's list (see the cut) for the fields applying them needs and kept as their slice of the
// text; every other event is built into a nlohmann value. Values are read the way nlohmann/json
// parses text (a repeated key keeps its last value, integers past 64 bits become doubles), so that
// an event's fields as read here are the fields its readers find when they parse its stored text.
//
// Nesting is counted as json_nesting_depth counts it, and nothing recursive goes past
// max_json_nesting. An object in an array under the key "events" (written without escapes) that
// nests deeper is left out, as if it were "{}", so that no sender can stop the sync with a deep
// event; anything else nested deeper refuses the answer.
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

static_assert(sync_body_padding >= simdjson::SIMDJSON_PADDING);

// What reading a value nested past the bound gives back, up to the event that is left out for it.
constexpr error_code too_deep = simdjson::DEPTH_ERROR;

bool is(od::value& v, od::json_type wanted) {
  od::json_type type;
  return v.type().get(type) == SUCCESS && type == wanted;
}

// A field's key as nlohmann/json reads it, and whether it was written without escapes.
struct Key {
  std::string_view name;
  bool plain = true;
  [[nodiscard]] bool is_events() const { return plain && name == "events"; }
};

error_code key_of(od::field& field, Key& out) {
  // The key's closing quote is the last quote before its value (only space and a colon lie
  // between them); a key without a backslash is its text as written.
  const char* raw = field.key().raw();
  const char* quote = field.value().raw_json_token().data();
  while (*--quote != '"') {
  }
  const std::string_view written(raw, static_cast<std::size_t>(quote - raw));
  if (written.find('\\') == std::string_view::npos) {
    out = Key{written, true};
    return SUCCESS;
  }
  out.plain = false;
  return field.unescaped_key().get(out.name);
}

// Runs `f(key, value)` for each field of `object` in order; the first error ends the walk.
template <typename F>
error_code fields(od::object object, F&& f) {
  for (auto result : object) {
    od::field field;
    MX_JSON_TRY(std::move(result).get(field));
    Key key;
    MX_JSON_TRY(key_of(field, key));
    MX_JSON_TRY(f(key, od::value(field.value())));
  }
  return SUCCESS;
}

// --- the cut ---

// The answer's text in two parts: the event lists of its rooms' timelines
// (rooms/join|leave/<room>/timeline/events, keys as written), each a slice of the text, and the
// rest, with "[]" where each list was. The rest is parsed as one document and each list by itself,
// so that the parser's index (four bytes for each token) never covers the whole text at once.
// Every byte of the text is in exactly one part, and a list's place in the rest holds an array as
// the list did: the text is valid JSON exactly when every part is. The same scan measures the
// nesting of the rest, counting as json_nesting_depth does; a list's nesting is bounded as it is
// read (see Door).
struct Cut {
  std::size_t depth = 0;  // the deepest nesting of the rest, but for the events left out of it
  bool ended_inside = false;  // the text ends inside a timeline's list or an event
  std::size_t too_deep_events = 0;  // events of the rest left out for nesting past the limit
  // Offsets fit in 32 bits: a longer answer is refused before the cut.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lists;  // [begin, end) of each list in the text
  std::vector<std::uint32_t> placeholders;                     // where each list's "[]" begins in `rest`
  std::vector<std::string_view> list_rooms;                    // each list's room key, as written
  std::size_t list_bytes = 0;                                  // the lists' bytes together
  std::string rest;                                            // padded for the parser
};


// The fewest bytes the event `text` (a whole object, valid JSON) can take written compactly
// without its "unsigned" member, as compact_size_lower_bound counts a value: white space between
// tokens counts nothing and an escape one byte. Only for events whose text is larger than an event
// may be, so that the text as written (spaced, escaped) leaves out no event that is not.
std::size_t event_size_lower_bound(std::string_view text) {
  std::size_t size = 0;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') {
      const std::size_t end = string_end(text, i + 1);
      if (end == std::string_view::npos) return size + (text.size() - i);
      const std::string_view s = text.substr(i + 1, end - i - 1);
      std::size_t at = end + 1;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
      if (depth == 1 && s == "unsigned" && at < text.size() && text[at] == ':') {
        // The member "unsigned" of the event: its key, colon and value pass uncounted, and one
        // comma beside them.
        if (size > 0) --size;
        ++at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
        if (at < text.size() && (text[at] == '{' || text[at] == '[')) {
          std::size_t deepest = 0;
          at = container_end(text, at + 1, 0, deepest);
        } else if (at < text.size() && text[at] == '"') {
          at = string_end(text, at + 1);
          if (at != std::string_view::npos) ++at;
        } else {
          while (at < text.size() && text[at] != ',' && text[at] != '}') ++at;
        }
        if (at == std::string_view::npos) return size;
        i = at - 1;
        continue;
      }
      std::size_t escapes = 0;
      for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] != '\\') continue;
        // "\uXXXX" is one character at least, any other escape one byte.
        const std::size_t length = k + 1 < s.size() && s[k + 1] == 'u' ? 6 : 2;
        escapes += length - 1;
        k += length - 1;
      }
      size += s.size() - std::min(escapes, s.size()) + 2;
      i = end;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && depth > 0) --depth;
    ++size;
  }
  return size;
}

Cut cut(std::string_view text, std::size_t limit) {
  // Where a container lies: on the way to the timelines' lists, or elsewhere.
  enum class Path : std::uint8_t { root, rooms, group, room, timeline, elsewhere };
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
      default: return Path::elsewhere;
    }
  };
  // Moves the container at `i` (ending before `end`) out of the rest, leaving `placeholder`.
  auto take_out = [&](std::size_t i, std::size_t end, std::string_view placeholder) {
    out.rest.append(text.substr(copied, i - copied));
    out.rest.append(placeholder);
    copied = end;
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
        const bool list = !object && !frames.empty() && frames.back().path == Path::timeline && frames.back().key == "events";
        if (list || (object && !frames.empty() && frames.back().events_array)) {
          std::size_t deepest = 0;
          const std::size_t end = container_end(text, i + 1, depth, deepest);
          if (end == std::string_view::npos) {
            out.ended_inside = true;
            return out;
          }
          if (list) {
            // A timeline's list: parsed by itself.
            take_out(i, end, "[]");
            out.placeholders.push_back(static_cast<std::uint32_t>(out.rest.size() - 2));
            out.lists.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end));
            out.list_rooms.push_back(frames[2].key);  // the answer, rooms, the group: its key is the room's
            out.list_bytes += end - i;
            i = end - 1;
            break;
          }
          if (deepest > limit) {
            // An event nested past the limit is left out (its place holds "{}", which the door
            // refuses as no event), so that no sender can stop the sync with a deep event; the
            // rest of the answer goes on.
            ++out.too_deep_events;
            take_out(i, end, "{}");
            i = end - 1;
            break;
          }
          // An event within the limit is read on as part of the rest.
        }
        if (depth > out.depth) out.depth = depth;
        if (out.depth > limit) return out;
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

// A room's object lies at depth 4 (the answer, rooms, the group, the room), its sections at 5.
constexpr std::size_t room_section_depth = 5;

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

// Whether the event `text` (its id `id`) is larger than a room event may be: it is left out then.
bool too_large(std::string_view text, std::string_view section, std::string_view room_id, std::string_view id) {
  if (text.size() <= max_event_bytes || event_size_lower_bound(text) <= max_event_bytes) return false;
  spdlog::debug("sync: left out the event {} of {} {}{}: {} bytes, larger than the {} bytes an event may have", id, section,
                room_id.empty() ? "" : "in ", room_id, text.size(), max_event_bytes);
  return true;
}

// What the door reads of a timeline event; each string as a view that outlives the parser.
struct TimelineFields {
  std::string_view text;
  std::optional<std::string_view> event_id, type, sender, state_key, transaction_id;
  bool has_state_key = false;
  json relates_to;
};

class ListReaders;

// Reads the rest of a cut answer (and its timelines' lists where their placeholders are) into a
// response. `at` is always the depth a value has when it is an array or object (the answer: 1).
// With `readers`, the lists are read by them, beside the rest; `kept` guards the body's unescaped
// strings, which every door reading the answer adds to.
class Door {
 public:
  Door(ReceivedBody& body, std::mutex& kept, std::string_view text, const Cut& cut, ListReaders* readers = nullptr,
       RoomTimelineSink* sink = nullptr)
      : body_(body), kept_(kept), text_(text), cut_(cut), readers_(readers), read_(cut.lists.size()), sink_(sink) {}

  // The rooms the sink was told of are about to go: it lets go of them and is told nothing more.
  void discard_told() {
    if (sink_ && told_) sink_->discard();
    sink_ = nullptr;
  }

  error_code answer(od::object top, SyncResponse& r);
  // Checks the lists no part of the answer led to, so that nothing of the text goes unchecked.
  error_code check_unread_lists();
  [[nodiscard]] bool refused_deep() const { return refused_deep_; }
  [[nodiscard]] std::size_t left_out() const { return left_out_; }

  void tell(bool joined, const std::string& room_id, Timeline& timeline) {
    if (!sink_) return;
    told_ = true;
    sink_->room(joined, room_id, timeline);
  }

  // The cut's list i read by itself into `out`, at depth `at`, as the rest's reading meets it.
  error_code list(std::size_t i, std::size_t at, std::string_view room_id, std::vector<ReceivedEvent>& out);
  // The same for a door that reads lists only, each as if it were the first thing it read.
  error_code list_alone(std::size_t i, std::size_t at, std::string_view room_id, std::vector<ReceivedEvent>& out) {
    in_event_ = false;
    refused_deep_ = false;
    left_out_ = 0;
    return list(i, at, room_id, out);
  }

 private:
  // Reads `v` whole, so that every part of it is checked, and builds it into `out` when given.
  error_code value(od::value v, json* out, std::size_t at);
  error_code check(od::value v, std::size_t at) { return value(v, nullptr, at); }
  error_code deep() {
    if (!in_event_) refused_deep_ = true;
    return too_deep;
  }
  // Whether `e`, what reading an element that began an event gave, leaves the event out.
  bool leaves_out(error_code e, bool began_event) {
    if (e != too_deep || !began_event || refused_deep_) return false;
    ++left_out_;
    return true;
  }
  // Reads the element `v` of an events array with `read(v)`, inside the event it begins.
  template <typename F>
  error_code element(od::value v, bool plain_key, F&& read, bool& left_out);

  // The events of a section that pass the door, each as a value (json) or with its text too (StateEvent).
  template <typename Event>
  error_code events(od::value section, std::size_t at, std::string_view name, EventKind kind, std::string_view room_id,
                    std::vector<Event>& out);
  error_code timeline(od::value section, std::size_t at, std::string_view room_id, Timeline& out);
  std::optional<std::size_t> cut_list(od::value& v);
  const std::string& keep(std::string s);
  error_code timeline_list(std::string_view list, std::size_t at, std::string_view room_id, std::vector<ReceivedEvent>& out);
  error_code timeline_events(od::array array, std::size_t at, bool plain_key, bool in_rest, std::string_view room_id,
                             std::vector<ReceivedEvent>& out);
  error_code timeline_event(od::value v, std::size_t at, TimelineFields& f);
  error_code string_field(od::value v, std::size_t at, std::optional<std::string_view>& out);
  error_code rooms(od::value v, SyncResponse& r);
  error_code joined_room(od::object room, std::string_view id, JoinedRoom& out);
  error_code left_room(od::object room, std::string_view id, LeftRoom& out);
  error_code room_section(const Key& key, od::value v, std::string_view id, std::vector<StateEvent>& state, Timeline& timeline,
                          std::vector<json>& account_data);
  error_code invited_room(od::object room, std::string_view id, std::string_view section, InvitedRoom& out);

  ReceivedBody& body_;
  std::mutex& kept_;
  std::string_view text_;  // the answer's text, which the cut's lists are slices of
  const Cut& cut_;
  ListReaders* readers_;
  std::vector<bool> read_;  // which of the cut's lists were read
  RoomTimelineSink* sink_;
  bool told_ = false;  // the sink was told of a room
  od::parser list_parser_;
  bool in_event_ = false;  // reading inside an event that nesting too deep leaves out
  bool refused_deep_ = false;
  std::size_t left_out_ = 0;
};

template <typename F>
error_code Door::element(od::value v, bool plain_key, F&& read, bool& left_out) {
  const bool begins_event = plain_key && !in_event_ && is(v, od::json_type::object);
  const bool was = in_event_;
  in_event_ = was || begins_event;
  const error_code e = read(v);
  in_event_ = was;
  left_out = leaves_out(e, begins_event);
  return left_out ? SUCCESS : e;
}

error_code Door::value(od::value v, json* out, std::size_t at) {
  od::json_type type;
  MX_JSON_TRY(v.type().get(type));
  switch (type) {
    case od::json_type::object: {
      if (at > max_json_nesting) return deep();
      od::object object;
      MX_JSON_TRY(v.get_object().get(object));
      if (out) *out = json::object();
      return fields(object, [&](const Key& key, od::value child) -> error_code {
        json* into = out ? &(*out)[std::string(key.name)] : nullptr;
        if (!key.is_events() || !is(child, od::json_type::array)) return value(child, into, at + 1);
        if (at + 1 > max_json_nesting) return deep();
        od::array array;
        MX_JSON_TRY(child.get_array().get(array));
        if (into) *into = json::array();
        for (auto result : array) {
          od::value e;
          MX_JSON_TRY(result.get(e));
          json* slot = into ? &into->emplace_back() : nullptr;
          bool left_out = false;
          MX_JSON_TRY(element(e, true, [&](od::value ev) { return value(ev, slot, at + 2); }, left_out));
          if (left_out && slot) *slot = json::object();
        }
        return SUCCESS;
      });
    }
    case od::json_type::array: {
      if (at > max_json_nesting) return deep();
      od::array array;
      MX_JSON_TRY(v.get_array().get(array));
      if (out) *out = json::array();
      for (auto result : array) {
        od::value child;
        MX_JSON_TRY(result.get(child));
        MX_JSON_TRY(value(child, out ? &out->emplace_back() : nullptr, at + 1));
      }
      return SUCCESS;
    }
    case od::json_type::string:
      // Text without escapes was checked when the parser indexed it (UTF-8, no control characters);
      // it is only stepped past. It must be stepped past all the same: the parser's skip over a
      // value left unread takes a string followed by a colon for a key, and would read on past
      // text such as "a":1 where a value belongs.
      if (!out && v.raw_json_token().find('\\') == std::string_view::npos) {
        simdjson::ondemand::raw_json_string raw;
        return v.get_raw_json_string().get(raw);
      }
      return read_json_value(v, out);
    default:
      return read_json_value(v, out);  // a number, true, false or null
  }
}

// The events of a section ({"events": [...]}) that pass the door. A repeated key counts with its
// last value, here and below.
template <typename Event>
error_code Door::events(od::value section, std::size_t at, std::string_view name, EventKind kind, std::string_view room_id,
                        std::vector<Event>& out) {
  out.clear();
  if (!is(section, od::json_type::object)) return check(section, at);
  od::object object;
  MX_JSON_TRY(section.get_object().get(object));
  return fields(object, [&](const Key& key, od::value v) -> error_code {
    if (key.name != "events") return check(v, at + 1);
    out.clear();
    if (!is(v, od::json_type::array)) return check(v, at + 1);
    od::array array;
    MX_JSON_TRY(v.get_array().get(array));
    for (auto result : array) {
      od::value ev;
      MX_JSON_TRY(result.get(ev));
      json e;
      bool left_out = false;
      const char* begin = ev.raw_json_token().data();
      MX_JSON_TRY(element(ev, key.plain, [&](od::value x) { return value(x, &e, at + 2); }, left_out));
      if (left_out) continue;
      if (auto why = refusal(e, kind)) {
        skipped(name, room_id, why);
        continue;
      }
      if constexpr (std::is_same_v<Event, StateEvent>) {
        // Its text as received, which it was read from (the rest holds "{}" where the cut left an
        // event nested in it out, as its value does), ends at the last brace before the next token.
        const char* after = nullptr;
        MX_JSON_TRY(ev.current_location().get(after));
        while (after > begin && after[-1] != '}') --after;
        const std::string_view text(begin, static_cast<std::size_t>(after - begin));
        if (too_large(text, name, room_id, json_string(e, "event_id"))) continue;
        out.push_back(StateEvent{std::move(e), std::string(text)});
      } else {
        out.push_back(std::move(e));
      }
    }
    return SUCCESS;
  });
}

// The string `v` holds, as a view into the text being read when it needed no unescaping (nearly
// always), else into the body's unescaped strings; nothing when `v` holds no string.
error_code Door::string_field(od::value v, std::size_t at, std::optional<std::string_view>& out) {
  if (!is(v, od::json_type::string)) {
    out.reset();
    return check(v, at);
  }
  // The token runs from the opening quote to the next token: the closing quote and any space.
  const std::string_view token = v.raw_json_token();
  const std::size_t close = token.rfind('"');
  if (close > 0 && token.substr(1, close - 1).find('\\') == std::string_view::npos) {
    out = token.substr(1, close - 1);
    od::raw_json_string raw;  // stepped past (see Door::value)
    return v.get_raw_json_string().get(raw);
  }
  std::string_view s;
  MX_JSON_TRY(v.get_string().get(s));
  out = keep(std::string(s));
  return SUCCESS;
}

// A timeline event: checked whole, its fields taken, its text found.
error_code Door::timeline_event(od::value v, std::size_t at, TimelineFields& f) {
  const char* begin = v.raw_json_token().data();
  od::object event;
  MX_JSON_TRY(v.get_object().get(event));
  MX_JSON_TRY(fields(event, [&](const Key& key, od::value m) -> error_code {
    if (key.name == "event_id") {
      MX_JSON_TRY(string_field(m, at + 1, f.event_id));
    } else if (key.name == "type") {
      MX_JSON_TRY(string_field(m, at + 1, f.type));
    } else if (key.name == "sender") {
      MX_JSON_TRY(string_field(m, at + 1, f.sender));
    } else if (key.name == "state_key") {
      f.has_state_key = true;
      MX_JSON_TRY(string_field(m, at + 1, f.state_key));
    } else if (key.name == "unsigned" && is(m, od::json_type::object)) {
      f.transaction_id.reset();
      od::object u;
      MX_JSON_TRY(m.get_object().get(u));
      MX_JSON_TRY(fields(u, [&](const Key& name, od::value x) {
        return name.name == "transaction_id" ? string_field(x, at + 2, f.transaction_id) : check(x, at + 2);
      }));
    } else if (key.name == "content" && is(m, od::json_type::object)) {
      f.relates_to = nullptr;
      od::object c;
      MX_JSON_TRY(m.get_object().get(c));
      MX_JSON_TRY(fields(c, [&](const Key& name, od::value x) -> error_code {
        if (name.name != "m.relates_to") return check(x, at + 2);
        json r;
        MX_JSON_TRY(value(x, &r, at + 2));
        f.relates_to = r.is_object() ? std::move(r) : json();
        return SUCCESS;
      }));
    } else {
      if (key.name == "unsigned") f.transaction_id.reset();
      if (key.name == "content") f.relates_to = nullptr;
      MX_JSON_TRY(check(m, at + 1));
    }
    return SUCCESS;
  }));
  // Read to its end, the event leaves the parser at the token after its closing brace.
  const char* after = nullptr;
  MX_JSON_TRY(v.current_location().get(after));
  while (after > begin && after[-1] != '}') --after;
  f.text = std::string_view(begin, static_cast<std::size_t>(after - begin));
  return SUCCESS;
}

// The cut's list whose placeholder the array `v` is, if it is one.
std::optional<std::size_t> Door::cut_list(od::value& v) {
  const auto at = static_cast<std::size_t>(v.raw_json_token().data() - cut_.rest.data());
  auto it = std::lower_bound(cut_.placeholders.begin(), cut_.placeholders.end(), at);
  if (it == cut_.placeholders.end() || *it != at) return std::nullopt;
  const auto i = static_cast<std::size_t>(it - cut_.placeholders.begin());
  read_[i] = true;
  return i;
}

// A string kept for the response's life; a deque's elements stay where they are as it grows.
const std::string& Door::keep(std::string s) {
  std::lock_guard lock(kept_);
  return body_.unescaped.emplace_back(std::move(s));
}

// A timeline's list cut out of the text, parsed by itself.
error_code Door::timeline_list(std::string_view list, std::size_t at, std::string_view room_id, std::vector<ReceivedEvent>& out) {
  // The list lies inside the padded body, so the parser may read past its end.
  od::document doc;
  MX_JSON_TRY(list_parser_.iterate(simdjson::padded_string_view(list.data(), list.size(), list.size() + simdjson::SIMDJSON_PADDING)).get(doc));
  od::array array;
  MX_JSON_TRY(doc.get_array().get(array));
  MX_JSON_TRY(timeline_events(array, at, true, false, room_id, out));
  // The list's events are held as long as the answer: not with the room the vector grew into.
  out.shrink_to_fit();
  const char* rest = nullptr;
  return doc.current_location().get(rest) == SUCCESS ? simdjson::TRAILING_CONTENT : SUCCESS;
}

error_code Door::check_unread_lists() {
  for (std::size_t i = 0; i < read_.size(); ++i) {
    if (read_[i]) continue;
    std::vector<ReceivedEvent> unused;
    MX_JSON_TRY(list(i, room_section_depth + 1, {}, unused));
  }
  return SUCCESS;
}

// --- the lists read beside the rest ---

// A large answer's timeline lists are read by a few threads of their own, each with a door of
// its own, while the rest is read: a list is read by itself anyway (see the cut), and the rest's
// door takes each list's events where it meets its place, or reads the list itself when no
// thread has begun it. The answer reads as in one pass: the lists' faults count in the order the
// rest meets them, and the threads stop once the reading ends.
struct ListRead {
  enum : int { waiting, reading, done };
  std::atomic<int> state{waiting};
  std::vector<ReceivedEvent> events;
  error_code error = SUCCESS;
  bool refused_deep = false;
  std::size_t left_out = 0;
  std::exception_ptr thrown;
};

class ListReaders {
 public:
  ListReaders(ReceivedBody& body, std::mutex& kept, std::string_view text, const Cut& cut, std::size_t threads)
      : body_(body), kept_(kept), text_(text), cut_(cut), reads_(std::make_unique<ListRead[]>(cut.lists.size())) {
    for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
  }
  ~ListReaders() {
    stopping_.store(true, std::memory_order_relaxed);
    for (auto& t : threads_) t.join();
  }
  ListReaders(const ListReaders&) = delete;
  ListReaders& operator=(const ListReaders&) = delete;

  // List i as a thread read it, once it is read; nullptr: no thread had begun it, and now none will.
  ListRead* take(std::size_t i) {
    if (claim(i)) return nullptr;
    ListRead& r = reads_[i];
    r.state.wait(ListRead::reading, std::memory_order_acquire);
    if (r.thrown) std::rethrow_exception(r.thrown);
    return &r;
  }

 private:
  bool claim(std::size_t i) {
    int expected = ListRead::waiting;
    return reads_[i].state.compare_exchange_strong(expected, ListRead::reading, std::memory_order_acq_rel);
  }
  void run() {
    Door door(body_, kept_, text_, cut_);
    for (;;) {
      if (stopping_.load(std::memory_order_relaxed)) return;
      const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= cut_.lists.size()) return;
      if (!claim(i)) continue;
      ListRead& r = reads_[i];
      try {
        r.error = door.list_alone(i, room_section_depth + 1, cut_.list_rooms[i], r.events);
        r.refused_deep = door.refused_deep();
        r.left_out = door.left_out();
      } catch (...) {
        r.thrown = std::current_exception();
      }
      r.state.store(ListRead::done, std::memory_order_release);
      r.state.notify_all();
    }
  }

  ReceivedBody& body_;
  std::mutex& kept_;
  std::string_view text_;
  const Cut& cut_;
  std::unique_ptr<ListRead[]> reads_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

// Lists of this many bytes together are read beside the rest; fewer are read as they are met.
constexpr std::size_t list_reader_bytes = 256 * 1024;

// How many threads read a large answer's lists beside the rest. None when a sink is told of the
// rooms as they are read: what it does with them (writing their rows) is slower than reading them
// here, so threads reading ahead would only hold memory and take cores from it.
std::size_t list_reader_threads(const Cut& cut, bool sink) {
  if (sink || cut.list_bytes < list_reader_bytes || cut.lists.size() < 2) return 0;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min<std::size_t>({3, cores - 1, cut.lists.size()});
}

// Every list the cut made is read at the depth a room's timeline list lies at.
error_code Door::list(std::size_t i, std::size_t at, std::string_view room_id, std::vector<ReceivedEvent>& out) {
  if (readers_) {
    if (ListRead* r = readers_->take(i)) {
      out = std::move(r->events);
      left_out_ += r->left_out;
      if (r->refused_deep) refused_deep_ = true;
      return r->error;
    }
  }
  const auto [begin, end] = cut_.lists[i];
  return timeline_list(text_.substr(begin, end - begin), at, room_id, out);
}

// The events of a timeline's list (at depth `at`) that pass the door. An event read in the rest
// (a list the cut did not see as one) is kept as a padded copy, the rest living only while it
// is read.
error_code Door::timeline_events(od::array array, std::size_t at, bool plain_key, bool in_rest, std::string_view room_id,
                                 std::vector<ReceivedEvent>& out) {
  for (auto result : array) {
    od::value ev;
    MX_JSON_TRY(result.get(ev));
    if (!is(ev, od::json_type::object)) {
      MX_JSON_TRY(check(ev, at + 1));
      skipped("timeline", room_id, "is no object");
      continue;
    }
    TimelineFields f;
    bool left_out = false;
    MX_JSON_TRY(element(ev, plain_key, [&](od::value x) { return timeline_event(x, at + 1, f); }, left_out));
    if (left_out) continue;
    if (!f.event_id || !f.type || !f.sender) {
      skipped("timeline", room_id, "lacks a string event_id, type or sender");
      continue;
    }
    if (f.has_state_key && !f.state_key) {
      skipped("timeline", room_id, "has a state_key that is no string");
      continue;
    }
    if (too_large(f.text, "timeline", room_id, *f.event_id)) continue;
    ReceivedEvent& e = out.emplace_back();
    e.text = f.text;
    e.event_id = *f.event_id;
    e.type = *f.type;
    if (in_rest) {
      const std::string& kept = keep(padded_sync_text(f.text));
      auto moved = [&](std::string_view s) {
        const bool inside = s.data() >= f.text.data() && s.data() + s.size() <= f.text.data() + f.text.size();
        return inside ? std::string_view(kept.data() + (s.data() - f.text.data()), s.size()) : s;
      };
      e.text = std::string_view(kept.data(), f.text.size());
      e.event_id = moved(e.event_id);
      e.type = moved(e.type);
    }
    e.is_state = f.has_state_key;
    if (f.transaction_id && !f.transaction_id->empty()) e.extras().transaction_id = *f.transaction_id;
    if (!f.relates_to.is_null()) e.extras().relates_to = std::move(f.relates_to);
  }
  return SUCCESS;
}

error_code Door::timeline(od::value section, std::size_t at, std::string_view room_id, Timeline& out) {
  out = Timeline{};
  if (!is(section, od::json_type::object)) return check(section, at);
  od::object object;
  MX_JSON_TRY(section.get_object().get(object));
  return fields(object, [&](const Key& key, od::value v) -> error_code {
    if (key.name == "limited") {
      out.limited = false;
      if (is(v, od::json_type::boolean)) {
        MX_JSON_TRY(v.get_bool().get(out.limited));
      } else {
        MX_JSON_TRY(check(v, at + 1));
      }
    } else if (key.name == "prev_batch") {
      std::optional<std::string_view> prev;
      MX_JSON_TRY(string_field(v, at + 1, prev));
      out.prev_batch = prev ? std::optional<std::string>(std::string(*prev)) : std::nullopt;
    } else if (key.name == "events") {
      out.events.clear();
      if (!is(v, od::json_type::array)) return check(v, at + 1);
      if (auto i = cut_list(v)) return list(*i, at + 1, room_id, out.events);
      od::array array;
      MX_JSON_TRY(v.get_array().get(array));
      return timeline_events(array, at + 1, key.plain, true, room_id, out.events);
    } else {
      MX_JSON_TRY(check(v, at + 1));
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
  return fields(room, [&](const Key& key, od::value v) -> error_code {
    if (key.name == "ephemeral") return events(v, room_section_depth, "ephemeral", EventKind::typed, id, out.ephemeral);
    if (key.name == "summary") {
      json summary;
      MX_JSON_TRY(value(v, &summary, room_section_depth));
      out.summary = checked_summary(std::move(summary));
      return SUCCESS;
    }
    if (key.name == "unread_notifications") {
      json counts;
      MX_JSON_TRY(value(v, &counts, room_section_depth));
      out.notification_count = json_int(counts, "notification_count");
      out.highlight_count = json_int(counts, "highlight_count");
      return SUCCESS;
    }
    return room_section(key, v, id, out.state, out.timeline, out.account_data);
  });
}

error_code Door::left_room(od::object room, std::string_view id, LeftRoom& out) {
  return fields(room, [&](const Key& key, od::value v) {
    return room_section(key, v, id, out.state, out.timeline, out.account_data);
  });
}

// The sections joined and left rooms share; any other is read past.
error_code Door::room_section(const Key& key, od::value v, std::string_view id, std::vector<StateEvent>& state, Timeline& timeline,
                              std::vector<json>& account_data) {
  if (key.name == "state") return events(v, room_section_depth, "state", EventKind::state, id, state);
  if (key.name == "timeline") return this->timeline(v, room_section_depth, id, timeline);
  if (key.name == "account_data") return events(v, room_section_depth, "account_data", EventKind::typed, id, account_data);
  return check(v, room_section_depth);
}

error_code Door::invited_room(od::object room, std::string_view id, std::string_view section, InvitedRoom& out) {
  return fields(room, [&](const Key& key, od::value v) {
    return key.name == section ? events(v, room_section_depth, section, EventKind::stripped_state, id, out.invite_state)
                               : check(v, room_section_depth);
  });
}

error_code Door::rooms(od::value v, SyncResponse& r) {
  if (!r.join.empty() || !r.leave.empty()) discard_told();
  r.join.clear();
  r.invite.clear();
  r.leave.clear();
  r.knock.clear();
  if (!is(v, od::json_type::object)) return check(v, 2);
  od::object rooms;
  MX_JSON_TRY(v.get_object().get(rooms));
  return fields(rooms, [&](const Key& group, od::value g) -> error_code {
    const std::string_view name = group.name;
    const bool known = name == "join" || name == "invite" || name == "leave" || name == "knock";
    if (!known || !is(g, od::json_type::object)) return check(g, 3);
    const std::string kind(name);
    if ((kind == "join" && !r.join.empty()) || (kind == "leave" && !r.leave.empty())) discard_told();
    if (kind == "join") r.join.clear();
    if (kind == "invite") r.invite.clear();
    if (kind == "leave") r.leave.clear();
    if (kind == "knock") r.knock.clear();
    od::object members;
    MX_JSON_TRY(g.get_object().get(members));
    return fields(members, [&](const Key& key, od::value room) -> error_code {
      std::string id(key.name);
      // The id keys the room's rows everywhere, and an empty one would stand for the account.
      if (!is_room_id(id)) {
        spdlog::debug("sync: skipped a room of {} whose key is no room id", kind);
        return check(room, 4);
      }
      if (!is(room, od::json_type::object)) return check(room, 4);
      od::object o;
      MX_JSON_TRY(room.get_object().get(o));
      if (kind == "join") {
        JoinedRoom j;
        MX_JSON_TRY(joined_room(o, id, j));
        if (r.join.contains(id)) discard_told();  // the room given again replaces the one told of
        auto placed = r.join.insert_or_assign(std::move(id), std::move(j)).first;
        tell(true, placed->first, placed->second.timeline);
      } else if (kind == "leave") {
        LeftRoom l;
        MX_JSON_TRY(left_room(o, id, l));
        if (r.leave.contains(id)) discard_told();
        auto placed = r.leave.insert_or_assign(std::move(id), std::move(l)).first;
        tell(false, placed->first, placed->second.timeline);
      } else {
        InvitedRoom i;
        MX_JSON_TRY(invited_room(o, id, kind == "invite" ? "invite_state" : "knock_state", i));
        (kind == "invite" ? r.invite : r.knock).insert_or_assign(std::move(id), std::move(i));
      }
      return SUCCESS;
    });
  });
}

error_code Door::answer(od::object top, SyncResponse& r) {
  std::optional<std::string_view> next_batch;
  MX_JSON_TRY(fields(top, [&](const Key& key, od::value v) -> error_code {
    const std::string_view name = key.name;
    if (name == "next_batch") {
      MX_JSON_TRY(string_field(v, 2, next_batch));
    } else if (name == "rooms") {
      MX_JSON_TRY(rooms(v, r));
    } else if (name == "presence") {
      MX_JSON_TRY(events(v, 2, "presence", EventKind::typed, {}, r.presence));
    } else if (name == "account_data") {
      MX_JSON_TRY(events(v, 2, "account_data", EventKind::typed, {}, r.account_data));
    } else if (name == "to_device") {
      MX_JSON_TRY(events(v, 2, "to_device", EventKind::to_device, {}, r.to_device));
    } else if (name == "device_lists") {
      json lists;
      MX_JSON_TRY(value(v, &lists, 2));
      r.device_lists_changed = strings(lists, "changed");
      r.device_lists_left = strings(lists, "left");
    } else if (name == "device_one_time_keys_count") {
      json counts;
      MX_JSON_TRY(value(v, &counts, 2));
      r.one_time_key_counts.clear();
      if (counts.is_object()) {
        for (const auto& [algorithm, n] : counts.items()) {
          if (auto count = json_int(counts, algorithm)) r.one_time_key_counts[algorithm] = *count;
        }
      }
    } else if (name == "device_unused_fallback_key_types") {
      json types{{"types", nullptr}};
      MX_JSON_TRY(value(v, &types["types"], 2));
      r.unused_fallback_key_types = json_array(types, "types") ? std::optional(strings(types, "types")) : std::nullopt;
    } else {
      MX_JSON_TRY(check(v, 2));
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

Result<SyncResponse> parse_sync_response_text(std::string text) { return parse_sync_response_text(std::move(text), nullptr); }

Result<SyncResponse> parse_sync_response_text(std::string text, RoomTimelineSink* sink) {
  auto body = std::make_shared<ReceivedBody>();
  body->text = std::move(text);
  if (body->text.capacity() < body->text.size() + sync_body_padding) body->text.reserve(body->text.size() + sync_body_padding);
  std::string_view view = body->text;
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);  // a byte order mark, as nlohmann/json allows
  if (view.size() > std::numeric_limits<std::uint32_t>::max()) return fail(ErrorKind::parse, "the sync answer is too large");
  // Nothing recursive may meet a deep rest: the cut measures it before any parsing.
  const Cut parts = cut(view, max_json_nesting);
  if (parts.depth > max_json_nesting) return refuse_deep();
  if (parts.ended_inside) return fail(ErrorKind::parse, "the sync answer is not valid JSON: it ends inside a timeline or an event");

  if (sink && !sink->begin(parts.list_rooms)) sink = nullptr;
  SyncResponse r;
  std::mutex kept;
  std::optional<ListReaders> readers;
  if (const std::size_t threads = list_reader_threads(parts, sink != nullptr)) readers.emplace(*body, kept, view, parts, threads);
  Door door(*body, kept, view, parts, readers ? &*readers : nullptr, sink);
  // Unless the answer is handed back, the rooms told of go with `r`: the sink lets go of them first.
  struct Discard {
    Door& door;
    bool kept = false;
    ~Discard() {
      if (!kept) door.discard_told();
    }
  } discard{door};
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
      e = doc.get_object().get(top);
      if (!e) e = door.answer(top, r);
      const char* rest = nullptr;
      if (!e && doc.current_location().get(rest) == SUCCESS) e = simdjson::TRAILING_CONTENT;
      if (!e) e = door.check_unread_lists();
    }
  }
  if (door.refused_deep()) return refuse_deep();
  if (e == simdjson::NO_SUCH_FIELD || (!e && !is_object)) return fail(ErrorKind::parse, "the sync answer has no next_batch");
  if (e) return fail(ErrorKind::parse, std::string("the sync answer is not valid JSON: ") + simdjson::error_message(e));
  const std::size_t left_out = parts.too_deep_events + door.left_out();
  if (left_out > 0) {
    // What was left of those events was passed over unread: the text is checked whole by a reader
    // that nests without recursion (rare, and only for an answer carrying such an event).
    if (!json::accept(view)) return fail(ErrorKind::parse, "the sync answer is not valid JSON");
    spdlog::debug("sync: left out {} events nested deeper than {} levels", left_out, max_json_nesting);
  }
  r.body = std::move(body);
  discard.kept = true;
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
