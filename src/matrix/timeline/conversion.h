// Event-to-message conversion: a batch of one room's timeline events (newest first) becomes the rows
// the timeline draws (oldest first), with edits applied, deletions and undecryptable events shown,
// reactions attached, thread participants completed and rows sent in the clear into an encrypted
// room marked. It reads only local state, through ConversionSources, and never fails: an event whose
// "type" or "sender" is there but not text is left out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mx/events/encryption.h"
#include "mx/events/events.h"
#include "mx/store/stores.h"
#include "matrix/timeline/converted_events.h"
#include "matrix/timeline/event_rows.h"
#include "records/records.h"

namespace tovren::matrix {

// One converted batch: a timeline page.
struct TimelinePage {
  std::vector<ChatMessage> messages;                // oldest first
  std::vector<ReactionRecord> unmatched_reactions;  // reactions whose message is not among the rows
  std::optional<std::string> older_history;         // "event-cache" unless the room's start was reached
  // A newer-side paging position (older, newer cursor texts); callers that page by context fill it.
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> newer_history;
  std::uint64_t undecryptable_count = 0;
  // The room's history has a gap right before these events (a limited sync's, not filled yet):
  // the events before it are still to come.
  bool gap_before = false;

  bool operator==(const TimelinePage&) const = default;
};

inline constexpr const char* older_history_marker = "event-cache";
inline constexpr const char* undecryptable_body = "Message not yet available on this device";

struct MemberProfile {
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
};

// What the session's encryption says of a message's sender now: the device an encrypted message
// came from, and whether the sender's verified identity changed.
struct SenderStanding {
  SenderDeviceWarning device_warning = SenderDeviceWarning::None;
  bool identity_changed = false;
  bool operator==(const SenderStanding&) const = default;
};

// `facts`: how the message was decrypted; none for one that arrived in the clear.
using SenderStandings = std::function<SenderStanding(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts)>;

// Marks, in the JSON `ConversionSources::related` gives, an event that arrived encrypted (and was
// decrypted here); a related event that arrived in the clear never carries it.
inline constexpr const char* arrived_encrypted_key = "io.tovren.arrived_encrypted";

// The local reads the conversion makes: a room member's profile and an event's related events.
class ConversionSources {
 public:
  virtual ~ConversionSources() = default;
  // Nothing when the store has no such member or the read fails.
  virtual std::optional<MemberProfile> member(const std::string& user_id) = 0;
  // The JSON of the events related to `event_id` by `rel_type` ("m.replace", "m.thread"), in the
  // cache's order, those that arrived encrypted marked under `arrived_encrypted_key` in "unsigned";
  // empty when the event is unknown or the read fails.
  virtual std::vector<nlohmann::json> related(const std::string& event_id, const std::string& rel_type) = 0;
  // How the sender stands (none without the session's encryption).
  virtual SenderStanding sender_standing(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) {
    (void)sender;
    (void)facts;
    return {};
  }
  // Whether the room has end-to-end encryption turned on ("m.room.encryption" state is stored);
  // false when the read fails.
  virtual bool room_encrypted() = 0;
  // The room the events are of (empty when not known): what is kept of their conversion goes
  // when the room is left.
  virtual std::string room_id() const { return {}; }
};

// Reads members from the state store and relations from the event cache of one room, and asks
// `standings` (when given) about senders. Blocking SQLite reads: call it on a pool thread.
class StoreConversionSources final : public ConversionSources {
 public:
  StoreConversionSources(std::shared_ptr<mx::store::Stores> stores, std::string room_id, SenderStandings standings = {})
      : stores_(std::move(stores)), room_id_(std::move(room_id)), standings_(std::move(standings)) {}
  std::optional<MemberProfile> member(const std::string& user_id) override;
  std::vector<nlohmann::json> related(const std::string& event_id, const std::string& rel_type) override;
  bool room_encrypted() override;
  SenderStanding sender_standing(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) override {
    return standings_ ? standings_(sender, facts) : SenderStanding{};
  }
  std::string room_id() const override { return room_id_; }

 private:
  std::shared_ptr<mx::store::Stores> stores_;
  std::string room_id_;
  SenderStandings standings_;
};

class MatrixClient;
// What the client's encryption says of senders of the room; empty for a client without encryption.
// The senders it warns of are noted, so that the room is read again when their devices change.
SenderStandings sender_standings_of(const MatrixClient& client, const std::string& room_id);

// `events` newest first; `reached_start` when the batch reaches the room's first event.
TimelinePage chat_message_from_event(const std::vector<mx::TimelineEvent>& events, ConversionSources& sources,
                                     bool reached_start);

// chat_message_from_event in two steps. First each event's conversion, kept (nothing for an event
// the page leaves out: a "type" or "sender" that is not text); then the page of the conversions
// (newest first), their reactions attached and their threads counted through `sources`.
std::optional<HeldConversion> page_event_conversion(const mx::TimelineEvent& event, bool encrypted_room, ConversionSources& sources);
TimelinePage page_from_conversions(const std::vector<std::shared_ptr<const ConvertedEvent>>& newest_first, ConversionSources& sources,
                                   bool reached_start, bool encrypted_room);

// One page's reads: a member asked of again answers as the first time did (the page reads one
// moment of the store), so a room's chatty senders cost one read each, not one a message.
class PageMemberReads final : public ConversionSources {
 public:
  explicit PageMemberReads(ConversionSources& inner) : inner_(inner) {}
  std::optional<MemberProfile> member(const std::string& user_id) override;
  std::vector<nlohmann::json> related(const std::string& event_id, const std::string& rel_type) override {
    return inner_.related(event_id, rel_type);
  }
  SenderStanding sender_standing(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) override {
    return inner_.sender_standing(sender, facts);
  }
  bool room_encrypted() override { return inner_.room_encrypted(); }
  std::string room_id() const override { return inner_.room_id(); }

 private:
  ConversionSources& inner_;
  std::unordered_map<std::string, std::optional<MemberProfile>> members_;
};

}  // namespace tovren::matrix
