/*
 * Carries video between the program and livekit-ffi in both directions, through protobuf requests
 * on an FfiClient. Outgoing, publish_video_track makes a track over the handle of an existing
 * VideoSource and publishes it, while capture_i420 feeds pictures to that source. Incoming,
 * VideoStream::open registers an event listener that moves decoded frames into a queue, and the
 * reader takes them out with next. The listener and the reader share only that queue, its mutex
 * and its condition variable.
 */
#include "livekit/video.h"

#include <atomic>

namespace lk {

namespace {

// Frames a remote stream keeps for a slow reader; older ones are released.
constexpr std::size_t kept_remote_frames = 2;

}  // namespace

Result<std::unique_ptr<VideoSource>> VideoSource::create(std::shared_ptr<FfiClient> client, std::uint32_t width,
                                                         std::uint32_t height, bool screencast) {
  proto::FfiRequest request;
  auto* make = request.mutable_new_video_source();
  make->set_type(proto::VIDEO_SOURCE_NATIVE);
  make->mutable_resolution()->set_width(width);
  make->mutable_resolution()->set_height(height);
  make->set_is_screencast(screencast);
  auto answer = client->request(request);
  if (!answer) return std::unexpected(answer.error());
  // Reading an unset protobuf submessage gives a default instance, not an error, so without this
  // check an answer of another kind would pass for a source with handle 0.
  if (!answer->has_new_video_source()) return fail("livekit-ffi made no video source");
  auto source = std::unique_ptr<VideoSource>(new VideoSource());
  source->client_ = client;
  source->source_ = client->own(answer->new_video_source().source().handle());
  return source;
}

// `data` must point to at least layout.total_size() bytes: the plane addresses are computed from
// the layout alone and handed over as plain integers.
Status VideoSource::capture_i420(const std::uint8_t* data, const I420Layout& layout, std::int64_t timestamp_us) {
  proto::FfiRequest request;
  auto* capture = request.mutable_capture_video_frame();
  capture->set_source_handle(source_.id());
  capture->set_timestamp_us(timestamp_us);
  capture->set_rotation(proto::VIDEO_ROTATION_0);
  auto* buffer = capture->mutable_buffer();
  buffer->set_type(proto::I420);
  buffer->set_width(layout.width);
  buffer->set_height(layout.height);
  buffer->set_data_ptr(reinterpret_cast<std::uint64_t>(data));
  buffer->set_stride(layout.width);
  const std::uint8_t* plane = data;
  // Stride and byte size of Y, U and V in memory order; `plane` advances by each size. A 5×3
  // picture has 3×2 chroma, so the sizes are 15, 6 and 6, the strides 5, 3 and 3, and the planes
  // start at offsets 0, 15 and 21 of 27 bytes.
  const std::pair<std::uint32_t, std::size_t> planes[3] = {
      {layout.width, layout.luma_size()}, {layout.chroma_width(), layout.chroma_size()}, {layout.chroma_width(), layout.chroma_size()}};
  for (const auto& [stride, size] : planes) {
    auto* component = buffer->add_components();
    component->set_data_ptr(reinterpret_cast<std::uint64_t>(plane));
    component->set_stride(stride);
    component->set_size(static_cast<std::uint32_t>(size));
    plane += size;
  }
  auto answer = client_->request(request);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_capture_video_frame()) return fail("the video source refused the frame");
  return {};
}

// Works in two steps: a plain request makes the track, then an asynchronous one publishes it.
// `local` owns the track handle after the first, so a failure in the second drops it on return.
Result<LocalTrack> publish_video_track(Room& room, const VideoSource& source, const VideoPublishOptions& options) {
  auto client = room.client();
  proto::FfiRequest request;
  request.mutable_create_video_track()->set_name(options.name);
  request.mutable_create_video_track()->set_source_handle(source.handle_id());
  auto made = client->request(request);
  if (!made) return std::unexpected(made.error());
  if (!made->has_create_video_track()) return fail("livekit-ffi made no video track");
  LocalTrack local;
  local.track = client->own(made->create_video_track().track().handle());
  auto published = client->request_async(
      [&](proto::FfiRequest& publish, std::uint64_t id) {
        auto* p = publish.mutable_publish_track();
        p->set_local_participant_handle(room.local_participant_id());
        p->set_track_handle(local.track.id());
        auto* o = p->mutable_options();
        o->set_source(options.source);
        o->set_video_codec(options.codec);
        o->set_simulcast(options.simulcast);
        if (options.encoding) {
          o->mutable_video_encoding()->set_max_bitrate(options.encoding->max_bitrate);
          o->mutable_video_encoding()->set_max_framerate(options.encoding->max_framerate);
        }
        p->set_request_async_id(id);
      },
      request_limit);
  if (!published) return std::unexpected(published.error());
  const auto& done = published->publish_track();
  // A reply in time is not yet success: the room's refusal arrives inside the publish message.
  if (done.has_error()) return fail("the LiveKit room refused the track", done.error());
  local.publication = client->own(done.publication().handle());
  local.sid = done.publication().info().sid();
  return local;
}

