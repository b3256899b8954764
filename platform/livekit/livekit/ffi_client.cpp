/*
 * Tracks each asynchronous request as an entry in pending_, entered before the library sees the
 * request, filled by complete_pending on whichever thread handles the callback, and erased by
 * await_async or a failed send. mutex_ guards that map, the event queue and stopping_;
 * listeners_mutex_ guards the listener map's pointer and its next id. Listeners run under neither.
 * One dispatcher thread, started by the constructor, drains the queue until the destructor sets
 * stopping_.
 */
#include "livekit/ffi_client.h"

#include <pthread.h>

namespace lk {

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  // Without this check a self-move would drop the handle it is meant to keep.
  if (this != &other) {
    reset();
    client_ = std::move(other.client_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void OwnedHandle::reset() {
  if (id_ != 0 && client_) client_->drop_handle(id_);
  id_ = 0;
  client_.reset();
}

namespace {

// The client and the callback's way to it live until the process ends, never destroyed: the
// library's threads may call back at any moment, exit included.
std::weak_ptr<FfiClient>& callback_target() {
  static auto* target = new std::weak_ptr<FfiClient>();
  return *target;
}

void library_callback(const std::uint8_t* data, std::size_t len) {
  if (auto client = callback_target().lock()) client->on_library_event(data, len);
}

}  // namespace

Result<std::shared_ptr<FfiClient>> FfiClient::shared() {
  static auto* once_mutex = new std::mutex();
  static auto* made = new std::optional<Result<std::shared_ptr<FfiClient>>>();
  // Held through loading and initialising, so callers racing on first use wait and then get the
  // same result.
  std::lock_guard lock(*once_mutex);
  if (!*made) {
    auto entry = load_ffi_library(ffi_library_path());
    if (!entry) {
      *made = std::unexpected(entry.error());
    } else {
      std::shared_ptr<FfiClient> client(new FfiClient(*entry));
      // Set before initialize(), so that an event the library sends during that call already finds
      // the client.
      callback_target() = client;
      // The library's log records come to us (and are dropped) instead of going to standard
      // error: a failed request is logged with its whole content, frame keys included.
      entry->initialize(&library_callback, true, "tovren", ffi_version);
      *made = client;
    }
  }
  return **made;
}

FfiClient::FfiClient(FfiEntryPoints entry) : entry_(entry) {
  dispatcher_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "livekit-events");
    dispatch_loop();
  });
}

FfiClient::~FfiClient() {
  {
    // Changed under the lock, so the dispatcher cannot miss it between testing its condition and
    // going to sleep. Events still queued at this point are discarded, since the loop tests
    // stopping_ first.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (dispatcher_.joinable()) {
    // A thread cannot join itself, which is what would happen if the last reference were released
    // on the dispatcher.
    if (dispatcher_.get_id() == std::this_thread::get_id()) dispatcher_.detach();
    else dispatcher_.join();
  }
}

Result<proto::FfiResponse> FfiClient::request(const proto::FfiRequest& request) {
  std::string bytes;
  if (!request.SerializePartialToString(&bytes)) return fail("livekit-ffi request could not be encoded");
  const std::uint8_t* res_ptr = nullptr;
  std::size_t res_len = 0;
  const FfiHandleId buffer = entry_.request(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &res_ptr, &res_len);
  proto::FfiResponse response;
  const bool parsed = res_ptr != nullptr && response.ParsePartialFromArray(res_ptr, static_cast<int>(res_len));
  // Released only after parsing, which copies the content into `response`, and also when parsing
  // failed.
  if (buffer != 0) entry_.drop_handle(buffer);
  if (!parsed) return fail("livekit-ffi gave no readable answer");
  if (response.message_case() == proto::FfiResponse::MESSAGE_NOT_SET) return fail("livekit-ffi refused the request");
  return response;
}

Result<proto::FfiEvent> FfiClient::request_async(const std::function<void(proto::FfiRequest&, std::uint64_t)>& build,
                                                 std::chrono::milliseconds limit) {
  auto call = send_async(build);
  if (!call) return std::unexpected(call.error());
  return await_async(std::move(*call), limit);
}

// Entering the id before the request goes out matters: the callback may come on another thread
// before the send returns, and it must find its entry.
FfiClient::AsyncCall FfiClient::register_pending() {
  AsyncCall call;
  call.waiting_ = std::make_shared<Pending>();
  std::lock_guard lock(mutex_);
  call.id_ = next_async_id_++;
  pending_[call.id_] = call.waiting_;
  return call;
}

void FfiClient::forget_pending(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  pending_.erase(id);
}

Result<FfiClient::AsyncCall> FfiClient::send_async(const std::function<void(proto::FfiRequest&, std::uint64_t)>& build) {
  AsyncCall call = register_pending();
  proto::FfiRequest request;
  // `build` must store this id in the request; otherwise the callback matches no entry and the
  // wait runs to its limit.
  build(request, call.id_);
  auto answer = this->request(request);
  if (!answer) {
    forget_pending(call.id_);
    return std::unexpected(answer.error());
  }
  return call;
}

