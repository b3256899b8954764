// The composer's emoji in the real window: typing ":thu" offers 👍 above the field, the arrow keys
// move the highlight and wrap, and Enter puts the emoji in place of the name; a lone ":" offers the
// favourites under "Emoji" and Tab puts one in; the emoji button's
// picker puts the picked emoji into the field at its caret; Escape closes the picker before the
// completion; another room closes both.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace emoji_completion_window_test {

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
  session.wait_for(QStringLiteral("emoji-autocomplete-header"), "text", QStringLiteral(":thu"));
  session.wait_for(QStringLiteral("emoji-autocomplete-hint"), "text", QStringLiteral("TAB TO COMPLETE"));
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

  // A lone ":" offers the eight favourites under "Emoji"; Tab puts in the highlighted one.
  session.type(QStringLiteral(" :"));
  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", true);
  session.wait_for(QStringLiteral("emoji-autocomplete-header"), "text", QStringLiteral("Emoji"));
  session.wait_for(QStringLiteral("emoji-autocomplete-item-7"), "glyph", QStringLiteral("🙏"));
  session.key(Qt::Key_Down);
  session.wait_for(QStringLiteral("emoji-autocomplete-item-1"), "highlighted", true);
  session.key(Qt::Key_Tab);
  session.wait_for(field, "text", QStringLiteral("see you 👍! ❤️"));
  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", false);
  session.wait_for(field, "activeFocus", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(EmojiCompletionWindow, TheComposerPickerPutsThePickedEmojiIntoTheField) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.type(QStringLiteral("good game "));
  session.wait_for(QStringLiteral("open-composer-emoji-picker"), "enabled", true);
  session.click(QStringLiteral("open-composer-emoji-picker"));
  session.wait_for(QStringLiteral("emoji-title-composer"), "text", QStringLiteral("Frequently Used"));
  // The Flags tab, then the search: selecting a tab empties the search, typing selects none.
  session.click(QStringLiteral("emoji-category-composer-9"));
  session.wait_for(QStringLiteral("emoji-title-composer"), "text", QStringLiteral("Flags"));
  enter(session, QStringLiteral("emoji-search-composer"), QStringLiteral("trophy"));
  session.wait_for(QStringLiteral("emoji-title-composer"), "text", QStringLiteral("Search results — 1"));
  session.wait_for(QStringLiteral("emoji-picker-item-composer-0"), "highlighted", false);
  session.click(QStringLiteral("emoji-picker-item-composer-0"));
  session.wait_for(field, "text", QStringLiteral("good game 🏆"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("emoji-title-composer")) == nullptr; }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(EmojiCompletionWindow, APickedEmojiGoesInAtTheCaretAndTypingGoesOnAfterIt) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.type(QStringLiteral("good game"));
  session.wait_for(field, "text", QStringLiteral("good game"));
  // The caret back before "game".
  for (int i = 0; i < 4; ++i) session.key(Qt::Key_Left);
  session.wait_for(field, "cursorPosition", 5);
  session.click(QStringLiteral("open-composer-emoji-picker"));
  enter(session, QStringLiteral("emoji-search-composer"), QStringLiteral("trophy"));
  session.wait_for(QStringLiteral("emoji-title-composer"), "text", QStringLiteral("Search results — 1"));
  session.click(QStringLiteral("emoji-picker-item-composer-0"));
  session.wait_for(field, "text", QStringLiteral("good 🏆game"));
  session.wait_for(field, "activeFocus", true);
  session.type(QStringLiteral("!"));
  session.wait_for(field, "text", QStringLiteral("good 🏆!game"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(EmojiCompletionWindow, EscapeClosesThePickerThenTheCompletionAndAnotherRoomClosesBoth) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  const QString field = QStringLiteral("composer-input");
  const QString completion = QStringLiteral("emoji-autocomplete");
  const QString picker_title = QStringLiteral("emoji-title-composer");
  auto picker_gone = [&] { return QTest::qWaitFor([&] { return session.item(picker_title) == nullptr; }, 5000); };
  session.click(field);
  session.type(QStringLiteral("nice :thu"));
  session.wait_for(completion, "visible", true);
  session.click(QStringLiteral("open-composer-emoji-picker"));
  session.wait_for(picker_title, "text", QStringLiteral("Frequently Used"));

  // The first Escape closes the picker only; the composer has the keyboard again.
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(picker_gone());
  session.wait_for(field, "activeFocus", true);
  session.wait_for(completion, "visible", true);
  // The second closes the completion and leaves the text as it was.
  session.key(Qt::Key_Escape);
  session.wait_for(completion, "visible", false);
  session.wait_for(field, "text", QStringLiteral("nice :thu"));

  // Open again, both close when another room is opened; the first room's draft keeps its text.
  session.type(QStringLiteral("m"));
  session.wait_for(completion, "visible", true);
  session.click(QStringLiteral("open-composer-emoji-picker"));
  session.wait_for(picker_title, "text", QStringLiteral("Frequently Used"));
  session.click(QStringLiteral("room-!general:demo.tovren.invalid"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("general"));
  EXPECT_TRUE(picker_gone());
  session.wait_for(completion, "visible", false);
  session.wait_for(field, "text", QString());
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  session.wait_for(field, "text", QStringLiteral("nice :thum"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace emoji_completion_window_test
}  // namespace tovren::testing
