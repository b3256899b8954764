// The composer's ":name" completion in the real window: typing ":thu" offers 👍 above the field,
// the arrow keys move the highlight and wrap, and Enter puts the emoji in place of the name.
#include <QQuickItem>

#include <gtest/gtest.h>

#include "window_session.h"

namespace tovren::testing {
namespace {

TEST(EmojiCompletionWindow, TypingANameOffersEmojiAndEnterInsertsTheHighlightedOne) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  session.type(QStringLiteral("see you :thu"));

  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", true);
  session.wait_for(QStringLiteral("emoji-autocomplete-item-0"), "highlighted", true);
  session.wait_for(QStringLiteral("emoji-autocomplete-item-0"), "glyph", QStringLiteral("👍"));
  session.screenshot(QStringLiteral("emoji-completion-open"));

  // Down moves the highlight; Up twice wraps to the last row; Down brings it back to the first.
  session.key(Qt::Key_Down);
  session.wait_for(QStringLiteral("emoji-autocomplete-item-1"), "highlighted", true);
  session.key(Qt::Key_Up);
  session.key(Qt::Key_Up);
  session.wait_for(QStringLiteral("emoji-autocomplete-item-0"), "highlighted", false);
  session.key(Qt::Key_Down);
  session.wait_for(QStringLiteral("emoji-autocomplete-item-0"), "highlighted", true);

  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QStringLiteral("see you 👍"));
  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", false);
  // The caret stands after the emoji: typing goes on from there.
  session.type(QStringLiteral("!"));
  session.wait_for(field, "text", QStringLiteral("see you 👍!"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
