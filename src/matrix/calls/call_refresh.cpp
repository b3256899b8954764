#include "matrix/calls/call_refresh.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/logging.h"
#include "base/short_texts.h"
#include "matrix/calls/call_keys.h"
#include "matrix/calls/call_signaling.h"

namespace tovren::matrix {

namespace {

// Received key signals of this call's participants go to the voice session; a malformed or
// refused one is reported and passed over, and the ones after it still apply.
void apply_received_keys(const SessionHandle& session, CallVoiceSession& voice, const std::string& room_id,
                         const std::vector<CallParticipant>& participants) {
  auto log = log_target("tovren::matrix");
  auto chosen = select_media_key_signals(take_call_signal_queue(session), room_id, participants);
  for (const auto& problem : chosen.problems) log->warn("{}", problem.text);
  for (const auto& signal : chosen.accepted) {
    auto applied = voice.apply_media_key(signal.sender, signal.device_id, signal.content);
    if (!applied) log->warn("MatrixRTC media key from {} {} not applied: {}", signal.sender, signal.device_id, applied.error().text);
  }
}

}  // namespace

QCoro::Task<CallRefreshOutcome> refresh_call(SessionPtr session, ActiveCallInfo call, std::vector<CallParticipant>& known,
                                             bool refresh_presence) {
  auto& voice = *call.voice;
  auto health = voice.check_media_health();
  co_await std::move(health);

  if (refresh_presence) {
    auto renewal = update_voice_presence(session, call.room_id, call.service_url, true);
    auto renewed = co_await std::move(renewal);
    if (!renewed) co_return call_refresh::Failed{renewed.error()};
  }
  if (voice.connection_lost()) co_return call_refresh::ConnectionLost{connection_lost_text};
  if (auto problem = voice.error_text()) co_return call_refresh::MediaProblem{*problem};

  // The participants come first: a key signal is applied only from a device of this call.
  auto read = load_voice_participants(session, call.room_id);
  auto participants = co_await std::move(read);
  if (!participants) co_return call_refresh::Failed{participants.error()};
  apply_received_keys(*session, voice, call.room_id, *participants);

  auto chosen = choose_key_recipients(*participants, known);
  if (voice.encrypts_media()) {
    Result<MediaKey> chosen_key = chosen.rotate ? voice.rotate_local_media_key() : Result<MediaKey>(voice.current_local_media_key());
    // A refused rotation is the pass's media problem; `known` stays, so the next pass rotates again.
    if (!chosen_key) co_return call_refresh::MediaProblem{chosen_key.error().full_text()};
    const MediaKey key = std::move(*chosen_key);
    const std::string user_id = session_user_id_string(*session);
    const std::string device_id = session_device_id_string(*session);
    // Every recipient gets its send: one device that fails does not keep the key from the ones
    // after it. A failed device stays out of the known set, so the next pass tries it again.
    std::optional<Error> first_failure;
    std::vector<CallParticipant> failed;
    for (const auto& recipient : chosen.recipients) {
      auto content = encryption_keys_content(key.index, key.key_base64, call.room_id, user_id, device_id, std::max<std::int64_t>(0, current_time_millis()));
      auto send = send_call_signaling(session, recipient.user_id, recipient.device_id, encryption_keys_type,
                                      nlohmann::json::parse(content.dump()));
      auto sent = co_await std::move(send);
      if (sent) continue;
      if (!first_failure) first_failure = sent.error();
      failed.push_back(recipient);
    }
    if (first_failure) {
      known = std::move(*participants);
      std::erase_if(known, [&](const CallParticipant& p) { return std::find(failed.begin(), failed.end(), p) != failed.end(); });
      co_return call_refresh::Failed{std::move(*first_failure)};
    }
  }
  known = std::move(*participants);
  co_return call_refresh::Done{};
}

}  // namespace tovren::matrix
