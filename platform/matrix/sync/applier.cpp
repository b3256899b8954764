#include "mx/sync/applier.h"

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

void merge_summary(json& stored, const json& update) {
  if (!stored.is_object()) stored = json::object();
  for (auto& [k, v] : update.items()) stored[k] = v;
}

struct RoomWork {
  std::string room_id;
  store::Membership membership;
  std::vector<api::StateEvent>* state = nullptr;
  std::vector<ReceivedEvent> timeline;
  bool limited = false;
  std::optional<std::string> prev_batch;
  std::vector<json>* account_data = nullptr;
  const json* summary = nullptr;
  std::optional<std::int64_t> notification_count;
  std::optional<std::int64_t> highlight_count;
  std::vector<json>* stripped = nullptr;
  bool written_early = false;  // its timeline went to the event cache while the answer was read
};

// A left room whose own member event says "ban" counts as banned.
store::Membership left_membership(const std::vector<api::StateEvent>& state, const std::vector<ReceivedEvent>& timeline,
                                  const std::string& own) {
  store::Membership m = store::Membership::leave;
  auto look = [&](const json& e) {
    if (json_string(e, "type") == "m.room.member" && json_string(e, "state_key") == own) {
      if (auto c = json_object(e, "content"); c && json_string(*c, "membership") == "ban") m = store::Membership::ban;
    }
  };
  for (const auto& e : state) look(e.event);
  for (const auto& e : timeline) {
    if (const json* seen = e.decrypted() ? e.decrypted() : e.parsed()) look(*seen);
  }
  return m;
}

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

