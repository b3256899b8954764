#include "matrix/timeline/live_events.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "mx/events/redaction.h"
#include "mx/events/relations.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::matrix {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto live_events_limit = 30s;

// The store's reads for one conversion run, with the room's encryption read once.
class ReadOnce final : public ConversionSources {
 public:
  explicit ReadOnce(ConversionSources& inner) : inner_(inner) {}
  std::optional<MemberProfile> member(const std::string& user_id) override { return inner_.member(user_id); }
  std::vector<json> related(const std::string& event_id, const std::string& rel_type) override {
    return inner_.related(event_id, rel_type);
  }
  SenderStanding sender_standing(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) override {
    return inner_.sender_standing(sender, facts);
  }
  bool room_encrypted() override {
    if (!encrypted_) encrypted_ = inner_.room_encrypted();
    return *encrypted_;
  }
  std::string room_id() const override { return inner_.room_id(); }

 private:
  ConversionSources& inner_;
  std::optional<bool> encrypted_;
};

const ChatMessage* find_shown(const std::vector<ChatMessage>& shown, const std::string& event_id) {
  // News is about the newest messages: look from the end.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    if (it->event_id == event_id) return &*it;
  return nullptr;
}

ChatMessage* find_row(std::vector<ChatMessage>& rows, const std::string& event_id) {
  for (ChatMessage& row : rows)
    if (row.event_id == event_id) return &row;
  return nullptr;
}

bool is_stored_event_row(const ChatMessage& m) { return !m.event_id.empty() && !m.event_id.starts_with("local:"); }

// What one event converts to on its own: its row, or its reaction, or neither.
struct Alone {
  std::optional<ChatMessage> row;
  std::optional<ReactionRecord> reaction;
  bool undecryptable = false;
};

class Reader {
 public:
  Reader(const std::shared_ptr<mx::store::Stores>& stores, const std::string& room_id, const std::vector<ChatMessage>& shown,
         SenderStandings standings)
      : stores_(stores), room_id_(room_id), shown_(shown), store_sources_(stores, room_id, std::move(standings)),
        sources_(store_sources_) {}

  Result<LiveEvents> read(const std::vector<std::string>& event_ids) {
    // The room just opened, or its list holds no stored event to stand on: read the page.
    auto last = std::find_if(shown_.rbegin(), shown_.rend(), is_stored_event_row);
    if (last == shown_.rend() || event_ids.empty()) return unsure();
    std::vector<std::string> wanted = event_ids;
    wanted.push_back(last->event_id);
    auto placed = placed_events(wanted);
    if (!placed) return std::unexpected(placed.error());
    auto last_place = place_of(last->event_id);
    // A limited sync began a new stretch the shown list does not reach: the page read merges it.
    if (!last_place) return unsure();
    for (const std::string& id : event_ids)
      if (!place_of(id)) return unsure();  // not in the newest stretch, or not stored

    std::vector<std::string> redacted, targets;
    for (const mx::store::PlacedEvent& p : *placed) {
      const std::string id = p.event.event_id();
      if (std::find(event_ids.begin(), event_ids.end(), id) == event_ids.end()) continue;  // the last shown one alone
      const json& event = p.event.event();
      // State may change every row (a member's name, the room's encryption); an event still
      // encrypted moves the count of those and may relate to anything.
      if (mx::json_member(event, "state_key") || p.event.is_undecryptable()) return unsure();
      if (mx::json_string_view(event, "type") == "m.room.redaction") {
        auto target = mx::redaction_target(event);
        if (!target) return unsure();
        redacted.push_back(*target);
        continue;
      }
      Alone alone = convert(p.event);
      if (alone.row) {
        if (alone.row->thread.root) {
          targets.push_back(*alone.row->thread.root);  // the root's summary moves
        } else if (find_shown(shown_, id)) {
          fresh(std::move(*alone.row));
        } else if (p.place > *last_place) {
          if (!find_row(out_.added, id)) out_.added.push_back(std::move(*alone.row));
        } else {
          return unsure();  // between shown messages
        }
        continue;
      }
      if (alone.reaction) {
        if (!take_reaction(std::move(*alone.reaction))) return unsure();
        continue;
      }
      if (auto relation = mx::relation_of(event); relation && relation->rel_type == "m.replace" && !relation->event_id.empty())
        targets.push_back(relation->event_id);
    }

    // Redacted events: a message shows deleted, a reaction leaves its chip.
    auto redacted_placed = placed_events(redacted);
    if (!redacted_placed) return std::unexpected(redacted_placed.error());
    for (const mx::store::PlacedEvent& p : *redacted_placed) {
      const std::string id = p.event.event_id();
      if (p.event.is_undecryptable()) return unsure();
      if (mx::json_string_view(p.event.raw, "type") == "m.reaction") {
        if (!remove_reaction(id)) return unsure();
        continue;
      }
      Alone alone = convert(p.event);
      if (!alone.row) continue;  // shows nothing, as before
      if (!refresh_row(std::move(*alone.row))) return unsure();
    }
    // Edited messages and the roots of new thread replies.
    auto target_placed = placed_events(targets);
    if (!target_placed) return std::unexpected(target_placed.error());
    for (const mx::store::PlacedEvent& p : *target_placed) {
      if (p.event.is_undecryptable()) return unsure();
      Alone alone = convert(p.event);
      if (!alone.row || alone.row->thread.root) continue;  // an edit of a thread reply moves no shown row
      if (!refresh_row(std::move(*alone.row))) return unsure();
    }
    // A shown row that was still encrypted counts among those: the page read counts again.
    for (const ChatMessage& row : out_.replaced) {
      const ChatMessage* was = find_shown(shown_, row.event_id);
      if (was && was->event_type == "m.room.encrypted") return unsure();
    }
    if (auto s = add_thread_replies(); !s) return std::unexpected(s.error());
    if (out_.unsure) return unsure();
    return std::move(out_);
  }

