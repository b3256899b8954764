// The message search panel beside the conversation: the query field, the scope menu, the hits
// from the homeserver and the texts around them.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/regions/region_view.h"
#include "ui/search/search_snapshot.h"

namespace tovren::ui {

// One room of the scope picker: its element id, room id, title, spoken label and whether it is chosen.
struct SearchScopeOptionItem {
  // A gadget gives QML readable properties on a plain value, without the cost or identity of a
  // QObject. The properties are constant because an item is a finished copy: a change reaches QML
  // as a new list with new items, never as an edit of an old one.
  Q_GADGET
  QML_VALUE_TYPE(searchScopeOptionItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString roomId MEMBER room_id CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString accessibleLabel MEMBER accessible_label CONSTANT)
  Q_PROPERTY(bool chosen MEMBER chosen CONSTANT)

 public:
  // The public label above is needed even in a struct, because Q_GADGET leaves the access at
  // private. Keep this order of fields: scope_options() fills them with designated initializers,
  // which must follow it.
  QString element_id, room_id, title, accessible_label;
  bool chosen = false;

  // Qt's metatype system picks this operator up, so two QVariants that hold such items compare by
  // content.
  bool operator==(const SearchScopeOptionItem&) const = default;
};

// A filter chip: the filter's key ("author", "after", "before"), its text and its spoken label.
struct SearchFilterChipItem {
  // Constant properties again: the chip list is rebuilt from the snapshot on each read, so a chip
  // whose text changes arrives as another item.
  Q_GADGET
  QML_VALUE_TYPE(searchFilterChipItem)
  Q_PROPERTY(QString key MEMBER key CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)

 public:
  // The key is what QML hands back to removeFilter and editFilter, so it has to stay one of the
  // words those two understand, whatever the visible text says. The order of the fields is the one
  // chips() initializes them in.
  QString key, text, label;

  bool operator==(const SearchFilterChipItem&) const = default;
};

// One result: its element id, the sender (user id, name, initial and loaded picture), when and
// where it was said, the snippet (plain, as HTML with its matches marked, and the matched parts),
// the spoken label and whether the keyboard has it selected.
struct SearchResultRowItem {
  // Registered as a value type so that delegates can read a row's fields by name from the
  // QVariantList that rows() returns.
  Q_GADGET
  QML_VALUE_TYPE(searchResultRowItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString sender MEMBER sender CONSTANT)
  Q_PROPERTY(QString senderName MEMBER sender_name CONSTANT)
  Q_PROPERTY(QString initial MEMBER initial CONSTANT)
  Q_PROPERTY(QVariant avatar MEMBER avatar CONSTANT)
  Q_PROPERTY(QString timeText MEMBER time_text CONSTANT)
  Q_PROPERTY(QString roomName MEMBER room_name CONSTANT)
  Q_PROPERTY(QString snippet MEMBER snippet CONSTANT)
  Q_PROPERTY(QString snippetHtml MEMBER snippet_html CONSTANT)
  Q_PROPERTY(QStringList matches MEMBER matches CONSTANT)
  Q_PROPERTY(QString accessibleLabel MEMBER accessible_label CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)

 public:
  // rows() names these fields in this order when it initializes a row. A field moved here without
  // moving it there no longer compiles.
  QString element_id, sender, sender_name, initial;
  // Kept as a QVariant since it carries whatever avatar_variant makes of the row's picture, which
  // lets this header do without the avatar types.
  QVariant avatar;
  QString time_text, room_name, snippet, snippet_html;
  // The one field rows() fills after the initialization, by appending; for a row without matches
  // it stays empty.
  QStringList matches;
  QString accessible_label;
  bool selected = false;

