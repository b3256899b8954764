/*
 * Follows the composer's text and caret, keeps the rows for the shortcode being typed, and puts a
 * chosen emoji into the input. A caret report that finds a query refreshes the stored text and the
 * query together, and accepting cuts the emoji into that stored text, so both must describe the
 * same moment. The field counts UTF-16 units while the query holds UTF-8 bytes, so carets are
 * converted on the way in and on the way out.
 */
#include "ui/emoji/emoji_suggestions_view.h"


#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/emoji/emoji_use.h"

namespace tovren::ui {

ShortcodeCompletion complete_shortcode(std::string_view text, const ShortcodeQuery& query, std::string_view glyph) {
  // The clamps keep the range inside the text and in order, so substr cannot throw.
  const std::size_t start = std::min(query.start, text.size());
  const std::size_t end = std::clamp(query.end, start, text.size());
  ShortcodeCompletion done;
  done.text.append(text.substr(0, start)).append(glyph).append(text.substr(end));
  done.caret = start + glyph.size();
  return done;
}

std::vector<EmojiSuggestion> emoji_suggestion_rows(std::string_view query, std::uint8_t skin_tone) {
  std::vector<EmojiSuggestion> rows;
  for (const EmojiEntry* entry : search_emoji_suggestions(query)) {
    const EmojiEntry& shown = skin_tone < entry->tone.variants ? emoji_with_tone(*entry, skin_tone) : *entry;
    auto shortcode = first_shortcode(*entry);
    rows.push_back({std::string(shown.glyph), std::string(shortcode ? *shortcode : entry->name), std::string(entry->name)});
  }
  return rows;
}

EmojiSuggestions::EmojiSuggestions(QObject* parent) : RegionView(parent) {}

QVariantList EmojiSuggestions::items() const {
  QVariantList list;
  for (const auto& row : rows_)
    list.push_back(QVariant::fromValue(EmojiSuggestionItem{QString::fromStdString(row.glyph), QString::fromStdString(row.shortcode),
                                                           QString::fromStdString(row.name)}));
  return list;
}

QString EmojiSuggestions::header() const {
  if (!query_ || query_->query.empty()) return QStringLiteral("Emoji");
  return QStringLiteral(":") + QString::fromStdString(query_->query);
}

void EmojiSuggestions::follow(const QString& text, int caret) {
  if (caret < 0 || caret > text.size()) return close();
  text_ = text.toStdString();
  const std::size_t byte_caret = static_cast<std::size_t>(text.left(caret).toUtf8().size());
  auto query = emoji_shortcode_at_cursor(text_, byte_caret);
  if (!query) return close();
  // For an unchanged name the rows are kept, and only the byte range is replaced.
  if (query_ && query_->query == query->query) {
    query_ = std::move(query);  // the same name, moved: the highlight stays
    return;
  }
  query_ = std::move(query);
  rows_ = emoji_suggestion_rows(query_->query, skin_tone_);
  selected_ = 0;
  rerender();
}

void EmojiSuggestions::move(int delta) {
  if (!open()) return;
  const auto n = static_cast<long>(rows_.size());
  // The remainder keeps its sign in C++, so n is added back: from row 0 of 8, a delta of -1 gives
  // -1, then 7.
  selected_ = static_cast<std::size_t>(((static_cast<long>(selected_) + delta) % n + n) % n);
  rerender();
}

int EmojiSuggestions::accept(int index) {
  if (!open() || index < 0) return -1;
  const std::size_t at = std::min(static_cast<std::size_t>(index), rows_.size() - 1);
  // Glyph and completed text are copied out first, because close() clears the rows and the query.
  const std::string glyph = rows_[at].glyph;
  const ShortcodeCompletion done = complete_shortcode(text_, *query_, glyph);
  close();
  if (input_) input_->set_text(QString::fromStdString(done.text));
  run([glyph](RootUpdate& u) {
    record_emoji_use(u.state.settings, glyph);
    if (!u.state.demo_mode) u.save_settings();
  });
  // Converts bytes back to field units; a four-byte emoji counts as two.
  return static_cast<int>(QString::fromUtf8(done.text.data(), static_cast<qsizetype>(done.caret)).size());
}

void EmojiSuggestions::dismiss() { close(); }

void EmojiSuggestions::close() {
  if (!query_ && rows_.empty()) return;
  query_.reset();
  rows_.clear();
  selected_ = 0;
  rerender();
}


}  // namespace tovren::ui
