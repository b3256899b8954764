// The composer and the own typing notice: while the composer of the open room holds text the user
// is typing there; an emptied composer (or a send) ends it, and the notice's age ends it too
// (session_loops).
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace composer {

struct OwnTyping {
  std::string room_id;
  bool typing = false;
  bool operator==(const OwnTyping&) const = default;
};

// The notice the composer's `text` asks for: typing exactly when it is not blank. None without an
// open room.
std::optional<OwnTyping> own_typing_for_text(const RootState& state, const std::string& text);

// Enter in the composer: sends, unless the secondary modifier was held (the key is then ignored).
void press_enter(RootUpdate& u, const std::string& text, bool secondary);

}  // namespace composer
}  // namespace tovren::ui
