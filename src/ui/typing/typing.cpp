/*
 * Computes the typing dots' look and pulse, and keeps the own typing notice in TypingState. A
 * keystroke goes through set_own_typing, which updates the state and returns what the caller must
 * send or rebuild. own_typing_expired and is_member_typing read the same state without changing
 * it.
 */
#include "ui/typing/typing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/theme/theme.h"

namespace tovren::ui::typing {

DotsLook dots_look(bool compact) {
  if (compact) return {17, 12, 3, 3, 0xFFFFFF};
  return {26, 12, 5, 3, drawn_colour(0x949BA4)};
}

TypingBadgeLook typing_badge_look() {
  TypingBadgeLook look;
  if (global_high_contrast()) look.ring = 0x000000;
  return look;
}

double dot_scale(double progress, int index) {
  // Each dot trails the one before by 0.14 of a cycle. Dot 2 at progress 0.1 gives -0.18, which
  // wraps to 0.82; the sine is negative there, so the dot rests at 0.65.
  double phase = std::fmod(progress - 0.14 * index, 1.0);
  if (phase < 0) phase += 1.0;
  double s = std::sin(2 * std::numbers::pi * phase);
  return 0.65 + 0.35 * std::max(s, 0.0);
}

OwnTypingChange set_own_typing(TypingState& state, const std::string& room, bool typing,
                               std::chrono::steady_clock::time_point now) {
  OwnTypingChange change;
  // A copy, because the branches below overwrite or reset own_typing_room while the old room is
  // still needed for the comparisons.
  std::optional<std::string> previous = state.own_typing_room;
  const bool same_room = previous && *previous == room;
  if (typing) {
    state.own_typing_room = room;
    state.own_typing_input = now;
    change.refresh_member_list = !same_room;
    // The renewal age counts from the last notice, not the last keystroke: typing steadily from 0
    // s sends at 0 s and again at the first keystroke from 15 s on.
    change.send_notice = !same_room || now - state.own_typing_since >= own_typing_renewal;
    if (change.send_notice) state.own_typing_since = now;
  } else if (same_room) {
    state.own_typing_room.reset();
    change.refresh_member_list = true;
    change.send_notice = true;
  } else {
    // Nothing to end without a notice in effect; one in another room ends there, and here too.
    change.send_notice = previous.has_value();
  }
  // Typing in room B while A holds the notice yields A here, although the state already names B.
  if (previous && *previous != room) change.stop_previous_room = previous;
  return change;
}

bool own_typing_expired(const TypingState& state, const std::string& selected_room,
                        std::chrono::steady_clock::time_point now) {
  if (!state.own_typing_room) return false;
  // Measured from the last keystroke, so renewing the notice does not extend it; exactly 10
  // seconds counts as expired.
  return *state.own_typing_room != selected_room || now - state.own_typing_input >= std::chrono::seconds(10);
}

bool is_member_typing(const TypingState& state, const std::string& own_user_id, const std::string& room,
                      const std::string& user) {
  // The member set holds for typing_members_room alone, so another room must not match against it.
  // The own user is also found through the own notice, without being in that set.
  if (room == state.typing_members_room && !state.typing_members.empty() && state.typing_members.count(user)) return true;
  return user == own_user_id && state.own_typing_room && *state.own_typing_room == room;
}

}  // namespace tovren::ui::typing
