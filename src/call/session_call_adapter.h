// The call adapter of a signed-in Matrix session: the call media (call_media.h) together with the
// session that authorises the call focus, carries the call membership and distributes media keys.
#pragma once

#include <memory>

#include "call/call_media.h"
#include "matrix/session/session_handle.h"

namespace tovren {

inline constexpr const char* device_timeout_text =
    "The device did not respond within 30 seconds. Check its connection and OS permissions, then retry.";

class SessionCallAdapter : public MediaCallAdapter {
 public:
  SessionCallAdapter(matrix::SessionPtr session, std::shared_ptr<CallMedia> media, std::function<bool()> connected)
      : MediaCallAdapter(std::move(media), std::move(connected)), session_(std::move(session)) {}

  QCoro::Task<Result<ActiveCall>> start_call(CallRoom room, std::uint64_t call_id, LocalAudioState audio,
                                             std::shared_ptr<std::atomic<bool>> cancel) override;
  QCoro::Task<void> leave_call_media(ActiveCall call) override;
  QCoro::Task<CallUpkeep> maintain_call(ActiveCall call, bool renew) override;
  QCoro::Task<void> decline_call(IncomingCall call) override;

 private:
  matrix::SessionPtr session_;
  std::vector<matrix::CallParticipant> known_;  // the devices the last upkeep pass served
};

// The adapter for `session`, on a fresh call media; it asks `controller` whether the call is connected.
std::shared_ptr<CallAdapter> make_session_call_adapter(matrix::SessionPtr session, const MediaPreferences& preferences,
                                                       const std::shared_ptr<CallController>& controller);

}  // namespace tovren
