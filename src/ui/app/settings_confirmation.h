// A confirmation of an irreversible or moderating action, asked by the room settings, the member
// panel and the profile card alike. It keeps the room (and the member or version) it was opened
// for, so confirming acts on those even when the view moved on.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

struct SettingsConfirmation {
  enum class Kind { kick, ban, encryption, upgrade };
  Kind kind = Kind::kick;
  std::string room_id;
  std::string user_id;
  std::string display_name;
  std::optional<std::string> version;

  bool operator==(const SettingsConfirmation&) const = default;
};

}  // namespace tovren::ui
