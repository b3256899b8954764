#include "livekit/room.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "livekit/audio_frame_request.h"

namespace lk {

void RoomEvents::push(proto::RoomEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    const bool ends = event.has_disconnected() || event.has_eos();
    queue_.push_back(std::move(event));
    if (ends) closed_ = true;
  }
  wake_.notify_all();
}

void RoomEvents::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

std::optional<proto::RoomEvent> RoomEvents::next(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, limit, [&] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  auto event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

bool RoomEvents::closed() const {
  std::lock_guard lock(mutex_);
  return closed_ && queue_.empty();
}

Result<std::shared_ptr<Room>> Room::connect(const std::string& url, const std::string& token, bool encrypted,
                                            const KeyProviderSettings& keys) {
  auto client = FfiClient::shared();
  if (!client) return std::unexpected(client.error());
  std::shared_ptr<Room> room(new Room());
  room->client_ = *client;
  // Events of this room's handle are only known once the connection answers: until then every room
  // event is kept, and the ones of other rooms are dropped when the handle is known.
  auto events = room->events_;
  auto handle = std::make_shared<std::atomic<FfiHandleId>>(0);
  room->listener_ = room->client_->add_listener([events, handle](const proto::FfiEvent& event) {
    if (!event.has_room_event()) return;
    const FfiHandleId own = handle->load();
    if (own != 0 && event.room_event().room_handle() != own) return;
    events->push(event.room_event());
  });
  auto answer = room->client_->request_async(
      [&](proto::FfiRequest& request, std::uint64_t id) {
        auto* connect = request.mutable_connect();
        connect->set_url(url);
        connect->set_token(token);
        connect->set_request_async_id(id);
        auto* options = connect->mutable_options();
        options->set_auto_subscribe(true);
        if (encrypted) {
          auto* e2ee = options->mutable_encryption();
          e2ee->set_encryption_type(proto::GCM);
          auto* provider = e2ee->mutable_key_provider_options();
          provider->set_ratchet_window_size(keys.ratchet_window_size);
          provider->set_ratchet_salt(keys.ratchet_salt);
          provider->set_failure_tolerance(keys.failure_tolerance);
          provider->set_key_ring_size(keys.key_ring_size);
          provider->set_key_derivation_function(proto::HKDF);
        }
      },
      request_limit);
  if (!answer) return std::unexpected(answer.error());
  const auto& done = answer->connect();
  if (done.has_error()) return fail("the LiveKit room refused the connection", done.error());
  if (!done.has_result()) return fail("the LiveKit room gave no connection result");
  room->room_ = room->client_->own(done.result().room().handle());
  room->local_participant_ = room->client_->own(done.result().local_participant().handle());
  room->own_identity_ = done.result().local_participant().info().identity();
  handle->store(room->room_.id());
  // The library holds the room's events back until we say we are listening; without this it gives
  // up on the room shortly after connecting.
  proto::FfiRequest ready;
  ready.mutable_ready_for_room_event()->set_room_handle(room->room_.id());
  if (auto answer = room->client_->request(ready); !answer) return fail("the LiveKit room did not start its events", answer.error().full_text());
  // The participants present at the start hold handles too; only their publications' details are
  // kept.
  for (const auto& present : done.result().participants()) {
    room->client_->drop_handle(present.participant().handle().id());
    room->present_identities_.push_back(present.participant().info().identity());
    for (const auto& publication : present.publications()) {
      room->present_publications_.push_back({present.participant().info().identity(), publication.info()});
      room->client_->drop_handle(publication.handle().id());
    }
  }
  return room;
}

Result<std::uint64_t> Room::received_packets(std::chrono::milliseconds limit) {
  auto answer = client_->request_async(
      [&](proto::FfiRequest& request, std::uint64_t id) {
        auto* stats = request.mutable_get_session_stats();
        stats->set_room_handle(room_.id());
        stats->set_request_async_id(id);
      },
      limit);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_get_session_stats() || !answer->get_session_stats().has_result()) {
    return fail("the LiveKit room gave no statistics",
                answer->has_get_session_stats() ? answer->get_session_stats().error() : std::string());
  }
  std::uint64_t packets = 0;
  for (const auto& stats : answer->get_session_stats().result().subscriber_stats()) {
    if (stats.has_inbound_rtp()) packets += stats.inbound_rtp().received().packets_received();
  }
  return packets;
}

Room::~Room() {
  if (client_ && listener_ != 0) client_->remove_listener(listener_);
  events_->close();
}

Status Room::set_key(const std::string& identity, int index, std::span<const std::uint8_t> key) {
  proto::FfiRequest request;
  auto* e2ee = request.mutable_e2ee();
  e2ee->set_room_handle(room_.id());
  auto* set = e2ee->mutable_set_key();
  set->set_participant_identity(identity);
  set->set_key(std::string(reinterpret_cast<const char*>(key.data()), key.size()));
  set->set_key_index(index);
  auto answer = client_->request(request);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_e2ee() || !answer->e2ee().has_set_key()) return fail("the key provider refused the key");
  return {};
}

