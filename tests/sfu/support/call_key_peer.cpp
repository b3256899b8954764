/*
 * Runs call_key_peer.mjs under node as a second call participant, sending it JSON commands and
 * reading its JSON reports. wait_ready() takes a time limit and should succeed before anything
 * else is asked. The other queries scan the reports present at the moment of the call, so an empty
 * or false answer may only mean "not yet" and callers have to ask again.
 */
#include "call_key_peer.h"

#include <cstdlib>
#include <filesystem>

#include "call_focus.h"

namespace tovren::testing {
namespace {

std::string interop_script(const std::string& name) {
  // TOVREN_SOURCE_DIR is preferred only when the script exists below it, as in sfu_script().
  if (const char* dir = std::getenv("TOVREN_SOURCE_DIR")) {
    auto p = std::filesystem::path(dir) / "tests" / "interop" / name;
    if (std::filesystem::exists(p)) return p.string();
  }
  return std::string(TOVREN_INTEROP_DIR) + "/" + name;
}

}  // namespace

CallKeyPeer::CallKeyPeer(const std::string& homeserver_url, const std::string& user, const std::string& password,
                         const std::string& device_id)
    : process_(std::make_unique<ReportingProcess>(
          std::vector<std::string>{node_program(), interop_script("call_key_peer.mjs"), homeserver_url, user, password, device_id})) {}

// False both for a reported error and for running out of time; error() tells the two apart.
bool CallKeyPeer::wait_ready(std::chrono::milliseconds limit) {
  auto ready = process_->wait_for(
      [](const nlohmann::json& r) { return r.value("event", "") == "ready" || r.value("event", "") == "error"; }, limit);
  return ready && ready->value("event", "") == "ready";
}

// Keeps the order of the reports and drops no duplicates, so a key reported twice is listed twice.
// A report without an index counts as index 0.
std::vector<ReceivedMediaKey> CallKeyPeer::keys_from(const std::string& sender, const std::string& device_id,
                                                    const std::string& room_id) const {
  std::vector<ReceivedMediaKey> out;
  for (const auto& r : process_->reports()) {
    if (r.value("event", "") != "media_key" || r.value("sender", "") != sender || r.value("device_id", "") != device_id ||
        r.value("room_id", "") != room_id)
      continue;
    out.push_back(ReceivedMediaKey{sender, device_id, room_id, r.value("index", 0), r.value("key", "")});
  }
  return out;
}

// Only hands the command over; key_sent() shows later whether the peer reported it done.
void CallKeyPeer::send_key(const std::string& user_id, const std::string& device_id, const std::string& room_id, int index,
                           const std::string& key_base64) {
  process_->send({{"cmd", "send_key"}, {"user_id", user_id}, {"device_id", device_id}, {"room_id", room_id}, {"index", index},
                  {"key", key_base64}});
}

bool CallKeyPeer::key_sent(const std::string& user_id, const std::string& device_id) const {
  for (const auto& r : process_->reports()) {
    // Room and index are not compared: after keys 0 and 1 go to the same device, the report for
    // key 0 alone already gives true.
    if (r.value("event", "") == "key_sent" && r.value("user_id", "") == user_id && r.value("device_id", "") == device_id) return true;
  }
  return false;
}

std::optional<nlohmann::json> CallKeyPeer::ring_from(const std::string& sender, const std::string& room_id) const {
  for (const auto& r : process_->reports()) {
    const std::string event = r.value("event", "");
    // Both kinds of ring match, and the first one is returned whole, so the caller can read
    // "event" to tell them apart.
    if ((event == "ring" || event == "ring_without_call") && r.value("sender", "") == sender && r.value("room_id", "") == room_id)
      return r;
  }
  return std::nullopt;
}

std::optional<std::string> CallKeyPeer::error() const {
  for (const auto& r : process_->reports()) {
    // An error report without a text gives an empty string, which still differs from nullopt,
    // meaning no error.
    if (r.value("event", "") == "error") return r.value("error", "");
  }
  return std::nullopt;
}

}  // namespace tovren::testing
