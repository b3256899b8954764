/*
 * Turns the picker's snapshot and the search field's text into the values QML draws, and QML's
 * clicks into steps on the root. Snapshots and typing rebuild the cached grid and cells, while
 * tabs and tones are derived on each call. Clicks leave the snapshot alone: they go through run to
 * the picker handlers, which change the root state.
 */
#include "ui/emoji/emoji_picker_view.h"


#include <algorithm>
#include <array>

#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {
namespace {

struct CategoryTab {
  int group;  // -1: the recent emojis
  const char* icon;
  const char* title;
};
// The group numbers are the EmojiGroup values in order, because rebuild_grid casts the chosen
// category straight to that enum.
constexpr std::array<CategoryTab, 10> category_tabs{{
    {-1, "⭐", "Frequently Used"},
    {0, "☺️", "Smileys & Emotion"},
    {1, "👋", "People"},
    {2, "🐻", "Nature"},
    {3, "🍔", "Food & Drink"},
    {4, "🚙", "Travel"},
    {5, "⚽", "Activities"},
    {6, "💡", "Objects"},
    {7, "♥️", "Symbols"},
    {8, "🏁", "Flags"},
}};
// The index is the tone: tones() marks entry 2 as selected when the snapshot's skin tone is 2.
constexpr std::array<const char*, 6> tone_glyphs{"👋", "👋🏻", "👋🏼", "👋🏽", "👋🏾", "👋🏿"};

}  // namespace

std::string emoji_cell_tooltip(const EmojiCell& cell) {
  return cell.shortcode ? cell.name + "  :" + *cell.shortcode + ":" : cell.name;
}

EmojiPicker::EmojiPicker(QObject* parent) : RegionView(parent) {}

bool EmojiPicker::set_snapshot(EmojiPickerSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const EmojiPickerSnapshot&) { rebuild_grid(); });
}

void EmojiPicker::set_search_input(TextInputState* input) {
  // The old field is disconnected first, or its edits would keep rebuilding this grid.
  if (search_) disconnect(search_, nullptr, this, nullptr);
  search_ = input;
  if (!input) return;
  connect(input, &TextInputState::textChanged, this, [this] {
    if (!open()) return;
    rebuild_grid();
    rerender();
  });
}

void EmojiPicker::rebuild_grid() {
  // Emptied before the open check, so a rebuild while closed also drops the old cells.
  cells_.clear();
  grid_ = {};
  if (!open()) return;  // a closed picker builds nothing
  const std::string query = search_ ? search_->text().toStdString() : std::string();
  std::optional<EmojiGroup> group;
  if (snapshot_.category) group = static_cast<EmojiGroup>(*snapshot_.category);
  grid_ = emoji_picker_grid(query, group, snapshot_.skin_tone, snapshot_.recent);
  cells_.reserve(static_cast<qsizetype>(grid_.cells.size()));
  for (const auto& cell : grid_.cells)
    cells_.push_back(QVariant::fromValue(EmojiCellItem{QString::fromStdString(cell.glyph),
                                                       QString::fromStdString(emoji_cell_tooltip(cell)),
                                                       snapshot_.own_keys.contains(cell.glyph)}));
}

bool EmojiPicker::for_composer() const {
  return snapshot_.target && snapshot_.target->kind == EmojiPickerTarget::Kind::Composer;
}

// Empty while the picker is closed or serves the composer; otherwise the target's event id.
QString EmojiPicker::reaction_row() const {
  if (!snapshot_.target || for_composer()) return {};
  return QString::fromStdString(snapshot_.target->event_id);
}

TextInputState* EmojiPicker::search_input() const { return search_.data(); }

QVariantList EmojiPicker::categories() const {
  QVariantList tabs;
  for (const auto& tab : category_tabs) {
    // No tab is selected during a search. Otherwise an unset category selects the recent tab, and
    // category 3 selects Food & Drink.
    const bool selected = !grid_.searching && (tab.group < 0 ? !snapshot_.category : snapshot_.category == tab.group);
    tabs.push_back(QVariant::fromValue(EmojiCategoryItem{tab.group, QString::fromUtf8(tab.icon), QString::fromUtf8(tab.title), selected}));
  }
  return tabs;
}

QVariantList EmojiPicker::tones() const {
  QVariantList list;
  for (std::size_t i = 0; i < tone_glyphs.size(); ++i)
    list.push_back(QVariant::fromValue(SkinToneItem{QString::fromUtf8(tone_glyphs[i]), snapshot_.skin_tone == i}));
  return list;
}

QString EmojiPicker::hint() const { return QStringLiteral("Type :name: and press Tab"); }
QString EmojiPicker::empty_text() const { return QStringLiteral("No emoji found"); }

void EmojiPicker::pick(const QString& emoji, int caret) {
  if (!snapshot_.target) return;
  std::optional<int> at;
  if (caret >= 0) at = caret;
  // The step gets its own copies, so it does not depend on the snapshot staying the same; the
  // QPointer turns null if the picker is destroyed before the caret position comes back.
  run([target = *snapshot_.target, emoji = emoji.toStdString(), thread = serves_thread_, at,
       self = QPointer<EmojiPicker>(this)](RootUpdate& u) {
    emoji::pick_emoji(u, target, emoji, thread, at, [self](int placed) {
      if (self) emit self->insertedAt(placed);
    });
  });
}

void EmojiPicker::selectCategory(int group) {
  std::optional<std::uint8_t> chosen;
  if (group >= 0) chosen = static_cast<std::uint8_t>(group);
  // Negative numbers stand for the recent emojis; 9 and above end here, before the narrowed value
  // is used.
  if (group >= static_cast<int>(emoji_group_count)) return;
  run([chosen](RootUpdate& u) { emoji::select_emoji_category(u, chosen); });
}

void EmojiPicker::selectSkinTone(int tone) {
  // Checked before narrowing, or 256 would wrap to tone 0; the handler applies the tighter limit
  // on tones.
  if (tone < 0 || tone > 255) return;
  run([tone = static_cast<std::uint8_t>(tone)](RootUpdate& u) { emoji::select_skin_tone(u, tone); });
}

}  // namespace tovren::ui
