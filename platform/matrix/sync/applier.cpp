#include "mx/sync/applier.h"

#include "mx/sync/response_processors/account_data.h"
#include "mx/sync/response_processors/ephemeral.h"
#include "mx/sync/response_processors/room_state.h"
#include "mx/sync/response_processors/room_work.h"
#include "mx/sync/response_processors/timeline.h"
#include "mx/sync/response_processors/to_device.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <set>
#include <thread>

namespace mx::sync {

using json = nlohmann::json;

namespace {

// Decrypts the "m.room.encrypted" event `raw` into `decrypted`, or says in `failure` why not.
void decrypt(const std::string& room_id, const json& raw, RoomEventDecryptor* decryptor, std::optional<json>& decrypted,
             std::string& failure) {
  // A redacted event's ciphertext is gone: there is nothing to decrypt and nothing to wait for.
  if (json_path(raw, {"unsigned", "redacted_because"})) return;
  if (!decryptor) {
    failure = "no decryptor is installed";
    return;
  }
  auto d = decryptor->decrypt_room_event(room_id, raw);
  if (!d) {
    failure = d.error().message.empty() ? "the event could not be decrypted" : d.error().message;
    return;
  }
  // The plaintext came from the sender: it is written and walked recursively later.
  if (json_value_depth(*d, max_json_nesting) > max_json_nesting) {
    failure = "the decrypted event nests too deeply";
    return;
  }
  decrypted = with_outer_fields(raw, std::move(*d));
}

// Parses what applying reads whole (state events, redactions, encrypted events for the
// decryptor) and decrypts the encrypted ones; every other event stays as its text.
void prepare(const std::string& room_id, std::vector<ReceivedEvent>& events, RoomEventDecryptor* decryptor) {
  for (auto& e : events) {
    const bool encrypted = e.type == "m.room.encrypted";
    if (!encrypted && !e.is_state && e.type != "m.room.redaction") continue;
    auto& extra = e.extras();
    extra.parsed = api::parse_received_event(e);
    if (!encrypted) continue;
    decrypt(room_id, extra.parsed, decryptor, extra.decrypted, extra.decryption_failure);
    if (!e.is_state) extra.parsed = nullptr;  // parsed again from its text when handlers want it
  }
}

}  // namespace

TimelineEvent to_timeline_event(const std::string& room_id, json event, RoomEventDecryptor* decryptor) {
  TimelineEvent e;
  e.raw = std::move(event);
  if (json_string_view(e.raw, "type") != "m.room.encrypted") return e;
  decrypt(room_id, e.raw, decryptor, e.decrypted, e.decryption_failure);
  return e;
}

TimelineEvent to_timeline_event(const ReceivedEvent& event) {
  TimelineEvent e;
  e.raw = event.parsed() ? *event.parsed() : api::parse_received_event(event);
  if (event.extra) {
    e.decrypted = event.extra->decrypted;
    e.decryption_failure = event.extra->decryption_failure;
  }
  return e;
}

namespace {

using processors::RoomWork;

// Below this many timeline events both stores are written on the calling thread: a thread for
// the event cache would cost more than it saves.
constexpr std::size_t concurrent_write_events = 512;

// The event cache's transaction on a thread of its own (the stores are files of their own):
// `early` (when given) runs as soon as the transaction begins, the rest of its rows once they are
// handed over; it stays open until told whether to commit. A failure or exception on its side is
// reported as its rows' outcome (rows()); anything but commit() rolls it back.
class CacheSide {
 public:
  using Body = std::function<Status(store::EventCacheWriter&)>;
  CacheSide(store::Stores& stores, Body early) : early_(std::move(early)) {
    rows_ = rows_promise_.get_future();
    committed_ = committed_promise_.get_future();
    early_done_ = early_done_promise_.get_future().share();
    thread_ = std::thread([this, &stores] { run(stores); });
  }
  ~CacheSide() { finish(); }
  CacheSide(const CacheSide&) = delete;
  CacheSide& operator=(const CacheSide&) = delete;

