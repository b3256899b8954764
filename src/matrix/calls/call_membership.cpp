/*
 * Publishes this device's call membership as room state and reads everybody's memberships back as
 * user and device pairs. The functions taking a session pass a task to run_matrix_task; the
 * presence tasks put a time limit around the publish or clear step, which does the writing.
 * Participants are gathered by pure event readers, then stripped of this device, sorted and freed
 * of repeats. Writing, clearing and leaving out this device rely on the same device id fallback,
 * and both writers on the key from device_state_key, so these must stay in step.
 */
#include "matrix/calls/call_membership.h"

#include <QUrl>
#include <QHostAddress>
#include <algorithm>
#include <chrono>
#include <limits>

#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/session/content.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"
#include "base/short_texts.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Bounds a whole publish or clear operation, not each request in it.
constexpr auto presence_limit = 5s;
// 2^53 - 1, up to which a double holds every integer exactly. A larger event timestamp is treated
// as unknown.
constexpr std::int64_t max_safe_integer = (std::int64_t(1) << 53) - 1;

std::optional<std::int64_t> integer_member(const json& j, const char* key) { return mx::json_int(j, key); }

// Joining, leaving and clearing all take the id from here, so a client without a device id still
// finds the state it wrote earlier.
std::string device_id_or_fallback(const mx::Client& client) {
  std::string id = client.device_id();
  return id.empty() ? std::string(fallback_device_id) : id;
}

// One legacy membership entry with the time it was created (for the oldest-first focus choice).
struct LegacyMembership {
  json entry;
  // None when the entry has no created_ts and the event no usable timestamp; the entry then cannot
  // expire and ranks last in the focus choice.
  std::optional<std::int64_t> created;
};

// The memberships of a legacy event that have not expired and whose scope is the room's call.
std::vector<LegacyMembership> active_legacy_memberships(const json& event, std::int64_t now_ms) {
  std::vector<LegacyMembership> out;
  const json* content_member = mx::json_object(event, "content");
  if (!mx::json_string_view(event, "sender") || !content_member) return out;
  const json& content = *content_member;
  std::optional<std::int64_t> event_ts;
  if (auto ts = integer_member(event, "origin_server_ts"); ts && *ts >= 0 && *ts <= max_safe_integer) event_ts = ts;

  // Two layouts are read: a "memberships" list, or content that is itself one membership. The
  // empty content written on leaving matches neither and yields nothing. Entries are copies, so
  // they can be moved from below.
  std::vector<json> entries;
  if (auto m = content.find("memberships"); m != content.end()) {
    if (!m->is_array()) return out;
    for (const json& e : *m) entries.push_back(e);
  } else if (mx::json_member(content, "device_id")) {
    entries.push_back(content);  // a per-device session membership
  }
  for (json& e : entries) {
    if (!mx::json_string_view(e, "device_id")) continue;
    if (mx::json_string(e, "scope") != "m.room") continue;
    auto created = integer_member(e, "created_ts");
    // The entry's own time wins over the event's, which only fills in when created_ts is missing.
    if (!created) created = event_ts;
    auto expires = integer_member(e, "expires");
    // "expires" is a duration added to the creation time: created at 1000 with 5000 to run, an
    // entry is active at 6000 and dropped at 6001.
    if (created && expires && now_ms > *created + *expires) continue;  // expired; unknown expiry counts as active
    out.push_back(LegacyMembership{std::move(e), created});
  }
  return out;
}

// Looks at the first focus only; when that one has no URL, later ones in the list are not tried.
std::optional<std::string> first_focus_url(const json& membership, const char* list) {
  const json* foci = mx::json_array(membership, list);
  if (!foci || foci->empty()) return std::nullopt;
  std::string url = mx::json_string(foci->front(), "livekit_service_url");
  if (url.empty()) return std::nullopt;
  return url;
}

QCoro::Task<Result<std::vector<json>>> stored_state_events(mx::Room& room, const std::string& type) {
  auto events = room.state_events(type);
  if (!events) co_return std::unexpected(to_error(events.error()));
  co_return *events;
}

}  // namespace

std::string device_state_key(const std::string& user_id, const std::string& device_id) {
  // For example "_@ann:example.org_ABC_m.call". Without the leading underscore the key would begin
  // with "@", and Matrix servers refuse such a key unless it is the sender's own user ID.
  return "_" + user_id + "_" + device_id + "_m.call";
}

