/*
 * Reads homeserver answers and keeps out room events that nest too deeply or take too many bytes.
 * The text readers scan an answer first, so that nesting is checked before values are built from
 * it; take_events later filters the parsed lists by size again. Both stages measure with
 * compact_size_lower_bound and therefore agree on what is too large. An event left out of a list
 * becomes null in the text, which take_objects then skips.
 */
#include "mx/api/request.h"

#include "mx/api/json_scan.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "mx/api/event_size.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"

namespace mx::api {

std::optional<std::string> optional_string(const json& answer, const char* key) {
  auto value = json_string_view(answer, key);
  if (!value || value->empty()) return std::nullopt;
  return std::string(*value);
}

std::vector<json> take_objects(json& answer, const char* key) {
  std::vector<json> out;
  auto list = json_array(answer, key);
  if (!list) return out;
  out.reserve(list->size());
  for (auto& e : *list) {
    // Moving an element out leaves null in its place in `answer`, so a second call for the same
    // key finds no objects.
    if (e.is_object()) out.push_back(std::move(e));
  }
  return out;
}

// Adds up the least bytes the event takes as compact JSON, without writing it out. Strings count
// their bytes and two quotes, but not escapes; numbers, booleans and null count one byte each.
// {"a":[1,"xy"]} gives 2 + 4 + 3 + 1 + 4 = 14, here the exact length.
std::size_t compact_size_lower_bound(const json& event, std::size_t stop) {
  std::size_t size = 0;
  std::vector<const json*> pending;
  auto add = [&](const json& v) {
    if (v.is_string()) {
      size += v.get_ref<const std::string&>().size() + 2;
    } else if (v.is_structured()) {
      size += 2 + (v.empty() ? 0 : v.size() - 1);  // brackets and commas
      pending.push_back(&v);
    } else {
      size += 1;
    }
  };
  if (!event.is_object()) {
    add(event);
  } else {
    size += 2;
    bool first = true;
    for (const auto& [key, value] : event.items()) {
      // Data under the event's own "unsigned" never makes it too large; the same key deeper down
      // is counted.
      if (key == "unsigned") continue;
      // The comma is counted per kept key, because size() would include the skipped one.
      size += key.size() + 3 + (first ? 0 : 1);
      first = false;
      add(value);
    }
  }
  // A stack of its own replaces recursion, so deep nesting cannot exhaust the call stack. Counting
  // ends soon after `stop` is passed, so a result above `stop` may be short of the full sum.
  while (!pending.empty() && size <= stop) {
    const json* at = pending.back();
    pending.pop_back();
    if (at->is_object()) {
      for (const auto& [key, value] : at->items()) {
        // Brackets and commas were counted when this object was pushed; the quotes and the colon
        // remain.
        size += key.size() + 3;
        add(value);
      }
    } else {
      for (const auto& value : *at) add(value);
    }
  }
  return size;
}

std::vector<json> take_events(json& answer, const char* key, std::string_view what) {
  std::vector<json> out = take_objects(answer, key);
  // Nulls left by parse_event_answer are already gone here, so those events are not logged twice.
  std::erase_if(out, [&](const json& e) {
    if (compact_size_lower_bound(e) <= max_event_bytes) return false;
    spdlog::debug("{}: left out the event {}: larger than the {} bytes an event may have", what, json_string(e, "event_id"), max_event_bytes);
    return true;
  });
  return out;
}

namespace {

// Whether the event `text` (an object whose nesting is within the bound) takes more bytes than an
// event may, counted as compact_size_lower_bound counts them.
bool event_text_too_large(std::string_view text) {
  // The lower bound never exceeds the text's own length, so a short enough text needs no parsing.
  if (text.size() <= max_event_bytes) return false;
  auto event = nlohmann::json::parse(text, nullptr, false);
  // An event that does not parse is not called too large: it stays in the text, and the caller's
  // final check rejects the answer.
  return !event.is_discarded() && compact_size_lower_bound(event) > max_event_bytes;
}

}  // namespace

Result<json> parse_event_answer(std::string_view text, const std::vector<std::string>& lists, std::string_view what) {
  // The text walked once: the top-level members named in `lists` (an array of events, or one
  // event) have each event measured by itself; the rest is measured as a whole.
  struct Frame {
    bool object;
    // True until the colon: the next string is a key, not a value.
    bool expect_key;
    std::string_view key;
    bool events = false;  // an array of events
  };
  std::vector<Frame> frames;
  std::string kept;  // the text without the events left out, once one is
  // How far `text` has been dealt with, either copied to `kept` or replaced by null.
  std::size_t copied = 0;
  std::size_t left_out = 0;
  auto named = [&](std::string_view key) { return std::find(lists.begin(), lists.end(), key) != lists.end(); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': {
        // Brackets, colons and commas inside a string must not change the frames, so the scan
        // jumps to the closing quote.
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
        // The answer's outer object is level 1, so an event in a listed array opens at level 3.
        const std::size_t depth = frames.size() + 1;
        const bool top_member = frames.size() == 1 && frames.back().object && named(frames.back().key);
        // An event is an object that is either a listed top-level member itself or an element of a
        // listed array.
        const bool event = object && ((top_member) || (!frames.empty() && frames.back().events));
        if (event) {
          std::size_t deepest = 0;
          const std::size_t end = container_end(text, i + 1, depth, deepest);
          if (end == std::string_view::npos) return fail(ErrorKind::parse, "the homeserver's answer is not valid JSON");
          const std::string_view event_text = text.substr(i, end - i);
          const bool too_deep = deepest > max_json_nesting;
          if (too_deep || event_text_too_large(event_text)) {
            spdlog::debug("{}: left out an event: {}", what,
                          too_deep ? "it nests deeper than " + std::to_string(max_json_nesting) + " levels"
                                   : "larger than the " + std::to_string(max_event_bytes) + " bytes an event may have");
            kept.append(text.substr(copied, i - copied));
            // A null keeps the commas around it valid: [A,B] without B becomes [A,null].
            kept.append("null");
            copied = end;
            ++left_out;
          }
          // The loop's ++i then lands just past the closing brace.
          i = end - 1;
          break;
        }
        if (depth > max_json_nesting) {
          return fail(ErrorKind::parse, "the homeserver's answer nests deeper than " + std::to_string(max_json_nesting) + " levels");
        }
        frames.push_back(Frame{object, object, {}, !object && top_member});
        break;
      }
      case '}':
      case ']':
        // Mismatched brackets are not told apart here; the check of the whole text below rejects
        // them.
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
  json value;
  if (left_out > 0) {
    // What was left of those events was passed over unread: the text is checked whole by a reader
    // that builds nothing.
    if (!json::accept(text)) return fail(ErrorKind::parse, "the homeserver's answer is not valid JSON");
    kept.append(text.substr(copied));
    value = json::parse(kept, nullptr, false);
  } else {
    value = json::parse(text, nullptr, false);
  }
  if (value.is_discarded()) return fail(ErrorKind::parse, "the homeserver's answer is not valid JSON");
  return value;
}

Result<json> parse_one_event_answer(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos || text[at] != '{') return fail(ErrorKind::parse, "the homeserver's answer is not an event");
  std::size_t deepest = 0;
  const std::size_t end = container_end(text, at + 1, 1, deepest);
  if (end == std::string_view::npos) return fail(ErrorKind::parse, "the homeserver's answer is not valid JSON");
  if (deepest > max_json_nesting) {
    return fail(ErrorKind::parse, "the event is not available: it nests deeper than " + std::to_string(max_json_nesting) + " levels");
  }
  if (event_text_too_large(text.substr(at, end - at))) {
    return fail(ErrorKind::parse, "the event is not available: it is larger than the " + std::to_string(max_event_bytes) +
                                      " bytes an event may have");
  }
  // Parses the whole text, not just the measured part, so anything but white space after the event
  // fails.
  auto value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail(ErrorKind::parse, "the homeserver's answer is not valid JSON");
  return value;
}

Result<std::string> event_id_of(const json& answer) {
  auto id = optional_string(answer, "event_id");
  if (!id || !is_event_id(*id)) return fail(ErrorKind::parse, "the answer has no valid event ID");
  return *id;
}

Result<std::string> room_id_of(const json& answer) {
  auto id = optional_string(answer, "room_id");
  if (!id || !is_room_id(*id)) return fail(ErrorKind::parse, "the answer has no valid room ID");
  return *id;
}

}  // namespace mx::api