Result<std::vector<proto::FrameCryptor>> Room::frame_cryptors() {
  proto::FfiRequest request;
  request.mutable_e2ee()->set_room_handle(room_.id());
  request.mutable_e2ee()->mutable_manager_get_frame_cryptors();
  auto answer = client_->request(request);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_e2ee() || !answer->e2ee().has_manager_get_frame_cryptors()) return fail("the room listed no frame cryptors");
  const auto& list = answer->e2ee().manager_get_frame_cryptors().frame_cryptors();
  return std::vector<proto::FrameCryptor>(list.begin(), list.end());
}

Status Room::set_key_index(const std::string& identity, int index) {
  auto cryptors = frame_cryptors();
  if (!cryptors) return std::unexpected(cryptors.error());
  for (const auto& cryptor : *cryptors) {
    if (cryptor.participant_identity() != identity) continue;
    proto::FfiRequest request;
    request.mutable_e2ee()->set_room_handle(room_.id());
    auto* set = request.mutable_e2ee()->mutable_cryptor_set_key_index();
    set->set_participant_identity(identity);
    set->set_track_sid(cryptor.track_sid());
    set->set_key_index(index);
    auto answer = client_->request(request);
    if (!answer) return std::unexpected(answer.error());
  }
  return {};
}

Status Room::disconnect() {
  auto answer = client_->request_async(
      [&](proto::FfiRequest& request, std::uint64_t id) {
        request.mutable_disconnect()->set_room_handle(room_.id());
        request.mutable_disconnect()->set_request_async_id(id);
      },
      request_limit);
  events_->close();
  // A room that was left is of no further use: its handles go now rather than with the last
  // holder of this object. (The library's media engine stays all the same. In livekit-ffi 0.12.73
  // a room's session holds itself: its encryption manager, a part of it, keeps a state callback
  // that holds the session, and nothing clears it on close, encrypted room or not. So every room
  // ever connected keeps its engine, its closed peer connections and the peer-connection factory
  // with its synthetic audio device, whose 10 ms timer runs from the factory's start to its end,
  // playing or not, for the life of the process. No handle of ours holds it, no request releases
  // it (a dispose request closes rooms, not sessions; the asynchronous one ends the process), and
  // the releases up to 0.12.76 predate the library's fix, rust-sdks #1405; the newest one,
  // 0.12.80, keeps the engine all the same. An encrypted room also keeps a thread of each of its
  // frame cryptors, one per track sent or received, for the same reason: the kept peer
  // connections' senders and receivers hold them; unpublishing the track first frees none.)
  local_participant_.reset();
  room_.reset();
  if (!answer) return std::unexpected(answer.error());
  return {};
}

Result<std::unique_ptr<AudioSource>> AudioSource::create(std::shared_ptr<FfiClient> client) {
  proto::FfiRequest request;
  auto* make = request.mutable_new_audio_source();
  make->set_type(proto::AUDIO_SOURCE_NATIVE);
  auto* options = make->mutable_options();
  options->set_echo_cancellation(false);
  options->set_noise_suppression(false);
  options->set_auto_gain_control(false);
  make->set_sample_rate(sample_rate);
  make->set_num_channels(1);
  // No queue: each 10 ms frame goes on to the encoder when it is captured. A queue is drained by a
  // timer of its own, so every burst or stall of the capture stays in it as delay for the rest of
  // the call, and its timer adds up to a frame more. Without a queue the source also has no capture
  // thread, and only so is it safe to release: a queued source frees its buffer before it stops
  // that thread's 10 ms task, which then copies from (and erases in) freed memory, and closing a
  // call crashed now and then in the library's memcpy or in heap corruption found later.
  make->set_queue_size_ms(0);
  auto answer = client->request(request);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_new_audio_source()) return fail("livekit-ffi made no audio source");
  auto source = std::unique_ptr<AudioSource>(new AudioSource());
  source->client_ = client;
  source->source_ = client->own(answer->new_audio_source().source().handle());
  return source;
}

AudioSource::~AudioSource() {
  if (in_flight_ && !finish_in_flight()) {
    // No answer: the library may still read the samples, so they are left to it rather than freed.
    for (auto& buffer : buffers_) new std::vector<std::int16_t>(std::move(buffer));
  }
}

Status AudioSource::finish_in_flight() {
  if (!in_flight_) return {};
  auto answer = client_->await_async(std::move(*in_flight_), request_limit);
  in_flight_.reset();
  if (!answer) return std::unexpected(answer.error());
  if (answer->capture_audio_frame().has_error()) return fail("the audio source refused the frame", answer->capture_audio_frame().error());
  return {};
}

