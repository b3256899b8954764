/*
 * Moves each message's values into a reused row. The setters for composite values store the whole
 * first, then hand out its parts, and emit the composite's own signal last. Reactions go into chip
 * objects that are added on demand and kept, with item names that follow the row's index and
 * whether the chip is in use. Completed rows also join one shared queue, whose timer has them make
 * their optional parts once no new row has arrived for a while.
 */
#include "ui/controls/message_row_item.h"

#include <QTimer>

#include <deque>

namespace tovren::ui {

namespace {

// How long the rows wait after the last one was made before they make their parts: opening a
// room makes a screenful of rows, and its frames come first.
constexpr int parts_ahead_delay_ms = 400;

// The rows waiting to make their parts ahead, the oldest first. One row's parts a turn of the
// event loop, so a frame drawn meanwhile waits for one row's parts at most.
class PartsAhead {
 public:
  void add(MessageRowItem* row) {
    // Held weakly, since a row may be destroyed while it waits.
    waiting_.emplace_back(row);
    // Starting a running timer restarts it: rows added at 0 and 300 ms get their first turn at 700
    // ms. A row added while the queue drains puts off the rest in the same way.
    timer_.start(parts_ahead_delay_ms);
  }

 private:
  PartsAhead() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { next(); });
  }
  void next() {
    while (!waiting_.empty()) {
      QPointer<MessageRowItem> row = waiting_.front();
      waiting_.pop_front();
      // A destroyed row uses up no turn; the loop goes on to the first one still alive.
      if (!row) continue;
      row->make_parts_ahead();
      break;
    }
    // A zero timeout returns to the event loop between rows instead of working through the queue
    // in one go.
    if (!waiting_.empty()) timer_.start(0);
  }

  QTimer timer_;
  std::deque<QPointer<MessageRowItem>> waiting_;
  friend PartsAhead& rows_making_parts_ahead();
};

PartsAhead& rows_making_parts_ahead() {
  // Never deleted, so the timer is not torn down during static destruction, when the application
  // object may already be gone.
  static PartsAhead* waiting = new PartsAhead();  // lives as long as the program's rows
  return *waiting;
}

}  // namespace

void MessageRowItem::componentComplete() {
  QQuickItem::componentComplete();
  rows_making_parts_ahead().add(this);
}

void MessageRowItem::make_parts_ahead() {
  // A row asked directly may still be in the queue; its later turn then ends here.
  if (parts_ahead_) return;
  // One reaction chip, unused and hidden, for the first message with reactions.
  if (chips_.empty()) {
    // The row is the QObject parent and deletes the chip; chips_ holds plain pointers.
    chips_.push_back(new ReactionChipValue(this));
    chips_.back()->name_for(index_, 0);
    emit reactionChipsMadeChanged();
  }
  parts_ahead_ = true;
  emit partsAheadChanged();
}

void MessageRowItem::follow_row() {
  // The event id, or "local:" and the transaction id of a row not yet sent.
  const QString name = pooled_ ? QString() : QStringLiteral("message-") + row_key_;
  if (objectName() != name) setObjectName(name);
  const auto open = [&](const QString& row, bool& held, void (MessageRowItem::*changed)()) {
    // An open row of "" means none, so it must not match a row whose own key is still empty.
    const bool now = !pooled_ && !row.isEmpty() && row == row_key_;
    if (held == now) return;
    // Stored before the signal, so that handlers read the new state.
    held = now;
    emit (this->*changed)();
  };
  open(open_menu_row_, actions_menu_open_, &MessageRowItem::actionsMenuOpenChanged);
  open(open_editor_row_, editing_inline_, &MessageRowItem::editingInlineChanged);
  open(open_picker_row_, reaction_picker_open_, &MessageRowItem::reactionPickerOpenChanged);
}

void MessageRowItem::set_body_text(const MessageBodyText& value) {
  if (body_text_ == value) return;
  body_text_ = value;
  // While one part's signal is handled, body_text_ is already new but the parts taken further down
  // may still be the previous message's. A handler needing several parts together should wait for
  // bodyTextChanged.
  take_body_shown(value.shown);
  take_body_plain(value.plain);
  take_body_html(value.html);
  take_body_collapsed(value.collapsed);
  take_body_in_parts(value.parts > 1);
  emit bodyTextChanged();
}

void MessageRowItem::set_body_colours(const QStringList& value) {
  if (body_colours_ == value) return;
  body_colours_ = value;
  // value() gives an empty string for a list that is too short, where at() would be out of range.
  take_body_colour(value.value(0));
  take_body_contrast_colour(value.value(1));
  emit bodyColoursChanged();
}

void MessageRowItem::set_attachment(const MessageAttachment& value) {
  if (attachment_ == value) return;
  attachment_ = value;
  take_attachment_kind(value.kind);
  take_attachment_tile_width(value.tile_width);
  take_attachment_tile_height(value.tile_height);
  take_attachment_placeholder(value.placeholder);
  take_attachment_name(value.name);
  take_attachment_status(value.status);
  emit attachmentChanged();
}

void MessageRowItem::set_thread_summary(const MessageThreadSummary& value) {
  if (thread_summary_ == value) return;
  thread_summary_ = value;
  const bool shown = value.shown();
  if (shown != has_thread_summary_) {
    has_thread_summary_ = shown;
    emit hasThreadSummaryChanged();
  }
  emit threadSummaryChanged();
}