std::optional<CallParticipant> read_rtc_member(const json& event, std::int64_t now_ms) {
  auto sender = mx::json_optional_string(event, "sender");
  const json* c = mx::json_object(event, "content");
  // Empty content is how a device that left looks, so it gives no participant.
  if (!sender || !c || c->empty()) return std::nullopt;
  std::string device;
  // A top-level device_id decides alone: if it is present but not text, the event is dropped and
  // member.device_id is not tried.
  if (mx::json_member(*c, "device_id")) {
    auto d = mx::json_optional_string(*c, "device_id");
    if (!d) return std::nullopt;
    device = std::move(*d);
  } else if (auto d = mx::json_object(*c, "member") ? mx::json_optional_string(*mx::json_object(*c, "member"), "device_id")
                                                    : std::nullopt) {
    device = std::move(*d);
  } else {
    return std::nullopt;
  }
  // The application may be plain text or an object with a type. An event without one is accepted
  // as a call.
  if (const json* app = mx::json_member(*c, "application")) {
    bool call = mx::json_as_string(*app) == "m.call" || mx::json_string_view(*app, "type") == "m.call";
    if (!call) return std::nullopt;
  }
  // Unlike the legacy "expires", this is an absolute time, and the membership ends at that very
  // millisecond. A missing or negative value means no expiry.
  if (auto exp = integer_member(*c, "expires_ts"); exp && *exp >= 0 && *exp <= now_ms) return std::nullopt;
  return CallParticipant{std::move(*sender), device};
}

std::vector<CallParticipant> read_legacy_call_members(const json& event, std::int64_t now_ms) {
  std::vector<CallParticipant> out;
  for (const auto& m : active_legacy_memberships(event, now_ms)) {
    // Both are text: active_legacy_memberships keeps only such events and entries.
    out.push_back(CallParticipant{mx::json_string(event, "sender"), mx::json_string(m.entry, "device_id")});
  }
  return out;
}

