// What a click on a reaction does: the chip, a quick reaction and an emoji picked for a message
// toggle the user's own reaction with that key; the outcome patches the message at once.
#pragma once

#include <optional>
#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/reactions.h"

namespace tovren::ui::reactions {

inline constexpr const char* wait_for_send_text = "Wait for this message to finish sending before reacting";

// The row is named by its key (event id, or "local:" + transaction id), looked up when handled, so
// a click that arrives after the list changed never lands on another message.
void toggle_reaction(RootUpdate& u, const std::string& row_key, const std::string& key);
// A quick reaction of the hover bar: the emoji's use is recorded, then it toggles as a chip does.
void quick_react(RootUpdate& u, const std::string& row_key, const std::string& emoji);

// Pending reactions: the chip shows a toggle at once (an added reaction under a local id, a taken
// back one gone); the outcome puts the real event in its place, or undoes the change when it
// failed (`taken_back`: the own reaction a failed removal gives back).
inline constexpr const char* pending_reaction_prefix = "local:reaction:";
inline constexpr const char* wait_for_reaction_text = "Wait for this reaction to finish sending";
void apply_reaction_outcome(RootUpdate& u, port::ReactionOutcome outcome,
                            const std::optional<std::string>& taken_back = std::nullopt);

}  // namespace tovren::ui::reactions
