// One upkeep pass of the call in progress: the media side's own health checks, the membership
// renewed when due, received media keys applied, and this device's media key sent to the devices
// that joined (a new key to everyone when a device left).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "matrix/calls/call_membership.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

struct MediaKey {
  int index = 0;           // 0 to 254
  std::string key_base64;  // never logged
};

// The connection point between the call refresh and the media pipeline's voice session: what one
// pass asks of the media side. The voice session implements it; the pass calls it on the thread
// that runs the pass and never across a Matrix wait.
class CallVoiceSession {
 public:
  virtual ~CallVoiceSession() = default;
  // The media side's upkeep under its own lock: stalled camera or screen-share captures switched off
  // (their text kept as the last media error), a failed audio device reopened at most every 5 seconds.
  virtual QCoro::Task<void> check_media_health() = 0;
  virtual bool connection_lost() const = 0;
  virtual std::optional<std::string> error_text() const = 0;
  virtual bool encrypts_media() const = 0;
  // Installs the media key of a participant device from its key signal content; an error text when
  // the key is malformed.
  virtual Status apply_media_key(const std::string& user_id, const std::string& device_id, const nlohmann::json& content) = 0;
  // A new local key with the next index (254 is followed by 0); an error, with the previous key and
  // index still in force, when the key provider refuses the new key.
  virtual Result<MediaKey> rotate_local_media_key() = 0;
  virtual MediaKey current_local_media_key() const = 0;
};

struct ActiveCallInfo {
  std::string room_id;
  std::optional<std::string> service_url;
  std::shared_ptr<CallVoiceSession> voice;
};

namespace call_refresh {
struct Done {
  bool operator==(const Done&) const = default;
};
struct MediaProblem {
  std::string text;
  bool operator==(const MediaProblem&) const = default;
};
struct ConnectionLost {
  std::string text;
  bool operator==(const ConnectionLost&) const = default;
};
struct Failed {
  Error error;
};
}  // namespace call_refresh

inline constexpr const char* connection_lost_text = "Element Call media connection was lost";

using CallRefreshOutcome = std::variant<call_refresh::Done, call_refresh::MediaProblem, call_refresh::ConnectionLost, call_refresh::Failed>;

// One pass. `known` holds the participants served by the last completed pass (empty for a new
// call); it is replaced by the current participants when the pass completes and left as it was
// when a step fails, so the next pass serves the same devices again.
QCoro::Task<CallRefreshOutcome> refresh_call(SessionPtr session, ActiveCallInfo call, std::vector<CallParticipant>& known,
                                             bool refresh_presence);

}  // namespace tovren::matrix
