/*
 * Derives the own typing notice from the composer's text and turns Enter into a send of that text.
 */
#include "ui/composer/composer_typing.h"

#include "ui/composer/composer_actions.h"
#include "ui/app/root_update.h"

namespace tovren::ui::composer {

std::optional<OwnTyping> own_typing_for_text(const RootState& state, const std::string& text) {
  const RoomSummary* room = state.selected_room();
  if (!room) return std::nullopt;
  // Blank text such as " \n" gives false, which still names the room.
  return OwnTyping{room->id, text.find_first_not_of(" \t\r\n\f\v") != std::string::npos};
}

void press_enter(RootUpdate& u, const std::string& text, bool secondary) {
  if (secondary) return;
  send_composer_message(u, text);
}

}  // namespace tovren::ui::composer
