/*
 * Lets Tab accept a completion in whichever composer field has the focus. The member popup is
 * asked first and the emoji popup only if that one leaves the key alone; the caret then moves
 * behind the inserted text. A false result means Tab was not used here.
 */
#include "ui/composer/completion_keys.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include "ui/composer/completion_view.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/composer/composer_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

bool complete_with_tab(QQuickWindow* window, ComposerView* room_composer, ComposerView* thread_composer) {
  QQuickItem* field = window ? window->activeFocusItem() : nullptr;
  if (!field) return false;
  // The room's composer, or the thread pane's reply composer.
  ComposerView* composer = field->objectName() == QLatin1String("composer-input")          ? room_composer
                           : field->objectName() == QLatin1String("thread-composer-input") ? thread_composer
                                                                                            : nullptr;
  if (!composer) return false;
  const int caret = field->property("cursorPosition").toInt();
  // A result of -1 means the key is used up with no caret to move, -2 passes it on to the emoji
  // popup, and otherwise the result is the new caret position.
  int after = composer->mention_suggestions()->complete(-1, caret);
  if (after == -1) return true;
  if (after == -2) {
    EmojiSuggestions* emoji = composer->emoji_suggestions();
    if (!emoji->open()) return false;
    after = emoji->accept(emoji->selected());
    if (after < 0) return false;
  }
  // The field follows the input's text at once; the caret goes after the insertion.
  field->setProperty("cursorPosition", std::min(after, field->property("length").toInt()));
  return true;
}

}  // namespace tovren::ui
