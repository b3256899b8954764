// Who is typing: the own typing notice, the members the sync reports, and the dots' pulse.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tovren::ui::typing {

// Scale (0.65..1) of dot `index` at progress `p` (0..1) of the 1.2-second cycle.
double dot_scale(double progress, int index);

// The dots' box, dot size and colour of one variant (the colour as drawn under the contrast).
struct DotsLook {
  double width = 26, height = 12, diameter = 5, gap = 3;
  std::uint32_t colour = 0x949BA4;
};
DotsLook dots_look(bool compact);

// The member list's typing badge: a ring in the list's colour around a green pill holding the
// compact dots, placed past the avatar's bottom-right corner.
struct TypingBadgeLook {
  double width = 27, height = 16, right = -5, bottom = -2;
  std::uint32_t ring = 0x151619;
  double pill_width = 23, pill_height = 12;
  std::uint32_t pill = 0x23A559;
};
TypingBadgeLook typing_badge_look();

struct TypingState {
  std::optional<std::string> own_typing_room;
  // When the notice for `own_typing_room` last went out, and when the user last typed there.
  std::chrono::steady_clock::time_point own_typing_since{};
  std::chrono::steady_clock::time_point own_typing_input{};
  std::set<std::string> typing_members;
  std::string typing_members_room;
};

// How long the homeserver keeps the own typing notice, and how old a notice is when the next
// keystroke renews it: half the time-out, so that a keystroke (which comes within the 10 seconds
// after which the notice ends) renews it before the homeserver lets it go.
inline constexpr std::chrono::milliseconds own_typing_timeout{30000};
inline constexpr std::chrono::milliseconds own_typing_renewal{15000};

// What `set_own_typing` changed: whether the member list must be rebuilt, whether a notice goes to
// the homeserver, and which room gets a not-typing notice before the room's own notice.
struct OwnTypingChange {
  bool refresh_member_list = false;
  bool send_notice = false;
  std::optional<std::string> stop_previous_room;
};
OwnTypingChange set_own_typing(TypingState& state, const std::string& room, bool typing,
                               std::chrono::steady_clock::time_point now);

// A notice goes out when typing starts in a room, when the notice in effect is `own_typing_renewal`
// old, and when typing stops while a notice is in effect; keystrokes in between send none.
// The own typing notice ends once the user has not typed for 10 seconds or another room is selected.
bool own_typing_expired(const TypingState& state, const std::string& selected_room,
                        std::chrono::steady_clock::time_point now);

bool is_member_typing(const TypingState& state, const std::string& own_user_id, const std::string& room,
                      const std::string& user);

}  // namespace tovren::ui::typing