  // The rest of the rows; an empty body: none, the transaction rolls back. Once.
  void rest(Body body) {
    if (rest_given_) return;
    rest_given_ = true;
    rest_promise_.set_value(std::move(body));
  }
  // How the rows went (early and rest), before anything commits. Once.
  Status rows() { return rows_.get(); }
  // Commits the transaction and says how that went. Once, after rows() succeeded.
  Status commit() {
    tell(true);
    return committed_.get();
  }
  // Returns once `early` has ended (or the transaction ended without running it).
  void wait_early() const { early_done_.wait(); }
  // Ends the transaction (rolled back unless committed) and the thread.
  void finish() {
    rest({});
    tell(false);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void tell(bool verdict) {
    if (told_) return;
    told_ = true;
    commit_promise_.set_value(verdict);
  }
  void end_early() {
    if (early_ended_) return;
    early_ended_ = true;
    early_done_promise_.set_value();
  }
  void run(store::Stores& stores) {
    bool reported = false;
    try {
      auto done = stores.event_cache->write([&](store::EventCacheWriter& cache) -> Status {
        Status s;
        if (early_) {
          struct End {  // also when `early_` throws
            CacheSide& side;
            ~End() { side.end_early(); }
          } end{*this};
          s = early_(cache);
        }
        end_early();
        auto rest = rest_promise_.get_future().get();
        if (s) s = rest ? rest(cache) : fail(ErrorKind::store, "the sync answer was not applied");
        rows_promise_.set_value(s);
        reported = true;
        if (!s) return s;
        if (!commit_promise_.get_future().get()) return fail(ErrorKind::store, "the state store's writes failed");
        return {};
      });
      end_early();
      if (!reported) rows_promise_.set_value(done);  // the transaction could not begin
      committed_promise_.set_value(std::move(done));
    } catch (...) {
      end_early();
      if (!reported) rows_promise_.set_exception(std::current_exception());
      committed_promise_.set_exception(std::current_exception());
    }
  }

  Body early_;
  std::promise<Body> rest_promise_;
  bool rest_given_ = false;
  std::promise<Status> rows_promise_;  // how the rows went, before it commits
  std::future<Status> rows_;
  std::promise<bool> commit_promise_;  // whether it may commit
  bool told_ = false;
  std::promise<Status> committed_promise_;  // the transaction, ended
  std::future<Status> committed_;
  std::promise<void> early_done_promise_;
  std::shared_future<void> early_done_;
  bool early_ended_ = false;  // the cache thread's own
  std::thread thread_;
};

// Both transactions, the state store's written here while the event cache's rows are written by
// `cache` (its thread): each stays open until both are written, then the event cache commits, then
// the state store. A failure or exception on either side rolls both back.
template <typename StateBody>
Status write_beside(store::Stores& stores, CacheSide& cache, StateBody& write_state) {
  struct Finish {  // the cache's thread is done with this answer before it goes, however this ends
    CacheSide& cache;
    ~Finish() { cache.finish(); }
  } finish{cache};
  return stores.state->write([&](store::StateWriter& state) -> Status {
    auto s = write_state(state);
    if (!s) return s;
    if (auto cache_rows = cache.rows(); !cache_rows) return cache_rows;
    return cache.commit();
  });
}

// A large answer's timelines handed to the event cache's writer as each room is read. A room
// with encrypted events waits for the answer's room keys when there is a decryptor: it is written
// with the rest, once the answer is read.
class EarlyTimelines final : public api::RoomTimelineSink {
 public:
  EarlyTimelines(store::SyncTimelineFeed& feed, RoomEventDecryptor* decryptor) : feed_(feed), decryptor_(decryptor) {}
  void start(CacheSide& cache) { cache_ = &cache; }

  // Only an answer whose rooms come in the order of the events' id index (room first): written
  // as they come, the rooms of any other answer would scatter their rows over the index, and
  // cost more than reading the answer whole first saves. Those are written with the rest, sorted.
  bool begin(const std::vector<std::string_view>& rooms) override { return std::is_sorted(rooms.begin(), rooms.end()); }

  void room(bool joined, const std::string& room_id, api::Timeline& timeline) override {
    if (discarded_) return;
    if (timeline.events.empty() && !timeline.prev_batch) return;  // nothing to store
    if (decryptor_) {
      for (const auto& e : timeline.events) {
        if (e.type == "m.room.encrypted") return;
      }
    }
    prepare(room_id, timeline.events, decryptor_);
    told_[joined ? 0 : 1].insert(room_id);
    feed_.push(room_id, timeline.events, timeline.limited, timeline.prev_batch);
  }
  void discard() override {
    discarded_ = true;
    feed_.stop();
    if (cache_) cache_->wait_early();
  }

  [[nodiscard]] bool discarded() const { return discarded_; }
  // Whether the room's timeline was prepared and handed over.
  [[nodiscard]] bool told(bool joined, const std::string& room_id) const { return told_[joined ? 0 : 1].contains(room_id); }

