// The link previews held in memory stay within a bound in bytes: past it, the records least
// recently added or shown go first, never one a shown message draws. A record that went is read
// again from the account's cache (or made again) when its message is shown.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "ui/app/state/link_previews_state.h"

namespace tovren::ui::link_previews {

// Thousands of ordinary cards (a record is its link, a short title and a description).
inline constexpr std::size_t max_loaded_preview_bytes = std::size_t{4} << 20;

// The bytes a record holds: its texts, its picture's path and the map entry.
std::size_t loaded_preview_bytes(const std::string& url, const LoadedPreview& preview);
std::size_t loaded_previews_bytes(const LoadedPreviews& previews);

// After `state.loaded_previews` changed: records whose link `shown` tells count as used now, then
// the least recently used of the others go until the records fit the bound.
void bound_loaded_previews(LinkPreviewsState& state, const std::function<bool(const std::string& url)>& shown);

}  // namespace tovren::ui::link_previews
