// The composer's ":name" completion: the ranked emoji for the name typed before the caret, the
// highlighted one moved by the arrow keys, and a choice that replaces the name with the emoji.
#pragma once

#include <QPointer>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/emoji/emoji_items.h"
#include "ui/emoji/emoji_search.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

class TextInputState;

// The text once the ":name" of `query` is replaced by `glyph`, and where the caret goes (bytes).
struct ShortcodeCompletion {
  std::string text;
  std::size_t caret = 0;
  bool operator==(const ShortcodeCompletion&) const = default;
};
ShortcodeCompletion complete_shortcode(std::string_view text, const ShortcodeQuery& query, std::string_view glyph);

// What a suggestion row shows: the glyph in the skin tone where the emoji has it, the first
// shortcode (the name when it has none) and the name.
struct EmojiSuggestion {
  std::string glyph;
  std::string shortcode;
  std::string name;
  bool operator==(const EmojiSuggestion&) const = default;
};
std::vector<EmojiSuggestion> emoji_suggestion_rows(std::string_view query, std::uint8_t skin_tone);

class EmojiSuggestions : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(EmojiSuggestionsView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  // The rows (emojiSuggestionItem).
  Q_PROPERTY(QVariantList items READ items NOTIFY rendered)
  Q_PROPERTY(int selected READ selected NOTIFY rendered)
  // The header: ":" and the name typed ("Emoji" for a lone colon), and the key that completes.
  Q_PROPERTY(QString header READ header NOTIFY rendered)
  Q_PROPERTY(QString hint READ hint CONSTANT)

 public:
  explicit EmojiSuggestions(QObject* parent = nullptr);

  void set_skin_tone(std::uint8_t tone) { skin_tone_ = tone; }
  void set_input(TextInputState* input) { input_ = input; }

  bool open() const { return query_.has_value() && !rows_.empty(); }
  QVariantList items() const;
  int selected() const { return static_cast<int>(selected_); }
  QString header() const;
  QString hint() const { return QStringLiteral("TAB TO COMPLETE"); }

  // The field's text and caret (in characters of the field) after every change.
  Q_INVOKABLE void follow(const QString& text, int caret);
  // Up (-1) and Down (+1), wrapping at both ends.
  Q_INVOKABLE void move(int delta);
  // Replaces the name before the caret with the row's emoji in the composer input; returns the
  // caret after the emoji (in characters), or -1 when nothing was open.
  Q_INVOKABLE int accept(int index);
  Q_INVOKABLE void dismiss();

 private:
  void close();

  QPointer<TextInputState> input_;
  std::uint8_t skin_tone_ = 0;
  std::string text_;
  std::optional<ShortcodeQuery> query_;
  std::vector<EmojiSuggestion> rows_;
  std::size_t selected_ = 0;
};

}  // namespace tovren::ui
