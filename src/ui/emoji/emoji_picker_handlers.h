// What the emoji picker's controls do: opening it for a message, its category tabs and skin-tone
// buttons, and an emoji picked for a reaction or the composer.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/app/root_update.h"
#include "ui/app/state/timeline_records.h"  // the picker target

namespace tovren::ui::emoji {

inline constexpr InputName search_input = InputName::EmojiSearch;

// Opens the picker for the message of this row, or closes it when it is open for it already. The
// thread pane's list has its own picker. A row still being sent is refused with the status line.
void toggle_reaction_picker(RootUpdate& u, const std::string& row_key, bool in_thread);

// The composer's emoji button: opens the picker for the composer, or closes it.
void toggle_composer_picker(RootUpdate& u, bool in_thread = false);

// Escape: the list's open picker closes and its search box empties; false when none was open.
bool dismiss_emoji_picker(RootUpdate& u, bool in_thread);

// A category tab: a group, or none for the recent emojis; the search box is emptied.
void select_emoji_category(RootUpdate& u, std::optional<std::uint8_t> group);
// A skin-tone button (0 to 5); kept in the settings file.
void select_skin_tone(RootUpdate& u, std::uint8_t tone);

// The composer's text with the emoji put in at the caret (UTF-16 places, as the field counts): a
// caret past the end, or none, appends; one inside a surrogate pair moves after it. The caret
// answered stands after the emoji.
struct CaretInsertion {
  QString text;
  int caret = 0;

  bool operator==(const CaretInsertion&) const = default;
};
CaretInsertion insert_at_caret(const QString& text, std::optional<int> caret, const QString& emoji);

// An emoji clicked in the picker that serves `target`: only while that picker is still open. The
// use is recorded, the picker closes and its search box empties; then the emoji toggles the own
// reaction on the target message or goes into the composer at `caret`, after which `placed` hears
// where the caret now stands.
void pick_emoji(RootUpdate& u, const EmojiPickerTarget& target, const std::string& emoji, bool in_thread,
                std::optional<int> caret = std::nullopt, std::function<void(int)> placed = {});

}  // namespace tovren::ui::emoji
