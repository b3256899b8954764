/*
 * Estimates how many bytes a kept conversation holds and drops the least recently used ones once
 * the cache passes its byte or room bound. Totals are added up from the size stored in each entry,
 * so an entry's `bytes` has to be current before the bound is applied. Recency comes from a
 * counter in the timeline state rather than a clock.
 */
#include "ui/timeline/timeline_cache_bound.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tovren::ui::timeline {

namespace {

std::size_t text_bytes(const std::string& text) { return text.size(); }
std::size_t text_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }
// The string objects sit in the vector's own allocation, outside the enclosing record's sizeof, so
// they are counted besides their characters: with 32-byte strings, two ids of 40 characters give
// 64 + 80 = 144.
std::size_t text_bytes(const std::vector<std::string>& texts) {
  std::size_t bytes = texts.size() * sizeof(std::string);
  for (const std::string& text : texts) bytes += text.size();
  return bytes;
}
// Encryption details are charged at a flat 256 bytes instead of being measured.
std::size_t source_bytes(const std::optional<MediaSource>& source) {
  return source ? sizeof(MediaSource) + source->uri().size() + (source->is_encrypted() ? 256 : 0) : 0;
}

}  // namespace

// The lists hold pointers so that no text is copied while counting. A text field added to
// ChatMessage has to be added here too, or its characters go uncounted.
std::size_t message_bytes(const ChatMessage& m) {
  std::size_t bytes = sizeof(ChatMessage);
  for (const std::string* text : {&m.event_id, &m.sender, &m.body, &m.timestamp, &m.event_type}) bytes += text_bytes(*text);
  for (const std::optional<std::string>* text : {&m.sender_display_name, &m.sender_avatar_url, &m.formatted_body, &m.media_url,
                                                 &m.media_kind, &m.media_filename, &m.reply_to, &m.transaction_id,
                                                 &m.attachment_info.mime_type, &m.thread.root, &m.thread.latest_event,
                                                 &m.thread.latest_sender})
    bytes += text_bytes(*text);
  bytes += source_bytes(m.media_source) + source_bytes(m.attachment_info.thumbnail) + text_bytes(m.thread.participants);
  if (m.link_previews)
    for (const LinkPreview& preview : *m.link_previews)
      bytes += sizeof(LinkPreview) + text_bytes(preview.matched_url) + text_bytes(preview.title) +
               text_bytes(preview.description) + source_bytes(preview.image_source);
  for (const ChatReaction& reaction : m.reactions)
    bytes += sizeof(ChatReaction) + text_bytes(reaction.key) + text_bytes(reaction.event_ids) + text_bytes(reaction.senders);
  return bytes;
}

std::size_t cache_entry_bytes(const TimelineCacheEntry& entry) {
  std::size_t bytes = sizeof(TimelineCacheEntry) + text_bytes(entry.older_page_token) + text_bytes(entry.timeline_notice);
  for (const ChatMessage& m : entry.messages) bytes += message_bytes(m);
  for (const UnattachedReaction& reaction : entry.unattached_reactions)
    bytes += sizeof(UnattachedReaction) + text_bytes(reaction.target_event_id) + text_bytes(reaction.key) +
             text_bytes(reaction.event_id) + text_bytes(reaction.sender);
  return bytes;
}

// The counter is raised before it is stored, so the touched entry ranks above those stamped
// earlier. A room that is not cached leaves the counter as it is.
void touch_cached_timeline(TimelineState& t, const std::string& room_id) {
  if (auto found = t.timeline_cache.find(room_id); found != t.timeline_cache.end()) found->second.last_used = ++t.timeline_cache_uses;
}

std::size_t timeline_cache_bytes(const TimelineState& t) {
  std::size_t bytes = 0;
  for (const auto& [room_id, entry] : t.timeline_cache) bytes += entry.bytes;
  return bytes;
}

// `kept_room` is never a candidate, so the cache can stay over the byte bound when that entry
// alone exceeds it.
void bound_timeline_cache(TimelineState& t, const std::string& kept_room) {
  std::size_t bytes = timeline_cache_bytes(t);
  const auto fits = [&] { return bytes <= max_timeline_cache_bytes && t.timeline_cache.size() <= max_timeline_cache_rooms; };
  if (fits()) return;
  std::vector<std::pair<std::uint64_t, std::string>> by_use;
  for (const auto& [room_id, entry] : t.timeline_cache)
    if (room_id != kept_room) by_use.emplace_back(entry.last_used, room_id);
  // Pairs order by last use, oldest first, then by room id when the stamps are equal.
  std::sort(by_use.begin(), by_use.end());
  for (const auto& [used, room_id] : by_use) {
    if (fits()) return;
    auto found = t.timeline_cache.find(room_id);
    // The size is subtracted before the erase, which invalidates `found`; `fits` reads the lowered
    // total on the next round.
    bytes -= found->second.bytes;
    t.timeline_cache.erase(found);
  }
}

}  // namespace tovren::ui::timeline
