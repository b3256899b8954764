/*
 * Takes picture references from wanted to drawable. The gathering lists what the window needs,
 * avatar_needs_loading claims a reference in `avatar_requests`, and a fetch or the read of the
 * cache files brings its result back as a root update. Pictures then wait in `arrived` until one
 * delayed step copies them into a new `loaded_images` map, while failed fetches are noted in
 * `failed`. Each result has to take its references out of `avatar_requests`, or they could not be
 * asked for again.
 */
#include "ui/window_avatars/avatar_cache.h"

#include <QTimer>

#include <algorithm>

#include "ui/window_avatars/quick_switch_avatar.h"
#include "ui/regions/render_cause.h"
#include "ui/app/root_update.h"

namespace tovren::ui::avatar {

namespace {

// The first mention fixes a reference's place and repeats are dropped, as are absent and empty
// ones: a, b, a gives a, b.
struct Gathered {
  std::unordered_set<std::string> seen;
  std::vector<std::string> references;
  void add(const std::optional<std::string>& reference) {
    if (reference && !reference->empty() && seen.insert(*reference).second) references.push_back(*reference);
  }
};

// A redacted message still gives its sender and the sender's picture; only its reaction pictures
// are left out.
template <class Messages>
void add_senders(const Messages& messages, Gathered& out, std::unordered_set<std::string>& senders) {
  for (const ChatMessage& m : messages) {
    // Noted even when the message has no picture address, so that gather_avatar_references can
    // find the sender among the room's members.
    senders.insert(m.sender);
    out.add(m.sender_avatar_url);
    // Reactions: the pictures of custom reaction keys come through the same cache.
    if (!m.redacted)
      for (const ChatReaction& reaction : m.reactions)
        if (reaction.key.starts_with("mxc://")) out.add(reaction.key);
  }
}

void start_fetch(RootUpdate& u, const std::string& reference) {
  // The work gets its own copies of the session and the reference and does not touch `u`; state
  // changes only in the second function, through the update handed to it.
  u.start("avatar_download", [session = u.state.session, reference] { return port::fetch_avatar(session, reference); },
          [reference](RootUpdate& next, Result<port::AvatarFetch>&& result, std::uint64_t) {
            apply_avatar_result(next, reference, std::move(result));
          });
}

}  // namespace

// The result also tells bound_avatars what to keep: a picture that is drawn but not listed here
// can be dropped once the map is over its bound.
std::vector<std::string> gather_avatar_references(const RootState& root) {
  Gathered out;
  // While the switcher is open, the pictures of all its entries.
  if (root.layers.quick_switcher)
    for (const auto& source : quick_switch_avatar_sources(root, root.quick_switch.candidates)) out.add(source);
  if (root.members.profile_popup) out.add(root.members.profile_popup->member.avatar_url);
  out.add(root.own_avatar_url);
  for (const RoomSummary& room : root.rooms) {
    out.add(room.avatar_url);
    // A direct chat without a picture of its own shows its partner's.
    if (room.kind == RoomKind::Direct && room.direct_user_id)
      for (const MemberSummary& m : room.members)
        if (m.user_id == *room.direct_user_id) out.add(m.avatar_url);
    // The people in a room's call show their pictures under its voice channel row.
    for (const std::string& id : room.participant_ids)
      for (const MemberSummary& m : room.members)
        if (m.user_id == id) {
          // The first member with this id is enough; the break ends only the member loop, and the
          // next participant is still looked up.
          out.add(m.avatar_url);
          break;
        }
  }
  if (root.main_view == MainView::Directory)
    for (const DirectoryRoom& entry : root.discover.results) out.add(entry.avatar_url);
  if (root.scope.kind == NavigationScope::Kind::Space)
    if (auto found = root.space_hierarchies.find(root.scope.space_id); found != root.space_hierarchies.end())
      for (const SpaceRoomSummary& room : found->second) out.add(room.avatar_url);
  if (const RoomSummary* room = root.selected_room()) {
    // Filled from the pending rows, the timeline and the thread pane before the member loop reads
    // it. With the member list hidden, only members found in this set add their pictures.
    std::unordered_set<std::string> senders;
    if (auto pending = root.timeline.pending_rows.find(room->id); pending != root.timeline.pending_rows.end())
      add_senders(pending->second, out, senders);
    if (root.timeline.messages) add_senders(*root.timeline.messages, out, senders);
    add_senders(root.timeline.thread_pane.messages, out, senders);
    for (const MemberSummary& m : room->members)
      if (root.members.visible || senders.contains(m.user_id)) out.add(m.avatar_url);
  }
  return out.references;
}

bool avatar_needs_loading(AvatarCacheState& cache, const LoadedImages& loaded, const std::string& reference) {
  if (reference.size() <= 5 || !reference.starts_with("mxc://")) return false;
  // bound_avatars leaves `avatar_paths` alone, so a picture it dropped still has its path here and
  // starts no new fetch.
  if (cache.avatar_paths.contains(reference) || loaded.contains(reference) || cache.arrived.contains(reference)) return false;
  if (cache.failed.contains(reference)) return false;
  // The insert tests and claims in one step: a second request for the same reference gets false
  // while the first is running. A caller that gets true must start a load.
  return cache.avatar_requests.insert(reference).second;
}

void schedule_avatar_downloads(RootUpdate& u) {
  RootState& root = u.state;
  if (!root.session) return;
  // A sync round gives failed references another try. After other updates they stay marked, so a
  // picture that cannot be had is not fetched again each time.
  if (u.cause == RenderCause::SyncRefresh) root.avatars.failed.clear();
  for (const std::string& reference : gather_avatar_references(root))
    if (avatar_needs_loading(root.avatars, *root.loaded_images, reference)) start_fetch(u, reference);
}

void request_avatar_downloads(RootUpdate& u, const std::vector<std::string>& references) {
  RootState& root = u.state;
  if (!root.session) return;
  for (const std::string& reference : references) {
    // Has to come first, since avatar_needs_loading turns down whatever is still marked as failed.
    root.avatars.failed.erase(reference);
    if (avatar_needs_loading(root.avatars, *root.loaded_images, reference)) start_fetch(u, reference);
  }
}

namespace {

// The views do not see the picture yet: it waits in `arrived`, so the caller has to schedule a
// refresh afterwards. A second arrival of the same reference replaces the first.
void keep_arrived(AvatarCacheState& cache, const std::string& reference, const std::filesystem::path& path, AvatarHandle image) {
  cache.avatar_paths.insert_or_assign(reference, path);
  cache.arrived.insert_or_assign(reference, std::move(image));
  if (profile_settings().enabled) write_profile_line(render_cause_line(RenderCause::AvatarCacheReady));
}

}  // namespace

void schedule_cache_refresh(RootUpdate& u, RenderCause cause) {
  // One pending step serves all callers: arrivals at 0, 20 and 45 ms share the step due at 50 ms.
  // It carries the cause of the first caller; the causes of later ones are dropped.
  if (u.state.refresh_scheduled) return;
  u.state.refresh_scheduled = true;
  u.request(effect::StepAfter{std::chrono::milliseconds(avatar_refresh_delay_ms),
                              [](RootUpdate& step) { show_arrived_avatars(step.state); },
                              cause});
}

void apply_avatar_result(RootUpdate& u, const std::string& reference, Result<port::AvatarFetch> result) {
  AvatarCacheState& cache = u.state.avatars;
  cache.avatar_requests.erase(reference);
  // A fetch that succeeds but brings no picture counts as failed too, which keeps it from being
  // started again by the next update.
  if (!result || !result->image) {
    cache.failed.insert(reference);
    return;
  }
  keep_arrived(cache, reference, result->path, result->image);
  schedule_cache_refresh(u, RenderCause::AvatarCacheReady);
}

void read_cached_avatars(RootUpdate& u) {
  RootState& root = u.state;
  if (!root.session) return;
  Gathered shown;
  for (const std::string& reference : gather_avatar_references(root)) shown.add(reference);
  // The gathering covers only the space in scope, so the rooms of all hierarchies are added here;
  // `shown` drops those already listed.
  for (const auto& [space, rooms] : root.space_hierarchies)
    for (const SpaceRoomSummary& room : rooms) shown.add(room.avatar_url);
  // Marked as running, so the gathering of this very update starts no fetch for them.
  std::vector<std::string> references;
  for (const std::string& reference : shown.references)
    if (avatar_needs_loading(root.avatars, *root.loaded_images, reference)) references.push_back(reference);
  if (references.empty()) return;
  // The list is captured twice: the job reads it, and the result needs it again to release the
  // references for which no file was found.
  u.start("read_cached_avatars", [session = root.session, references] { return port::load_cached_avatars(session, references); },
          [references](RootUpdate& next, std::vector<media_cache::LoadedAvatar>&& found, std::uint64_t) {
            apply_cached_avatars(next, references, std::move(found));
          });
}

void apply_cached_avatars(RootUpdate& u, const std::vector<std::string>& references,
                          std::vector<media_cache::LoadedAvatar> found) {
  AvatarCacheState& cache = u.state.avatars;
  // Those without a file are new again: the gathering at the end of this update fetches them.
  for (const std::string& reference : references) cache.avatar_requests.erase(reference);
  for (media_cache::LoadedAvatar& avatar : found)
    if (avatar.image) keep_arrived(cache, avatar.reference, avatar.path, std::move(avatar.image));
  if (!cache.arrived.empty()) schedule_cache_refresh(u, RenderCause::AvatarCacheReady);
}

void show_arrived_avatars(RootState& root) {
  // Cleared ahead of the early return; if it stayed set, no later arrival could schedule a
  // refresh.
  root.refresh_scheduled = false;
  AvatarCacheState& cache = root.avatars;
  if (cache.arrived.empty()) return;
  // Snapshots hold the old map; the views see the new one at this push.
  auto images = std::make_shared<LoadedImages>(*root.loaded_images);
  for (auto& [reference, image] : cache.arrived) images->insert_or_assign(reference, std::move(image));
  cache.arrived.clear();
  if (avatar_bytes(*images) > max_avatar_bytes) {
    // Gathered only when the map is over its bound, which spares ordinary refreshes this walk over
    // the state.
    const std::vector<std::string> references = gather_avatar_references(root);
    bound_avatars(*images, std::unordered_set<std::string>(references.begin(), references.end()));
  }
  root.loaded_images = std::move(images);
}

namespace {
// A null handle counts as zero bytes.
std::size_t bytes_of(const AvatarHandle& avatar) {
  std::size_t bytes = 0;
  if (avatar) {
    for (const AvatarLevel& level : avatar->levels()) bytes += static_cast<std::size_t>(level.image.sizeInBytes());
    bytes += avatar->framed_bytes() + avatar->flattened_bytes();
  }
  return bytes;
}
}  // namespace

std::size_t avatar_bytes(const LoadedImages& images) {
  std::size_t bytes = 0;
  for (const auto& [reference, avatar] : images) bytes += bytes_of(avatar);
  return bytes;
}

void bound_avatars(LoadedImages& images, const std::unordered_set<std::string>& shown) {
  std::size_t bytes = avatar_bytes(images);
  // Goes in the map's own order, not by age, and stops as soon as the rest fits. At 70 MiB,
  // dropping an 8 MiB picture leaves 62 MiB and ends the loop. If the shown pictures alone exceed
  // the 64 MiB bound, the map stays above it.
  for (auto it = images.begin(); it != images.end() && bytes > max_avatar_bytes;) {
    if (shown.contains(it->first)) {
      ++it;
      continue;
    }
    // Taken off before the erase, which destroys the entry being measured.
    bytes -= bytes_of(it->second);
    it = images.erase(it);
  }
}

}  // namespace tovren::ui::avatar