void MessageRowItem::set_reactions(const QVariantList& value) {
  if (reactions_ == value) return;
  const qsizetype was = reactions_.size();
  reactions_ = value;
  // The chips a message with more reactions needs are made once; the ones it leaves unused keep
  // the reaction they drew last (a key drawn before costs no new text layout when it comes back).
  const std::size_t made = chips_.size();
  // Going from 2 reactions to 5 makes chips 2, 3 and 4; going back to 1 keeps all five, four of
  // them unused.
  while (chips_.size() < static_cast<std::size_t>(value.size())) {
    chips_.push_back(new ReactionChipValue(this));
    chips_.back()->name_for(index_, static_cast<int>(chips_.size()) - 1);
  }
  // Filled before set_used names the chip's items, so an item found by its name belongs to a chip
  // with the new reaction.
  for (qsizetype i = 0; i < value.size(); ++i) chips_[static_cast<std::size_t>(i)]->take(value[i].value<MessageReaction>());
  for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->set_used(static_cast<qsizetype>(i) < value.size());
  name_add_reaction();
  // The signals wait until the chips are filled and named, because a handler may call reactionChip
  // at once.
  if (chips_.size() != made) emit reactionChipsMadeChanged();
  if (value.size() != was) emit reactionCountChanged();
  emit reactionsChanged();
}

void MessageRowItem::set_index(int value) {
  if (index_ == value) return;
  index_ = value;
  // addReactionName has no signal of its own and is announced by indexChanged, so it must be ready
  // before that.
  add_reaction_name_ = QStringLiteral("add-inline-reaction-") + QString::number(value);
  // Unused chips are renumbered too, so their names are right when they come back into use.
  for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->name_for(value, static_cast<int>(i));
  name_add_reaction();
  keep_in_row_order();
  emit indexChanged();
}

void MessageRowItem::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // Index and parent may be set in either order: the first attempt to place the row returns early,
  // and the second one places it.
  if (change == ItemParentHasChanged) keep_in_row_order();
}

void MessageRowItem::keep_in_row_order() {
  QQuickItem* list = parentItem();
  if (!list || index_ < 0) return;
  MessageRowItem* before = nullptr;  // the row of the nearest lower index
  MessageRowItem* after = nullptr;   // the row of the nearest higher index
  // For index 8 among rows 3, 7 and 12, before ends as 7 and after as 12, and the row is stacked
  // after 7. The children need not be sorted, and a row with the same index is passed over.
  for (QQuickItem* child : list->childItems()) {
    auto* row = qobject_cast<MessageRowItem*>(child);
    if (!row || row == this || row->index_ < 0) continue;
    if (row->index_ < index_ && (!before || row->index_ > before->index_)) before = row;
    if (row->index_ > index_ && (!after || row->index_ < after->index_)) after = row;
  }
  // Stacking works only between siblings, which holds because both candidates come from this
  // parent's children.
  if (before) stackAfter(before);
  else if (after) stackBefore(after);
}

void MessageRowItem::nameAddReaction(QObject* button) {
  add_reaction_item_ = button;
  name_add_reaction();
}

void MessageRowItem::ValueSink::take(QObject* view, const char* property, const QVariant& value) {
  view_ = view;
  // An unknown name gives index -1 and so an invalid property; view_ is then cleared and show does
  // nothing.
  property_ = view ? view->metaObject()->property(view->metaObject()->indexOfProperty(property)) : QMetaProperty();
  if (!property_.isValid()) view_ = nullptr;
  // Written at once, so a view made after the value was set does not wait for the next change.
  show(value);
}

void MessageRowItem::name_add_reaction() {
  if (!add_reaction_item_) return;
  const QString name = reactions_.isEmpty() ? QString() : add_reaction_name_;
  if (add_reaction_item_->objectName() != name) add_reaction_item_->setObjectName(name);
}

ReactionChipValue* MessageRowItem::reactionChip(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= chips_.size()) return nullptr;
  return chips_[static_cast<std::size_t>(index)];
}

void ReactionChipValue::name_for(int row, int position) {
  // Row 4, position 1 gives "message-reaction-4-1", and its key item "message-reaction-4-1-key".
  name_ = QStringLiteral("message-reaction-") + QString::number(row) + QLatin1Char('-') + QString::number(position);
  key_name_ = name_ + QStringLiteral("-key");
  count_name_ = name_ + QStringLiteral("-count");
  picture_name_ = name_ + QStringLiteral("-picture");
  name_items();
  emit named();
}

void ReactionChipValue::set_used(bool used) {
  if (used == used_) return;
  used_ = used;
  name_items();
}

void ReactionChipValue::nameItems(QObject* chip, QObject* key, QObject* picture, QObject* count) {
  chip_item_ = chip;
  key_item_ = key;
  picture_item_ = picture;
  count_item_ = count;
  name_items();
}

void ReactionChipValue::name_items() {
  // Renames only on a difference, which spares objectNameChanged signals when a row is handed a
  // similar message.
  const auto name = [&](QObject* item, const QString& value) {
    if (!item) return;
    const QString shown = used_ ? value : QString();
    if (item->objectName() != shown) item->setObjectName(shown);
  };
  name(chip_item_, name_);
  name(key_item_, key_name_);
  name(picture_item_, picture_name_);
  name(count_item_, count_name_);
}

void ReactionChipValue::take(const MessageReaction& reaction) {
  if (reaction == taken_) return;
  // Kept whole only for the comparison above. One signal covers all the fields, so it comes after
  // the last of them is set.
  taken_ = reaction;
  key_ = reaction.key;
  shown_key_ = reaction.shown_key;
  count_ = reaction.count;
  mine_ = reaction.mine;
  tooltip_ = reaction.tooltip;
  tooltip_names_ = reaction.tooltip_names;
  tooltip_markup_ = reaction.tooltip_markup;
  picture_ = reaction.picture;
  image_ = reaction.image;
  emit changed();
}

}  // namespace tovren::ui
