/*
 * Connects the discover page's QML to the directory builder and handlers. The row, filter and card
 * getters convert the stored snapshot's std::string records to Qt values on each read and keep no
 * copy. The invokables work the other way: they check or convert their arguments, capture them by
 * value and pass a handler to run, which supplies the RootUpdate. The view does not edit the
 * snapshot itself; a change shows once set_snapshot brings the next one.
 */
#include "ui/directory/directory_view.h"

#include <QColor>

#include "ui/avatar/avatar_items.h"
#include "ui/directory/directory_builder.h"
#include "ui/directory/directory_handlers.h"
#include "ui/app/text_inputs.h"
#include "ui/pickers/option_menus.h"
#include "ui/theme/theme.h"

namespace tovren::ui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The builder's colours are 0xRRGGBB without alpha, so 0x5865F2 becomes the opaque 0xFF5865F2.
QColor colour(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)); }

DiscoverNavItem nav_row(const directory::DiscoverNavRow& row) {
  // The fields are filled by position, so this order must match DiscoverNavItem. A missing key is
  // passed as a flag beside an empty string, because a QString alone could not tell Featured from
  // a server.
  return {q(row.label), q(row.element_id), q(row.icon), row.selected, !row.key.has_value(), q(row.key.value_or(""))};
}

}  // namespace

bool DiscoverView::set_snapshot(directory::DiscoverSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const directory::DiscoverSnapshot&) {});
}

DiscoverNavItem DiscoverView::featured_row() const { return nav_row(snapshot_.featured_row); }

QVariantList DiscoverView::homeserver_rows() const {
  // The optional row becomes a list of no or one item, so QML can treat it like the other server
  // rows.
  QVariantList list;
  if (snapshot_.homeserver_row) list.append(QVariant::fromValue(nav_row(*snapshot_.homeserver_row)));
  return list;
}

QVariantList DiscoverView::server_rows() const {
  QVariantList list;
  for (const auto& row : snapshot_.server_rows) list.append(QVariant::fromValue(nav_row(row)));
  return list;
}

QVariantList DiscoverView::filters() const {
  QVariantList list;
  for (const auto& f : snapshot_.filters)
    list.append(QVariant::fromValue(DiscoverFilterItem{q(f.label), q(f.element_id), f.value, f.selected}));
  return list;
}

QVariantList DiscoverView::cards() const {
  QVariantList list;
  for (const directory::DirectoryCard& c : snapshot_.cards) {
    DirectoryCardItem card;
    card.room_id = q(c.room_id);
    card.title = q(c.title);
    card.address = q(c.address);
    card.topic = q(c.topic);
    card.members_text = q(c.members_text);
    card.is_space = c.is_space;
    card.button_label = q(c.button_label);
    card.button_primary = c.button_primary;
    card.button_enabled = c.button_enabled;
    card.action_id = q(c.action_id);
    card.initial = q(c.initial);
    card.avatar_background = colour(c.avatar_background);
    card.avatar_foreground = colour(c.avatar_foreground);
    card.avatar = avatar::avatar_variant(c.avatar);
    list.append(QVariant::fromValue(card));
  }
  return list;
}

TextInputState* DiscoverView::search_input() const { return search_input_; }
TextInputState* DiscoverView::server_input() const { return server_input_; }

// The width is an argument and not part of the snapshot, so resizing the window needs no new
// snapshot.
int DiscoverView::columnCount(double windowWidth) const { return directory::discover_columns(windowWidth, global_text_percent()); }

void DiscoverView::selectFeatured() {
  run([](RootUpdate& u) { directory::select_directory_server(u, std::nullopt); });
}

void DiscoverView::selectServer(const QString& server) {
  run([server = server.toStdString()](RootUpdate& u) { directory::select_directory_server(u, server); });
}

void DiscoverView::toggleAddServer() {
  run([](RootUpdate& u) { directory::toggle_add_server(u); });
}

void DiscoverView::browseServer() {
  // The text is read before run and captured as a copy; without an input an empty string goes
  // through the same name check.
  const std::string typed = server_input_ ? server_input_->text().toStdString() : std::string();
  run([typed](RootUpdate& u) { directory::browse_directory_server(u, typed); });
}

void DiscoverView::search() {
  run([](RootUpdate& u) { directory::submit_directory_search(u); });
}

void DiscoverView::clearSearch() {
  run([](RootUpdate& u) { directory::clear_directory_search(u); });
}

void DiscoverView::setFilter(int filter) {
  // The number is the one the builder put in the button's value; the range is checked before the
  // cast to DirectoryFilter.
  if (filter < 0 || filter > 2) return;
  run([filter](RootUpdate& u) { directory::set_directory_filter(u, static_cast<DirectoryFilter>(filter)); });
}

void DiscoverView::setPageLimit(int limit) {
  // Checked before the cast, since -1 would turn into 4294967295; the handler then accepts only
  // its three sizes.
  if (limit <= 0) return;
  run([limit](RootUpdate& u) { directory::set_directory_page_limit(u, static_cast<std::uint32_t>(limit)); });
}

void DiscoverView::retry() {
  run([](RootUpdate& u) { directory::retry_directory_search(u); });
}

void DiscoverView::previousPage() {
  run([](RootUpdate& u) { directory::show_previous_directory_page(u); });
}

void DiscoverView::nextPage() {
  run([](RootUpdate& u) { directory::show_next_directory_page(u); });
}

void DiscoverView::activateCard(const QString& actionId) {
  // actionId is the card's action_id; the handler decides by the room list at that moment whether
  // to open or join, not by the label that was drawn.
  run([id = actionId.toStdString()](RootUpdate& u) { directory::join_directory_room(u, id); });
}

// The page sizes the picker offers, in its order.
QList<int> DiscoverView::page_limits() const {
  QList<int> limits;
  // The sizes come from the picker's own menu, so this list cannot drift from it.
  for (const auto& e : pickers::page_limit_menu(snapshot_.page_limit)) limits.push_back(static_cast<int>(e.value));
  return limits;
}

}  // namespace tovren::ui
