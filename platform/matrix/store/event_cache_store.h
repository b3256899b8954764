// The event cache: each room's timeline as chunks of contiguous events. The newest chunk is the
// one sync appends to; each chunk remembers the token to paginate backwards from its start. A
// limited sync starts a new chunk (a gap); back-pagination fills the gap and, when it reaches
// events of an older chunk, joins that chunk on. A relations index finds edits, reactions and
// thread replies of an event. Event JSON is sealed with the store cipher.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mx/base/error.h"
#include "mx/events/events.h"
#include "mx/store/change_log.h"
#include "mx/store/cipher.h"
#include "mx/store/database.h"

namespace mx::store {

struct PaginationState {
  bool has_chunk = false;               // false: nothing cached for the room yet
  std::optional<std::string> prev_token;  // where back-pagination continues
  bool reached_start = false;           // the room's first event is cached
};

// A cached event with its place in the room's timeline (larger is later).
struct PlacedEvent {
  std::int64_t place = 0;
  TimelineEvent event;
};

// The places of one chunk: [chunk_id * chunk_places, (chunk_id + 1) * chunk_places).
constexpr std::int64_t chunk_places = std::int64_t{1} << 32;
// The chunk a place lies in.
constexpr std::int64_t chunk_of_place(std::int64_t place) { return place >> 32; }

// The room's newest chunk as one read found it.
struct NewestChunk {
  std::uint64_t seen = 0;       // what edits_since takes to tell what was written after this read
  std::int64_t chunk_id = 0;    // 0: nothing cached for the room
  std::vector<PlacedEvent> events;  // oldest first
};

// What was written of a room's events after a read.
struct EventEdits {
  std::uint64_t seen = 0;   // edits_since takes it next time
  bool complete = false;    // false: the writes since are no longer all known: read the chunk whole
  std::int64_t chunk_id = 0;          // the room's newest chunk now (0: none)
  std::vector<ChunkMove> moves;       // chunks joined beneath newer ones, in the order they were
  std::vector<PlacedEvent> events;    // the events stored or changed, as they are now (any chunk)
  std::vector<std::string> gone;      // events written that no longer read as usable events
};

struct BackPaginationOutcome {
  std::vector<TimelineEvent> added;  // newest first
  bool reached_start = false;
  bool reset = false;  // the chunk's token changed meanwhile: nothing applied, the caller retries
  bool gap_closed = false;  // the pages met the events of an older chunk, which is now joined on
};

class EventCacheStore;

// One room's timeline of a sync answer, as the event cache appends it.
struct SyncTimelineBatch {
  const std::string& room_id;
  std::span<const ReceivedEvent> events;
  bool limited = false;
  const std::optional<std::string>& prev_batch;
};

// The rooms of one answer, handed to the event cache one by one while the answer is still being
// read, so that their rows are written as they come (see append_sync_timelines). The events stay
// where they are until the rooms are written or the feed is stopped. Any thread.
class SyncTimelineFeed {
 public:
  void push(std::string room_id, std::span<const ReceivedEvent> events, bool limited, std::optional<std::string> prev_batch);
  // No more rooms: the writer ends after the last one handed over.
  void close();
  // No more rooms, and the writer ends after the room it is writing: the rest are never written.
  void stop();
  // Room i once it is handed over; nothing once the feed was closed before it, or stopped.
  std::optional<SyncTimelineBatch> wait(std::size_t i);

