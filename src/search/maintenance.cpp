#include "search/maintenance.h"

#include <algorithm>
#include <charconv>

#include "search/index_file.h"

namespace tovren::search {

std::optional<std::uint64_t> parse_timestamp(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

struct Oldest {
  std::uint64_t timestamp;
  const std::string* event_id;
  bool operator<(const Oldest& o) const {
    return timestamp != o.timestamp ? timestamp < o.timestamp : *event_id < *o.event_id;
  }
};

std::vector<Oldest> oldest_first(const RoomIndex& index) {
  std::vector<Oldest> order;
  order.reserve(index.documents.size());
  for (const auto& [id, d] : index.documents) order.push_back({d.timestamp, &id});
  std::sort(order.begin(), order.end());
  return order;
}

// The bytes one document adds to the file's JSON, its separating comma included.
std::size_t encoded_document_size(const std::string& id, const Document& d) {
  RoomIndex one;
  one.documents.emplace(id, d);
  static const std::size_t empty = encode_room_index(RoomIndex{}).size();
  return encode_room_index(one).size() - empty + 1;
}

void enforce_limits(RoomIndex& index) {
  std::uint64_t bytes = 0;
  for (const auto& [id, d] : index.documents) bytes += d.body.size();
  if (bytes > max_room_body_bytes || index.documents.size() > max_room_documents) {
    for (const Oldest& o : oldest_first(index)) {
      if (index.documents.size() <= max_room_documents && bytes <= max_room_body_bytes) break;
      auto it = index.documents.find(*o.event_id);
      bytes -= std::min<std::uint64_t>(bytes, it->second.body.size());
      index.documents.erase(it);
    }
    index.truncated = true;
  }
  // Escaped text, ids and names are not counted above; a file the reader would refuse as too large
  // must never be written, so the oldest documents go until it fits.
  std::uint64_t worst = 4096 + 6 * (index.room_id.size() + index.room_name.size());
  for (const auto& [id, d] : index.documents) worst += 6 * (2 * id.size() + d.sender.size() + d.sender_name.size() + d.body.size()) + 100;
  for (const auto& id : index.locked_events) worst += 6 * id.size() + 3;
  for (const auto& id : index.redacted) worst += 6 * id.size() + 3;
  if (worst + index_file_overhead <= max_index_file_bytes) return;
  std::size_t size = encode_room_index(index).size() + index_file_overhead;
  if (size <= max_index_file_bytes) return;
  for (const Oldest& o : oldest_first(index)) {
    if (size <= max_index_file_bytes) break;
    auto it = index.documents.find(*o.event_id);
    size -= std::min(size, encoded_document_size(it->first, it->second));
    index.documents.erase(it);
  }
  index.truncated = true;
}

}  // namespace

Status index_messages(SearchStore& store, const std::string& room_id, const std::string& room_name,
                      const std::vector<ChatMessage>& page, bool reached_start) {
  auto guard = store.lock();
  if (!guard) return std::unexpected(guard.error());
  StoredRoom& room = guard->rooms()[room_id];
  RoomIndex& index = room.index;
  index.room_id = room_id;
  index.room_name = room_name;
  if (reached_start) index.reached_start = true;
  std::set<std::string> changed;
  for (const ChatMessage& m : page) {
    if (m.redacted || index.redacted.contains(m.event_id)) {
      index.documents.erase(m.event_id);
      index.locked_events.erase(m.event_id);
      index.redacted.insert(m.event_id);
      continue;
    }
    if (m.event_type == "m.room.encrypted") {
      index.locked_events.insert(m.event_id);
      continue;
    }
    if (m.pending || m.event_id.empty() || (m.event_type != "m.room.message" && m.event_type != "m.sticker")) continue;
    std::string text = m.body;
    if (m.media_filename) {
      if (!text.empty()) text.push_back('\n');
      text.append(*m.media_filename);
    }
    if (text.empty()) continue;
    auto timestamp = parse_timestamp(m.timestamp);
    if (!timestamp) continue;
    Document d{m.event_id, m.sender, m.sender_display_name.value_or(m.sender), std::move(text), *timestamp};
    index.locked_events.erase(m.event_id);
    changed.insert(m.event_id);
    index.documents.insert_or_assign(m.event_id, std::move(d));
  }
  enforce_limits(index);
  refresh_room_slots(*guard, room, &changed);
  return write_search_index(store, index);
}

Status record_redactions(SearchStore& store, const std::string& room_id, const std::vector<std::string>& event_ids) {
  for (const std::string& id : event_ids) {
    auto guard = store.lock();
    if (!guard) return std::unexpected(guard.error());
    auto [it, added] = guard->rooms().try_emplace(room_id);
    RoomIndex& index = it->second.index;
    if (added) index.room_id = index.room_name = room_id;
    index.documents.erase(id);
    index.locked_events.erase(id);
    index.redacted.insert(id);
    std::set<std::string> changed;
    refresh_room_slots(*guard, it->second, &changed);
    if (auto written = write_search_index(store, index); !written) return written;
  }
  return {};
}

}  // namespace tovren::search
