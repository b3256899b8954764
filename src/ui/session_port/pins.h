// The session side of pinned messages: a pin or unpin of one event, and a batch of pinned events
// read as the panel's cards.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// One pinned event; `message` is none (and `text` the notice) when it could not be read.
struct PinnedCard {
  std::optional<ChatMessage> message;
  std::string event_id;
  std::string sender;
  std::string text;
  bool unavailable = false;
  bool operator==(const PinnedCard&) const = default;
};

struct PinChange {
  std::string room_id;
  std::string event_id;
  bool unpin = false;
  Result<std::vector<std::string>> pins;  // the room's pinned list after the change
};

struct PinnedBatch {
  std::string room_id;
  Result<std::vector<PinnedCard>> cards;  // one per id of the batch, in its order
};

QCoro::Task<Outcome<PinChange>> set_message_pin(SessionHandle session, std::string room_id, std::string event_id, bool unpin);
QCoro::Task<Outcome<PinnedBatch>> load_pinned_cards(SessionHandle session, std::string room_id, std::vector<std::string> event_ids,
                                                    std::uint64_t generation);

}  // namespace tovren::ui::port
