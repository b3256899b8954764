// The emoji picker of one message list: what it serves, its grid for the search box's text, the
// category tabs and skin-tone buttons, and the user's own reaction keys framed for a reaction.
#pragma once

#include <QPointer>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/emoji/emoji_items.h"
#include "ui/emoji/emoji_search.h"
#include "ui/regions/region_view.h"
#include "ui/emoji/emoji_picker_snapshot.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

// The tooltip of a grid cell: "name  :shortcode:", or the name alone.
std::string emoji_cell_tooltip(const EmojiCell& cell);

class EmojiPicker : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(EmojiPickerView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool forComposer READ for_composer NOTIFY rendered)
  // The row key (event id) of the message a reaction picker is open for; empty otherwise.
  Q_PROPERTY(QString reactionRow READ reaction_row NOTIFY rendered)
  Q_PROPERTY(tovren::ui::TextInputState* searchInput READ search_input CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(bool searching READ searching NOTIFY rendered)
  // The grid (emojiCellItem).
  Q_PROPERTY(QVariantList cells READ cells NOTIFY rendered)
  // The tabs in order (emojiCategoryItem).
  Q_PROPERTY(QVariantList categories READ categories NOTIFY rendered)
  // The skin-tone buttons in order (skinToneItem).
  Q_PROPERTY(QVariantList tones READ tones NOTIFY rendered)
  Q_PROPERTY(QString hint READ hint CONSTANT)
  Q_PROPERTY(QString emptyText READ empty_text CONSTANT)

 public:
  explicit EmojiPicker(QObject* parent = nullptr);

  bool set_snapshot(EmojiPickerSnapshot next, RenderCause cause = RenderCause::UserAction);
  const EmojiPickerSnapshot& snapshot() const { return snapshot_; }
  // The root's search box, shared by the pickers of both lists.
  void set_search_input(TextInputState* input);
  // Whether the picker belongs to the thread pane's list, set where that list is made (the main
  // list's snapshot names a thread too while a thread composer action runs).
  void set_serves_thread(bool thread) { serves_thread_ = thread; }
  bool serves_thread() const { return serves_thread_; }

  bool open() const { return snapshot_.target.has_value(); }
  bool for_composer() const;
  QString reaction_row() const;
  TextInputState* search_input() const;
  QString title() const { return QString::fromStdString(grid_.title); }
  bool searching() const { return grid_.searching; }
  QVariantList cells() const { return cells_; }
  QVariantList categories() const;
  QVariantList tones() const;
  QString hint() const;
  QString empty_text() const;

  // An emoji clicked; a composer's picker passes the field's caret, where the emoji goes in.
  Q_INVOKABLE void pick(const QString& emoji, int caret = -1);
  // A tab: a group number, or -1 for the recent emojis.
  Q_INVOKABLE void selectCategory(int group);
  Q_INVOKABLE void selectSkinTone(int tone);

 signals:
  // A composer's pick went into the field: the caret stands after it.
  void insertedAt(int caret);

 private:
  void rebuild_grid();

  EmojiPickerSnapshot snapshot_;
  QPointer<TextInputState> search_;
  EmojiGrid grid_;
  QVariantList cells_;
  bool serves_thread_ = false;
};

}  // namespace tovren::ui
