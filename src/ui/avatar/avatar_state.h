// The avatar cache's slice of the root state, for the current session (a new session starts with an
// empty one): the files loaded, the fetches running, the ones that failed since the last sync round,
// and the pictures that arrived since the last coalesced refresh.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>

#include "ui/media_cache/avatar_image.h"

namespace tovren::ui::avatar {

struct AvatarCacheState {
  std::map<std::string, std::filesystem::path> avatar_paths;  // loaded: never asked again this session
  std::unordered_set<std::string> avatar_requests;             // fetch running
  // Failed fetches wait for the next sync round (or an explicit request), so a failing homeserver is
  // not asked again by the very update that reported the failure.
  std::unordered_set<std::string> failed;
  // Arrived since the last refresh; the refresh moves them into the loaded-image map at once.
  std::map<std::string, AvatarHandle> arrived;
  // Without a session (the demo workspace), references handed to the window's own downloader and
  // not reported finished yet; a new session starts with none.
  std::unordered_set<std::string> handed_out;
};

}  // namespace tovren::ui::avatar
