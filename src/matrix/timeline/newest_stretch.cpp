#include "matrix/timeline/newest_stretch.h"

#include <atomic>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "matrix/session/matrix_task.h"
#include "matrix/test_seams.h"
#include "mx/events/relations.h"

namespace tovren::matrix {
namespace {

using mx::store::chunk_of_place;
using mx::store::chunk_places;

// The rooms whose stretch is kept (the open one, the few switched between), and the rows and
// reactions one keeps; a room with more is read whole each time, as its list shows them all.
constexpr std::size_t kept_stretch_rooms = 8;
constexpr std::size_t kept_stretch_entries = 20000;

struct StretchEntry {
  std::string event_id;
  HeldConversion held;
};

// What the last read of one room's stretch converted, and where the store's writes stood then.
struct KeptStretch {
  std::uint64_t store = 0;  // the event cache's identity
  std::string room_id;
  std::uint64_t seen = 0;
  bool encrypted_room = false;
  // The newest chunk when the stretch was read whole: its events and those of every later chunk
  // (all written since) are here, so a join of any of these chunks moves entries held.
  std::int64_t first_chunk = 0;
  std::map<std::int64_t, StretchEntry> entries;           // by place: the events that make a row or a reaction
  std::unordered_map<std::string, std::int64_t> places;   // the entries' places, by event id
  std::unordered_map<std::string, std::string> relating;  // the events read that relate to another: its id
  // Entries behind a gap whose related events writes changed: checked once their chunk is joined on.
  std::unordered_set<std::string> relations_touched;
};

// The events whose related events the writes taken in may have changed: a row among them asks
// its edits again. `all`: an event written that this stretch never read (what it related to
// before is not known).
struct TouchedRelations {
  bool all = false;
  std::unordered_set<std::string> targets;
};

struct KeptStretches {
  std::mutex mutex;
  std::list<KeptStretch> rooms;  // the most recently read first
};

KeptStretches& kept_stretches() {
  static KeptStretches* k = new KeptStretches();  // never destroyed: reads may run while the process ends
  return *k;
}

std::atomic<std::uint64_t> stretch_reads{0};

// The room's kept stretch, taken out while it is read (reads of one room are serialised anyway).
std::optional<KeptStretch> take_kept_stretch(std::uint64_t store, const std::string& room_id) {
  KeptStretches& k = kept_stretches();
  std::lock_guard lock(k.mutex);
  for (auto it = k.rooms.begin(); it != k.rooms.end(); ++it) {
    if (it->store != store || it->room_id != room_id) continue;
    KeptStretch out = std::move(*it);
    k.rooms.erase(it);
    return out;
  }
  return std::nullopt;
}

void put_kept_stretch(KeptStretch stretch) {
  KeptStretches& k = kept_stretches();
  std::lock_guard lock(k.mutex);
  // A read of the room that ran beside this one kept its own: the later one stays.
  k.rooms.remove_if([&](const KeptStretch& other) { return other.store == stretch.store && other.room_id == stretch.room_id; });
  k.rooms.push_front(std::move(stretch));
  while (k.rooms.size() > kept_stretch_rooms) k.rooms.pop_back();
}

void drop_entry(KeptStretch& s, const std::string& event_id) {
  auto found = s.places.find(event_id);
  if (found == s.places.end()) return;
  s.entries.erase(found->second);
  s.places.erase(found);
}

// Takes the event as the store holds it now into the stretch (its earlier entry gone), noting in
// `touched` (for an event written since the last read) what it related to before and now; false
// for one the stretch cannot follow (no id to know its writes by).
bool take_event(KeptStretch& s, const mx::store::PlacedEvent& placed, ConversionSources& sources, TouchedRelations* touched) {
  ++stretch_reads;
  std::string id = placed.event.event_id();
  if (id.empty()) return false;
  drop_entry(s, id);
  const bool held_chunk = chunk_of_place(placed.place) >= s.first_chunk;
  if (touched) {
    if (!held_chunk) touched->all = true;
    if (auto was = s.relating.find(id); was != s.relating.end()) {
      touched->targets.insert(was->second);
      s.relating.erase(was);
    }
  }
  if (!held_chunk) return true;  // a chunk whose other events were never read
  if (auto relation = mx::relation_of(placed.event.event()); relation && !relation->event_id.empty()) {
    if (touched) touched->targets.insert(relation->event_id);
    s.relating[id] = relation->event_id;
  }
  std::optional<HeldConversion> held = page_event_conversion(placed.event, s.encrypted_room, sources);
  if (!held || !held->converted) return true;  // makes nothing
  if (auto taken = s.entries.find(placed.place); taken != s.entries.end()) s.places.erase(taken->second.event_id);
  s.places[id] = placed.place;
  s.entries.insert_or_assign(placed.place, StretchEntry{std::move(id), std::move(*held)});
  return true;
}

// Moves the entries of each joined chunk to their places in the chunk that took it; false when a
// chunk joined holds events the stretch never read.
bool take_moves(KeptStretch& s, const std::vector<mx::store::ChunkMove>& moves) {
  for (const mx::store::ChunkMove& m : moves) {
    if (m.from_chunk < s.first_chunk) return false;
    auto first = s.entries.lower_bound(m.from_chunk * chunk_places);
    auto end = s.entries.lower_bound((m.from_chunk + 1) * chunk_places);
    std::vector<std::pair<std::int64_t, StretchEntry>> moved;
    for (auto it = first; it != end; ++it) moved.emplace_back(it->first + m.shift, std::move(it->second));
    s.entries.erase(first, end);
    for (auto& [place, entry] : moved) {
      s.places[entry.event_id] = place;
      s.entries.insert_or_assign(place, std::move(entry));
    }
  }
  return true;
}

}  // namespace

std::uint64_t stretch_events_read() { return stretch_reads.load(); }

void forget_newest_stretches() {
  KeptStretches& k = kept_stretches();
  std::lock_guard lock(k.mutex);
  k.rooms.clear();
}

void forget_newest_stretches_of(const std::unordered_set<std::string>& room_ids) {
  if (room_ids.empty()) return;
  KeptStretches& k = kept_stretches();
  std::lock_guard lock(k.mutex);
  k.rooms.remove_if([&](const KeptStretch& kept) { return room_ids.contains(kept.room_id); });
}

Result<TimelinePage> read_newest_stretch(mx::store::EventCacheStore& cache, const std::string& room_id, ConversionSources& asked,
                                         bool reached_start) {
  PageMemberReads sources(asked);
  const bool encrypted_room = sources.room_encrypted();
  std::optional<KeptStretch> stretch = take_kept_stretch(cache.identity(), room_id);
  std::int64_t chunk_id = 0;
  bool keep = true;
  std::optional<TouchedRelations> touched;  // none: every entry was converted or checked just now
  if (stretch && stretch->encrypted_room == encrypted_room) {
    auto edits = cache.edits_since(room_id, stretch->seen);
    if (!edits) return std::unexpected(to_error("could not read the cached room timeline", edits.error()));
    if (edits->complete && take_moves(*stretch, edits->moves)) {
      touched.emplace();
      for (const std::string& id : edits->gone) {
        drop_entry(*stretch, id);
        if (auto was = stretch->relating.find(id); was != stretch->relating.end()) {
          touched->targets.insert(was->second);
          stretch->relating.erase(was);
        }
      }
      for (const mx::store::PlacedEvent& placed : edits->events) keep = take_event(*stretch, placed, sources, &*touched) && keep;
      stretch->seen = edits->seen;
      chunk_id = edits->chunk_id;
    } else {
      stretch.reset();
    }
  } else {
    stretch.reset();
  }
  if (!stretch) {
    auto whole = cache.newest_chunk(room_id);
    if (!whole) return std::unexpected(to_error("could not read the cached room timeline", whole.error()));
    stretch.emplace();
    stretch->store = cache.identity();
    stretch->room_id = room_id;
    stretch->seen = whole->seen;
    stretch->encrypted_room = encrypted_room;
    stretch->first_chunk = whole->chunk_id;
    chunk_id = whole->chunk_id;
    for (const mx::store::PlacedEvent& placed : whole->events) keep = take_event(*stretch, placed, sources, nullptr) && keep;
  }

  // The newest chunk's entries kept from before; one whose conversion's reads answer otherwise now
  // (a sender's name or device, and for those the writes related something to, their edits) is
  // read again and converted afresh.
  std::vector<std::pair<std::int64_t, std::string>> stale;
  if (touched) {
    touched->targets.merge(stretch->relations_touched);
    stretch->relations_touched.clear();
    const auto first = stretch->entries.lower_bound(chunk_id * chunk_places);
    const auto end = stretch->entries.lower_bound((chunk_id + 1) * chunk_places);
    for (auto it = first; it != end; ++it) {
      const bool relations_unchanged = !touched->all && !touched->targets.contains(it->second.event_id);
      if (!conversion_stands(it->second.held, sources, relations_unchanged)) stale.emplace_back(it->first, it->second.event_id);
    }
    // What an entry behind a gap relates to is asked once the gap closes. Another event's row
    // is made afresh once it is written.
    for (const std::string& target : touched->targets) {
      auto place = stretch->places.find(target);
      if (place != stretch->places.end() && chunk_of_place(place->second) != chunk_id) stretch->relations_touched.insert(target);
    }
    // An event written that was never read may have related to any entry, also to those behind a gap.
    if (touched->all && stretch->entries.begin() != first) keep = false;
  }
  for (const auto& [place, id] : stale) {
    auto event = cache.event(room_id, id);
    if (!event) return std::unexpected(to_error("could not read the cached room timeline", event.error()));
    if (!*event) {
      drop_entry(*stretch, id);
      continue;
    }
    keep = take_event(*stretch, mx::store::PlacedEvent{place, std::move(**event)}, sources, nullptr) && keep;
  }
  std::vector<std::shared_ptr<const ConvertedEvent>> newest_first;
  for (auto it = std::make_reverse_iterator(stretch->entries.lower_bound((chunk_id + 1) * chunk_places));
       it != std::make_reverse_iterator(stretch->entries.lower_bound(chunk_id * chunk_places)); ++it)
    newest_first.push_back(it->second.held.converted);
  TimelinePage page = page_from_conversions(newest_first, sources, reached_start, encrypted_room);

  if (stretch->entries.size() > kept_stretch_entries) {
    // Chunks behind a gap go first: the newest one is what the next read wants.
    stretch->entries.erase(stretch->entries.begin(), stretch->entries.lower_bound(chunk_id * chunk_places));
    stretch->places.clear();
    for (const auto& [place, entry] : stretch->entries) stretch->places[entry.event_id] = place;
    stretch->first_chunk = chunk_id;
  }
  if (keep && stretch->entries.size() <= kept_stretch_entries && stretch->relating.size() <= 4 * kept_stretch_entries)
    put_kept_stretch(std::move(*stretch));
  return page;
}

}  // namespace tovren::matrix
