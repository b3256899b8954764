// The composer's ":name" completion: the name replaced by the emoji with the caret after it, the
// rows in the user's skin tone, and the list following the real composer input with wrapping keys.
#include <gtest/gtest.h>

#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui::emoji_suggestions_test {
namespace {

TEST(EmojiCompletion, ReplacesTheNameBeforeTheCaret) {
  struct Case {
    std::string text;
    std::size_t caret;
    std::string glyph;
    ShortcodeCompletion expected;
  } cases[] = {
      {":thu", 4, "👍", {"👍", 4}},
      {"ok :thu later", 7, "👍", {"ok 👍 later", 7}},
      {"é :tada:", 9, "🎉", {"é 🎉", 7}},  // a closing colon goes too
  };
  for (const auto& c : cases) {
    auto query = emoji_shortcode_at_cursor(c.text, c.caret);
    ASSERT_TRUE(query) << c.text;
    EXPECT_EQ(complete_shortcode(c.text, *query, c.glyph), c.expected) << c.text;
  }
}

TEST(EmojiCompletion, RowsShowTheToneTheShortcodeAndTheName) {
  auto rows = emoji_suggestion_rows("thumbsup", 0);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (EmojiSuggestion{"👍", "+1", "thumbs up"}));
  EXPECT_EQ(emoji_suggestion_rows("thumbsup", 3)[0].glyph, "👍🏽");
  // An emoji without skin tones keeps its glyph in any tone.
  EXPECT_EQ(emoji_suggestion_rows("tada", 3)[0].glyph, "🎉");
  // A lone colon: the eight defaults, starting with 👍.
  auto defaults = emoji_suggestion_rows("", 0);
  EXPECT_EQ(defaults.size(), 8u);
  EXPECT_EQ(defaults[0].glyph, "👍");
}

TEST(EmojiCompletion, TheListFollowsTheFieldAndFillsTheInput) {
  TextInputState composer(QStringLiteral("composer"), {});
  EmojiSuggestions list;
  list.set_input(&composer);
  const QString text = QStringLiteral("é :thu");
  list.follow(text, static_cast<int>(text.size()));
  ASSERT_TRUE(list.open());
  const int n = static_cast<int>(list.items().size());
  ASSERT_GT(n, 1);
  EXPECT_EQ(list.items()[0].value<EmojiSuggestionItem>().glyph, QStringLiteral("👍"));
  list.move(-1);
  EXPECT_EQ(list.selected(), n - 1);  // wraps upwards
  list.move(1);
  EXPECT_EQ(list.selected(), 0);  // and down again
  // The same name with the caret moved keeps the highlight; a new name starts over.
  list.move(1);
  list.follow(text, static_cast<int>(text.size()));
  EXPECT_EQ(list.selected(), 1);
  list.follow(text + QStringLiteral("m"), static_cast<int>(text.size()) + 1);
  EXPECT_EQ(list.selected(), 0);

  list.follow(text, static_cast<int>(text.size()));
  const int caret = list.accept(0);
  EXPECT_EQ(composer.text(), QStringLiteral("é 👍"));
  EXPECT_EQ(caret, QStringLiteral("é 👍").size());
  EXPECT_FALSE(list.open());
  EXPECT_EQ(list.accept(0), -1);

  // No colon before the caret, or a caret outside the text: closed.
  for (auto [t, c] : {std::pair{QStringLiteral("plain words"), 5}, std::pair{QStringLiteral(":thu"), 9}}) {
    list.follow(QStringLiteral(":smi"), 4);
    list.follow(t, c);
    EXPECT_FALSE(list.open()) << t.toStdString();
  }
}

}  // namespace
}  // namespace tovren::ui::emoji_suggestions_test