 private:
  struct Room {
    std::string room_id;
    std::span<const ReceivedEvent> events;
    bool limited = false;
    std::optional<std::string> prev_batch;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Room> rooms_;  // a deque's elements stay where they are as it grows
  bool closed_ = false;
  bool stopped_ = false;
};

class EventCacheWriter {
 public:
  // Appends a sync timeline batch to the room's newest chunk, or to a new chunk when the batch is
  // limited (unless its first event is already cached, as when a batch is applied a second time).
  Status append_sync_timeline(const std::string& room_id, const std::vector<TimelineEvent>& events, bool limited,
                              const std::optional<std::string>& prev_batch);
  // The same for events as a sync answer brought them (decrypted where they could be): each is
  // stored as the text it came as.
  Status append_sync_timeline(const std::string& room_id, const std::vector<ReceivedEvent>& events, bool limited,
                              const std::optional<std::string>& prev_batch);
  // The same for every room of one answer, in the order given. A large answer's texts are
  // sealed on a thread of its own a few rooms ahead of the rows being written.
  Status append_sync_timelines(const std::vector<SyncTimelineBatch>& rooms);
  // The same for rooms as they are handed over, until the feed is closed or stopped (a failure
  // here stops it).
  Status append_sync_timelines(SyncTimelineFeed& feed);
  // Stores the batch of one back-pagination step from `from_token` (events newest first).
  // `left_out`: how many events of the page were not taken (no reader should hold them); a page
  // of only those still moves on to its end token.
  Result<BackPaginationOutcome> apply_back_pagination(const std::string& room_id, const std::string& from_token,
                                                      const std::vector<TimelineEvent>& events,
                                                      const std::optional<std::string>& end_token, std::size_t left_out = 0);
  // Joins the room's next older chunk beneath its newest one when the gap between them cannot be
  // paginated (the newest chunk has no token); false when the room has no older chunk.
  Result<bool> close_gap(const std::string& room_id);
  Status set_applied_batch(const std::string& next_batch);
  // Takes the thread summary the homeserver bundled with `event` ("unsigned" "m.relations"
  // "m.thread", as it served the event now) into the cached copy of that event, whose summary is
  // as old as the copy; true when a cached copy took a summary it did not have.
  Result<bool> refresh_thread_summary(const std::string& room_id, const nlohmann::json& event);

 private:
  friend class EventCacheStore;
  explicit EventCacheWriter(EventCacheStore& store) : store_(store) {}
  struct Row;  // one event as it is stored
  struct SealedTexts;  // a room's event texts sealed ahead of its rows
  class SealAhead;
  // The rooms `room(i)` gives, i = 0, 1, ..., until it gives none, sealed a few rooms ahead.
  // A failure stops `feed` when one is given.
  Status append_sealed_ahead(const std::function<std::optional<SyncTimelineBatch>(std::size_t)>& room,
                             SyncTimelineFeed* feed = nullptr);
  Status append_received(const SyncTimelineBatch& room, const SealedTexts* sealed);
  // False when the event was cached already (nothing is written then).
  Result<bool> insert_event(const std::string& room_id, const std::string& event_id, std::int64_t chunk_id, std::int64_t pos,
                            const TimelineEvent& e);
  Result<bool> insert_row(const std::string& room_id, std::int64_t chunk_id, std::int64_t pos, const Row& row);
  // Rows that cannot meet a stored event (a room's first events, sealed, no two alike), at the
  // places from `first_pos` on, written several to a statement.
  Status insert_new_rows(const std::string& room_id, std::int64_t chunk_id, std::int64_t first_pos, const std::vector<Row>& rows);
  Status apply_redaction(const std::string& room_id, const nlohmann::json& redaction);
  Status index_relation(const std::string& room_id, const std::string& event_id, const nlohmann::json& event);
  Status index_relation(const std::string& room_id, std::string_view event_id, std::string_view rel_type, std::string_view target);
  EventCacheStore& store_;
  PendingChanges changes_;
  PendingEdits edits_;
  std::optional<Statement> insert_;  // prepared once for all the events one write stores
  std::array<std::optional<Statement>, 7> insert_many_;  // [k]: 2^k new rows at once, prepared once
  std::string sealed_event_;         // the row's sealed values, buffers kept from row to row
  std::string sealed_decrypted_;
};

class EventCacheStore {
 public:
  static Result<std::unique_ptr<EventCacheStore>> open(const std::filesystem::path& file, Cipher cipher);
  // This store on a connection of its own that only reads (same file, same key), for reads on
  // another thread beside this store's; it keeps no change log of its own and cannot write.
  [[nodiscard]] Result<std::unique_ptr<EventCacheStore>> reader() const;

