/*
 * Turns room events about remote tracks into decoder threads and a table of latest frames that
 * readers can poll. A publication has to be recorded first, because a subscription looks up its
 * kind there; each subscription then starts a numbered receiver, whose frames are checked against
 * the registered receiver and the publication before they are stored. Events first change the
 * publication or receiver table and only then drop frames, so a late frame cannot slip back in.
 * The receivers lock is the only one held while another is taken; the publication and frame locks
 * are never held together.
 */
#include "call/remote_video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <system_error>

#include "livekit/video.h"

namespace tovren {

namespace {

using namespace std::chrono_literals;

// How long a receiver waits for a frame before it looks at its stop flag again.
constexpr auto receiver_check = 100ms;

}  // namespace

// Unknown sources leave no entry, so a later subscription to such a track finds no kind and just
// releases its handle. A repeated call for a known track updates kind and mute state but leaves
// the subscribed flag as it was.
void RemoteVideo::publication_known(const std::string& identity, const std::string& track_sid, int source, bool muted) {
  std::optional<RemoteVideoKind> kind;
  if (source == lk::proto::SOURCE_CAMERA) kind = RemoteVideoKind::Camera;
  if (source == lk::proto::SOURCE_SCREENSHARE) kind = RemoteVideoKind::ScreenShare;
  if (!kind) return;
  std::lock_guard lock(publications_mutex_);
  auto& publication = publications_[identity][track_sid];
  publication.kind = *kind;
  publication.muted = muted;
}

std::optional<RemoteVideoKind> RemoteVideo::kind_of(const std::string& identity, const std::string& track_sid) const {
  std::lock_guard lock(publications_mutex_);
  auto participant = publications_.find(identity);
  if (participant == publications_.end()) return std::nullopt;
  auto publication = participant->second.find(track_sid);
  if (publication == participant->second.end()) return std::nullopt;
  return publication->second.kind;
}

void RemoteVideo::track_subscribed(const std::string& identity, const std::string& track_sid, std::uint64_t track_handle) {
  std::optional<RemoteVideoKind> kind;
  {
    std::lock_guard lock(publications_mutex_);
    auto participant = publications_.find(identity);
    if (participant != publications_.end()) {
      if (auto publication = participant->second.find(track_sid); publication != participant->second.end()) {
        publication->second.subscribed = true;
        kind = publication->second.kind;
      }
    }
  }
  if (!kind) {
    lk::OwnedHandle(client_, track_handle).reset();  // not a camera or screen share
    return;
  }
  const bool screen = *kind == RemoteVideoKind::ScreenShare;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::optional<Receiver> replaced;
  {
    std::lock_guard lock(receivers_mutex_);
    // Numbers start at 1 and are not reused, so two receivers of the same track SID stay
    // distinguishable. If receiver 1 ends after receiver 2 has stored a frame, its final drop asks
    // for number 1, finds 2 and leaves the frame alone.
    const std::uint64_t number = ++next_receiver_number_;
    Receiver receiver{track_sid, number, stop, {}};
    try {
      // The thread starts while the receivers lock is held, so its first store waits until the
      // slot below is filled; otherwise that frame would be rejected as coming from an
      // unregistered receiver. The raw this pointer stays valid because the destructor joins the
      // registered threads.
      receiver.thread = std::thread(&RemoteVideo::run_receiver, this, identity, *kind, track_sid, number, track_handle, stop);
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "Tovren MatrixRTC: no receiver for the video of %s: %s\n", identity.c_str(), e.what());
      // No thread took over the handle, so it is released here. An earlier receiver of this kind
      // keeps its slot.
      lk::OwnedHandle(client_, track_handle).reset();
      return;
    }
    auto& slot = receivers_[{identity, screen}];
    // A slot just created by the lookup has no thread and an empty SID, so nothing is replaced. An
    // existing receiver must be moved out before the assignment, since assigning over a joinable
    // std::thread terminates the process.
    if (slot.thread.joinable() || !slot.track_sid.empty()) replaced = std::move(slot);
    slot = std::move(receiver);
  }
  if (replaced) {
    drop_remote_frame_if_current(*kind, identity, replaced->track_sid, replaced->receiver_number);
    stop_receiver(std::move(replaced));
  }
}

// Tries both slots because the caller knows the SID but not necessarily the kind. The SID must
// match, so a late event for an old track does not stop the receiver that has replaced it.
std::optional<RemoteVideo::Receiver> RemoteVideo::take_receiver(const std::string& identity, const std::string& track_sid) {
  std::lock_guard lock(receivers_mutex_);
  for (bool screen : {false, true}) {
    auto it = receivers_.find({identity, screen});
    if (it == receivers_.end() || it->second.track_sid != track_sid) continue;
    Receiver taken = std::move(it->second);
    receivers_.erase(it);
    return taken;
  }
  return std::nullopt;
}

