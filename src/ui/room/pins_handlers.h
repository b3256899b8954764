// The pinned-messages panel: opening and closing it from the header, loading its cards a batch of
// at most 8 at a time, and pinning or unpinning a message (one change per room at a time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/session_port/pins.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace room {

inline constexpr std::size_t pinned_batch_size = 8;

// The header's Pins button: closes the panel open for the selected room, else opens it there and
// loads its first batch.
void toggle_pinned_messages_panel(RootUpdate& u);
// Starts the open panel again from its room's pinned list.
void refresh_pinned_messages(RootUpdate& u);
// The next batch of cards; nothing while one is loading or when every card is in.
void load_pinned_messages(RootUpdate& u);
// A batch's outcome, counted only for the panel's room and generation it was read for.
void apply_pinned_batch(RootUpdate& u, port::PinnedBatch batch, std::uint64_t generation);

// Pins (or unpins) the event in the room; nothing without the right or while another change of
// that room is in flight.
void toggle_message_pin(RootUpdate& u, const std::string& room_id, const std::string& event_id, bool unpin);
void apply_pin_change(RootUpdate& u, port::PinChange change);
// A card's unpin button, for the panel's room.
void unpin_pinned_card(RootUpdate& u, const std::string& event_id);
// A card's "Jump": the panel closes (the composer takes the keyboard) and the conversation goes
// to the message, fetching the messages around it when it is not loaded.
void jump_to_pinned_message(RootUpdate& u, const std::string& event_id);
// The permalink of a card's message in the panel's room; none when an id is not valid.
std::optional<std::string> pinned_card_link(const RootState& state, const std::string& event_id);
// A card's "Copy Message Link": the permalink on the clipboard.
void copy_pinned_message_link(RootUpdate& u, const std::string& event_id);

}  // namespace room
}  // namespace tovren::ui