 private:
  LiveEvents unsure() {
    LiveEvents none;
    none.unsure = true;
    return none;
  }

  // The events among `ids` the newest stretch holds, in its order; their places are kept.
  Result<std::vector<mx::store::PlacedEvent>> placed_events(const std::vector<std::string>& ids) {
    auto read = stores_->event_cache->newest_chunk_events(room_id_, ids);
    if (!read) return std::unexpected(to_error("could not read the cached room timeline", read.error()));
    for (const std::string& id : ids) places_.try_emplace(id, std::nullopt);
    for (const mx::store::PlacedEvent& p : *read) places_[p.event.event_id()] = p.place;
    return std::move(*read);
  }

  std::optional<std::int64_t> place_of(const std::string& id) const {
    auto found = places_.find(id);
    return found == places_.end() ? std::nullopt : found->second;
  }

  Alone convert(const mx::TimelineEvent& event) {
    Alone alone;
    alone.undecryptable = event.is_undecryptable();
    TimelinePage page = chat_message_from_event({event}, sources_, true);
    if (!page.messages.empty()) {
      alone.row = std::move(page.messages.front());
    } else if (!page.unmatched_reactions.empty()) {
      alone.reaction = std::move(page.unmatched_reactions.front());
    }
    return alone;
  }

  // A fresh row of a shown message; the last read of it stands.
  void fresh(ChatMessage row) {
    if (ChatMessage* known = find_row(out_.replaced, row.event_id)) {
      *known = std::move(row);
    } else {
      out_.replaced.push_back(std::move(row));
    }
  }

  // A message the notices changed: shown, or new in this read; false for one that is neither.
  bool refresh_row(ChatMessage row) {
    if (find_shown(shown_, row.event_id)) {
      fresh(std::move(row));
      return true;
    }
    if (ChatMessage* added = find_row(out_.added, row.event_id)) {
      row.reactions = std::move(added->reactions);
      *added = std::move(row);
      return true;
    }
    return false;
  }

  // A new reaction: to a shown message, to one new in this read, or to one outside the newest
  // stretch (it waits for that message); false for one whose message the page would hold unshown.
  bool take_reaction(ReactionRecord reaction) {
    if (const ChatMessage* shown = find_shown(shown_, reaction.target_event_id)) {
      for (const ChatReaction& chip : shown->reactions)
        if (std::find(chip.event_ids.begin(), chip.event_ids.end(), reaction.event_id) != chip.event_ids.end()) return true;
      if (std::find(out_.reactions.begin(), out_.reactions.end(), reaction) == out_.reactions.end())
        out_.reactions.push_back(std::move(reaction));
      return true;
    }
    if (ChatMessage* added = find_row(out_.added, reaction.target_event_id)) {
      add_reaction_to_message(*added, reaction);
      return true;
    }
    auto target = placed_events({reaction.target_event_id});
    if (!target) return false;
    if (!target->empty()) return false;
    if (std::find(out_.unmatched_reactions.begin(), out_.unmatched_reactions.end(), reaction) == out_.unmatched_reactions.end())
      out_.unmatched_reactions.push_back(std::move(reaction));
    return true;
  }