bool acceptable_focus_url(const std::string& url) {
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  if (parsed.scheme() == "https") return true;
  if (parsed.scheme() != "http") return false;
  QString host = parsed.host();
  if (host == "localhost") return true;
  QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

std::optional<std::string> find_livekit_service_url(const std::vector<json>& events, std::int64_t now_ms) {
  // Every active membership with a usable focus, then the oldest one: the focus a call using
  // "oldest_membership" selection runs on.
  std::optional<std::pair<std::int64_t, std::string>> best;
  for (const json& event : events) {
    for (const auto& m : active_legacy_memberships(event, now_ms)) {
      auto url = first_focus_url(m.entry, "foci_active");
      // The preferred list also steps in when the active focus has a URL that is not acceptable,
      // not just when it has none.
      if (!url || !acceptable_focus_url(*url)) url = first_focus_url(m.entry, "foci_preferred");
      if (!url || !acceptable_focus_url(*url)) continue;
      // An unknown age counts as the newest possible, so such a membership loses to a dated one
      // but still serves when it is the only one. The strict comparison keeps the earlier of two
      // equally old memberships.
      std::int64_t created = m.created.value_or(std::numeric_limits<std::int64_t>::max());
      if (!best || created < best->first) best = std::pair(created, *url);
    }
  }
  if (!best) return std::nullopt;
  return best->second;
}

QCoro::Task<Result<std::optional<std::string>>> publish_call_membership(ClientPtr client, std::string room_id,
                                                                        std::optional<std::string> service_url, bool joined) {
  if (auto r = mx::parse_room_id(room_id); !r) co_return std::unexpected(to_error(r.error()));
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  const std::string user = client->user_id();
  if (user.empty()) co_return fail("not logged in");
  const std::string device = device_id_or_fallback(*client);
  const std::string key = device_state_key(user, device);

  // Leaving empties the device's own state first, so the departure is published even if the list
  // cleanup below fails. Joining writes its state last, and a failed cleanup returns before that
  // write.
  if (!joined) {
    auto left = co_await client->send_state(room_id, legacy_call_member_type, key, json::object());
    if (!left) co_return std::unexpected(to_error(left.error()));
  }
  // This device leaves a legacy membership list of the user, whose other entries stay as they are.
  auto events = co_await stored_state_events(*room, legacy_call_member_type);
  if (!events) co_return std::unexpected(events.error());
  for (const json& e : *events) {
    // The legacy list is stored under the bare user ID, unlike the per-device state. At most one
    // event is rewritten; each path past the list check ends the loop.
    if (!e.is_object() || mx::json_string(e, "state_key") != user) continue;
    const json* content = mx::json_object(e, "content");
    const json* listed = content ? mx::json_member(*content, "memberships") : nullptr;
    if (!listed) continue;
    const json& list = *listed;
    if (!list.is_array()) break;
    json kept = json::array();
    for (const json& entry : list) {
      // Entries that are not objects are kept, since they cannot be attributed to this device.
      if (!(entry.is_object() && mx::json_string(entry, "device_id") == device)) kept.push_back(entry);
    }
    // Equal sizes mean this device was not listed, and a needless state event is avoided.
    if (kept.size() == list.size()) break;
    // The event's other members stay: only this device's entries are taken out.
    json rewritten = *content;
    if (kept.empty()) {
      rewritten.erase("memberships");
    } else {
      rewritten["memberships"] = kept;
    }
    auto written = co_await client->send_state(room_id, legacy_call_member_type, user, rewritten);
    if (!written) co_return std::unexpected(to_error(written.error()));
    break;
  }
  if (!joined) co_return std::optional<std::string>();
  // The round trip through text turns the built content into the plain json type used for sending.
  json active = json::parse(own_call_membership_content(device, true, room_id, service_url).dump());
  auto sent = co_await client->send_state(room_id, legacy_call_member_type, key, std::move(active));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return std::optional<std::string>(*sent);
}

QCoro::Task<Result<std::uint64_t>> clear_own_call_membership(ClientPtr client) {
  const std::string user = client->user_id();
  if (user.empty()) co_return fail("not logged in");
  const std::string key = device_state_key(user, device_id_or_fallback(*client));
  auto rooms = co_await client->rooms();
  if (!rooms) co_return std::unexpected(to_error(rooms.error()));
  std::uint64_t cleared = 0;
  for (mx::Room& room : *rooms) {
    // Only rooms the user is joined to are visited; invited or left rooms are passed over.
    if (room.membership() != mx::store::Membership::join) continue;
    auto event = room.state_event(legacy_call_member_type, key);
    if (!event) co_return std::unexpected(to_error(event.error()));
    if (!*event) continue;
    const json* content = mx::json_object(**event, "content");
    // Absent or already empty state is not written again, so a second run finds nothing to do and
    // returns 0.
    if (!content || content->empty()) continue;
    auto written = co_await client->send_state(room.id(), legacy_call_member_type, key, json::object());
    // The first failure ends the run: rooms emptied before it stay emptied, but their count is not
    // returned.
    if (!written) co_return std::unexpected(to_error(written.error()));
    ++cleared;
  }
  co_return cleared;
}

QCoro::Task<Result<std::optional<std::string>>> update_voice_presence_task(std::string room_id, ClientPtr client,
                                                                           std::optional<std::string> service_url, bool joined) {
  // Captures by value, so the operation owns its arguments and does not depend on this coroutine's
  // parameters.
  auto publish = [=]() { return publish_call_membership(client, room_id, service_url, joined); };
  auto bounded = within(presence_limit, std::move(publish));
  auto done = co_await std::move(bounded);
  // The result has two layers: the outer one is empty when time ran out, the inner one is the
  // operation's own success or error. After a timeout some state may already have been written.
  if (!done) co_return fail("timed out updating Matrix voice presence");
  co_return std::move(*done);
}

QCoro::Task<Result<std::uint64_t>> clear_stale_voice_presence_task(ClientPtr client) {
  auto clear = [client]() { return clear_own_call_membership(client); };
  auto bounded = within(presence_limit, std::move(clear));
  auto done = co_await std::move(bounded);
  // Rooms cleared before the limit stay cleared, though the caller gets an error and no count.
  if (!done) co_return fail("timed out clearing stale Matrix voice presence");
  co_return std::move(*done);
}

QCoro::Task<Result<std::optional<std::string>>> update_voice_presence(SessionPtr session, std::string room_id,
                                                                      std::optional<std::string> service_url, bool joined) {
  auto client = session->client.get();
  // The body holds the client taken from the session at the start, not the session itself.
  auto body = [=]() { return update_voice_presence_task(room_id, client, service_url, joined); };
  auto task = run_matrix_task(*session->runtime, task_failed::voice_presence, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::vector<CallParticipant>>> load_voice_participants_task(ClientPtr client, std::string room_id) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // One time for the whole read, so all memberships are judged at the same instant.
  const std::int64_t now = std::max<std::int64_t>(0, current_time_millis());
  std::vector<CallParticipant> out;
  for (const char* type : {"org.matrix.msc4143.rtc.member", "m.rtc.membership", legacy_call_member_type}) {
    auto events = co_await stored_state_events(*room, type);
    // One unreadable type fails the whole load. A partial list would make the missing devices look
    // departed to choose_key_recipients, which would then ask for a new key.
    if (!events) co_return std::unexpected(events.error());
    for (const json& e : *events) {
      // Compared as string_view because comparing two const char pointers would compare addresses,
      // not text.
      if (std::string_view(type) == legacy_call_member_type) {
        auto found = read_legacy_call_members(e, now);
        out.insert(out.end(), found.begin(), found.end());
      } else if (auto p = read_rtc_member(e, now)) {
        out.push_back(*p);
      }
    }
  }
  // Only this device is left out; the user's other devices in the call need its key as well.
  const CallParticipant self{client->user_id(), device_id_or_fallback(*client)};
  std::erase(out, self);
  // std::unique removes only neighbouring repeats, so sorting comes first. Repeats arise when a
  // device publishes its membership under more than one event type.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  co_return out;
}

QCoro::Task<Result<std::vector<CallParticipant>>> load_voice_participants(SessionPtr session, std::string room_id) {
  auto client = session->client.get();
  // No time limit is set around this read, unlike the presence updates.
  auto body = [=]() { return load_voice_participants_task(client, room_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::voice_participant, std::move(body));
  co_return co_await std::move(task);
}

std::vector<CallParticipant> new_call_participants(std::vector<CallParticipant> participants, const std::vector<CallParticipant>& known) {
  // Compares user and device together, so a second device of a known user counts as new. The list
  // is this function's own copy, and the caller's stays unchanged.
  std::erase_if(participants, [&](const CallParticipant& p) { return std::find(known.begin(), known.end(), p) != known.end(); });
  return participants;
}

}  // namespace tovren::matrix
