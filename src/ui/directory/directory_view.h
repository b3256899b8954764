// The discover page: its sidebar of places to browse with the add-server form, and its main area
// of search, filters, page size, result cards and paging. QML draws the snapshot; every control
// calls one handler of directory_handlers.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "ui/directory/directory_snapshot.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

// One place of the sidebar: Featured (no key) or a server (its name the key).
struct DiscoverNavItem {
  // A gadget is handed to QML by value and has no signals, which is why each property is CONSTANT:
  // a changed row reaches QML as a new value in a new list, not as an update of the old one.
  Q_GADGET
  QML_VALUE_TYPE(discoverNavItem)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)
  Q_PROPERTY(bool featured MEMBER featured CONSTANT)
  Q_PROPERTY(QString key MEMBER key CONSTANT)
 public:
  // QML sees the camelCase property names and C++ these members; MEMBER ties the two together, so
  // renaming a member means changing its Q_PROPERTY line as well.
  QString label, element_id, icon;
  bool selected = false;
  bool featured = false;
  QString key;

  // Compares all the fields, so one added later takes part in the comparison without a change
  // here.
  bool operator==(const DiscoverNavItem&) const = default;
};

// One of the filter buttons (All, Spaces, Rooms) and the filter it sets.
struct DiscoverFilterItem {
  Q_GADGET
  QML_VALUE_TYPE(discoverFilterItem)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(int value MEMBER value CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)
 public:
  QString label, element_id;
  // The same int type that setFilter takes, so QML can hand a button's value straight back.
  int value = 0;
  bool selected = false;

  bool operator==(const DiscoverFilterItem&) const = default;
};

// One result card. `avatar` holds the room's picture once the cache has it, else nothing.
struct DirectoryCardItem {
  Q_GADGET
  QML_VALUE_TYPE(directoryCardItem)
  Q_PROPERTY(QString roomId MEMBER room_id CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString address MEMBER address CONSTANT)
  Q_PROPERTY(QString topic MEMBER topic CONSTANT)
  Q_PROPERTY(QString membersText MEMBER members_text CONSTANT)
  Q_PROPERTY(bool isSpace MEMBER is_space CONSTANT)
  Q_PROPERTY(QString buttonLabel MEMBER button_label CONSTANT)
  Q_PROPERTY(bool buttonPrimary MEMBER button_primary CONSTANT)
  Q_PROPERTY(bool buttonEnabled MEMBER button_enabled CONSTANT)
  Q_PROPERTY(QString actionId MEMBER action_id CONSTANT)
  Q_PROPERTY(QString initial MEMBER initial CONSTANT)
  Q_PROPERTY(QColor avatarBackground MEMBER avatar_background CONSTANT)
  Q_PROPERTY(QColor avatarForeground MEMBER avatar_foreground CONSTANT)
  Q_PROPERTY(QVariant avatar MEMBER avatar CONSTANT)
 public:
  // These hold finished display text: members_text is a string rather than a number, so any
  // wording or formatting of the count happens before the card reaches QML.
  QString room_id, title, address, topic, members_text;
  bool is_space = false;
  QString button_label;
  bool button_primary = false;
  // The one flag that starts true: a card's button can be pressed unless whoever builds the card
  // turns it off.
  bool button_enabled = true;
  // action_id is what QML passes back to activateCard. It is kept apart from room_id, so a button
  // need not act on the id the card shows.
  QString action_id, initial;
  // A default QColor is invalid rather than some fallback colour, so a card needs both set when it
  // is built.
  QColor avatar_background, avatar_foreground;
  // An empty QVariant reads as undefined in QML, so the card has to test it before drawing. It
  // also counts in the equality below: a card whose picture has arrived differs from the same card
  // without it.
  QVariant avatar;

  bool operator==(const DirectoryCardItem&) const = default;
};

