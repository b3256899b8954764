#include "call/voice_session.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>

#include "audio/voice.h"
#include "livekit/room.h"
#include "livekit/video.h"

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
    if (auto room = current()) {
      if (auto set = room->set_key_index(identity, index); !set)
        std::fprintf(stderr, "Tovren MatrixRTC: could not switch %s to media key %d: %s\n", identity.c_str(), index,
                     set.error().full_text().c_str());
    }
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
  std::unique_ptr<RemoteVideo> remote_video;
  std::atomic<bool> stopping{false};
  mutable std::mutex tracks_mutex;
  std::map<std::string, std::set<std::string>> remote_audio_tracks;
  std::set<std::string> room_identities;  // the remote participants in the media room
  // No media arrived for a while although remote participants are heard unmuted: the media
  // server is silent (frozen or cut off) before livekit-ffi noticed anything.
  std::atomic<bool> media_quiet{false};
  // Each subscribed remote audio track's stream, which hands its frames to the output, keyed by
  // track id; the track's handle goes after its stream.
  struct RemoteAudio {
    std::shared_ptr<lk::OwnedHandle> track;
    std::unique_ptr<lk::AudioStream> stream;
  };
  std::mutex remote_mutex;
  std::map<std::string, RemoteAudio> remote_audio;
  // The microphone, and its published track and source, which the microphone feed fills. The
  // library's audio threads read the source for as long as its track is published: both are
  // released only once the microphone has stopped and the room is left (the source itself has no
  // thread: lk::AudioSource).
  std::shared_ptr<MicrophoneInput> microphone;
  std::shared_ptr<lk::LocalTrack> microphone_track;
  std::shared_ptr<lk::AudioSource> microphone_source;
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
  ended->stream.reset();  // no frame is queued after this
}

// A subscribed remote audio track: its decoded frames go to a playback of the output, queued on the
// library's thread as they arrive.
void start_remote_audio(const std::shared_ptr<VoiceSession::Shared>& shared, const std::string& identity,
                        const lk::proto::OwnedTrack& track) {
  auto owned = std::make_shared<lk::OwnedHandle>(shared->room->client()->own(track.handle()));
  if (!shared->output) return;  // an engine without output plays nothing
  auto playback = std::shared_ptr<RemoteAudioOutput::Playback>(shared->output->open_playback(identity));
  auto stream = lk::AudioStream::open(shared->room->client(), owned->id(),
                                      [playback](std::span<const float> frame) { playback->queue(frame); });
  if (!stream) {
    std::fprintf(stderr, "Tovren MatrixRTC: remote audio of %s could not be opened: %s\n", identity.c_str(),
                 stream.error().full_text().c_str());
    return;
  }
  std::lock_guard lock(shared->remote_mutex);
  shared->remote_audio[track.info().sid()] = VoiceSession::Shared::RemoteAudio{std::move(owned), std::move(*stream)};
}

// Connected <-> Reconnecting; a room that is still connecting or already closed stays as it is.
void mark_reconnecting(std::atomic<RoomLinkState>& link_state, bool reconnecting) {
  RoomLinkState from = reconnecting ? RoomLinkState::Connected : RoomLinkState::Reconnecting;
  if (link_state.compare_exchange_strong(from, reconnecting ? RoomLinkState::Reconnecting : RoomLinkState::Connected))
    std::fprintf(stderr, "Tovren MatrixRTC: %s\n",
                 reconnecting ? "the media connection was interrupted; reconnecting" : "the media connection is back");
}

