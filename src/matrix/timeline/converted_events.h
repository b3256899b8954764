// What the conversion made of each event, kept so that a page read again (every refresh of a room
// reads its newest stretch whole) converts only the events that are new or whose inputs changed.
// An event's entry stands while the event is as it was (its received and decrypted JSON) and the
// local reads its conversion made (its sender's profile, its edits) answer as they did then. One
// store for the process, safe to use from any thread, within `max_bytes`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mx/events/events.h"
#include "matrix/timeline/event_rows.h"
#include "records/records.h"

namespace tovren::matrix {

class ConversionSources;

// One event converted on its own: its row, or its reaction, or neither.
struct ConvertedEvent {
  std::optional<ChatMessage> row;
  std::optional<ReactionRecord> reaction;
  bool undecryptable = false;  // the row stands for an event this device cannot read yet
};

// Rows of a few busy rooms' newest stretches.
inline constexpr std::size_t max_converted_event_bytes = std::size_t{16} << 20;

struct ConversionReads;  // the local reads one conversion made, and what they answered
// One event's conversion as it is kept, shared: holding it copies no row.
struct HeldConversion {
  std::shared_ptr<const ConvertedEvent> converted;  // none: the event makes nothing
  std::shared_ptr<const ConversionReads> reads;     // none: the conversion read nothing
};
// The event converted by `convert` (which reads only the event, `encrypted_room` and `sources`), or
// what an earlier conversion of it made while that still holds.
HeldConversion held_conversion(const mx::TimelineEvent& event, bool encrypted_room, ConversionSources& sources,
                               const std::function<ConvertedEvent(ConversionSources&)>& convert);
// Whether the reads of `held`'s conversion answer now as they did then (its event unchanged);
// `relations_unchanged`: the events related to it are known to be as they were, and are not asked.
bool conversion_stands(const HeldConversion& held, ConversionSources& sources, bool relations_unchanged = false);

// Lets go what is kept of the conversions of those rooms' events (rooms the user left).
void forget_converted_events_of(const std::unordered_set<std::string>& room_ids);

// The bytes a kept row counts: its texts and its records.
std::size_t converted_row_bytes(const ChatMessage& row);

}  // namespace tovren::matrix