 private:
  store::SyncTimelineFeed& feed_;
  RoomEventDecryptor* decryptor_;
  CacheSide* cache_ = nullptr;
  bool discarded_ = false;
  std::array<std::set<std::string>, 2> told_;  // joined, left
};

Result<SyncChanges> apply_response(store::Stores& stores, api::SyncResponse&& r, const ApplyOptions& options, EarlyTimelines* early,
                                   CacheSide* early_cache);

}  // namespace

Result<SyncChanges> apply_sync_response(store::Stores& stores, api::SyncResponse&& r, const ApplyOptions& options) {
  return apply_response(stores, std::move(r), options, nullptr, nullptr);
}

namespace {

// Below this many bytes an answer is read whole before anything is written.
constexpr std::size_t early_write_bytes = 256 * 1024;

}  // namespace

Result<SyncChanges> apply_sync_text(store::Stores& stores, std::string text, const ApplyOptions& options) {
  if (text.size() < early_write_bytes) {
    auto parsed = api::parse_sync_response_text(std::move(text));
    if (!parsed) return std::unexpected(parsed.error());
    return apply_response(stores, std::move(*parsed), options, nullptr, nullptr);
  }
  store::SyncTimelineFeed feed;
  EarlyTimelines early(feed, options.decryptor);
  CacheSide cache(stores, [&feed](store::EventCacheWriter& w) { return w.append_sync_timelines(feed); });
  early.start(cache);
  struct Close {  // the writer stops waiting for rooms however the reading ends
    store::SyncTimelineFeed& feed;
    ~Close() { feed.close(); }
  } close{feed};
  auto parsed = api::parse_sync_response_text(std::move(text), &early);
  feed.close();
  if (!parsed) return std::unexpected(parsed.error());  // the rooms written so far are rolled back
  if (early.discarded()) {
    // A room given twice: applied as read whole, in a transaction of its own.
    cache.finish();
    return apply_response(stores, std::move(*parsed), options, nullptr, nullptr);
  }
  return apply_response(stores, std::move(*parsed), options, &early, &cache);
}

namespace {

// Each room of the answer, its timeline prepared (unless written while the answer was read) and
// its ephemeral events recorded.
std::vector<RoomWork> gather_rooms(api::SyncResponse& r, const ApplyOptions& options, EarlyTimelines* early, SyncChanges& changes) {
  std::vector<RoomWork> rooms;
  rooms.reserve(r.join.size() + r.leave.size() + r.invite.size() + r.knock.size());
  for (auto& [id, room] : r.join) {
    RoomWork w{id, store::Membership::join};
    w.state = &room.state;
    w.timeline = std::move(room.timeline.events);
    w.written_early = early && early->told(true, id);
    if (!w.written_early) prepare(id, w.timeline, options.decryptor);
    w.limited = room.timeline.limited;
    w.prev_batch = room.timeline.prev_batch;
    w.account_data = &room.account_data;
    w.summary = &room.summary;
    w.notification_count = room.notification_count;
    w.highlight_count = room.highlight_count;
    processors::collect_ephemeral(id, room.ephemeral, changes);
    rooms.push_back(std::move(w));
  }
  for (auto& [id, room] : r.leave) {
    RoomWork w{id, store::Membership::leave};
    w.state = &room.state;
    w.timeline = std::move(room.timeline.events);
    w.written_early = early && early->told(false, id);
    if (!w.written_early) prepare(id, w.timeline, options.decryptor);
    w.limited = room.timeline.limited;
    w.prev_batch = room.timeline.prev_batch;
    w.account_data = &room.account_data;
    w.membership = processors::left_membership(room.state, w.timeline, options.own_user_id);
    rooms.push_back(std::move(w));
  }
  for (auto& [id, room] : r.invite) {
    RoomWork w{id, store::Membership::invite};
    w.stripped = &room.invite_state;
    rooms.push_back(std::move(w));
  }
  for (auto& [id, room] : r.knock) {
    RoomWork w{id, store::Membership::knock};
    w.stripped = &room.invite_state;
    rooms.push_back(std::move(w));
  }
  return rooms;
}

// The answer is applied by concern (response_processors/): the to-device events first, then each
// room gathered with its ephemeral events, then the writes of each room's state, timeline and
// account data, the receipts and the account's own data, in both stores' transactions.
Result<SyncChanges> apply_response(store::Stores& stores, api::SyncResponse&& r, const ApplyOptions& options, EarlyTimelines* early,
                                   CacheSide* early_cache) {
  SyncChanges changes;
  changes.next_batch = r.next_batch;

  // Encryption first: room keys that arrive in this response decrypt its room events.
  if (auto s = processors::receive_to_device(r, options, changes); !s) return std::unexpected(s.error());

  std::vector<RoomWork> rooms = gather_rooms(r, options, early, changes);

  auto write_cache = [&](store::EventCacheWriter& w) -> Status { return processors::write_timelines(w, rooms, r.next_batch); };

  auto write_state = [&](store::StateWriter& w) -> Status {
    // The echoes the homeserver has given an event id, looked up once for all the events.
    auto sent = w.sent_echo_event_ids();
    if (!sent) return std::unexpected(sent.error());
    for (auto& room : rooms) {
      if (auto s = processors::write_room_state(w, room, changes); !s) return s;
      if (room.stripped) continue;
      if (auto s = processors::write_timeline_state(w, room, *sent, changes); !s) return s;
      if (auto s = processors::write_room_account_data(w, room, changes); !s) return s;
    }
    if (auto s = processors::write_receipts(w, changes); !s) return s;
    if (auto s = processors::write_account_data(w, r.account_data, changes); !s) return s;
    for (const auto& e : r.presence) {
      if (auto s = w.put_presence(e); !s) return s;
    }
    if (options.member_events_stored) options.member_events_stored(changes.member_changes, changes.limited_rooms);
    return w.set_sync_token(r.next_batch);
  };

  // Both stores' transactions are open together and every write of the response is made before
  // either commits, so a failure anywhere rolls both back and the stores stay as they were. The
  // event cache commits first: a kill between the two commits leaves the old since token, and the
  // response, fetched again, stores nothing twice.
  std::size_t timeline_events = 0;
  for (const auto& room : rooms) timeline_events += room.timeline.size();
  Status written;
  if (early_cache) {
    early_cache->rest(write_cache);
    written = write_beside(stores, *early_cache, write_state);
  } else if (timeline_events < concurrent_write_events) {
    written = stores.state->write([&](store::StateWriter& state) -> Status {
      return stores.event_cache->write([&](store::EventCacheWriter& cache) -> Status {
        if (auto s = write_cache(cache); !s) return s;
        return write_state(state);
      });
    });
  } else {
    CacheSide cache(stores, {});
    cache.rest(write_cache);
    written = write_beside(stores, cache, write_state);
  }
  if (!written) return std::unexpected(written.error());

  processors::hand_over_timelines(rooms, changes);
  changes.body = std::move(r.body);
  changes.presence = std::move(r.presence);
  return changes;
}

}  // namespace

namespace {

// Runs one handler call; what it throws is logged (which handler, which room) and goes no
// further, so the other handlers and events still run.
template <typename F>
void isolated(const char* kind, std::string_view room_id, F&& call) {
  try {
    call();
  } catch (...) {
    spdlog::warn("sync: a handler for {} failed{}{}", kind, room_id.empty() ? "" : " in ", room_id);
  }
}

}  // namespace

void dispatch(const EventHandlers& h, const SyncChanges& c) {
  for (const auto& m : c.to_device_messages) {
    for (const auto& f : h.to_device) isolated("to-device events", {}, [&] { f(m.event); });
    for (const auto& f : h.to_device_messages) isolated("to-device messages", {}, [&] { f(m); });
  }
  for (const auto& [room, e] : c.account_data) {
    for (const auto& f : h.account_data) isolated("account data", room, [&] { f(room, e); });
  }
  for (const auto& [room, e] : c.invite_state) {
    for (const auto& f : h.invite_state) isolated("invite state", room, [&] { f(room, e); });
  }
  if (!h.timeline.empty()) {
    for (const auto& room : c.timeline) {
      for (const auto& received : room.events) {
        // Parsed for the handlers one at a time, and let go after them.
        TimelineEvent e;
        isolated("timeline events", room.room_id, [&] { e = to_timeline_event(received); });
        for (const auto& f : h.timeline) isolated("timeline events", room.room_id, [&] { f(room.room_id, e); });
      }
    }
  }
  for (const auto& [room, users] : c.typing) {
    for (const auto& f : h.typing) isolated("typing", room, [&] { f(room, users); });
  }
  for (const auto& [room, e] : c.receipts) {
    for (const auto& f : h.receipts) isolated("receipts", room, [&] { f(room, e); });
  }
  for (const auto& e : c.presence) {
    for (const auto& f : h.presence) isolated("presence", {}, [&] { f(e); });
  }
}

}  // namespace mx::sync