// Watches that the media keep coming while remote participants are heard unmuted: the library's
// own statistics of the receiving connection, read every half second; no packet for 1.5 seconds
// marks the media quiet, and the first packets after that mark them flowing again.
class MediaFlowWatch {
 public:
  void poll(VoiceSession::Shared& shared) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_poll_) return;
    next_poll_ = now + kPollEvery;
    bool expecting = false;
    {
      std::lock_guard lock(shared.tracks_mutex);
      expecting = !shared.remote_audio_tracks.empty();
    }
    if (!expecting) {
      expecting_ = false;
      set_quiet(shared, false);
      return;
    }
    if (shared.stopping.load()) return;
    auto packets = shared.room->received_packets(kStatsLimit);
    if (!packets) return;  // no reading: nothing learnt either way
    if (!expecting_ || *packets != last_packets_) {
      expecting_ = true;
      last_change_ = std::chrono::steady_clock::now();
      last_packets_ = *packets;
      set_quiet(shared, false);
      return;
    }
    if (std::chrono::steady_clock::now() - last_change_ >= kQuietAfter) set_quiet(shared, true);
  }

 private:
  static void set_quiet(VoiceSession::Shared& shared, bool quiet) {
    if (shared.media_quiet.exchange(quiet) != quiet) {
      std::fprintf(stderr, "Tovren MatrixRTC: %s\n", quiet ? "no media arrive from the media server" : "the media arrive again");
    }
  }
  static constexpr std::chrono::milliseconds kPollEvery{500};
  static constexpr std::chrono::milliseconds kStatsLimit{250};  // kept short: leaving waits for this thread
  static constexpr std::chrono::milliseconds kQuietAfter{1500};
  std::chrono::steady_clock::time_point next_poll_{};
  std::chrono::steady_clock::time_point last_change_{};
  std::uint64_t last_packets_ = 0;
  bool expecting_ = false;
};

