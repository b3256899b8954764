// The link previews' slice of the root state, for the signed-in session: the previews made here
// by URL (within their bound, link_preview_bound.h, with each one's last use), and the work keys ("link:<url>" and the sender pictures' image keys) running or failed.
// A failed key is not tried again until another session is installed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ui/media_cache/link_preview_cache.h"

namespace tovren::ui::link_previews {

struct LinkPreviewsState {
  const void* session = nullptr;  // the session the sets belong to
  std::shared_ptr<const LoadedPreviews> loaded_previews = std::make_shared<LoadedPreviews>();
  std::map<std::string, std::uint64_t> preview_uses;  // by URL: the count of uses at its last
  std::uint64_t preview_use_count = 0;
  std::set<std::string> media_keys_in_flight;
  std::set<std::string> failed_media_keys;
};

}  // namespace tovren::ui::link_previews