bool AudioSource::ready(std::chrono::microseconds limit) { return !in_flight_ || client_->answered(*in_flight_, limit); }

Status AudioSource::capture(std::span<const std::int16_t> samples) {
  Status previous = finish_in_flight();
  std::vector<std::int16_t>& buffer = buffers_[next_buffer_];
  buffer.assign(samples.begin(), samples.end());
  auto sent = client_->send_async_encoded(
      request_bytes_,
      [&](std::string& bytes, std::uint64_t id) {
        encode_audio_frame_request({source_.id(), id, reinterpret_cast<std::uint64_t>(buffer.data()), 1, sample_rate,
                                    static_cast<std::uint32_t>(buffer.size())},
                                   bytes);
      },
      &is_audio_frame_response);
  if (!sent) return std::unexpected(sent.error());
  in_flight_ = std::move(*sent);
  next_buffer_ = 1 - next_buffer_;
  return previous;
}

Result<LocalTrack> publish_audio_track(Room& room, const AudioSource& source, const std::string& name) {
  auto client = room.client();
  proto::FfiRequest request;
  request.mutable_create_audio_track()->set_name(name);
  request.mutable_create_audio_track()->set_source_handle(source.handle_id());
  auto made = client->request(request);
  if (!made) return std::unexpected(made.error());
  if (!made->has_create_audio_track()) return fail("livekit-ffi made no audio track");
  LocalTrack local;
  local.track = client->own(made->create_audio_track().track().handle());
  auto published = client->request_async(
      [&](proto::FfiRequest& publish, std::uint64_t id) {
        auto* p = publish.mutable_publish_track();
        p->set_local_participant_handle(room.local_participant_id());
        p->set_track_handle(local.track.id());
        p->mutable_options()->set_source(proto::SOURCE_MICROPHONE);
        p->set_request_async_id(id);
      },
      request_limit);
  if (!published) return std::unexpected(published.error());
  const auto& done = published->publish_track();
  if (done.has_error()) return fail("the LiveKit room refused the track", done.error());
  local.publication = client->own(done.publication().handle());
  local.sid = done.publication().info().sid();
  return local;
}

Result<std::unique_ptr<AudioStream>> AudioStream::open(std::shared_ptr<FfiClient> client, FfiHandleId track_handle,
                                                       FrameSink sink) {
  auto stream = std::unique_ptr<AudioStream>(new AudioStream());
  stream->client_ = client;
  stream->delivery_->sink = std::move(sink);
  proto::FfiRequest request;
  auto* make = request.mutable_new_audio_stream();
  make->set_track_handle(track_handle);
  make->set_type(proto::AUDIO_STREAM_NATIVE);
  make->set_sample_rate(AudioSource::sample_rate);
  make->set_num_channels(1);
  // Frames of 10 ms as the mixer plays them: the library's default gathers longer ones first, which
  // adds their length to every remote sound's way to the speaker.
  make->set_frame_size_ms(10);
  // Frames that arrive before the answer names the stream are not kept.
  auto handle = std::make_shared<std::atomic<FfiHandleId>>(0);
  auto delivery = stream->delivery_;
  stream->listener_ = client->add_listener([delivery, handle, client](const proto::FfiEvent& event) {
    if (!event.has_audio_stream_event()) return;
    const auto& e = event.audio_stream_event();
    if (e.stream_handle() != handle->load()) return;
    if (e.has_frame_received()) {
      OwnedHandle frame = client->own(e.frame_received().frame().handle());
      const auto& info = e.frame_received().frame().info();
      const auto* pcm = reinterpret_cast<const std::int16_t*>(info.data_ptr());
      const std::size_t channels = std::max<std::uint32_t>(1, info.num_channels());
      std::lock_guard lock(delivery->mutex);
      if (!delivery->sink) return;
      auto& samples = delivery->samples;
      samples.resize(info.samples_per_channel());
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(pcm[i * channels]) / 32767.0f;
      delivery->sink(samples);
    } else if (e.has_eos()) {
      std::lock_guard lock(delivery->mutex);
      delivery->sink = nullptr;
    }
  });
  auto answer = client->request(request);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_new_audio_stream()) return fail("livekit-ffi made no audio stream");
  stream->stream_ = client->own(answer->new_audio_stream().stream().handle());
  handle->store(stream->stream_.id());
  return stream;
}

AudioStream::~AudioStream() {
  if (client_ && listener_ != 0) client_->remove_listener(listener_);
  // A listener already running may still hold the delivery: it finds no sink once this returns.
  FrameSink released;
  {
    std::lock_guard lock(delivery_->mutex);
    released = std::move(delivery_->sink);
    delivery_->sink = nullptr;
  }
}

}  // namespace lk
