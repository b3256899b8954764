// A room's unread counts as this device computes them from the events it holds, decrypted ones
// included: the homeserver's counts miss what it cannot read in encrypted events (a mention of
// the user above all), so a room's summary takes the larger of the two.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "mx/events/events.h"
#include "mx/events/push_rule_evaluation.h"

namespace mx {

struct LocalUnreadCounts {
  std::uint64_t messages = 0;       // messages and stickers of others (no edits, nothing redacted)
  std::uint64_t notifications = 0;  // events of others the push rules notify for
  std::uint64_t mentions = 0;       // of those, the ones they highlight
  bool operator==(const LocalUnreadCounts&) const = default;
};

// `events`: the room's events after the user's read receipt, oldest first. Only those after the
// user's own newest one count (sending reads the room), and with `sent_after_ms` only those sent
// after that time (the receipt's own time, when its event is not among those held).
LocalUnreadCounts count_local_unread(std::span<const TimelineEvent> events, std::optional<std::int64_t> sent_after_ms,
                                     const nlohmann::json& push_rules, const PushContext& context);

}  // namespace mx