Result<FfiClient::AsyncCall> FfiClient::send_async_encoded(std::string& bytes,
                                                           const std::function<void(std::string&, std::uint64_t)>& encode,
                                                           bool (*accepted)(std::string_view response)) {
  AsyncCall call = register_pending();
  encode(bytes, call.id_);
  const std::uint8_t* res_ptr = nullptr;
  std::size_t res_len = 0;
  const FfiHandleId buffer = entry_.request(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &res_ptr, &res_len);
  // `accepted` reads the library's own buffer, so it has to run before the handle is dropped.
  const bool answered = res_ptr != nullptr && accepted({reinterpret_cast<const char*>(res_ptr), res_len});
  if (buffer != 0) entry_.drop_handle(buffer);
  if (!answered) {
    forget_pending(call.id_);
    return fail("livekit-ffi refused the request");
  }
  return call;
}

// Needs a call obtained from a successful send, as a default-constructed one has no entry to wait
// on. The entry is erased on timeout as well, so a callback arriving later is passed to the
// listeners like an ordinary event.
Result<proto::FfiEvent> FfiClient::await_async(AsyncCall call, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const bool arrived = call.waiting_->answered.wait_for(lock, limit, [&] { return call.waiting_->event.has_value(); });
  pending_.erase(call.id_);
  if (!arrived) return fail("livekit-ffi did not answer in time");
  return std::move(*call.waiting_->event);
}

// Takes neither the event nor the entry, so after true a following await_async returns without
// waiting.
bool FfiClient::answered(const AsyncCall& call, std::chrono::microseconds limit) {
  if (!call.waiting_) return false;
  std::unique_lock lock(mutex_);
  return call.waiting_->answered.wait_for(lock, limit, [&] { return call.waiting_->event.has_value(); });
}

bool FfiClient::drop_handle(FfiHandleId id) { return id != 0 && entry_.drop_handle(id); }

std::uint64_t FfiClient::add_listener(Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  const std::uint64_t id = next_listener_id_++;
  auto changed = std::make_shared<std::map<std::uint64_t, Listener>>(*listeners_);
  (*changed)[id] = std::move(listener);
  listeners_ = std::move(changed);
  return id;
}

// A walk already under way holds the previous map and may still call the removed listener after
// this returns, so what the listener uses must outlive that walk.
void FfiClient::remove_listener(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  auto changed = std::make_shared<std::map<std::uint64_t, Listener>>(*listeners_);
  changed->erase(id);
  listeners_ = std::move(changed);
}

void FfiClient::on_library_event(const std::uint8_t* data, std::size_t len) {
  proto::FfiEvent event;
  if (!event.ParsePartialFromArray(data, static_cast<int>(len))) return;
  if (event.message_case() == proto::FfiEvent::kLogs) return;
  // The audio path's events are handled here: a hand-over per 10 ms frame would wake one more
  // thread a hundred times a second for each direction.
  if (event.message_case() == proto::FfiEvent::kCaptureAudioFrame) {
    // When no request waits for it, the event falls through to the queue and reaches the listeners
    // from the dispatcher.
    if (complete_pending(event)) return;
  } else if (event.message_case() == proto::FfiEvent::kAudioStreamEvent) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    notify_listeners(event);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(event));
  }
  wake_.notify_one();
}

// Moves from `event` only when it returns true; after false the caller still has it whole to pass
// on.
bool FfiClient::complete_pending(proto::FfiEvent& event) {
  const auto id = callback_async_id(event);
  if (!id) return false;
  std::lock_guard lock(mutex_);
  auto it = pending_.find(*id);
  if (it == pending_.end()) return false;
  it->second->event = std::move(event);
  it->second->answered.notify_all();
  return true;
}

void FfiClient::notify_listeners(const proto::FfiEvent& event) {
  // Listeners run without the lock, so one may add or remove listeners: the walk keeps the map it
  // took (one per event, not a copy of every listener).
  std::shared_ptr<const std::map<std::uint64_t, Listener>> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  for (const auto& [id, listener] : *listeners) listener(event);
}

void FfiClient::dispatch_loop() {
  for (;;) {
    proto::FfiEvent event;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      event = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with mutex_ released, so a listener can itself send requests. It should not await a
    // callback that comes through the queue: this thread would have to deliver it, so the wait
    // could only time out.
    dispatch(std::move(event));
  }
}

void FfiClient::dispatch(proto::FfiEvent event) {
  if (complete_pending(event)) return;
  notify_listeners(event);
}

// An asynchronous request of a new kind needs its callback listed here. Without a case the event
// counts as no callback, goes to the listeners, and its request times out.
std::optional<std::uint64_t> callback_async_id(const proto::FfiEvent& event) {
  switch (event.message_case()) {
    case proto::FfiEvent::kConnect: return event.connect().async_id();
    case proto::FfiEvent::kDisconnect: return event.disconnect().async_id();
    case proto::FfiEvent::kDispose: return event.dispose().async_id();
    case proto::FfiEvent::kPublishTrack: return event.publish_track().async_id();
    case proto::FfiEvent::kUnpublishTrack: return event.unpublish_track().async_id();
    case proto::FfiEvent::kCaptureAudioFrame: return event.capture_audio_frame().async_id();
    case proto::FfiEvent::kGetStats: return event.get_stats().async_id();
    case proto::FfiEvent::kGetSessionStats: return event.get_session_stats().async_id();
    default: return std::nullopt;
  }
}

}  // namespace lk