// The page's fixed texts.
struct DiscoverTexts {
  Q_GADGET
  QML_VALUE_TYPE(discoverTexts)
  Q_PROPERTY(QString header MEMBER header CONSTANT)
  Q_PROPERTY(QString servers MEMBER servers CONSTANT)
  Q_PROPERTY(QString addServer MEMBER add_server CONSTANT)
  Q_PROPERTY(QString serverName MEMBER server_name CONSTANT)
  Q_PROPERTY(QString browseServer MEMBER browse_server CONSTANT)
  Q_PROPERTY(QString featuredTitle MEMBER featured_title CONSTANT)
  Q_PROPERTY(QString featuredSubtitle MEMBER featured_subtitle CONSTANT)
  Q_PROPERTY(QString featuredHeading MEMBER featured_heading CONSTANT)
  Q_PROPERTY(QString search MEMBER search CONSTANT)
  Q_PROPERTY(QString clear MEMBER clear CONSTANT)
  Q_PROPERTY(QString loading MEMBER loading CONSTANT)
  Q_PROPERTY(QString retry MEMBER retry CONSTANT)
  Q_PROPERTY(QString previous MEMBER previous CONSTANT)
  Q_PROPERTY(QString next MEMBER next CONSTANT)
  Q_PROPERTY(QString empty MEMBER empty CONSTANT)
  Q_PROPERTY(QString space MEMBER space CONSTANT)
 public:
  // These initialisers are the texts themselves: texts() returns a default-constructed
  // DiscoverTexts, so a change of wording is made here.
  QString header = QStringLiteral("Explore communities");
  QString servers = QStringLiteral("SERVERS");
  QString add_server = QStringLiteral("Add server");
  QString server_name = QStringLiteral("Server name");
  QString browse_server = QStringLiteral("Browse server");
  QString featured_title = QStringLiteral("Featured by Tovren");
  QString featured_subtitle = QStringLiteral("Find us on Matrix.");
  QString featured_heading = QStringLiteral("Featured spaces");
  QString search = QStringLiteral("Search");
  QString clear = QStringLiteral("Clear");
  // The escape is the single ellipsis character, written so that it does not depend on the source
  // file's encoding.
  QString loading = QStringLiteral("Loading communities\u2026");
  QString retry = QStringLiteral("Retry");
  QString previous = QStringLiteral("Previous page");
  QString next = QStringLiteral("Next page");
  QString empty = QStringLiteral("No communities found. Try another search or server.");
  QString space = QStringLiteral("Space");

  bool operator==(const DiscoverTexts&) const = default;
};

