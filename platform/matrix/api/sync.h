// GET /sync: the request and the typed response. Timeline events are kept as their text as
// received (with the fields applying them reads), state-section events as their value and their
// text, every other event as a JSON value, whole.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mx/base/error.h"
#include "mx/events/events.h"
#include "mx/http/request.h"

namespace mx::api {

struct SyncRequest {
  std::optional<std::string> since;
  std::string filter;  // a filter id or an inline JSON filter; empty: none
  std::chrono::milliseconds timeout{0};
  bool full_state = false;
  std::string set_presence;  // "online", "offline", "unavailable"; empty: the server's default
};
http::Request sync_request(const SyncRequest& request);

// The filter that switches on lazy loading of room members in the room state filter.
nlohmann::json lazy_loading_filter();

struct Timeline {
  std::vector<ReceivedEvent> events;
  bool limited = false;
  std::optional<std::string> prev_batch;
};

// An event of a room's state section: its value, which applying reads, and its text as received,
// which is stored (the same event: the value is that text parsed).
struct StateEvent {
  nlohmann::json event;
  std::string text;
};

struct JoinedRoom {
  std::vector<StateEvent> state;
  Timeline timeline;
  std::vector<nlohmann::json> ephemeral;
  std::vector<nlohmann::json> account_data;
  nlohmann::json summary = nlohmann::json::object();
  std::optional<std::int64_t> notification_count;
  std::optional<std::int64_t> highlight_count;
};

struct InvitedRoom {
  std::vector<nlohmann::json> invite_state;
};

struct LeftRoom {
  std::vector<StateEvent> state;
  Timeline timeline;
  std::vector<nlohmann::json> account_data;
};

struct SyncResponse {
  std::shared_ptr<const ReceivedBody> body;  // what the timeline events point into
  std::string next_batch;
  std::map<std::string, JoinedRoom> join;
  std::map<std::string, InvitedRoom> invite;
  std::map<std::string, LeftRoom> leave;
  std::map<std::string, InvitedRoom> knock;
  std::vector<nlohmann::json> presence;
  std::vector<nlohmann::json> account_data;
  std::vector<nlohmann::json> to_device;
  std::vector<std::string> device_lists_changed;
  std::vector<std::string> device_lists_left;
  std::map<std::string, std::int64_t> one_time_key_counts;
  std::optional<std::vector<std::string>> unused_fallback_key_types;
};

// Parses the answer's text; fails with kind parse when it is no JSON object, lacks a string
// "next_batch" or nests deeper than max_json_nesting. Never throws. Events that lack the fields
// every reader of them relies on are left out at this door (see sync.cpp), and optional fields
// of the wrong type count as absent.
// A body with sync_body_padding bytes of spare capacity is parsed where it is, without a copy.
Result<SyncResponse> parse_sync_response_text(std::string body);

// Told of each joined and left room's timeline as soon as the room is read, on the reading
// thread, while the rest of the answer is still being read. The events stay where they are (their
// vector is moved along, never copied or grown) until the answer is handed back, unless `discard`
// is called first: every room told so far is then about to go (a room or a group of rooms given
// twice, an answer refused), and it returns once none of them is in use. After a discard the sink
// is told nothing more.
class RoomTimelineSink {
 public:
  virtual ~RoomTimelineSink() = default;
  // Before anything is read: the keys of the rooms with a timeline, in the answer's order, as
  // written. False: the sink is told of nothing.
  virtual bool begin(const std::vector<std::string_view>& rooms) = 0;
  virtual void room(bool joined, const std::string& room_id, Timeline& timeline) = 0;
  virtual void discard() = 0;
};
// The same, telling `sink` of each room as it is read.
Result<SyncResponse> parse_sync_response_text(std::string body, RoomTimelineSink* sink);
// The same for an answer parsed already.
Result<SyncResponse> parse_sync_response(nlohmann::json&& body);

// The spare capacity after a body's end that the parser reads into, and a copy of a body with it.
inline constexpr std::size_t sync_body_padding = 64;
std::string padded_sync_text(std::string_view text);

// A received timeline event as a JSON value, the same as its text parsed by nlohmann/json.
nlohmann::json parse_received_event(const ReceivedEvent& event);

}  // namespace mx::api
