#include "call/voice_session.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>

#include "livekit/room.h"
#include "voice.h"

namespace tovren {

namespace {

using namespace std::chrono_literals;

// The room's key provider, reachable once the room is connected.
class RoomKeyProvider : public MediaKeyProvider {
 public:
  void attach(std::shared_ptr<lk::Room> room) {
    std::lock_guard lock(mutex_);
    room_ = std::move(room);
  }
  bool set_key(const std::string& identity, int index, std::span<const std::uint8_t> key) override {
    auto room = current();
    return room && room->set_key(identity, index, key).has_value();
  }
  void set_key_index(const std::string& identity, int index) override {
    if (auto room = current()) (void)room->set_key_index(identity, index);
  }

 private:
  std::shared_ptr<lk::Room> current() {
    std::lock_guard lock(mutex_);
    return room_;
  }
  std::mutex mutex_;
  std::shared_ptr<lk::Room> room_;
};

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

struct VoiceSession::Shared {
  RoomKeyProvider provider;
  std::shared_ptr<lk::Room> room;
  std::shared_ptr<RemoteAudioOutput> output;
  std::atomic<bool> stopping{false};
  mutable std::mutex tracks_mutex;
  std::map<std::string, std::set<std::string>> remote_audio_tracks;
  // One thread per subscribed remote audio track, with its stop flag, keyed by track id.
  struct RemoteAudio {
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
  };
  std::mutex remote_mutex;
  std::map<std::string, RemoteAudio> remote_audio;
};

namespace {

void stop_remote_audio(VoiceSession::Shared& shared, const std::string& track_sid) {
  std::optional<VoiceSession::Shared::RemoteAudio> ended;
  {
    std::lock_guard lock(shared.remote_mutex);
    auto it = shared.remote_audio.find(track_sid);
    if (it == shared.remote_audio.end()) return;
    ended = std::move(it->second);
    shared.remote_audio.erase(it);
  }
  ended->stop->store(true);
  if (ended->thread.joinable()) ended->thread.join();
}

// A subscribed remote audio track: its decoded frames go to a playback of the output.
void start_remote_audio(const std::shared_ptr<VoiceSession::Shared>& shared, const std::string& identity,
                        const lk::proto::OwnedTrack& track) {
  auto owned = std::make_shared<lk::OwnedHandle>(shared->room->client()->own(track.handle()));
  if (!shared->output) return;  // an engine without output plays nothing
  auto stream = lk::AudioStream::open(shared->room->client(), owned->id());
  if (!stream) {
    std::fprintf(stderr, "Tovren MatrixRTC: remote audio of %s could not be opened: %s\n", identity.c_str(),
                 stream.error().full_text().c_str());
    return;
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<lk::AudioStream> frames(std::move(*stream));
  auto playback = std::shared_ptr<RemoteAudioOutput::Playback>(shared->output->open_playback(identity));
  std::thread thread([frames, playback, stop, owned] {
    name_thread("remote-audio");
    while (!stop->load()) {
      auto frame = frames->next(100ms);
      if (frame && playback) playback->queue(*frame);
      if (!frame && frames->ended()) return;
    }
  });
  std::lock_guard lock(shared->remote_mutex);
  shared->remote_audio[track.info().sid()] = VoiceSession::Shared::RemoteAudio{stop, std::move(thread)};
}

void run_room_event_task(std::shared_ptr<VoiceSession::Shared> shared, MediaKeys* keys,
                         std::shared_ptr<std::atomic<RoomLinkState>> link_state) {
  name_thread("room-events");
  auto client = shared->room->client();
  auto set_track = [&](const std::string& identity, const std::string& sid, bool present) {
    std::lock_guard lock(shared->tracks_mutex);
    auto& tracks = shared->remote_audio_tracks[identity];
    if (present) tracks.insert(sid);
    else tracks.erase(sid);
    if (tracks.empty()) shared->remote_audio_tracks.erase(identity);
  };
  while (!shared->stopping.load()) {
    auto event = shared->room->events().next(200ms);
    if (!event) {
      if (shared->room->events().closed()) break;
      continue;
    }
    switch (event->message_case()) {
      case lk::proto::RoomEvent::kParticipantConnected: client->drop_handle(event->participant_connected().info().handle().id()); break;
      case lk::proto::RoomEvent::kTrackPublished: client->drop_handle(event->track_published().publication().handle().id()); break;
      case lk::proto::RoomEvent::kTrackSubscribed: {
        const auto& subscribed = event->track_subscribed();
        if (subscribed.track().info().kind() != lk::proto::KIND_AUDIO) {
          client->drop_handle(subscribed.track().handle().id());
          break;
        }
        if (!subscribed.track().info().muted()) set_track(subscribed.participant_identity(), subscribed.track().info().sid(), true);
        start_remote_audio(shared, subscribed.participant_identity(), subscribed.track());
        break;
      }
      case lk::proto::RoomEvent::kTrackUnsubscribed:
        set_track(event->track_unsubscribed().participant_identity(), event->track_unsubscribed().track_sid(), false);
        stop_remote_audio(*shared, event->track_unsubscribed().track_sid());
        break;
      case lk::proto::RoomEvent::kTrackUnpublished:
        set_track(event->track_unpublished().participant_identity(), event->track_unpublished().publication_sid(), false);
        break;
      case lk::proto::RoomEvent::kTrackMuted: set_track(event->track_muted().participant_identity(), event->track_muted().track_sid(), false); break;
      case lk::proto::RoomEvent::kTrackUnmuted: {
        const auto& unmuted = event->track_unmuted();
        bool subscribed = false;
        {
          std::lock_guard lock(shared->remote_mutex);
          subscribed = shared->remote_audio.contains(unmuted.track_sid());
        }
        if (subscribed) set_track(unmuted.participant_identity(), unmuted.track_sid(), true);
        break;
      }
      case lk::proto::RoomEvent::kParticipantDisconnected: {
        std::lock_guard lock(shared->tracks_mutex);
        shared->remote_audio_tracks.erase(event->participant_disconnected().participant_identity());
        break;
      }
      case lk::proto::RoomEvent::kE2EeStateChanged:
        keys->report_encryption_state(event->e2ee_state_changed().participant_identity(),
                                      static_cast<EncryptionState>(event->e2ee_state_changed().state()));
        break;
      default: break;
    }
  }
  // The stream ended: the room disconnected, or the session is closing.
  link_state->store(RoomLinkState::Closed);
}

// Takes processed blocks, decides per 10 ms frame whether it is heard, and sends every frame (as
// silence when not heard) so the track keeps its timing; the track is muted while nothing is heard.
void pump_microphone_to_livekit(std::shared_ptr<VoiceSession::Shared> shared, std::shared_ptr<MicrophoneInput> microphone,
                                std::shared_ptr<lk::AudioSource> source, std::shared_ptr<lk::LocalTrack> track) {
  name_thread("microphone-pump");
  std::vector<float> pending;
  std::optional<bool> last_transmit;
  std::uint64_t rejected = 0;
  auto last_report = std::chrono::steady_clock::now();
  while (!shared->stopping.load()) {
    auto block = microphone->next_block(std::chrono::steady_clock::now() + 100ms);
    if (block.kind == MicrophoneInput::Block::Kind::Closed) break;
    if (block.kind == MicrophoneInput::Block::Kind::TimedOut) continue;
    pending.insert(pending.end(), block.samples.begin(), block.samples.end());
    while (pending.size() >= lk::AudioSource::frame_samples) {
      std::span<const float> frame(pending.data(), lk::AudioSource::frame_samples);
      const bool transmit = microphone->transmit(frame);
      if (last_transmit != transmit) {
        lk::proto::FfiRequest mute;
        mute.mutable_local_track_mute()->set_track_handle(track->track.id());
        mute.mutable_local_track_mute()->set_mute(!transmit);
        (void)shared->room->client()->request(mute);
        last_transmit = transmit;
      }
      auto sent = source->capture(convert_block_for_transmission(frame, transmit));
      if (!sent) ++rejected;
      pending.erase(pending.begin(), pending.begin() + lk::AudioSource::frame_samples);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_report >= 1s) {
      if (rejected > 0) {
        std::fprintf(stderr, "Tovren microphone diagnostics: LiveKit rejected %llu audio frames in the last second\n",
                     static_cast<unsigned long long>(rejected));
      }
      rejected = 0;
      last_report = now;
    }
  }
}

}  // namespace

Result<std::shared_ptr<VoiceSession>> VoiceSession::connect(const FocusGrant& grant, std::shared_ptr<MicrophoneInput> microphone,
                                                            std::shared_ptr<RemoteAudioOutput> output) {
  // Without livekit-ffi there is no call media at all; the reason is the user's to see.
  if (auto client = lk::FfiClient::shared(); !client) return fail(lk::calls_unavailable_text(client.error()));
  std::shared_ptr<VoiceSession> session(new VoiceSession());
  session->shared_ = std::make_shared<Shared>();
  session->shared_->output = std::move(output);
  session->keys_ = std::make_unique<MediaKeys>(session->shared_->provider);
  session->media_encryption_ = grant.media_encryption;

  auto room = lk::Room::connect(grant.livekit_url, grant.access_token, grant.media_encryption);
  if (!room) {
    return std::unexpected(Error("could not connect to the Element Call LiveKit focus", {room.error().full_text()}));
  }
  session->shared_->room = *room;
  session->shared_->provider.attach(*room);

  const std::string expected = grant.user_id + ":" + grant.device_id;
  const std::string& own = (*room)->own_identity();
  if (own != expected) {
    std::fprintf(stderr, "Tovren MatrixRTC: focus assigned identity %s (expected %s)\n", own.c_str(), expected.c_str());
  }
  session->keys_->set_own_identity(own);
  if (grant.media_encryption) {
    if (auto installed = session->keys_->install_first_key(); !installed) {
      (void)(*room)->disconnect();
      return std::unexpected(installed.error());
    }
  }

  session->tasks_.emplace_back(run_room_event_task, session->shared_, session->keys_.get(), session->link_state_);

  if (microphone) {
    auto source = lk::AudioSource::create((*room)->client());
    lk::Result<lk::LocalTrack> published = source ? lk::publish_audio_track(**room, **source, "microphone")
                                                  : lk::Result<lk::LocalTrack>(std::unexpected(source.error()));
    if (!published) {
      session->close();
      return std::unexpected(Error("could not publish the microphone to Element Call", {published.error().full_text()}));
    }
    session->tasks_.emplace_back(pump_microphone_to_livekit, session->shared_, std::move(microphone),
                                 std::shared_ptr<lk::AudioSource>(std::move(*source)),
                                 std::make_shared<lk::LocalTrack>(std::move(*published)));
  }
  session->link_state_->store(RoomLinkState::Connected);
  return session;
}

VoiceSession::~VoiceSession() { close(); }

const std::string& VoiceSession::own_identity() const { return keys_->own_identity(); }

std::map<std::string, std::set<std::string>> VoiceSession::remote_audio_tracks() const {
  std::lock_guard lock(shared_->tracks_mutex);
  return shared_->remote_audio_tracks;
}

void VoiceSession::close() {
  if (!shared_ || shared_->stopping.exchange(true)) return;
  link_state_->store(RoomLinkState::Closed);
  if (shared_->room) (void)shared_->room->disconnect();
  for (auto& task : tasks_) {
    if (task.joinable()) task.join();
  }
  std::vector<std::string> tracks;
  {
    std::lock_guard lock(shared_->remote_mutex);
    for (const auto& [sid, audio] : shared_->remote_audio) tracks.push_back(sid);
  }
  for (const auto& sid : tracks) stop_remote_audio(*shared_, sid);
  shared_->provider.attach(nullptr);
}

QCoro::Task<void> VoiceSession::check_media_health() { co_return; }

Status VoiceSession::apply_media_key(const std::string& user_id, const std::string& device_id, const nlohmann::json& content) {
  nlohmann::json keyed = content;
  if (keyed.is_object() && !keyed.contains("device_id")) keyed["device_id"] = device_id;
  auto parsed = keys_->parse_media_key_event(user_id, keyed);
  if (!parsed) return std::unexpected(parsed.error());
  return {};
}

}  // namespace tovren
