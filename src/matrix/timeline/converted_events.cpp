#include "matrix/test_seams.h"
#include "matrix/timeline/converted_events.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/bounded_cache.h"
#include "matrix/timeline/conversion.h"
#include "matrix/timeline/newest_stretch.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

std::size_t combine(std::size_t seed, std::size_t value) { return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

std::size_t hash_text(const std::optional<std::string>& text) {
  return text ? combine(1, std::hash<std::string>{}(*text)) : 0;
}

}  // namespace

// One local read a conversion made, and a hash of its answer.
struct ConversionRead {
  bool member = false;  // else the events related by `rel_type`, or the sender's standing
  std::string key;      // the user id, or the related event id
  std::string rel_type;
  std::size_t answer = 0;
  // The sender's standing, asked with these decryption facts.
  bool standing = false;
  std::optional<mx::DecryptionFacts> facts;
  bool operator==(const ConversionRead&) const = default;
};

struct ConversionReads {
  std::vector<ConversionRead> reads;
};

namespace {

using Read = ConversionRead;

std::size_t standing_answer(const SenderStanding& s) {
  return combine(combine(11, std::size_t(s.device_warning)), s.identity_changed ? 13 : 17);
}

std::size_t member_answer(const std::optional<MemberProfile>& profile) {
  if (!profile) return 0;
  return combine(combine(2, hash_text(profile->display_name)), hash_text(profile->avatar_url));
}

std::size_t related_answer(const std::vector<json>& events) {
  std::size_t seed = 3;
  for (const json& e : events) seed = combine(seed, std::hash<json>{}(e));
  return combine(seed, events.size());
}

// Passes the conversion's reads on and notes them.
class NotingSources final : public ConversionSources {
 public:
  explicit NotingSources(ConversionSources& inner) : inner_(inner) {}
  std::optional<MemberProfile> member(const std::string& user_id) override {
    auto profile = inner_.member(user_id);
    reads.push_back(Read{true, user_id, {}, member_answer(profile)});
    return profile;
  }
  std::vector<json> related(const std::string& event_id, const std::string& rel_type) override {
    auto events = inner_.related(event_id, rel_type);
    reads.push_back(Read{false, event_id, rel_type, related_answer(events)});
    return events;
  }
  SenderStanding sender_standing(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) override {
    SenderStanding standing = inner_.sender_standing(sender, facts);
    reads.push_back(Read{false, sender, {}, standing_answer(standing), true, facts});
    return standing;
  }
  bool room_encrypted() override { return inner_.room_encrypted(); }
  std::string room_id() const override { return inner_.room_id(); }
  std::vector<Read> reads;

 private:
  ConversionSources& inner_;
};

// What a conversion made, shared with the reads that find it: finding it copies no row. An event
// that makes nothing (most of a busy room's events: state, edits, types no row shows) keeps no
// converted record, and one that read nothing no list of reads, so it costs its key and little more.
struct Kept {
  std::size_t event_hash = 0;
  std::string room_id;  // empty when the conversion did not know it
  std::shared_ptr<const ConversionReads> reads;     // none: the conversion read nothing
  std::shared_ptr<const ConvertedEvent> converted;  // none: the event makes nothing
};

struct Store {
  std::mutex mutex;
  BoundedCache<Kept> cache{max_converted_event_bytes};
};

Store& store() {
  static Store* s = new Store();  // never destroyed: conversions may run while the process ends
  return *s;
}

std::atomic<std::uint64_t> converted_count{0};

std::size_t event_hash(const mx::TimelineEvent& event, bool encrypted_room) {
  std::size_t seed = combine(std::hash<json>{}(event.raw), encrypted_room ? 5 : 7);
  return event.decrypted ? combine(seed, std::hash<json>{}(*event.decrypted)) : seed;
}

bool reads_still_hold(const std::vector<Read>& reads, ConversionSources& sources, bool relations_unchanged = false) {
  for (const Read& read : reads) {
    if (relations_unchanged && !read.standing && !read.member) continue;
    const std::size_t now = read.standing ? standing_answer(sources.sender_standing(read.key, read.facts))
                            : read.member ? member_answer(sources.member(read.key))
                                          : related_answer(sources.related(read.key, read.rel_type));
    if (now != read.answer) return false;
  }
  return true;
}

std::size_t text_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

}  // namespace

