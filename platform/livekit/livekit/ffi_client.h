// The FFI request and event layer over livekit-ffi: one client per process. Requests are protobuf
// messages answered at once; asynchronous ones carry an id of ours (`request_async_id`) and finish
// with the library's callback event of that id. The library calls back on its own threads; the
// client parses each event there and hands it to the "livekit-events" thread, which completes the
// waiting request or passes the event to the listeners. The events of the audio path, which come
// every 10 ms, skip that hand-over: an audio frame's capture callback wakes its waiting request and
// a remote audio stream's events reach the listeners on the library's thread. Every handle the
// library gives out is owned by one `OwnedHandle`, which drops it exactly once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "livekit/error.h"
#include "livekit/ffi_library.h"
#include "livekit_ffi.pb.h"

namespace lk {

namespace proto = livekit::proto;

class FfiClient;

// A library handle; dropped once, when the last owner goes (moves transfer it, copies do not exist).
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(std::shared_ptr<FfiClient> client, FfiHandleId id) : client_(std::move(client)), id_(id) {}
  OwnedHandle(OwnedHandle&& other) noexcept : client_(std::move(other.client_)), id_(std::exchange(other.id_, 0)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  FfiHandleId id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset();

 private:
  std::shared_ptr<FfiClient> client_;
  FfiHandleId id_ = 0;
};

class FfiClient : public std::enable_shared_from_this<FfiClient> {
  struct Pending;

 public:
  using Listener = std::function<void(const proto::FfiEvent&)>;

  // An asynchronous request sent and not yet awaited (see send_async).
  class AsyncCall {
   public:
    explicit operator bool() const { return waiting_ != nullptr; }

   private:
    friend class FfiClient;
    std::uint64_t id_ = 0;
    std::shared_ptr<Pending> waiting_;
  };

  // The process's client: the library at `ffi_library_path()` loaded and initialised on first use.
  // A load failure is kept and answered to every later caller.
  static Result<std::shared_ptr<FfiClient>> shared();

  ~FfiClient();
  FfiClient(const FfiClient&) = delete;
  FfiClient& operator=(const FfiClient&) = delete;

  // One request answered at once. The response's own buffer is released before this returns.
  Result<proto::FfiResponse> request(const proto::FfiRequest& request);

  // An asynchronous request: `build` receives our id for the request's `request_async_id`; the
  // result is the callback event carrying that id, or an error when the answer or the callback fails
  // or the callback does not arrive within `limit`.
  Result<proto::FfiEvent> request_async(const std::function<void(proto::FfiRequest&, std::uint64_t)>& build,
                                        std::chrono::milliseconds limit);
  // request_async in two steps, so the caller goes on while the library works: the request sent,
  // and later its callback awaited. Every call sent is awaited once; until then its callback waits
  // for it.
  Result<AsyncCall> send_async(const std::function<void(proto::FfiRequest&, std::uint64_t)>& build);
  // send_async for a request the caller writes as bytes (the audio frame's, see
  // audio_frame_request.h): `encode` replaces `bytes` with the request for our id, and `accepted`
  // says whether the response's bytes answer it.
  Result<AsyncCall> send_async_encoded(std::string& bytes, const std::function<void(std::string&, std::uint64_t)>& encode,
                                       bool (*accepted)(std::string_view response));
  Result<proto::FfiEvent> await_async(AsyncCall call, std::chrono::milliseconds limit);
  // Whether the call's callback arrived, waiting at most `limit` for it; the call stays to be awaited.
  bool answered(const AsyncCall& call, std::chrono::microseconds limit);

  OwnedHandle own(FfiHandleId id) { return OwnedHandle(shared_from_this(), id); }
  OwnedHandle own(const proto::FfiOwnedHandle& handle) { return own(handle.id()); }
  bool drop_handle(FfiHandleId id);

  // Events that are no callback of a waiting request, on the "livekit-events" thread in arrival
  // order, except audio stream events, which a library thread delivers (in order for each stream):
  // a listener may run on two threads at once. The returned id removes the listener.
  std::uint64_t add_listener(Listener listener);
  void remove_listener(std::uint64_t id);

  // Called by the library's callback (any thread).
  void on_library_event(const std::uint8_t* data, std::size_t len);

 private:
  explicit FfiClient(FfiEntryPoints entry);
  void dispatch_loop();
  void dispatch(proto::FfiEvent event);
  AsyncCall register_pending();
  void forget_pending(std::uint64_t id);

  FfiEntryPoints entry_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<proto::FfiEvent> queue_;
  bool stopping_ = false;
  std::uint64_t next_async_id_ = 1;
  struct Pending {
    std::optional<proto::FfiEvent> event;
    std::condition_variable answered;
  };
  // Completes the waiting request of a callback event; false when none waits for it.
  bool complete_pending(proto::FfiEvent& event);
  void notify_listeners(const proto::FfiEvent& event);
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  std::mutex listeners_mutex_;
  std::uint64_t next_listener_id_ = 1;
  // Replaced, never changed in place: the dispatcher walks the map it took without copying it.
  std::shared_ptr<const std::map<std::uint64_t, Listener>> listeners_ = std::make_shared<const std::map<std::uint64_t, Listener>>();
  std::thread dispatcher_;
};

// The async id of a callback event, when it is one.
std::optional<std::uint64_t> callback_async_id(const proto::FfiEvent& event);

}  // namespace lk