  // A redacted reaction leaves the chip of the shown message that has it. The page orders chips
  // by their first reaction: when that one goes and others stay, the chip may move, so the page
  // read settles it.
  bool remove_reaction(const std::string& reaction_id) {
    for (auto row = shown_.rbegin(); row != shown_.rend(); ++row) {
      for (std::size_t c = 0; c < row->reactions.size(); ++c) {
        const ChatReaction& chip = row->reactions[c];
        auto at = std::find(chip.event_ids.begin(), chip.event_ids.end(), reaction_id);
        if (at == chip.event_ids.end()) continue;
        if (at == chip.event_ids.begin() && chip.event_ids.size() > 1 && c + 1 < row->reactions.size()) return false;
        out_.removed_reactions.emplace_back(reaction_id, row->event_id);
        return true;
      }
    }
    // A reaction this read added, or one no shown message has: nothing shown changes.
    for (ChatMessage& added : out_.added)
      for (ChatReaction& chip : added.reactions) {
        auto at = std::find(chip.event_ids.begin(), chip.event_ids.end(), reaction_id);
        if (at == chip.event_ids.end()) continue;
        return false;
      }
    return true;
  }

  // The replies the newest stretch holds of each root among the rows read, after the root.
  Status add_thread_replies() {
    std::vector<const ChatMessage*> rows;
    for (const ChatMessage& r : out_.replaced) rows.push_back(&r);
    for (const ChatMessage& r : out_.added) rows.push_back(&r);
    for (const ChatMessage* row : rows) {
      if (!mx::is_event_id(row->event_id)) continue;
      auto related = stores_->event_cache->related_events(room_id_, row->event_id, "m.thread");
      if (!related) return std::unexpected(to_error("could not read the cached room timeline", related.error()));
      if (related->empty()) continue;
      std::vector<std::string> ids;
      for (const mx::TimelineEvent& e : *related)
        if (auto id = e.event_id(); !id.empty()) ids.push_back(id);
      auto replies = placed_events(ids);
      if (!replies) return std::unexpected(replies.error());
      const std::optional<std::int64_t> root_place = place_of(row->event_id);
      for (const mx::store::PlacedEvent& p : *replies) {
        if (!root_place || p.place < *root_place || p.event.is_undecryptable()) {
          out_.unsure = true;
          return {};
        }
        Alone alone = convert(p.event);
        if (alone.row && alone.row->thread.root == row->event_id) out_.thread_replies.push_back(std::move(*alone.row));
      }
    }
    return {};
  }

  std::shared_ptr<mx::store::Stores> stores_;
  std::string room_id_;
  const std::vector<ChatMessage>& shown_;
  StoreConversionSources store_sources_;
  ReadOnce sources_;
  std::unordered_map<std::string, std::optional<std::int64_t>> places_;
  LiveEvents out_;
};

}  // namespace

LiveEvents read_live_events(const std::shared_ptr<mx::store::Stores>& stores, const std::string& room_id,
                            const std::vector<std::string>& event_ids, const std::vector<ChatMessage>& shown,
                            SenderStandings standings) {
  LiveEvents out;
  out.unsure = true;
  if (!stores || !stores->event_cache) return out;
  // Not one read transaction: the sync writes the state store and then the event cache, so this
  // read, which needs members from the state store, must not hold the cache meanwhile. A sync that
  // lands between the reads brings its own notices to the next pass.
  Reader reader(stores, room_id, shown, std::move(standings));
  auto done = reader.read(event_ids);
  if (done) out = std::move(*done);
  return out;
}

QCoro::Task<Result<LiveEvents>> load_live_events(SessionPtr session, std::string room_id, std::vector<std::string> event_ids,
                                                 std::shared_ptr<const std::vector<ChatMessage>> shown) {
  auto client = session->client.get();
  auto locks = session->timeline_locks;
  auto body = [client, locks, room_id, event_ids, shown]() -> QCoro::Task<Result<LiveEvents>> {
    auto read = [client, locks, room_id, event_ids, shown]() -> QCoro::Task<Result<LiveEvents>> {
      auto room = co_await known_room(*client, room_id);
      if (!room) co_return std::unexpected(room.error());
      auto lock = locks ? locks->for_room(room_id) : std::make_shared<AsyncMutex>();
      auto guard = co_await lock->lock();
      static const std::vector<ChatMessage> none;
      // Local SQLite reads of a few events: done on the client's thread, as the page's are.
      co_return read_live_events(client->stores(), room_id, event_ids, shown ? *shown : none, sender_standings_of(*client, room_id));
    };
    auto bounded = within(live_events_limit, std::move(read));
    auto done = co_await std::move(bounded);
    if (!done) co_return fail("timed out waiting for the Matrix timeline task");
    co_return std::move(*done);
  };
  auto task = run_matrix_task(*session->runtime, task_failed::message, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
