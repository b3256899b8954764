/*
 * Exposes the quick switcher's snapshot to QML and turns its clicks into steps on the root state.
 * A new snapshot is stored and its rows are handed to a keyed list model, whose roles convert each
 * row's fields into QML values. Nothing here changes the state directly: activating and dismissing
 * go through run to the quick switch handlers.
 */
#include "ui/quick_switch/quick_switch_view.h"

#include <QColor>

#include "ui/avatar/avatar_items.h"
#include "ui/quick_switch/quick_switch_handlers.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Names the form for the delegate; Symbol shares the final return, which also covers a value
// outside the enum.
QVariant form_name(QuickSwitchRowIcon::Form form) {
  switch (form) {
    case QuickSwitchRowIcon::Form::Picture: return QStringLiteral("picture");
    case QuickSwitchRowIcon::Form::Initial: return QStringLiteral("initial");
    case QuickSwitchRowIcon::Form::Symbol: break;
  }
  return QStringLiteral("symbol");
}

std::vector<KeyedListModel<QuickSwitchRow>::Role> row_roles() {
  using R = QuickSwitchRow;
  // The strings are the names QML reads, so renaming one here means renaming it in the delegate.
  // fromRgb ignores the alpha byte, so a tile colour stored as 0x336699 is still opaque.
  return {
      {"elementId", [](const R& r) { return QVariant(qstr(r.element_id)); }},
      {"roomId", [](const R& r) { return QVariant(qstr(r.room_id)); }},
      {"title", [](const R& r) { return QVariant(qstr(r.title)); }},
      {"subtitle", [](const R& r) { return QVariant(qstr(r.subtitle)); }},
      {"accessibleLabel", [](const R& r) { return QVariant(qstr(r.accessible_label)); }},
      {"selected", [](const R& r) { return QVariant(r.selected); }},
      {"iconForm", [](const R& r) { return form_name(r.icon.form); }},
      {"picture", [](const R& r) { return avatar::avatar_variant(r.icon.picture); }},
      {"initial", [](const R& r) { return QVariant(qstr(r.icon.initial)); }},
      {"tileColor", [](const R& r) { return QVariant(QColor::fromRgb(r.icon.tile_colour)); }},
      {"letterColor", [](const R& r) { return QVariant(QColor::fromRgb(r.icon.letter_colour)); }},
      {"square", [](const R& r) { return QVariant(r.icon.square); }},
      {"symbol", [](const R& r) { return QVariant(qstr(r.icon.symbol)); }},
  };
}

}  // namespace

// Rows are keyed by their place: a new query changes what the shown rows hold rather than
// replacing them, which keeps a keystroke inside a frame.
QuickSwitchView::QuickSwitchView(QObject* parent)
    : RegionView(parent), rows_([](const QuickSwitchRow& r) { return r.element_id; }, row_roles()) {}

bool QuickSwitchView::set_snapshot(QuickSwitchSnapshot next, RenderCause cause) {
  // The callback ignores its argument and reads the member, which relies on apply_snapshot having
  // stored the new snapshot by then.
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const QuickSwitchSnapshot&) { rows_.apply(snapshot_.rows); });
}

// Null until set_query_input is called; the view only keeps the pointer.
TextInputState* QuickSwitchView::query_input() const { return query_input_; }

void QuickSwitchView::activate(int index) {
  // A negative index would become a huge one in the cast below. The upper bound is checked by the
  // handler against the current results.
  if (index < 0) return;
  run([index](RootUpdate& u) { quick_switch::activate_quick_switch_entry(u, static_cast<std::size_t>(index)); });
}

void QuickSwitchView::dismiss() {
  run([](RootUpdate& u) { quick_switch::dismiss_quick_switch(u); });
}

}  // namespace tovren::ui
