// The Matrix side of the test call's other participant (tests/interop/call_key_peer.mjs on
// matrix-js-sdk with its Rust crypto): a real device of its own that takes the call media keys
// sent to it as Olm-encrypted to-device events and sends its own key the same way, and that says
// when a call rings it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"

namespace tovren::testing {

struct ReceivedMediaKey {
  std::string sender;
  std::string device_id;
  std::string room_id;
  int index = 0;
  std::string key_base64;
};

class CallKeyPeer {
 public:
  // Signs in as `user` with device `device_id` (its keys are uploaded as it starts).
  CallKeyPeer(const std::string& homeserver_url, const std::string& user, const std::string& password, const std::string& device_id);

  // Waits until the device is signed in and syncing; false when it failed (see reports()).
  bool wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Every key `sender`'s device sent for `room_id` so far, oldest first; does not wait.
  std::vector<ReceivedMediaKey> keys_from(const std::string& sender, const std::string& device_id, const std::string& room_id) const;
  // Sends our key for `room_id` to the device; key_sent says when it went.
  void send_key(const std::string& user_id, const std::string& device_id, const std::string& room_id, int index,
                const std::string& key_base64);
  bool key_sent(const std::string& user_id, const std::string& device_id) const;
  // The first ring of `sender`'s call in `room_id` (its room_id, sender, device_id,
  // membership_event_id and lifetime), or a report that the ring named no member of the room's
  // call ("event" is then "ring_without_call"); does not wait.
  std::optional<nlohmann::json> ring_from(const std::string& sender, const std::string& room_id) const;
  // The first error the peer reported, if any; does not wait.
  std::optional<std::string> error() const;

  ReportingProcess& reports() { return *process_; }

 private:
  std::unique_ptr<ReportingProcess> process_;
};

}  // namespace tovren::testing
