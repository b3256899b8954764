// State -> what the user-profile popup draws, and where it opens. Pure; unit-tested.
#pragma once

#include <string>
#include <string_view>

#include "ui/profile_popup/profile_popup_snapshot.h"

namespace tovren::ui {

struct RootState;

ProfilePopupSnapshot build_profile_popup_snapshot(const RootState& root);

namespace profile_popup {

inline constexpr double card_width = 340;
inline constexpr double assumed_card_height = 330;
// Shown while the person's verified identity changed and the user has not acknowledged it.
inline constexpr const char* identity_changed_notice =
    "This person's identity has changed since you verified them. Make sure it is still them before you trust their messages.";

struct CardPlace {
  double left = 0, top = 0;
  bool operator==(const CardPlace&) const = default;
};
// The card beside the pointer at (x, y) in a window of width w and height h: kept 8 px inside the
// side edges, below the pointer when it fits, otherwise above it but never over the top edge.
CardPlace card_place(double x, double y, double w, double h);

// The part of the user id after its first ":", or "Matrix" without one.
std::string server_name(const std::string& user_id);
// The name of a person no room knows: the localpart of "@local:server", else the whole text.
std::string user_id_localpart(std::string_view user_id);

}  // namespace profile_popup

}  // namespace tovren::ui