  Status write(const std::function<Status(EventCacheWriter&)>& body);
  // Runs `body` in one read transaction, holding the store for it: every read `body` makes sees one
  // snapshot, and the database's locks are taken once instead of once per query.
  Status read(const std::function<Status()>& body);

  // Events of the room's newest chunk, oldest first.
  Result<std::vector<TimelineEvent>> cached_events(const std::string& room_id);
  // The room's latest `limit` events, oldest first.
  Result<std::vector<TimelineEvent>> latest_events(const std::string& room_id, int limit);
  // The events of the room's newest chunk with their places, and where the store's writes stood.
  Result<NewestChunk> newest_chunk(const std::string& room_id);
  // What the writes after `seen` (NewestChunk::seen or an earlier EventEdits::seen) did to the
  // room's events: each event stored or changed, read as it is now, and the chunks moved.
  Result<EventEdits> edits_since(const std::string& room_id, std::uint64_t seen);
  // Tells this store from any other in the process (for what readers keep of it).
  [[nodiscard]] std::uint64_t identity() const { return identity_; }
  Result<PaginationState> pagination_state(const std::string& room_id);
  // The rooms whose newest chunk is not yet joined to the older events this device holds: a
  // limited sync left a gap that back-pagination has to fill.
  Result<std::vector<std::string>> rooms_with_gaps();
  Result<std::optional<TimelineEvent>> event(const std::string& room_id, const std::string& event_id);
  // Those of `event_ids` that the room's newest chunk holds, in their order there (unknown ids and
  // events of older chunks are left out).
  Result<std::vector<PlacedEvent>> newest_chunk_events(const std::string& room_id, const std::vector<std::string>& event_ids);
  [[nodiscard]] Result<bool> contains(const std::string& room_id, const std::string& event_id);
  // Events relating to `target`; rel_type empty: every relation type.
  Result<std::vector<TimelineEvent>> related_events(const std::string& room_id, const std::string& target, const std::string& rel_type);
  Result<std::optional<std::string>> applied_batch();

  // Cached events of the room that could not be decrypted, oldest first; `session_ids` non-empty:
  // only those encrypted with one of these sessions.
  Result<std::vector<TimelineEvent>> undecryptable_events(const std::string& room_id, const std::vector<std::string>& session_ids = {});
  // Stores the decrypted forms (event id, decrypted event) of undecryptable cached events in one
  // transaction and indexes their relations; ids that are not (or no longer) undecryptable are
  // passed over. The events as now cached.
  Result<std::vector<TimelineEvent>> store_decrypted(const std::string& room_id,
                                                     const std::vector<std::pair<std::string, nlohmann::json>>& decrypted);

  // The rooms whose cached events changed.
  [[nodiscard]] const ChangeLog& changes() const { return changes_; }

 private:
  friend class EventCacheWriter;
  EventCacheStore(std::unique_ptr<Database> db, Cipher cipher);
  // The rows' events; one whose stored JSON is not a usable event is passed over.
  Result<std::vector<TimelineEvent>> read_events(Statement& st, const std::string& room_id);
  // The current row's event (columns event, decrypted, failure); nothing when it is not usable.
  Result<std::optional<TimelineEvent>> read_row(Statement& st, const std::string& room_id);
  std::recursive_mutex mutex_;  // recursive: the reads of a `read` scope lock it again
  std::unique_ptr<Database> db_;
  Cipher cipher_;
  ChangeLog changes_;
  EventEditLog edits_;  // under mutex_
  std::uint64_t identity_ = 0;
};

}  // namespace mx::store