void run_room_event_task(std::shared_ptr<VoiceSession::Shared> shared, MediaKeys* keys,
                         std::shared_ptr<std::atomic<RoomLinkState>> link_state) {
  name_thread("room-events");
  auto client = shared->room->client();
  MediaFlowWatch flow;
  RemoteVideo& video = *shared->remote_video;
  auto set_track = [&](const std::string& identity, const std::string& sid, bool present) {
    std::lock_guard lock(shared->tracks_mutex);
    auto& tracks = shared->remote_audio_tracks[identity];
    if (present) tracks.insert(sid);
    else tracks.erase(sid);
    if (tracks.empty()) shared->remote_audio_tracks.erase(identity);
  };
  while (!shared->stopping.load()) {
    flow.poll(*shared);
    auto event = shared->room->events().next(200ms);
    if (!event) {
      if (shared->room->events().closed()) break;
      continue;
    }
    switch (event->message_case()) {
      case lk::proto::RoomEvent::kParticipantConnected: {
        const auto& connected = event->participant_connected().info();
        {
          std::lock_guard lock(shared->tracks_mutex);
          shared->room_identities.insert(connected.info().identity());
        }
        client->drop_handle(connected.handle().id());
        break;
      }
      case lk::proto::RoomEvent::kTrackPublished: {
        const auto& published = event->track_published();
        const auto& info = published.publication().info();
        client->drop_handle(published.publication().handle().id());
        if (info.kind() == lk::proto::KIND_VIDEO) video.publication_known(published.participant_identity(), info.sid(), info.source(), info.muted());
        break;
      }
      case lk::proto::RoomEvent::kTrackSubscribed: {
        const auto& subscribed = event->track_subscribed();
        if (subscribed.track().info().kind() == lk::proto::KIND_VIDEO) {
          video.track_subscribed(subscribed.participant_identity(), subscribed.track().info().sid(), subscribed.track().handle().id());
          break;
        }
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
        video.track_unsubscribed(event->track_unsubscribed().participant_identity(), event->track_unsubscribed().track_sid());
        break;
      case lk::proto::RoomEvent::kTrackUnpublished:
        set_track(event->track_unpublished().participant_identity(), event->track_unpublished().publication_sid(), false);
        video.track_unpublished(event->track_unpublished().participant_identity(), event->track_unpublished().publication_sid());
        break;
      case lk::proto::RoomEvent::kTrackMuted:
        set_track(event->track_muted().participant_identity(), event->track_muted().track_sid(), false);
        video.track_muted(event->track_muted().participant_identity(), event->track_muted().track_sid(), true);
        break;
      case lk::proto::RoomEvent::kTrackUnmuted: {
        const auto& unmuted = event->track_unmuted();
        video.track_muted(unmuted.participant_identity(), unmuted.track_sid(), false);
        bool subscribed = false;
        {
          std::lock_guard lock(shared->remote_mutex);
          subscribed = shared->remote_audio.contains(unmuted.track_sid());
        }
        if (subscribed) set_track(unmuted.participant_identity(), unmuted.track_sid(), true);
        break;
      }
      case lk::proto::RoomEvent::kParticipantDisconnected: {
        const std::string& identity = event->participant_disconnected().participant_identity();
        {
          std::lock_guard lock(shared->tracks_mutex);
          shared->remote_audio_tracks.erase(identity);
          shared->room_identities.erase(identity);
        }
        video.participant_left(identity);
        break;
      }
      // The media server went quiet or away: livekit-ffi retries on its own and says how it went.
      case lk::proto::RoomEvent::kReconnecting: mark_reconnecting(*link_state, true); break;
      case lk::proto::RoomEvent::kReconnected: mark_reconnecting(*link_state, false); break;
      case lk::proto::RoomEvent::kConnectionStateChanged:
        if (event->connection_state_changed().state() == lk::proto::CONN_RECONNECTING) mark_reconnecting(*link_state, true);
        else if (event->connection_state_changed().state() == lk::proto::CONN_CONNECTED) mark_reconnecting(*link_state, false);
        break;
      case lk::proto::RoomEvent::kE2EeStateChanged:
        keys->report_encryption_state(event->e2ee_state_changed().participant_identity(),
                                      static_cast<EncryptionState>(event->e2ee_state_changed().state()));
        break;
      default: break;
    }
  }
  // The stream ended: the room disconnected, or the session is closing.
  video.stop_all();
  link_state->store(RoomLinkState::Closed);
}

// Takes the microphone's processed blocks on the capture thread, decides per 10 ms frame whether it
// is heard, and sends every frame (as silence when not heard) so the track keeps its timing; the
// track is muted while nothing is heard. A frame goes when the library has answered the one before
// (within a short wait, so the capture is never held up for long); until then it is kept for the
// next block, and what a stalled library leaves behind beyond a few frames is dropped.
class MicrophoneFeed {
 public:
  MicrophoneFeed(std::shared_ptr<lk::FfiClient> client, MicrophoneInput& microphone,
                 std::shared_ptr<lk::AudioSource> source, std::shared_ptr<lk::LocalTrack> track)
      : client_(std::move(client)), microphone_(microphone), source_(std::move(source)), track_(std::move(track)) {}

  void take(std::span<const float> block) {
    constexpr std::size_t frame_samples = lk::AudioSource::frame_samples;
    pending_.insert(pending_.end(), block.begin(), block.end());
    if (pending_.size() > kMostKept * frame_samples) {
      const std::size_t dropped = (pending_.size() - kMostKept * frame_samples + frame_samples - 1) / frame_samples;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(dropped * frame_samples));
      rejected_ += dropped;
    }
    std::size_t sent = 0;
    while (pending_.size() - sent >= frame_samples && source_->ready(kLibraryWait)) {
      std::span<const float> frame(pending_.data() + sent, frame_samples);
      const bool transmit = microphone_.transmit(frame);
      if (last_transmit_ != transmit) {
        lk::proto::FfiRequest mute;
        mute.mutable_local_track_mute()->set_track_handle(track_->track.id());
        mute.mutable_local_track_mute()->set_mute(!transmit);
        // Only what others' windows show: the frames themselves are silence while not transmitting.
        (void)client_->request(mute);
        last_transmit_ = transmit;
      }
      if (!source_->capture(convert_block_for_transmission(frame, transmit))) ++rejected_;
      sent += frame_samples;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
    const auto now = std::chrono::steady_clock::now();
    if (now - last_report_ >= 1s) {
      if (rejected_ > 0) {
        std::fprintf(stderr,
                     "Tovren microphone diagnostics: LiveKit rejected or could not take %llu audio frames in the last "
                     "second\n",
                     static_cast<unsigned long long>(rejected_));
      }
      rejected_ = 0;
      last_report_ = now;
    }
  }

 private:
  // The library answers a frame within a fraction of a millisecond; a block of several frames
  // waits that long for each.
  static constexpr std::chrono::microseconds kLibraryWait{2000};
  static constexpr std::size_t kMostKept = 10;  // 100 ms
  std::shared_ptr<lk::FfiClient> client_;
  MicrophoneInput& microphone_;
  std::shared_ptr<lk::AudioSource> source_;
  std::shared_ptr<lk::LocalTrack> track_;
  std::vector<float> pending_;
  std::optional<bool> last_transmit_;
  std::uint64_t rejected_ = 0;
  std::chrono::steady_clock::time_point last_report_ = std::chrono::steady_clock::now();
};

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
      // Leaving a room it cannot encrypt for; the key's failure is the answer either way.
      (void)(*room)->disconnect();
      return std::unexpected(installed.error());
    }
  }

  {
    std::lock_guard lock(session->shared_->tracks_mutex);
    session->shared_->room_identities.insert((*room)->present_identities().begin(), (*room)->present_identities().end());
  }
  session->shared_->remote_video = std::make_unique<RemoteVideo>((*room)->client());
  for (const auto& present : (*room)->present_publications()) {
    if (present.info.kind() != lk::proto::KIND_VIDEO) continue;
    session->shared_->remote_video->publication_known(present.participant_identity, present.info.sid(), present.info.source(),
                                                      present.info.muted());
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
    session->shared_->microphone_source = std::shared_ptr<lk::AudioSource>(std::move(*source));
    session->shared_->microphone_track = std::make_shared<lk::LocalTrack>(std::move(*published));
    auto feed = std::make_shared<MicrophoneFeed>((*room)->client(), *microphone, session->shared_->microphone_source,
                                                 session->shared_->microphone_track);
    microphone->start([feed](std::span<const float> block) { feed->take(block); });
    session->shared_->microphone = std::move(microphone);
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

std::vector<std::string> VoiceSession::participant_identities() const {
  std::lock_guard lock(shared_->tracks_mutex);
  std::vector<std::string> identities;
  identities.reserve(shared_->remote_audio_tracks.size());
  for (const auto& [identity, tracks] : shared_->remote_audio_tracks) identities.push_back(identity);
  return identities;
}

std::vector<std::string> VoiceSession::room_participant_identities() const {
  std::lock_guard lock(shared_->tracks_mutex);
  return {shared_->room_identities.begin(), shared_->room_identities.end()};
}

bool VoiceSession::media_interrupted() const {
  switch (room_link_state()) {
    case RoomLinkState::Reconnecting: return true;
    case RoomLinkState::Closed: return !shared_->stopping.load();  // lost, not left
    case RoomLinkState::Connected: return shared_->media_quiet.load();
    case RoomLinkState::Connecting: break;
  }
  return false;
}

void VoiceSession::close() {
  if (!shared_ || shared_->stopping.exchange(true)) return;
  link_state_->store(RoomLinkState::Closed);
  // The order is the library's: nothing is fed any more, then the room is left, and only then are
  // the local tracks and their sources released.
  // 1. The local publications go with the room: their frame tasks stop, the tracks are not
  //    withdrawn one by one (and are kept until the room is left).
  std::vector<VideoPublication> publications;
  for (auto* slot : {&camera_publication_, &screen_share_publication_}) {
    std::optional<VideoPublication> taken;
    {
      std::lock_guard lock(slot == &camera_publication_ ? camera_mutex_ : screen_share_mutex_);
      taken = std::exchange(*slot, std::nullopt);
    }
    if (!taken) continue;
    if (taken->stop_frames) taken->stop_frames->store(true);
    publications.push_back(std::move(*taken));
  }
  // 2. The microphone stops feeding (a block being sent finishes first), and the room event task
  //    sees the stop within its next wait.
  if (shared_->microphone) shared_->microphone->stop();
  for (auto& task : tasks_) {
    if (task.joinable()) task.join();
  }
  // 3. The room is left: the library unpublishes the local tracks and closes its connections (a
  //    room that cannot be left cleanly is dropped with its handle all the same).
  if (shared_->room) (void)shared_->room->disconnect();
  // 4. The remote media's tasks end and their streams are released.
  std::vector<std::string> tracks;
  {
    std::lock_guard lock(shared_->remote_mutex);
    for (const auto& [sid, audio] : shared_->remote_audio) tracks.push_back(sid);
  }
  for (const auto& sid : tracks) stop_remote_audio(*shared_, sid);
  if (shared_->remote_video) shared_->remote_video->stop_all();
  // 5. The local tracks, then their sources.
  publications.clear();
  shared_->microphone.reset();
  shared_->microphone_track.reset();
  shared_->microphone_source.reset();
  shared_->provider.attach(nullptr);
}

QCoro::Task<void> VoiceSession::check_media_health() { co_return; }

Status VoiceSession::spawn_camera_publication(std::shared_ptr<VideoFrameSource> frames) {
  {
    std::lock_guard lock(camera_mutex_);
    if (camera_publication_) return {};  // already published; `frames` is released by the caller's return
  }
  auto published = publish_camera(shared_->room, std::move(frames));
  if (!published) return std::unexpected(published.error());
  std::optional<VideoPublication> displaced;
  {
    std::lock_guard lock(camera_mutex_);
    displaced = std::exchange(camera_publication_, std::move(*published));
  }
  // Two publications overlapped: the one stored last stays, and the other's track is withdrawn
  // rather than left published without frames.
  if (displaced) withdraw_video_publication(shared_->room, std::move(*displaced));
  keys_->apply_local_key_index();
  return {};
}

Status VoiceSession::publish_screen_share(std::shared_ptr<VideoFrameSource> frames, ShareFrameRate rate) {
  auto published = tovren::publish_screen_share(shared_->room, std::move(frames), rate);
  if (!published) return std::unexpected(published.error());
  std::optional<VideoPublication> displaced;
  {
    std::lock_guard lock(screen_share_mutex_);
    displaced = std::exchange(screen_share_publication_, std::move(*published));
  }
  if (displaced) withdraw_video_publication(shared_->room, std::move(*displaced));
  keys_->apply_local_key_index();
  return {};
}

void VoiceSession::unpublish_camera() {
  std::optional<VideoPublication> taken;
  {
    std::lock_guard lock(camera_mutex_);
    taken = std::exchange(camera_publication_, std::nullopt);
  }
  if (taken) withdraw_video_publication(shared_->room, std::move(*taken));
}

void VoiceSession::unpublish_screen_share() {
  std::optional<VideoPublication> taken;
  {
    std::lock_guard lock(screen_share_mutex_);
    taken = std::exchange(screen_share_publication_, std::nullopt);
  }
  if (taken) withdraw_video_publication(shared_->room, std::move(*taken));
}

std::optional<std::string> VoiceSession::camera_track_sid() const {
  std::lock_guard lock(camera_mutex_);
  if (!camera_publication_) return std::nullopt;
  return camera_publication_->track_sid();
}

std::optional<std::string> VoiceSession::screen_share_track_sid() const {
  std::lock_guard lock(screen_share_mutex_);
  if (!screen_share_publication_) return std::nullopt;
  return screen_share_publication_->track_sid();
}

std::vector<std::string> VoiceSession::remote_camera_identities() const {
  return shared_->remote_video->identities(RemoteVideoKind::Camera);
}

std::vector<std::string> VoiceSession::remote_screen_share_identities() const {
  return shared_->remote_video->identities(RemoteVideoKind::ScreenShare);
}

std::optional<RemoteVideoFrame> VoiceSession::remote_camera_frame(const std::string& identity) const {
  return shared_->remote_video->frame(RemoteVideoKind::Camera, identity);
}

std::optional<RemoteVideoFrame> VoiceSession::remote_screen_share_frame(const std::string& identity) const {
  return shared_->remote_video->frame(RemoteVideoKind::ScreenShare, identity);
}

Status VoiceSession::apply_media_key(const std::string& user_id, const std::string& device_id, const nlohmann::json& content) {
  nlohmann::json keyed = content;
  if (keyed.is_object() && !keyed.contains("device_id")) keyed["device_id"] = device_id;
  auto parsed = keys_->parse_media_key_event(user_id, keyed);
  if (!parsed) return std::unexpected(parsed.error());
  return {};
}

}  // namespace tovren
