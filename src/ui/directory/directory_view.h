// The discover page: its sidebar of places to browse with the add-server form, and its main area
// of search, filters, page size, result cards and paging. QML draws the snapshot; every control
// calls one handler of directory_handlers.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "ui/directory/directory_snapshot.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {


class DiscoverView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool shown READ shown NOTIFY rendered)
  // label, elementId, icon, selected, featured (no key), key
  Q_PROPERTY(QVariantMap featuredRow READ featured_row NOTIFY rendered)
  Q_PROPERTY(QVariantList homeserverRows READ homeserver_rows NOTIFY rendered)  // none or one
  Q_PROPERTY(QVariantList serverRows READ server_rows NOTIFY rendered)
  Q_PROPERTY(bool addServerOpen READ add_server_open NOTIFY rendered)
  Q_PROPERTY(QString addServerError READ add_server_error NOTIFY rendered)
  Q_PROPERTY(double footerReserve READ footer_reserve NOTIFY rendered)
  Q_PROPERTY(bool featured READ featured NOTIFY rendered)
  Q_PROPERTY(QString serverTitle READ server_title NOTIFY rendered)
  Q_PROPERTY(QString heading READ heading NOTIFY rendered)
  Q_PROPERTY(bool loading READ loading NOTIFY rendered)
  Q_PROPERTY(QVariantList filters READ filters NOTIFY rendered)  // label, elementId, value, selected
  Q_PROPERTY(int pageLimit READ page_limit NOTIFY rendered)
  Q_PROPERTY(QString pageLimitText READ page_limit_text NOTIFY rendered)
  Q_PROPERTY(QVariantList pageLimits READ page_limits CONSTANT)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QString joinError READ join_error NOTIFY rendered)
  Q_PROPERTY(bool showEmpty READ show_empty NOTIFY rendered)
  // roomId, title, address, topic, membersText, isSpace, buttonLabel, buttonPrimary, buttonEnabled,
  // actionId, initial, avatarBackground, avatarForeground, avatar
  Q_PROPERTY(QVariantList cards READ cards NOTIFY rendered)
  Q_PROPERTY(bool showPaging READ show_paging NOTIFY rendered)
  Q_PROPERTY(bool previousEnabled READ previous_enabled NOTIFY rendered)
  Q_PROPERTY(bool nextEnabled READ next_enabled NOTIFY rendered)
  Q_PROPERTY(double generation READ generation_number NOTIFY rendered)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* searchInput READ search_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* serverInput READ server_input CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(directory::DiscoverSnapshot next, RenderCause cause = RenderCause::UserAction);
  const directory::DiscoverSnapshot& snapshot() const { return snapshot_; }
  void set_inputs(TextInputState* search, TextInputState* server) {
    search_input_ = search;
    server_input_ = server;
  }

  bool shown() const { return snapshot_.shown; }
  QVariantMap featured_row() const;
  QVariantList homeserver_rows() const;
  QVariantList server_rows() const;
  bool add_server_open() const { return snapshot_.add_server_open; }
  QString add_server_error() const { return QString::fromStdString(snapshot_.add_server_error); }
  double footer_reserve() const { return snapshot_.footer_reserve; }
  bool featured() const { return snapshot_.featured; }
  QString server_title() const { return QString::fromStdString(snapshot_.server_title); }
  QString heading() const { return QString::fromStdString(snapshot_.heading); }
  bool loading() const { return snapshot_.loading; }
  QVariantList filters() const;
  int page_limit() const { return static_cast<int>(snapshot_.page_limit); }
  QString page_limit_text() const { return QString::fromStdString(snapshot_.page_limit_text); }
  QVariantList page_limits() const { return {24, 48, 96}; }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString join_error() const { return QString::fromStdString(snapshot_.join_error); }
  bool show_empty() const { return snapshot_.show_empty; }
  QVariantList cards() const;
  bool show_paging() const { return snapshot_.show_paging; }
  bool previous_enabled() const { return snapshot_.previous_enabled; }
  bool next_enabled() const { return snapshot_.next_enabled; }
  quint64 generation() const { return snapshot_.generation; }
  // QML compares the generation only: a double holds it exactly far beyond any count of requests.
  double generation_number() const { return static_cast<double>(snapshot_.generation); }
  QVariantMap texts() const;
  TextInputState* search_input() const;
  TextInputState* server_input() const;

  // The number of card columns for the window's width (1 to 4, scaled by the text size).
  Q_INVOKABLE int columnCount(double windowWidth) const;
  Q_INVOKABLE void selectFeatured();
  Q_INVOKABLE void selectServer(const QString& server);
  Q_INVOKABLE void toggleAddServer();
  Q_INVOKABLE void browseServer();
  Q_INVOKABLE void search();
  Q_INVOKABLE void clearSearch();
  Q_INVOKABLE void setFilter(int filter);
  Q_INVOKABLE void setPageLimit(int limit);
  Q_INVOKABLE void retry();
  Q_INVOKABLE void previousPage();
  Q_INVOKABLE void nextPage();
  // A card's button, by what the card acts on (never its position, which a new page may move).
  Q_INVOKABLE void activateCard(const QString& actionId);

 private:
  directory::DiscoverSnapshot snapshot_;
  TextInputState* search_input_ = nullptr;
  TextInputState* server_input_ = nullptr;
};

}  // namespace tovren::ui
