#include "ui/root/completion_keys.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include "ui/composer/completion_view.h"
#include "ui/composer/composer_view.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

bool complete_with_tab(Tovren& root) {
  QQuickWindow* window = root.window();
  QQuickItem* field = window ? window->activeFocusItem() : nullptr;
  if (!field) return false;
  // The room's composer, or the thread pane's reply composer, each with its ":name" list.
  const bool room_field = field->objectName() == QLatin1String("composer-input");
  if (!room_field && field->objectName() != QLatin1String("thread-composer-input")) return false;
  ComposerView* composer = room_field ? root.composer() : root.thread_composer();
  EmojiSuggestions* emoji = room_field ? root.emoji_suggestions() : root.thread_emoji_suggestions();
  if (!composer || !emoji) return false;
  const int caret = field->property("cursorPosition").toInt();
  int after = composer->mention_suggestions()->complete(-1, caret);
  if (after == -1) return true;
  if (after == -2) {
    if (!emoji->open()) return false;
    after = emoji->accept(emoji->selected());
    if (after < 0) return false;
  }
  // The field follows the input's text at once; the caret goes after the insertion.
  field->setProperty("cursorPosition", std::min(after, field->property("length").toInt()));
  return true;
}

}  // namespace tovren::ui
