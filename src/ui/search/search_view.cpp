/*
 * Stands between the QML search panel and the window's state. The whole panel is described by one
 * snapshot, replaced through set_snapshot, and the list getters turn its standard strings and
 * vectors into QML values on each read. The actions QML calls never touch that snapshot: each
 * wraps a search handler in a closure over RootUpdate and hands it to run, so what an action
 * changes shows once a new snapshot is set. Arguments are converted to standard types and captured
 * by value, so no closure depends on the caller's QString.
 */
#include "ui/search/search_view.h"

#include <algorithm>

#include "ui/avatar/avatar_items.h"
#include "ui/search/search_handlers.h"
#include "ui/search/search_jobs.h"

namespace tovren::ui {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

bool SearchView::set_snapshot(search::SearchPanelSnapshot next, RenderCause cause) {
  // The callback is empty because nothing is cached beside the snapshot: rows, chips and scope
  // options are built when they are read.
  return apply_snapshot(snapshot_, std::move(next), cause, [](const search::SearchPanelSnapshot&) {});
}

QVariantList SearchView::rows() const {
  QVariantList list;
  for (const search::SearchResultRow& r : snapshot_.rows) {
    // Designated initializers have to follow the declaration order of SearchResultRowItem. The
    // matches are left out here and start empty, since they need converting one by one below.
    SearchResultRowItem row{.element_id = q(r.element_id),
                            .sender = q(r.sender),
                            .sender_name = q(r.sender_name),
                            .initial = q(r.initial),
                            .avatar = avatar::avatar_variant(r.avatar),
                            .time_text = q(r.time_text),
                            .room_name = q(r.room_name),
                            .snippet = q(r.snippet),
                            .snippet_html = q(r.snippet_html),
                            .accessible_label = q(r.accessible_label),
                            .selected = r.selected};
    for (const auto& m : r.matches) row.matches.append(q(m));
    list.append(QVariant::fromValue(row));
  }
  return list;
}

double SearchView::shownWidth(double windowWidth) const {
  // The snapshot keeps the wanted width and only the shown one is capped, so a panel narrowed by a
  // small window widens again with it. With a width of 600 and a maximum of 480 the result is 480;
  // with a maximum of 800 it is 600.
  return std::min<double>(snapshot_.width, search::search_panel_max_width(static_cast<float>(windowWidth)));
}

void SearchView::close() {
  run([](RootUpdate& u) { search::close_search_panel(u); });
}

QVariantList SearchView::chips() const {
  QVariantList list;
  for (const search::SearchFilterChip& c : snapshot_.chips) {
    list.append(QVariant::fromValue(SearchFilterChipItem{.key = q(c.key), .text = q(c.text), .label = q(c.label)}));
  }
  return list;
}

void SearchView::setAuthor(const QString& text) {
  run([text = text.toStdString()](RootUpdate& u) { search::set_search_author(u, text); });
}

void SearchView::setDates(const QString& onOrAfter, const QString& before) {
  run([a = onOrAfter.toStdString(), b = before.toStdString()](RootUpdate& u) { search::set_search_dates(u, a, b); });
}

void SearchView::removeFilter(const QString& key) {
  run([key = key.toStdString()](RootUpdate& u) {
    // The date handler sets both bounds at once, so removing one passes the other back from the
    // current state, read inside the closure rather than from the snapshot. A key other than these
    // three changes nothing.
    const SearchPanelState& p = u.state.search_panel;
    if (key == "author") search::set_search_author(u, "");
    else if (key == "after") search::set_search_dates(u, "", p.before);
    else if (key == "before") search::set_search_dates(u, p.on_or_after, "");
  });
}

void SearchView::toggleFilterMenu() {
  run([](RootUpdate& u) { search::toggle_search_filter_menu(u); });
}

void SearchView::toggleAuthorMenu() {
  run([](RootUpdate& u) { search::toggle_search_author_menu(u); });
}

void SearchView::toggleDateMenu() {
  run([](RootUpdate& u) { search::toggle_search_date_menu(u); });
}

void SearchView::editFilter(const QString& key) {
  run([key = key.toStdString()](RootUpdate& u) { search::edit_search_filter(u, key); });
}

void SearchView::toggleSortMenu() {
  run([](RootUpdate& u) { search::toggle_search_sort_menu(u); });
}

void SearchView::closeMenus() {
  run([](RootUpdate& u) { search::close_search_menus(u); });
}

void SearchView::sortBy(bool oldestFirst) {
  run([oldestFirst](RootUpdate& u) { search::sort_search_results(u, oldestFirst); });
}

void SearchView::retryStorage() {
  run([](RootUpdate& u) { search::start_opening_search_store(u); });
}

void SearchView::refreshHistory() {
  run([](RootUpdate& u) { search::index_downloaded_history(u); });
}

void SearchView::loadOlder() {
  run([](RootUpdate& u) { search::load_older_search_history(u); });
}

void SearchView::rebuildIndex() {
  run([](RootUpdate& u) { search::rebuild_search_index(u); });
}

void SearchView::stopLoading() {
  run([](RootUpdate& u) { search::stop_history_loading(u); });
}

void SearchView::toggleHistoryMenu() {
  run([](RootUpdate& u) { search::toggle_search_history_menu(u); });
}

void SearchView::toggleFullView() {
  run([](RootUpdate& u) { search::toggle_search_full_view(u); });
}

void SearchView::setQuery(const QString& text) {
  run([text = text.toStdString()](RootUpdate& u) { search::set_search_query(u, text); });
}

void SearchView::toggleScopeMenu() {
  run([](RootUpdate& u) { search::toggle_search_scope_menu(u); });
}

void SearchView::searchCurrentChannel() {
  // Checked here as well as offered to QML as a property, so a call that arrives while the entry
  // is disabled does nothing.
  if (!snapshot_.current_channel_enabled) return;
  run([](RootUpdate& u) { search::search_current_channel(u); });
}

void SearchView::searchEverywhere() {
  run([](RootUpdate& u) { search::search_everywhere(u); });
}

QVariantList SearchView::scope_options() const {
  QVariantList list;
  for (const search::SearchScopeOption& o : snapshot_.scope_options) {
    list.append(QVariant::fromValue(SearchScopeOptionItem{.element_id = q(o.element_id),
                                                          .room_id = q(o.room_id),
                                                          .title = q(o.title),
                                                          .accessible_label = q(o.accessible_label),
                                                          .chosen = o.chosen}));
  }
  return list;
}

void SearchView::toggleScopePicker() {
  run([](RootUpdate& u) { search::toggle_search_scope_picker(u); });
}

void SearchView::setScopeFilter(const QString& text) {
  run([text = text.toStdString()](RootUpdate& u) { search::set_search_scope_filter(u, text); });
}

void SearchView::toggleScopeEntry(const QString& roomId) {
  run([id = roomId.toStdString()](RootUpdate& u) { search::toggle_search_scope_entry(u, id); });
}

void SearchView::showMore() {
  run([](RootUpdate& u) { search::show_more_search_results(u); });
}

void SearchView::openResult(int index) {
  // A negative index means no row. Without this check the cast below would turn -1 into the
  // largest std::size_t.
  if (index < 0) return;
  run([index](RootUpdate& u) { search::open_search_result(u, static_cast<std::size_t>(index)); });
}

bool SearchView::keys_act(bool wide) const {
  // The keys belong to the result list while the panel is open without a menu over it. Once a
  // result has been opened they stay with the list only in a wide window: opened and narrow gives
  // false, opened and wide gives true.
  return snapshot_.open && !snapshot_.menu_open && (!snapshot_.result_opened || wide);
}

bool SearchView::selectResult(bool next, bool wide) {
  // QML needs the answer at once to know whether the key was used, so it is decided from the
  // snapshot before the update is run.
  if (snapshot_.rows.empty() || !keys_act(wide)) return false;
  run([next, wide](RootUpdate& u) { search::select_search_result(u, next, wide); });
  return true;
}

bool SearchView::openSelected(bool wide) {
  if (!keys_act(wide)) return false;
  run([wide](RootUpdate& u) {
    // The snapshot answered for the key above; the state itself is asked again here, as it may
    // have moved on since that snapshot was made. Passing no index, where openResult passes one,
    // leaves the choice of row to the handler.
    if (search::search_keys_act(u.state, wide)) search::open_search_result(u, std::nullopt);
  });
  return true;
}

void SearchView::startResize(double windowX) {
  run([windowX](RootUpdate& u) { search::start_search_panel_resize(u, static_cast<float>(windowX)); });
}

void SearchView::dragResize(double windowX, double windowWidth) {
  // Each move passes the window's width of that moment, so a drag does not rely on a width
  // remembered from its start.
  run([windowX, windowWidth](RootUpdate& u) {
    search::drag_search_panel_resize(u, static_cast<float>(windowX), true, static_cast<float>(windowWidth));
  });
}

void SearchView::endResize() {
  run([](RootUpdate& u) { search::end_search_panel_resize(u); });
}

}  // namespace tovren::ui
