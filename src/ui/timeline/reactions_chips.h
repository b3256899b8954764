// A message's reactions as its row shows them: one chip per key, who reacted (the chip's tooltip),
// and which of the user's own reaction events a click on a key takes back.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui {

// One chip per distinct key, in the order keys first occur; the count adds every entry's events.
// A deleted message has none.
std::vector<ReactionChip> build_reaction_chips(const ChatMessage& message, const std::optional<std::string>& own_user);

// The chips with their tooltips, as the row draws them.
std::vector<ReactionChip> described_reaction_chips(const ChatMessage& message, const std::optional<std::string>& own_user,
                                                   std::span<const MemberSummary> members,
                                                   std::span<const ChatMessage> timeline);

// Custom keys: a chip whose key is an "mxc://" reference a download address can be formed for from
// the homeserver base shows that picture, taken from the loaded pictures once it is there; any other
// key stays text ("Custom emoji" for a malformed reference).
void attach_reaction_pictures(std::vector<ReactionChip>& chips, std::string_view homeserver, const LoadedImages* loaded);

// The chip's tooltip as styled text: its names part in bold, then the rest; both escaped, as names
// and keys come from other users.
std::string reaction_tooltip_markup(const ReactionChip& chip);

// The member's name of `user_id` when it is not blank (what a reaction tooltip names them by first).
const std::string* member_name_of(const std::string& user_id, std::span<const MemberSummary> members);
// The names of the key's senders, each once, in order: the member's name when it is not blank,
// else the display name of the first loaded message the user sent with one, else the user id.
std::vector<std::string> reaction_sender_names(const ChatMessage& message, std::string_view key,
                                               std::span<const MemberSummary> members,
                                               std::span<const ChatMessage> timeline);

// "Alice, Bob, and Carol reacted with :+1:" and the byte length of its names part (drawn bold).
struct ReactionTooltip {
  std::string text;
  std::size_t names_length = 0;

  bool operator==(const ReactionTooltip&) const = default;
};
ReactionTooltip reaction_tooltip(std::span<const std::string> names, std::string_view key);
// The key as its chip and tooltip draw it: a key of any length chosen by another user is cut to a
// few characters, so it cannot run past the timeline's edge, and its directional controls go.
std::string shown_reaction_key(std::string_view key);

}  // namespace tovren::ui