std::size_t converted_row_bytes(const ChatMessage& row) {
  std::size_t bytes = sizeof(ChatMessage) + row.event_id.size() + row.sender.size() + row.body.size() + row.timestamp.size() +
                      row.event_type.size() + text_bytes(row.sender_display_name) + text_bytes(row.sender_avatar_url) +
                      text_bytes(row.formatted_body) + text_bytes(row.media_url) + text_bytes(row.media_filename) +
                      text_bytes(row.reply_to) + text_bytes(row.transaction_id);
  if (row.link_previews)
    for (const LinkPreview& p : *row.link_previews)
      bytes += sizeof(LinkPreview) + p.matched_url.size() + text_bytes(p.title) + text_bytes(p.description) + 64;
  for (const ChatReaction& r : row.reactions) bytes += sizeof(ChatReaction) + r.key.size() + 64 * r.event_ids.size();
  return bytes;
}

bool conversion_stands(const HeldConversion& held, ConversionSources& sources, bool relations_unchanged) {
  return !held.reads || reads_still_hold(held.reads->reads, sources, relations_unchanged);
}

HeldConversion held_conversion(const mx::TimelineEvent& event, bool encrypted_room, ConversionSources& sources,
                               const std::function<ConvertedEvent(ConversionSources&)>& convert) {
  const std::string id = event.event_id();
  const std::size_t hash = id.empty() ? 0 : event_hash(event, encrypted_room);
  std::optional<Kept> kept;
  if (!id.empty()) {
    std::lock_guard lock(store().mutex);
    if (const Kept* found = store().cache.find(id); found && found->event_hash == hash) kept = *found;
  }
  // The reads are asked again outside the lock: they are the store's, and may take a while.
  if (kept && (!kept->reads || reads_still_hold(kept->reads->reads, sources))) return HeldConversion{kept->converted, kept->reads};

  ++converted_count;
  NotingSources noting(sources);
  ConvertedEvent made = convert(noting);
  Kept fresh{hash, sources.room_id(), {}, {}};
  std::size_t bytes = sizeof(Kept) + fresh.room_id.size();
  if (!noting.reads.empty()) {
    bytes += sizeof(ConversionReads);
    for (const Read& read : noting.reads)
      bytes += sizeof(Read) + read.key.size() + read.rel_type.size() + (read.facts ? read.facts->sender_key.size() + 64 : 0);
    fresh.reads = std::make_shared<const ConversionReads>(ConversionReads{std::move(noting.reads)});
  }
  if (made.row || made.reaction || made.undecryptable) {
    bytes += sizeof(ConvertedEvent) + (made.row ? converted_row_bytes(*made.row) - sizeof(ChatMessage) : 0);
    if (made.reaction)
      bytes += made.reaction->event_id.size() + made.reaction->target_event_id.size() + made.reaction->sender.size() +
               made.reaction->key.size();
    fresh.converted = std::make_shared<const ConvertedEvent>(std::move(made));
  }
  HeldConversion out{fresh.converted, fresh.reads};
  // An event without an id is converted each time (nothing can find it again).
  if (id.empty()) return out;
  std::lock_guard lock(store().mutex);
  store().cache.put(id, std::move(fresh), bytes);
  return out;
}

std::uint64_t events_converted() { return converted_count.load(); }

std::size_t converted_events_bytes() {
  std::lock_guard lock(store().mutex);
  return store().cache.bytes();
}

void forget_converted_events_of(const std::unordered_set<std::string>& room_ids) {
  if (room_ids.empty()) return;
  forget_newest_stretches_of(room_ids);
  std::lock_guard lock(store().mutex);
  store().cache.erase_if([&](const Kept& kept) { return room_ids.contains(kept.room_id); });
}

void forget_converted_events() {
  forget_newest_stretches();
  std::lock_guard lock(store().mutex);
  store().cache.clear();
}

}  // namespace tovren::matrix