// Must be called without the receivers lock: the thread may be waiting for that lock in
// store_remote_frame, and the join would then deadlock. An empty optional is a no-op.
void RemoteVideo::stop_receiver(std::optional<Receiver> receiver) {
  if (!receiver) return;
  if (receiver->stop) receiver->stop->store(true);
  if (receiver->thread.joinable()) receiver->thread.join();
}

void RemoteVideo::track_unsubscribed(const std::string& identity, const std::string& track_sid) {
  auto kind = kind_of(identity, track_sid);
  {
    std::lock_guard lock(publications_mutex_);
    if (auto participant = publications_.find(identity); participant != publications_.end()) {
      if (auto publication = participant->second.find(track_sid); publication != participant->second.end()) publication->second.subscribed = false;
    }
  }
  // The flag is cleared before the drop, so a frame arriving in between is either dropped here or
  // refused by the store.
  if (kind) drop_remote_frame_for_track(*kind, identity, track_sid);
  stop_receiver(take_receiver(identity, track_sid));
}

void RemoteVideo::track_unpublished(const std::string& identity, const std::string& track_sid) {
  // The kind is read before the entry is erased, as it cannot be looked up afterwards.
  auto kind = kind_of(identity, track_sid);
  {
    std::lock_guard lock(publications_mutex_);
    if (auto participant = publications_.find(identity); participant != publications_.end()) {
      participant->second.erase(track_sid);
      if (participant->second.empty()) publications_.erase(participant);
    }
  }
  if (kind) drop_remote_frame_for_track(*kind, identity, track_sid);
  stop_receiver(take_receiver(identity, track_sid));
}

void RemoteVideo::track_muted(const std::string& identity, const std::string& track_sid, bool muted) {
  std::optional<RemoteVideoKind> kind;
  {
    std::lock_guard lock(publications_mutex_);
    auto participant = publications_.find(identity);
    if (participant == publications_.end()) return;
    auto publication = participant->second.find(track_sid);
    if (publication == participant->second.end()) return;
    publication->second.muted = muted;
    kind = publication->second.kind;
  }
  // The receiver keeps decoding while muted and its frames are refused. After unmuting, the next
  // decoded frame fills the table again.
  if (muted) drop_remote_frame_for_track(*kind, identity, track_sid);
}

void RemoteVideo::participant_left(const std::string& identity) {
  {
    std::lock_guard lock(publications_mutex_);
    publications_.erase(identity);
  }
  std::vector<Receiver> stopped;
  {
    std::lock_guard lock(receivers_mutex_);
    for (bool screen : {false, true}) {
      if (auto it = receivers_.find({identity, screen}); it != receivers_.end()) {
        stopped.push_back(std::move(it->second));
        receivers_.erase(it);
      }
    }
  }
  for (auto& receiver : stopped) stop_receiver(std::move(receiver));
  // Runs after the joins, when none of the stopped threads can store another frame.
  forget_remote_frames(identity);
}

void RemoteVideo::stop_all() {
  std::map<ReceiverKey, Receiver> stopped;
  {
    std::lock_guard lock(receivers_mutex_);
    // Emptying the table under the lock and joining outside it lets the threads finish; stores
    // still under way find no slot and give up.
    stopped.swap(receivers_);
  }
  for (auto& [key, receiver] : stopped) stop_receiver(std::move(receiver));
}

void RemoteVideo::run_receiver(std::string identity, RemoteVideoKind kind, std::string track_sid, std::uint64_t receiver_number,
                               std::uint64_t track_handle, std::shared_ptr<std::atomic<bool>> stop) {
  pthread_setname_np(pthread_self(), "remote-video");
  // Owns the handle for the whole function, so every return releases it.
  lk::OwnedHandle track(client_, track_handle);
  auto stream = lk::VideoStream::open(client_, track.id());
  if (!stream) {
    std::fprintf(stderr, "Tovren MatrixRTC: the video of %s could not be opened: %s\n", identity.c_str(), stream.error().full_text().c_str());
    return;
  }
  while (!stop->load()) {
    auto decoded = (*stream)->next(receiver_check);
    if (!decoded) {
      // An empty result means either a timeout or the end of the stream; only the end leaves the
      // loop.
      if ((*stream)->ended()) break;
      continue;
    }
    if (decoded->width == 0 || decoded->height == 0) continue;
    store_remote_frame(identity, kind, RemoteVideoFrame{track_sid, bgra_from_i420(*decoded), receiver_number, decoded->width, decoded->height});
  }
  // A receiver whose stream ended by itself stays registered with a joinable thread until an
  // event, a replacement or stop_all collects it.
  drop_remote_frame_if_current(kind, identity, track_sid, receiver_number);
}

