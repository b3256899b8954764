// The message search panel beside the conversation: the query field, the scope menu, the hits
// from the homeserver and the texts around them.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/regions/region_view.h"
#include "ui/search/search_snapshot.h"

namespace tovren::ui {

class SearchView : public RegionView {
  Q_OBJECT
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(double panelWidth READ panel_width NOTIFY rendered)
  Q_PROPERTY(QString query READ query NOTIFY rendered)
  Q_PROPERTY(double scrollToTop READ scroll_to_top NOTIFY rendered)
  Q_PROPERTY(QString scopeLabel READ scope_label NOTIFY rendered)
  Q_PROPERTY(bool scopeMenuOpen READ scope_menu_open NOTIFY rendered)
  Q_PROPERTY(bool currentChannelEnabled READ current_channel_enabled NOTIFY rendered)
  Q_PROPERTY(QString toolbarText READ toolbar_text NOTIFY rendered)
  Q_PROPERTY(QString notice READ notice NOTIFY rendered)
  Q_PROPERTY(bool opening READ opening NOTIFY rendered)
  // elementId, senderName, initial, avatarBackground, avatarForeground, timeText, roomName, snippet, accessibleLabel, selected
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rendered)
  Q_PROPERTY(bool emptyShown READ empty_shown NOTIFY rendered)
  Q_PROPERTY(QString emptyTitle READ empty_title NOTIFY rendered)
  Q_PROPERTY(QString emptyHint READ empty_hint NOTIFY rendered)
  Q_PROPERTY(bool broadenShown READ broaden_shown NOTIFY rendered)
  Q_PROPERTY(bool moreShown READ more_shown NOTIFY rendered)
  Q_PROPERTY(bool moreEnabled READ more_enabled NOTIFY rendered)
  Q_PROPERTY(QString moreLabel READ more_label NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(search::SearchPanelSnapshot next, RenderCause cause = RenderCause::UserAction);
  const search::SearchPanelSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  double panel_width() const { return snapshot_.width; }
  QString query() const { return QString::fromStdString(snapshot_.query); }
  double scroll_to_top() const { return static_cast<double>(snapshot_.scroll_to_top); }
  QString scope_label() const { return QString::fromStdString(snapshot_.scope_label); }
  bool scope_menu_open() const { return snapshot_.scope_menu_open; }
  bool current_channel_enabled() const { return snapshot_.current_channel_enabled; }
  QString toolbar_text() const { return QString::fromStdString(snapshot_.toolbar_text); }
  QString notice() const { return QString::fromStdString(snapshot_.notice); }
  bool opening() const { return snapshot_.opening; }
  QVariantList rows() const;
  bool empty_shown() const { return snapshot_.empty_shown; }
  QString empty_title() const { return QString::fromStdString(snapshot_.empty_title); }
  QString empty_hint() const { return QString::fromStdString(snapshot_.empty_hint); }
  bool broaden_shown() const { return snapshot_.broaden_shown; }
  bool more_shown() const { return snapshot_.more_shown; }
  bool more_enabled() const { return snapshot_.more_enabled; }
  QString more_label() const { return QString::fromStdString(snapshot_.more_label); }

  // The width the panel takes in a window this wide.
  Q_INVOKABLE double shownWidth(double windowWidth) const;
  Q_INVOKABLE void close();
  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void toggleScopeMenu();
  Q_INVOKABLE void closeScopeMenu();
  Q_INVOKABLE void searchCurrentChannel();
  Q_INVOKABLE void searchEverywhere();
  Q_INVOKABLE void showMore();
  Q_INVOKABLE void openResult(int index);
  // Up (next false) and Down in the query field; false when the key is not used.
  Q_INVOKABLE bool selectResult(bool next);
  Q_INVOKABLE void openSelected();
  Q_INVOKABLE void startResize(double windowX);
  Q_INVOKABLE void dragResize(double windowX, double windowWidth);
  Q_INVOKABLE void endResize();

 private:
  search::SearchPanelSnapshot snapshot_;
};

}  // namespace tovren::ui
