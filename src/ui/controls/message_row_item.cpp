#include "ui/controls/message_row_item.h"

namespace tovren::ui {

void MessageRowItem::follow_row() {
  // The event id, or "local:" and the transaction id of a row not yet sent.
  const QString name = pooled_ ? QString() : QStringLiteral("message-") + row_key_;
  if (objectName() != name) setObjectName(name);
  const auto open = [&](const QString& row, bool& held, void (MessageRowItem::*changed)()) {
    const bool now = !pooled_ && !row.isEmpty() && row == row_key_;
    if (held == now) return;
    held = now;
    emit (this->*changed)();
  };
  open(open_menu_row_, actions_menu_open_, &MessageRowItem::actionsMenuOpenChanged);
  open(open_editor_row_, editing_inline_, &MessageRowItem::editingInlineChanged);
  open(open_picker_row_, reaction_picker_open_, &MessageRowItem::reactionPickerOpenChanged);
}

void MessageRowItem::set_body_text(const QVariantMap& value) {
  if (body_text_ == value) return;
  body_text_ = value;
  take_body_shown(value.value(QStringLiteral("shown")).toBool());
  take_body_plain(value.value(QStringLiteral("plain")).toBool());
  take_body_html(value.value(QStringLiteral("html")).toString());
  take_body_collapsed(value.value(QStringLiteral("collapsed")).toBool());
  emit bodyTextChanged();
}

void MessageRowItem::set_body_colours(const QStringList& value) {
  if (body_colours_ == value) return;
  body_colours_ = value;
  take_body_colour(value.value(0));
  take_body_contrast_colour(value.value(1));
  emit bodyColoursChanged();
}

void MessageRowItem::set_attachment(const QVariantMap& value) {
  if (attachment_ == value) return;
  attachment_ = value;
  take_attachment_kind(value.value(QStringLiteral("kind")).toString());
  take_attachment_tile_width(value.value(QStringLiteral("tileWidth")).toDouble());
  take_attachment_tile_height(value.value(QStringLiteral("tileHeight")).toDouble());
  take_attachment_placeholder(value.value(QStringLiteral("placeholder")).toString());
  take_attachment_name(value.value(QStringLiteral("name")).toString());
  take_attachment_status(value.value(QStringLiteral("status")).toString());
  emit attachmentChanged();
}

}  // namespace tovren::ui
