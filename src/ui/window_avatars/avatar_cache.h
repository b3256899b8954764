// The avatar cache of the window: which avatar references the window shows, which of them still need
// a fetch, the fetch tasks (through the session port), and the results. Pictures that arrive within
// 50 ms of each other reach the views in one refresh.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "ui/avatar/avatar_state.h"
#include "ui/media_cache/avatar_files.h"
#include "ui/regions/snapshots.h"
#include "ui/app/root_update.h"
#include "ui/session_port/media.h"

namespace tovren::ui::avatar {

inline constexpr int avatar_refresh_delay_ms = 50;

// The coalesced refresh of pictures that arrived (avatars and message images): the first arrival
// schedules it, and 50 ms later every picture arrived meanwhile reaches the views in one push.
void schedule_cache_refresh(RootUpdate& u, RenderCause cause);

// The references the window shows now (quick switcher, profile popup, own avatar, rooms, the space in
// scope, direct-chat partners, the member list and the senders of the shown messages), each once.
std::vector<std::string> gather_avatar_references(const RootState& root);

// Whether a reference is to be fetched now: an "mxc://" reference neither loaded, nor running, nor
// failed since the last sync round; one that is joins the running set.
bool avatar_needs_loading(AvatarCacheState& cache, const LoadedImages& loaded, const std::string& reference);

// After each update: starts the fetches the shown references need (nothing without a session).
void schedule_avatar_downloads(RootUpdate& u);
// The references other views hand in (member list, profile popup); a failed one is tried again.
void request_avatar_downloads(RootUpdate& u, const std::vector<std::string>& references);

// A fetch's result: the reference leaves the running set; a picture is kept for the next refresh,
// which is started unless one is pending; a failure is silent.
void apply_avatar_result(RootUpdate& u, const std::string& reference, Result<port::AvatarFetch> result);
// A cached start: the references of the cached rooms and of every cached space hierarchy are read
// from the account's cache files in one job, before any of them is fetched; those found arrive in one
// refresh, the others are fetched by the next gathering.
void read_cached_avatars(RootUpdate& u);
void apply_cached_avatars(RootUpdate& u, const std::vector<std::string>& references,
                          std::vector<media_cache::LoadedAvatar> found);
// The coalesced refresh: the arrived pictures join the loaded-image map (one new map for all), which
// is then held to its bound.
void show_arrived_avatars(RootState& root);

// The decoded avatars stay within this many bytes of pixels (their levels and the framed copies they
// keep): past it, pictures the window does not show go (a view that draws one keeps it meanwhile;
// shown again, it is read from its file again).
inline constexpr std::size_t max_avatar_bytes = std::size_t{64} << 20;
std::size_t avatar_bytes(const LoadedImages& images);
// Lets pictures whose reference is not in `shown` go until the map fits its bound.
void bound_avatars(LoadedImages& images, const std::unordered_set<std::string>& shown);

}  // namespace tovren::ui::avatar