  // The avatar takes part through QVariant's own comparison, so two rows are equal only if the
  // values held there compare equal as well.
  bool operator==(const SearchResultRowItem&) const = default;
};

// Shows the search panel's snapshot to QML and takes the panel's actions. The properties share the
// one notify signal, rendered, so a single emission makes QML read every bound property again. The
// list properties build a new list on each read, so a delegate should use its model's item rather
// than index the property again. QML knows the type but cannot create it; it receives the instance
// the window made.
class SearchView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(double panelWidth READ panel_width NOTIFY rendered)
  Q_PROPERTY(bool fullView READ full_view NOTIFY rendered)
  Q_PROPERTY(bool resultOpened READ result_opened NOTIFY rendered)
  Q_PROPERTY(QString query READ query NOTIFY rendered)
  Q_PROPERTY(double scrollToTop READ scroll_to_top NOTIFY rendered)
  Q_PROPERTY(QString scopeLabel READ scope_label NOTIFY rendered)
  Q_PROPERTY(bool scopeMenuOpen READ scope_menu_open NOTIFY rendered)
  Q_PROPERTY(bool currentChannelEnabled READ current_channel_enabled NOTIFY rendered)
  Q_PROPERTY(bool scopePickerOpen READ scope_picker_open NOTIFY rendered)
  Q_PROPERTY(QString scopeFilter READ scope_filter NOTIFY rendered)
  // searchScopeOptionItem each.
  Q_PROPERTY(QVariantList scopeOptions READ scope_options NOTIFY rendered)
  Q_PROPERTY(QString toolbarText READ toolbar_text NOTIFY rendered)
  Q_PROPERTY(QString author READ author NOTIFY rendered)
  Q_PROPERTY(QString onOrAfter READ on_or_after NOTIFY rendered)
  Q_PROPERTY(QString before READ before NOTIFY rendered)
  // searchFilterChipItem each.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY rendered)
  Q_PROPERTY(bool filterMenuOpen READ filter_menu_open NOTIFY rendered)
  Q_PROPERTY(bool authorMenuOpen READ author_menu_open NOTIFY rendered)
  Q_PROPERTY(bool dateMenuOpen READ date_menu_open NOTIFY rendered)
  Q_PROPERTY(bool menuOpen READ menu_open NOTIFY rendered)
  Q_PROPERTY(bool sortMenuOpen READ sort_menu_open NOTIFY rendered)
  Q_PROPERTY(QString sortLabel READ sort_label NOTIFY rendered)
  Q_PROPERTY(bool oldestFirst READ oldest_first NOTIFY rendered)
  Q_PROPERTY(QString statusText READ status_text NOTIFY rendered)
  Q_PROPERTY(QString jobText READ job_text NOTIFY rendered)
  Q_PROPERTY(bool historyMenuOpen READ history_menu_open NOTIFY rendered)
  Q_PROPERTY(QString coverageText READ coverage_text NOTIFY rendered)
  Q_PROPERTY(QString lockedText READ locked_text NOTIFY rendered)
  Q_PROPERTY(bool olderEnabled READ older_enabled NOTIFY rendered)
  Q_PROPERTY(bool stopShown READ stop_shown NOTIFY rendered)
  Q_PROPERTY(QString storageNotice READ storage_notice NOTIFY rendered)
  Q_PROPERTY(bool storeJobRunning READ store_job_running NOTIFY rendered)
  Q_PROPERTY(bool indexingRunning READ indexing_running NOTIFY rendered)
  Q_PROPERTY(bool olderShown READ older_shown NOTIFY rendered)
  Q_PROPERTY(bool olderRunning READ older_running NOTIFY rendered)
  Q_PROPERTY(bool limitReached READ limit_reached NOTIFY rendered)
  Q_PROPERTY(QString notice READ notice NOTIFY rendered)
  Q_PROPERTY(bool opening READ opening NOTIFY rendered)
  // searchResultRowItem each.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rendered)
  Q_PROPERTY(bool emptyShown READ empty_shown NOTIFY rendered)
  Q_PROPERTY(QString emptyTitle READ empty_title NOTIFY rendered)
  Q_PROPERTY(QString emptyHint READ empty_hint NOTIFY rendered)
  Q_PROPERTY(bool broadenShown READ broaden_shown NOTIFY rendered)
  Q_PROPERTY(bool moreShown READ more_shown NOTIFY rendered)
  Q_PROPERTY(QString moreLabel READ more_label NOTIFY rendered)

 public:
  using RegionView::RegionView;

