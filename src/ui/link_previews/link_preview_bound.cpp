/*
 * Limits the memory of loaded link previews by dropping the least recently used. Each call first
 * matches the use records to the loaded map, then stamps new and shown links from a rising
 * counter, and evicts only if the total is over the bound.
 */
#include "ui/link_previews/link_preview_bound.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tovren::ui::link_previews {

std::size_t loaded_preview_bytes(const std::string& url, const LoadedPreview& preview) {
  // The map's node and the record's fields besides their texts.
  constexpr std::size_t entry_overhead = 64 + sizeof(std::string) + sizeof(LoadedPreview);
  std::size_t bytes = entry_overhead + url.size() + preview.url.size();
  if (preview.title) bytes += preview.title->size();
  if (preview.description) bytes += preview.description->size();
  if (preview.image) bytes += preview.image->size();
  return bytes;
}

std::size_t loaded_previews_bytes(const LoadedPreviews& previews) {
  std::size_t bytes = 0;
  for (const auto& [url, preview] : previews) bytes += loaded_preview_bytes(url, preview);
  return bytes;
}

void bound_loaded_previews(LinkPreviewsState& state, const std::function<bool(const std::string& url)>& shown) {
  const LoadedPreviews& loaded = *state.loaded_previews;
  // The uses of records that went are forgotten; a new record counts as used now.
  std::erase_if(state.preview_uses, [&](const auto& use) { return !loaded.contains(use.first); });
  for (const auto& [url, preview] : loaded) {
    auto [use, added] = state.preview_uses.try_emplace(url, 0);
    if (added || shown(url)) use->second = ++state.preview_use_count;
  }
  std::size_t bytes = loaded_previews_bytes(loaded);
  if (bytes <= max_loaded_preview_bytes) return;
  std::vector<std::pair<std::uint64_t, std::string>> by_use;
  // Shown links are never candidates, so the total can stay above the bound when they alone exceed
  // it.
  for (const auto& [url, used] : state.preview_uses)
    if (!shown(url)) by_use.emplace_back(used, url);
  std::sort(by_use.begin(), by_use.end());
  // Works on a copy, so other holders of the shared map keep seeing it unchanged.
  auto kept = std::make_shared<LoadedPreviews>(loaded);
  for (const auto& [used, url] : by_use) {
    if (bytes <= max_loaded_preview_bytes) break;
    // Always found: uses without a loaded record were erased above, and each link is listed once.
    auto found = kept->find(url);
    bytes -= loaded_preview_bytes(found->first, found->second);
    kept->erase(found);
    state.preview_uses.erase(url);
  }
  // Comes last because `loaded` refers to the old map, which this assignment may free.
  state.loaded_previews = std::move(kept);
}

}  // namespace tovren::ui::link_previews