Result<SyncChanges> apply_response(store::Stores& stores, api::SyncResponse&& r, const ApplyOptions& options, EarlyTimelines* early,
                                   CacheSide* early_cache) {
  SyncChanges changes;
  changes.next_batch = r.next_batch;

  // Encryption first: room keys that arrive in this response decrypt its room events.
  if (options.crypto) {
    SyncCryptoChanges crypto{std::move(r.to_device), r.device_lists_changed, r.device_lists_left, r.one_time_key_counts,
                             r.unused_fallback_key_types, r.next_batch};
    auto to_device = options.crypto->receive_sync_messages(crypto);
    if (!to_device) return std::unexpected(to_device.error());
    changes.to_device_messages = std::move(*to_device);
  } else {
    for (auto& e : r.to_device) {
      ToDeviceMessage m;
      m.sender = json_string(e, "sender");
      m.event = std::move(e);
      changes.to_device_messages.push_back(std::move(m));
    }
  }
  for (const auto& m : changes.to_device_messages) changes.to_device.push_back(m.event);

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
    for (auto& e : room.ephemeral) {
      auto type = json_string(e, "type");
      if (type == "m.typing") {
        std::vector<std::string> users;
        auto c = json_object(e, "content");
        if (auto list = c ? json_array(*c, "user_ids") : nullptr) {
          for (const auto& u : *list) {
            if (auto user = json_as_string(u)) users.emplace_back(*user);
          }
        }
        changes.typing.emplace_back(id, std::move(users));
      } else if (type == "m.receipt") {
        changes.receipts.emplace_back(id, std::move(e));
      }
    }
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
    w.membership = left_membership(room.state, w.timeline, options.own_user_id);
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

  auto write_cache = [&](store::EventCacheWriter& w) -> Status {
    // In the order of the events' id index (room first), whatever order the answer had: each
    // room's rows then go to one place in the index, not across it.
    std::vector<const RoomWork*> in_order;
    in_order.reserve(rooms.size());
    for (const auto& room : rooms) in_order.push_back(&room);
    std::sort(in_order.begin(), in_order.end(), [](const RoomWork* a, const RoomWork* b) { return a->room_id < b->room_id; });
    std::vector<store::SyncTimelineBatch> timelines;
    timelines.reserve(in_order.size());
    for (const RoomWork* at : in_order) {
      const RoomWork& room = *at;
      if (room.stripped || room.written_early) continue;
      if (room.timeline.empty() && !room.prev_batch) continue;
      timelines.push_back(store::SyncTimelineBatch{room.room_id, room.timeline, room.limited, room.prev_batch});
    }
    if (auto s = w.append_sync_timelines(timelines); !s) return s;
    return w.set_applied_batch(r.next_batch);
  };

  auto write_state = [&](store::StateWriter& w) -> Status {
    // The echoes the homeserver has given an event id, looked up once for all the events.
    auto sent = w.sent_echo_event_ids();
    if (!sent) return std::unexpected(sent.error());
    for (auto& room : rooms) {
      store::RoomRecord record{room.room_id, room.membership};
      // The summary and counts are cumulative: keep what earlier responses said.
      if (auto prior = w.room(room.room_id); prior && *prior) {
        record.summary = (*prior)->summary;
        record.notification_count = (*prior)->notification_count;
        record.highlight_count = (*prior)->highlight_count;
      }
      if (room.summary) merge_summary(record.summary, *room.summary);
      if (room.notification_count) record.notification_count = *room.notification_count;
      if (room.highlight_count) record.highlight_count = *room.highlight_count;
      if (auto s = w.set_room(record); !s) return s;
      if (room.stripped) {
        if (auto s = w.clear_stripped_state(room.room_id); !s) return s;
        for (auto& e : *room.stripped) {
          if (auto s = w.put_stripped_state(room.room_id, e); !s) return s;
          changes.invite_state.emplace_back(room.room_id, e);
        }
        continue;
      }
      if (room.membership == store::Membership::join) {
        if (auto s = w.clear_stripped_state(room.room_id); !s) return s;
      }
      // With lazy-loaded members a limited timeline's gap may hide joins and leaves that its state
      // does not repeat: the stored list is no longer the whole list.
      if (room.limited) {
        if (auto s = w.set_member_list_complete(room.room_id, false); !s) return s;
        changes.limited_rooms.push_back(room.room_id);
      }
      auto note_member = [&](const json& e) {
        if (json_string_view(e, "type") != "m.room.member") return;
        if (auto key = json_string_view(e, "state_key")) changes.member_changes.emplace_back(room.room_id, std::string(*key));
      };
      if (room.state) {
        for (const auto& e : *room.state) {
          // Stored as the text it came as: its type and state key were checked at the door.
          auto type = json_string_view(e.event, "type");
          auto key = json_string_view(e.event, "state_key");
          if (!type || !key) continue;
          if (auto s = w.put_state_event_text(room.room_id, *type, *key, e.text); !s) return s;
          note_member(e.event);
        }
      }
      for (const auto& e : room.timeline) {
        // The event as its readers see it (decrypted where it was); only state events and
        // encrypted ones are parsed.
        const json* ev = e.decrypted() ? e.decrypted() : e.parsed();
        if (ev && json_member(*ev, "state_key")) {
          if (e.is_state && e.parsed()) {
            // Stored as the text it came as: its type and state key were checked at the door.
            if (auto key = json_string_view(*e.parsed(), "state_key")) {
              if (auto s = w.put_state_event_text(room.room_id, e.type, *key, e.text); !s) return s;
              note_member(*e.parsed());
            }
          } else if (json_string_view(*ev, "type") && json_string_view(*ev, "state_key")) {
            if (auto s = w.put_state_event(room.room_id, *ev); !s) return s;
            note_member(*ev);
          }
        }
        if (!e.transaction_id().empty()) {
          std::string txn(e.transaction_id());
          if (auto s = w.remove_echo(txn); !s) return s;
          changes.echoes_replaced.push_back(std::move(txn));
        }
        if (sent->empty() || !sent->contains(std::string(e.event_id))) continue;
        auto by_id = w.remove_echoes_for_event(std::string(e.event_id));
        if (!by_id) return std::unexpected(by_id.error());
        changes.echoes_replaced.insert(changes.echoes_replaced.end(), by_id->begin(), by_id->end());
      }
      if (room.account_data) {
        for (auto& e : *room.account_data) {
          if (auto s = w.put_account_data(room.room_id, e); !s) return s;
          changes.account_data.emplace_back(room.room_id, std::move(e));
        }
      }
    }
    for (const auto& [room_id, event] : changes.receipts) {
      auto c = json_object(event, "content");
      if (!c) continue;
      for (const auto& [event_id, kinds] : c->items()) {
        if (!kinds.is_object()) continue;
        for (const auto& [kind, users] : kinds.items()) {
          if (!users.is_object()) continue;
          for (const auto& [user, info] : users.items()) {
            store::Receipt rec{user, kind, event_id, "", 0};
            rec.thread_id = json_string(info, "thread_id");
            rec.ts = json_int_or(info, "ts", 0);
            if (auto s = w.put_receipt(room_id, rec); !s) return s;
          }
        }
      }
    }
    for (auto& e : r.account_data) {
      if (auto s = w.put_account_data("", e); !s) return s;
      changes.account_data.emplace_back("", std::move(e));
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

  for (auto& room : rooms) {
    if (!room.timeline.empty()) changes.timeline.push_back(RoomTimeline{room.room_id, std::move(room.timeline)});
  }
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