// The getters written out below read one DiscoverSnapshot, so the values QML sees together belong
// to the same state. Their properties share the inherited signal rendered, and one emission makes
// QML read them all again. Only the page limits, the texts and the two inputs are CONSTANT and
// stay out of that cycle. A new property drawn from the snapshot needs NOTIFY rendered, or its
// bindings would keep their first value.
class DiscoverView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool shown READ shown NOTIFY rendered)
  Q_PROPERTY(tovren::ui::DiscoverNavItem featuredRow READ featured_row NOTIFY rendered)
  Q_PROPERTY(QVariantList homeserverRows READ homeserver_rows NOTIFY rendered)  // none or one
  Q_PROPERTY(QVariantList serverRows READ server_rows NOTIFY rendered)
  Q_PROPERTY(bool addServerOpen READ add_server_open NOTIFY rendered)
  Q_PROPERTY(QString addServerError READ add_server_error NOTIFY rendered)
  Q_PROPERTY(double footerReserve READ footer_reserve NOTIFY rendered)
  Q_PROPERTY(bool featured READ featured NOTIFY rendered)
  Q_PROPERTY(QString serverTitle READ server_title NOTIFY rendered)
  Q_PROPERTY(QString heading READ heading NOTIFY rendered)
  Q_PROPERTY(bool loading READ loading NOTIFY rendered)
  Q_PROPERTY(QVariantList filters READ filters NOTIFY rendered)
  Q_PROPERTY(int pageLimit READ page_limit NOTIFY rendered)
  Q_PROPERTY(QString pageLimitText READ page_limit_text NOTIFY rendered)
  Q_PROPERTY(QList<int> pageLimits READ page_limits CONSTANT)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QString joinError READ join_error NOTIFY rendered)
  Q_PROPERTY(bool showEmpty READ show_empty NOTIFY rendered)
  Q_PROPERTY(QVariantList cards READ cards NOTIFY rendered)
  Q_PROPERTY(bool showPaging READ show_paging NOTIFY rendered)
  Q_PROPERTY(bool previousEnabled READ previous_enabled NOTIFY rendered)
  Q_PROPERTY(bool nextEnabled READ next_enabled NOTIFY rendered)
  Q_PROPERTY(double generation READ generation_number NOTIFY rendered)
  Q_PROPERTY(tovren::ui::DiscoverTexts texts READ texts CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* searchInput READ search_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* serverInput READ server_input CONSTANT)

 public:
  using RegionView::RegionView;

  // Takes the snapshot by value, so a caller done with its own can move it in. The cause defaults
  // to UserAction; a call made for another reason has to name it.
  bool set_snapshot(directory::DiscoverSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the view's own member, so copy it to keep one state beyond the next set_snapshot or
  // the life of the view.
  const directory::DiscoverSnapshot& snapshot() const { return snapshot_; }
  // Stores the pointers without taking ownership and emits nothing. Because searchInput and
  // serverInput are CONSTANT, a binding evaluated before this call is not evaluated again because
  // of it, so the inputs belong in place before QML binds to them.
  void set_inputs(TextInputState* search, TextInputState* server) {
    search_input_ = search;
    server_input_ = server;
  }

  bool shown() const { return snapshot_.shown; }
  DiscoverNavItem featured_row() const;
  QVariantList homeserver_rows() const;
  QVariantList server_rows() const;
  bool add_server_open() const { return snapshot_.add_server_open; }
  // The snapshot keeps its texts as std::string; fromStdString decodes them from UTF-8 on each
  // read, so this getter and its like return fresh copies that do not depend on the snapshot's
  // lifetime.
  QString add_server_error() const { return QString::fromStdString(snapshot_.add_server_error); }
  double footer_reserve() const { return snapshot_.footer_reserve; }
  bool featured() const { return snapshot_.featured; }
  QString server_title() const { return QString::fromStdString(snapshot_.server_title); }
  QString heading() const { return QString::fromStdString(snapshot_.heading); }
  bool loading() const { return snapshot_.loading; }
  QVariantList filters() const;
  // Converted to the int that pageLimits lists and setPageLimit takes, so QML can compare the
  // current limit with the offered ones.
  int page_limit() const { return static_cast<int>(snapshot_.page_limit); }
  QString page_limit_text() const { return QString::fromStdString(snapshot_.page_limit_text); }
  // Read through a CONSTANT property, so the list has to stay the same for as long as the view
  // lives.
  QList<int> page_limits() const;
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString join_error() const { return QString::fromStdString(snapshot_.join_error); }
  bool show_empty() const { return snapshot_.show_empty; }
  QVariantList cards() const;
  bool show_paging() const { return snapshot_.show_paging; }
  bool previous_enabled() const { return snapshot_.previous_enabled; }
  bool next_enabled() const { return snapshot_.next_enabled; }
  // The full 64-bit number, for C++ callers. The QML property of the same name reads
  // generation_number instead, whose double is exact for whole numbers up to 2^53, or
  // 9007199254740992.
  quint64 generation() const { return snapshot_.generation; }
  // QML compares the generation only: a double holds it exactly far beyond any count of requests.
  double generation_number() const { return static_cast<double>(snapshot_.generation); }
  DiscoverTexts texts() const { return {}; }
  TextInputState* search_input() const;
  TextInputState* server_input() const;

  // The number of card columns for the window's width (1 to 4, scaled by the text size).
  Q_INVOKABLE int columnCount(double windowWidth) const;
  Q_INVOKABLE void selectFeatured();
  // Takes the key of a DiscoverNavItem, not its label or its place in the list.
  Q_INVOKABLE void selectServer(const QString& server);
  Q_INVOKABLE void toggleAddServer();
  Q_INVOKABLE void browseServer();
  Q_INVOKABLE void search();
  Q_INVOKABLE void clearSearch();
  // Expects the value of one of the items in filters, not the button's position.
  Q_INVOKABLE void setFilter(int filter);
  Q_INVOKABLE void setPageLimit(int limit);
  Q_INVOKABLE void retry();
  Q_INVOKABLE void previousPage();
  Q_INVOKABLE void nextPage();
  // A card's button, by what the card acts on (never its position, which a new page may move).
  Q_INVOKABLE void activateCard(const QString& actionId);

 private:
  // Default-constructed until the first set_snapshot, so the getters can be read before any state
  // has arrived.
  directory::DiscoverSnapshot snapshot_;
  // Null until set_inputs runs. A raw pointer is not cleared when its object is destroyed, so both
  // inputs must outlive their use through this view.
  TextInputState* search_input_ = nullptr;
  TextInputState* server_input_ = nullptr;
};

}  // namespace tovren::ui
