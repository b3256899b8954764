#include "call/session_call_adapter.h"

#include <QPromise>
#include <pthread.h>

#include "audio/engine.h"
#include "call/device_preferences.h"
#include "call/engine_media.h"
#include "call/local_video.h"
#include "call/media_release.h"
#include "call/voice_session.h"
#include "livekit/ffi_client.h"
#include "livekit/ffi_library.h"
#include "matrix/calls/call_refresh.h"
#include "matrix/calls/focus_authorization.h"
#include "matrix/session/call_notices.h"
#include "matrix/session/matrix_task.h"

namespace tovren {

namespace {

using namespace std::chrono_literals;

constexpr auto device_limit = 30s;

// What a device worker hands back: the future passes its result on by copy, and a task's result
// type must not compare with a coroutine handle, which a bare shared pointer does.
template <typename T>
struct Shared {
  std::shared_ptr<T> value;
};

// Runs `work()` (returning a copyable Result) on a new "tovren-media-device" thread and waits at
// most 30 seconds for it without blocking the caller's thread; a thread that hangs is abandoned.
template <typename F>
auto on_media_device_worker(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto promise = std::make_shared<QPromise<R>>();
  promise->start();
  QFuture<R> future = promise->future();
  try {
    std::thread([promise, work = std::move(work)]() mutable {
      pthread_setname_np(pthread_self(), "tovren-media-de");  // the kernel keeps 15 bytes
      promise->addResult(work());
      promise->finish();
    }).detach();
  } catch (const std::system_error&) {
    co_return fail("Could not start a media device worker");
  }
  promise.reset();
  auto wait = [future]() { return matrix::detail::await_value(future); };
  auto bounded = co_await matrix::within(device_limit, std::move(wait));
  if (bounded.timed_out()) co_return fail(device_timeout_text);
  if (!bounded || !*bounded) co_return fail("The media device worker stopped unexpectedly");
  co_return std::move(**bounded);
}

// Closes the voice session on a device worker (its result does not matter) and lets it go on a
// cleanup thread.
QCoro::Task<void> close_voice_session(std::shared_ptr<VoiceSession> voice) {
  if (!voice) co_return;
  auto close = [voice]() -> Result<int> {
    voice->close();
    return 0;
  };
  co_await on_media_device_worker(std::move(close));
  dispose_in_background(std::move(voice));
}

bool permission_denied(const Error& error) {
  auto says = [](const std::string& text) { return text.find("M_FORBIDDEN") != std::string::npos; };
  if (says(error.text)) return true;
  for (const auto& cause : error.causes)
    if (says(cause)) return true;
  return false;
}

}  // namespace

QCoro::Task<Result<ActiveCall>> SessionCallAdapter::start_call(CallRoom room, std::uint64_t call_id, LocalAudioState audio,
                                                               std::shared_ptr<std::atomic<bool>> cancel) {
  const std::shared_ptr<CallMedia>& media = this->media();
  MediaPreferences preferences;
  {
    std::lock_guard lock(media->mutex);
    media->local_audio = audio;
    preferences = media->media_preferences;
  }
  // Without the media library nothing else is tried.
  if (auto library = lk::FfiClient::shared(); !library) co_return fail(lk::calls_unavailable_text(library.error()));

  auto open = [preferences]() -> Result<Shared<std::unique_ptr<audio::AudioEngine>>> {
    auto engine = audio::open_audio_engine(preferences, true, false);
    if (!engine) return std::unexpected(engine.error());
    return Shared<std::unique_ptr<audio::AudioEngine>>{std::make_shared<std::unique_ptr<audio::AudioEngine>>(std::move(*engine))};
  };
  auto opened = co_await on_media_device_worker(std::move(open));
  if (!opened) co_return std::unexpected(opened.error());
  std::unique_ptr<audio::AudioEngine> engine = std::move(*opened->value);
  if (cancel->load()) {
    dispose_in_background(std::move(engine));
    co_return fail("Call cancelled while opening audio devices");
  }
  // The new engine replaces the old one and the engine playing a sound, if any.
  std::shared_ptr<MicrophoneInput> microphone;
  std::shared_ptr<RemoteAudioOutput> output;
  {
    std::lock_guard lock(media->mutex);
    auto old_engines = std::make_pair(std::move(media->call_engine), std::move(media->feedback_engine));
    media->call_engine = std::move(engine);
    dispose_in_background(std::move(old_engines));
    microphone = std::make_shared<EngineMicrophone>(media->call_engine->capture);
    output = std::make_shared<MixerOutput>(media->call_engine->mixer);
  }
  // Not connected yet: the gate stays closed while the state reaches the new engine.
  apply_local_audio_state(audio);

  // Element Call setup: the focus grants the LiveKit address and token.
  auto granted = co_await matrix::authorize_call(session_, room.room_id);
  if (!granted) {
    tear_down_call_media(*media);
    co_return std::unexpected(granted.error());
  }
  const FocusGrant grant{granted->livekit_url, granted->jwt, granted->user_id, granted->device_id, granted->room_encrypted};
  auto connect = [grant, microphone, output]() -> Result<Shared<VoiceSession>> {
    auto session = VoiceSession::connect(grant, microphone, output);
    if (!session) return std::unexpected(session.error());
    return Shared<VoiceSession>{std::move(*session)};
  };
  auto connected = co_await on_media_device_worker(std::move(connect));
  if (!connected) {
    tear_down_call_media(*media);
    co_return std::unexpected(connected.error());
  }
  std::shared_ptr<VoiceSession> voice = std::move(connected->value);
  if (cancel->load()) {
    co_await close_voice_session(voice);
    tear_down_call_media(*media);
    co_return fail("Call cancelled while connecting");
  }
  auto published = co_await matrix::update_voice_presence(session_, room.room_id, granted->service_url, true);
  if (!published) {
    co_await close_voice_session(voice);
    tear_down_call_media(*media);
    co_return fail(permission_denied(published.error()) ? membership_denied_text : membership_failed_text);
  }
  // A call that starts in a room nobody was calling in is announced (rung in a direct chat).
  if (room.kind != RoomKind::Voice && room.participants == 0 && *published) {
    auto announced = co_await matrix::announce_call(session_, room.room_id, **published, room.kind == RoomKind::Direct, false);
    if (!announced) qWarning("tovren::call: could not notify room of call: %s", announced.error().full_text().c_str());
  }
  known_.clear();
  co_return ActiveCall{room.room_id, granted->service_url, std::move(voice), call_id};
}

QCoro::Task<void> SessionCallAdapter::leave_call_media(ActiveCall call) {
  release_local_video(*media(), call);
  co_await matrix::update_voice_presence(session_, call.room_id, std::nullopt, false);
  co_await close_voice_session(std::move(call.voice));
  tear_down_call_media(*media());
  known_.clear();
  auto restoring = restore_device_preferences(media());
  co_await std::move(restoring);
}

QCoro::Task<CallUpkeep> SessionCallAdapter::maintain_call(ActiveCall call, bool renew) {
  matrix::ActiveCallInfo info{call.room_id, call.focus_service_url, call.voice};
  auto outcome = co_await matrix::refresh_call(session_, std::move(info), known_, renew);
  if (auto* problem = std::get_if<matrix::call_refresh::MediaProblem>(&outcome)) {
    std::lock_guard lock(media()->mutex);
    media()->media_error = problem->text;
    co_return CallUpkeep{CallUpkeep::Outcome::Message, problem->text};
  }
  if (auto* lost = std::get_if<matrix::call_refresh::ConnectionLost>(&outcome))
    co_return CallUpkeep{CallUpkeep::Outcome::CallOver, lost->text};
  co_return CallUpkeep{};
}

QCoro::Task<void> SessionCallAdapter::decline_call(IncomingCall call) {
  auto declining = matrix::decline(session_, call.room_id, call.direct, call.notification_event_id);
  co_await declining;
}

std::shared_ptr<CallAdapter> make_session_call_adapter(matrix::SessionPtr session, const MediaPreferences& preferences,
                                                       const std::shared_ptr<CallController>& controller) {
  auto connected = [weak = std::weak_ptr<CallController>(controller)] {
    auto c = weak.lock();
    return c && c->snapshot_call_state().phase == CallPhase::Connected;
  };
  return std::make_shared<SessionCallAdapter>(std::move(session), new_call_media(preferences), std::move(connected));
}

}  // namespace tovren