void RemoteVideo::store_remote_frame(const std::string& identity, RemoteVideoKind kind, RemoteVideoFrame frame) {
  // Held until the frame is stored, so the checks and the write are one step for anyone changing
  // the receiver table.
  std::lock_guard receivers(receivers_mutex_);
  auto receiver = receivers_.find({identity, kind == RemoteVideoKind::ScreenShare});
  if (receiver == receivers_.end() || receiver->second.track_sid != frame.track_sid ||
      receiver->second.receiver_number != frame.receiver_number) {
    return;  // from a receiver that has been replaced or removed
  }
  {
    std::lock_guard lock(publications_mutex_);
    auto participant = publications_.find(identity);
    if (participant == publications_.end()) return;
    auto publication = participant->second.find(frame.track_sid);
    if (publication == participant->second.end() || publication->second.kind != kind || !publication->second.subscribed ||
        publication->second.muted) {
      return;
    }
  }
  auto& table = frames_of(kind);
  std::lock_guard lock(table.mutex);
  table.by_identity[identity] = std::move(frame);
}

void RemoteVideo::drop_remote_frame_if_current(RemoteVideoKind kind, const std::string& identity, const std::string& track_sid,
                                               std::uint64_t receiver_number) {
  auto& table = frames_of(kind);
  std::lock_guard lock(table.mutex);
  auto it = table.by_identity.find(identity);
  if (it != table.by_identity.end() && it->second.track_sid == track_sid && it->second.receiver_number == receiver_number) {
    table.by_identity.erase(it);
  }
}

void RemoteVideo::drop_remote_frame_for_track(RemoteVideoKind kind, const std::string& identity, const std::string& track_sid) {
  // Waits for a store that passed its checks before the publication changed, so its frame is
  // erased here too.
  std::lock_guard receivers(receivers_mutex_);
  auto& table = frames_of(kind);
  std::lock_guard lock(table.mutex);
  auto it = table.by_identity.find(identity);
  if (it != table.by_identity.end() && it->second.track_sid == track_sid) table.by_identity.erase(it);
}

void RemoteVideo::forget_remote_frames(const std::string& identity) {
  for (auto kind : {RemoteVideoKind::Camera, RemoteVideoKind::ScreenShare}) {
    auto& table = frames_of(kind);
    std::lock_guard lock(table.mutex);
    table.by_identity.erase(identity);
  }
}

std::vector<std::string> RemoteVideo::identities(RemoteVideoKind kind) const {
  std::map<std::string, std::vector<std::string>> published;  // identity -> SIDs of that kind
  {
    std::lock_guard lock(publications_mutex_);
    for (const auto& [identity, tracks] : publications_) {
      for (const auto& [sid, publication] : tracks) {
        if (publication.kind == kind) published[identity].push_back(sid);
      }
    }
  }
  std::vector<std::string> out;
  const auto& table = frames_of(kind);
  std::lock_guard lock(table.mutex);
  for (const auto& [identity, frame] : table.by_identity) {
    auto it = published.find(identity);
    if (it == published.end()) continue;
    // The frame must belong to a track still published with this kind; a leftover from another SID
    // does not list the participant.
    if (std::find(it->second.begin(), it->second.end(), frame.track_sid) != it->second.end()) out.push_back(identity);
  }
  return out;
}

std::optional<RemoteVideoFrame> RemoteVideo::frame(RemoteVideoKind kind, const std::string& identity) const {
  std::optional<RemoteVideoFrame> found;
  {
    const auto& table = frames_of(kind);
    std::lock_guard lock(table.mutex);
    auto it = table.by_identity.find(identity);
    if (it == table.by_identity.end()) return std::nullopt;
    found = it->second;
  }
  // The publication is checked after the frame lock is released, so a track unpublished in the
  // meantime yields no frame.
  std::lock_guard lock(publications_mutex_);
  auto participant = publications_.find(identity);
  if (participant == publications_.end()) return std::nullopt;
  auto publication = participant->second.find(found->track_sid);
  if (publication == participant->second.end() || publication->second.kind != kind) return std::nullopt;
  return found;
}

}  // namespace tovren