  // Takes the snapshot by value so that a caller can move it in. The cause defaults to a user
  // action, so a caller that renders for another reason has to name it. The result is the one
  // apply_snapshot gives.
  bool set_snapshot(search::SearchPanelSnapshot next, RenderCause cause = RenderCause::UserAction);
  // The reference is to the view's own member, so its contents change with the next set_snapshot;
  // copy what has to outlast that.
  const search::SearchPanelSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  // The width as the snapshot has it, not yet limited to the window. For layout use shownWidth,
  // which applies the limit.
  double panel_width() const { return snapshot_.width; }
  bool full_view() const { return snapshot_.full_view; }
  // Also decides about the keyboard: in a window that is not wide, an opened result takes the keys
  // away from the list (see keys_act).
  bool result_opened() const { return snapshot_.result_opened; }
  QString query() const { return QString::fromStdString(snapshot_.query); }
  // Given as a double, the number type of QML's JavaScript.
  double scroll_to_top() const { return static_cast<double>(snapshot_.scroll_to_top); }
  QString scope_label() const { return QString::fromStdString(snapshot_.scope_label); }
  bool scope_menu_open() const { return snapshot_.scope_menu_open; }
  // searchCurrentChannel() checks the same flag before it acts, so the menu entry and the action
  // cannot disagree.
  bool current_channel_enabled() const { return snapshot_.current_channel_enabled; }
  bool scope_picker_open() const { return snapshot_.scope_picker_open; }
  QString scope_filter() const { return QString::fromStdString(snapshot_.scope_filter); }
  QVariantList scope_options() const;
  QString toolbar_text() const { return QString::fromStdString(snapshot_.toolbar_text); }
  QString author() const { return QString::fromStdString(snapshot_.author); }
  // The two date bounds cross to QML as text, and setDates takes them back the same way, as a
  // pair.
  QString on_or_after() const { return QString::fromStdString(snapshot_.on_or_after); }
  QString before() const { return QString::fromStdString(snapshot_.before); }
  QVariantList chips() const;
  bool filter_menu_open() const { return snapshot_.filter_menu_open; }
  bool author_menu_open() const { return snapshot_.author_menu_open; }
  bool date_menu_open() const { return snapshot_.date_menu_open; }
  // Of the menu flags this is the one keys_act looks at. A menu that should keep the arrow keys
  // and Enter away from the results has to be counted in it, not just have a flag of its own.
  bool menu_open() const { return snapshot_.menu_open; }
  bool sort_menu_open() const { return snapshot_.sort_menu_open; }
  QString sort_label() const { return QString::fromStdString(snapshot_.sort_label); }
  bool oldest_first() const { return snapshot_.oldest_first; }
  QString status_text() const { return QString::fromStdString(snapshot_.status_text); }
  QString job_text() const { return QString::fromStdString(snapshot_.job_text); }
  bool history_menu_open() const { return snapshot_.history_menu_open; }
  QString coverage_text() const { return QString::fromStdString(snapshot_.coverage_text); }
  QString locked_text() const { return QString::fromStdString(snapshot_.locked_text); }
  bool older_enabled() const { return snapshot_.older_enabled; }
  bool stop_shown() const { return snapshot_.stop_shown; }
  QString storage_notice() const { return QString::fromStdString(snapshot_.storage_notice); }
  bool store_job_running() const { return snapshot_.store_job_running; }
  bool indexing_running() const { return snapshot_.indexing_running; }
  bool older_shown() const { return snapshot_.older_shown; }
  bool older_running() const { return snapshot_.older_running; }
  bool limit_reached() const { return snapshot_.limit_reached; }
  QString notice() const { return QString::fromStdString(snapshot_.notice); }
  bool opening() const { return snapshot_.opening; }
  // Converts each string of each row anew on every call, so the cost grows with the number of
  // results shown.
  QVariantList rows() const;
  bool empty_shown() const { return snapshot_.empty_shown; }
  QString empty_title() const { return QString::fromStdString(snapshot_.empty_title); }
  QString empty_hint() const { return QString::fromStdString(snapshot_.empty_hint); }
  bool broaden_shown() const { return snapshot_.broaden_shown; }
  bool more_shown() const { return snapshot_.more_shown; }
  QString more_label() const { return QString::fromStdString(snapshot_.more_label); }

  // The width the panel takes in a window this wide.
  Q_INVOKABLE double shownWidth(double windowWidth) const;
  Q_INVOKABLE void close();
  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void setAuthor(const QString& text);
  // Replaces both bounds together: a field that edits one of them has to send the other one's
  // present text along.
  Q_INVOKABLE void setDates(const QString& onOrAfter, const QString& before);
  // Empties one filter ("author", "after", "before").
  Q_INVOKABLE void removeFilter(const QString& key);
  Q_INVOKABLE void toggleFilterMenu();
  Q_INVOKABLE void toggleAuthorMenu();
  Q_INVOKABLE void toggleDateMenu();
  // A filter chip: its filter's card ("author", "after", "before").
  Q_INVOKABLE void editFilter(const QString& key);
  Q_INVOKABLE void toggleSortMenu();
  Q_INVOKABLE void closeMenus();
  Q_INVOKABLE void sortBy(bool oldestFirst);
  Q_INVOKABLE void retryStorage();
  Q_INVOKABLE void refreshHistory();
  Q_INVOKABLE void loadOlder();
  Q_INVOKABLE void rebuildIndex();
  Q_INVOKABLE void stopLoading();
  Q_INVOKABLE void toggleHistoryMenu();
  Q_INVOKABLE void toggleFullView();
  Q_INVOKABLE void toggleScopeMenu();
  Q_INVOKABLE void searchCurrentChannel();
  Q_INVOKABLE void searchEverywhere();
  Q_INVOKABLE void toggleScopePicker();
  Q_INVOKABLE void setScopeFilter(const QString& text);
  Q_INVOKABLE void toggleScopeEntry(const QString& roomId);
  Q_INVOKABLE void showMore();
  // The parameter is signed because QML passes int; negative values are ignored.
  Q_INVOKABLE void openResult(int index);
  // Up (next false), Down and Enter in the query field, in a window `wide` enough (1100 pixels) to
  // show a conversation beside the panel or not; false when the key is not used.
  Q_INVOKABLE bool selectResult(bool next, bool wide);
  // Follows the same key rule as selectResult, then has it confirmed against the state when the
  // update runs.
  Q_INVOKABLE bool openSelected(bool wide);
  // A drag is one startResize, any number of dragResize calls and one endResize. The positions are
  // measured in the window, whose origin stays put while the panel's own edge moves with the
  // pointer.
  Q_INVOKABLE void startResize(double windowX);
  Q_INVOKABLE void dragResize(double windowX, double windowWidth);
  Q_INVOKABLE void endResize();

 private:
  // Answers from the snapshot, that is, from what the user sees. search::search_keys_act is its
  // counterpart for the state, used inside the update.
  bool keys_act(bool wide) const;
  // The only data the view holds of its own. set_snapshot replaces it as a whole and everything
  // else here just reads it, so the properties always describe one and the same moment.
  search::SearchPanelSnapshot snapshot_;
};

}  // namespace tovren::ui