Status unpublish_track(Room& room, const std::string& track_sid) {
  auto answer = room.client()->request_async(
      [&](proto::FfiRequest& request, std::uint64_t id) {
        auto* u = request.mutable_unpublish_track();
        u->set_local_participant_handle(room.local_participant_id());
        u->set_track_sid(track_sid);
        u->set_stop_on_unpublish(true);
        u->set_request_async_id(id);
      },
      request_limit);
  if (!answer) return std::unexpected(answer.error());
  if (answer->unpublish_track().has_error()) return fail("the LiveKit room did not withdraw the track", answer->unpublish_track().error());
  return {};
}

Result<std::unique_ptr<VideoStream>> VideoStream::open(std::shared_ptr<FfiClient> client, FfiHandleId track_handle) {
  auto stream = std::unique_ptr<VideoStream>(new VideoStream());
  stream->client_ = client;
  proto::FfiRequest request;
  auto* make = request.mutable_new_video_stream();
  make->set_track_handle(track_handle);
  make->set_type(proto::VIDEO_STREAM_NATIVE);
  make->set_format(proto::I420);
  make->set_normalize_stride(true);
  // Frames that arrive before the answer names the stream are not kept.
  auto handle = std::make_shared<std::atomic<FfiHandleId>>(0);
  auto frames = stream->frames_;
  // Registered before the request goes out, so that no event after the handle is stored can be
  // missed. The lambda shares `frames` and `handle` by pointer and never touches the VideoStream
  // itself.
  stream->listener_ = client->add_listener([frames, handle, client](const proto::FfiEvent& event) {
    if (!event.has_video_stream_event()) return;
    const auto& e = event.video_stream_event();
    // `handle` stays 0 until the answer is stored, and events of other streams reach this listener
    // too; both cases are dropped here.
    if (e.stream_handle() != handle->load()) return;
    if (e.has_frame_received()) {
      const auto& owned = e.frame_received().buffer();
      const auto& info = owned.info();
      I420Frame frame;
      frame.buffer = client->own(owned.handle());
      frame.width = info.width();
      frame.height = info.height();
      if (info.type() != proto::I420 || info.components_size() < 3) return;  // released with `frame`
      for (int i = 0; i < 3; ++i) {
        frame.planes[i] = reinterpret_cast<const std::uint8_t*>(info.components(i).data_ptr());
        frame.strides[i] = info.components(i).stride();
      }
      std::lock_guard lock(frames->mutex);
      // With two frames kept, a third arrival releases the first, and the reader next gets the
      // second.
      frames->queue.push_back(std::move(frame));
      while (frames->queue.size() > kept_remote_frames) frames->queue.pop_front();
    } else if (e.has_eos()) {
      std::lock_guard lock(frames->mutex);
      frames->ended = true;
    }
    frames->wake.notify_all();
  });
  auto answer = client->request(request);
  // On this failure and the next, `stream` is destroyed and its destructor takes the listener off
  // again.
  if (!answer) return std::unexpected(answer.error());
  if (!answer->has_new_video_stream()) return fail("livekit-ffi made no video stream");
  stream->stream_ = client->own(answer->new_video_stream().stream().handle());
  handle->store(stream->stream_.id());
  return stream;
}

VideoStream::~VideoStream() {
  // The destructor body runs before the members are destroyed, so the listener is removed while
  // the stream handle is still owned.
  if (client_ && listener_ != 0) client_->remove_listener(listener_);
}

std::optional<I420Frame> VideoStream::next(std::chrono::milliseconds limit) {
  std::unique_lock lock(frames_->mutex);
  // The predicate guards against spurious wakes and returns at once when a frame is already
  // queued. Frames queued before the end are still handed out; an empty result can also mean a
  // timeout, which ended() tells apart.
  frames_->wake.wait_for(lock, limit, [&] { return frames_->ended || !frames_->queue.empty(); });
  if (frames_->queue.empty()) return std::nullopt;
  auto frame = std::move(frames_->queue.front());
  frames_->queue.pop_front();
  return frame;
}

bool VideoStream::ended() const {
  std::lock_guard lock(frames_->mutex);
  return frames_->ended && frames_->queue.empty();
}

}  // namespace lk
