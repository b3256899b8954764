// The space rail: home, direct messages with activity, the spaces, and the fixed buttons.
#pragma once

#include <QAbstractItemModel>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/rail/rail_snapshot.h"

namespace tovren::ui {

// The voice mark's accessible label and tooltip text (empty without a mark).
QString space_voice_label(SpaceCallState call);
QString space_voice_tooltip(SpaceCallState call);

// Data comes in through set_snapshot and goes out to QML two ways: single values as properties
// read straight from the held snapshot, lists as two keyed models. The changing properties share
// the one `rendered` signal, so a single new snapshot makes QML re-read them together. The model
// properties are CONSTANT because the pointers stay the same while the rows inside change.
class ServerRail : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(ServerRailView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QAbstractItemModel* directItems READ direct_items CONSTANT)
  Q_PROPERTY(QAbstractItemModel* spaceItems READ space_items CONSTANT)
  Q_PROPERTY(bool homeActive READ home_active NOTIFY rendered)
  Q_PROPERTY(bool directActive READ direct_active NOTIFY rendered)
  Q_PROPERTY(bool discoverActive READ discover_active NOTIFY rendered)
  Q_PROPERTY(bool homeUnread READ home_unread NOTIFY rendered)
  Q_PROPERTY(bool directUnread READ direct_unread NOTIFY rendered)
  Q_PROPERTY(int directHighlights READ direct_highlights NOTIFY rendered)
  Q_PROPERTY(double homeHighlights READ home_highlights NOTIFY rendered)
  Q_PROPERTY(bool updateAvailable READ update_available NOTIFY rendered)
  Q_PROPERTY(bool signedOut READ signed_out NOTIFY rendered)
  Q_PROPERTY(qreal contentHeight READ content_height NOTIFY rendered)
  Q_PROPERTY(bool addSpaceEnabled READ add_space_enabled NOTIFY rendered)
  Q_PROPERTY(QString addSpaceTooltip READ add_space_tooltip NOTIFY rendered)
  Q_PROPERTY(bool settingsEnabled READ settings_enabled NOTIFY rendered)
  Q_PROPERTY(QString settingsTooltip READ settings_tooltip NOTIFY rendered)
  Q_PROPERTY(bool homeHovered READ home_hovered NOTIFY rendered)
  Q_PROPERTY(bool directHovered READ direct_hovered NOTIFY rendered)
  Q_PROPERTY(bool addSpaceHovered READ add_space_hovered NOTIFY rendered)
  Q_PROPERTY(bool discoverHovered READ discover_hovered NOTIFY rendered)
  Q_PROPERTY(qreal discoverTooltipY READ discover_tooltip_y NOTIFY rendered)
  // The floating label beside the hovered item; shown only while there is one.
  Q_PROPERTY(bool tooltipShown READ tooltip_shown NOTIFY rendered)
  Q_PROPERTY(QString tooltipLabel READ tooltip_label NOTIFY rendered)
  Q_PROPERTY(qreal tooltipY READ tooltip_y NOTIFY rendered)

 public:
  // Starts with a default snapshot and empty models, so a first snapshot equal to the default is
  // dropped without a render.
  explicit ServerRail(QObject* parent = nullptr);

  // Returns false, with no signal, when `next` equals the held snapshot. `cause` is only recorded
  // for last_cause and does not affect whether the view renders.
  bool set_snapshot(ServerRailSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the live member: the next differing snapshot changes what the caller sees, so copy
  // what must outlast it.
  const ServerRailSnapshot& snapshot() const { return snapshot_; }

  // Points at a member of this view, so it is valid only as long as the view and must not be
  // deleted by the receiver.
  QAbstractItemModel* direct_items() { return &direct_; }
  QAbstractItemModel* space_items() { return &spaces_; }
  bool home_active() const { return snapshot_.home_active; }
  bool direct_active() const { return snapshot_.direct_active; }
  bool discover_active() const { return snapshot_.discover_active; }
  bool home_unread() const { return snapshot_.home_unread; }
  bool direct_unread() const { return snapshot_.direct_unread; }
  // Capped while still 64 bits wide, since a larger count could turn negative in the int property:
  // 12000 reads as 9999.
  int direct_highlights() const { return static_cast<int>(std::min<std::uint64_t>(snapshot_.direct_highlights, 9999)); }
  // A double holds counts exactly up to 2^53, so this one needs no cap to fit.
  double home_highlights() const { return static_cast<double>(snapshot_.total_highlights); }
  bool update_available() const { return snapshot_.update_available; }
  bool signed_out() const { return snapshot_.signed_out; }
  qreal content_height() const { return snapshot_.height; }

  // Leaves snapshot_ untouched: homeActive and the other selection flags change only when a
  // snapshot carrying the new state is set.
  Q_INVOKABLE void selectScope(const QString& scope);
  Q_INVOKABLE void openDirectMessage(const QString& room_id);
  Q_INVOKABLE void openRoomDirectory();
  Q_INVOKABLE void openMentions();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void openAddSpaceMenu();
  // The pointer entering or leaving an item that has a rail tooltip.
  Q_INVOKABLE void hoverItem(const QString& item_id, const QString& label, qreal y, bool hovered);
  // The new-release button: the product's web site in the desktop's browser.
  Q_INVOKABLE void openReleasePage();

  bool add_space_enabled() const { return snapshot_.add_space.enabled; }
  QString add_space_tooltip() const { return qstr(snapshot_.add_space.tooltip); }
  bool settings_enabled() const { return snapshot_.settings.enabled; }
  QString settings_tooltip() const { return qstr(snapshot_.settings.tooltip); }
  // The hover flags are snapshot state too, so a hover shows up here only through a new snapshot.
  bool home_hovered() const { return snapshot_.home_hovered; }
  bool direct_hovered() const { return snapshot_.direct_hovered; }
  bool add_space_hovered() const { return snapshot_.add_space_hovered; }
  bool discover_hovered() const { return snapshot_.discover_hovered; }
  qreal discover_tooltip_y() const { return snapshot_.discover_tooltip_y; }
  // The optional position alone decides whether the label floats: a y of 0 counts as shown, and
  // label text without a position does not.
  bool tooltip_shown() const { return snapshot_.tooltip_y.has_value(); }
  QString tooltip_label() const { return qstr(snapshot_.tooltip_label); }
  // The 0 only stands in for a missing position, so read it together with tooltipShown.
  qreal tooltip_y() const { return snapshot_.tooltip_y.value_or(0); }

 private:
  ServerRailSnapshot snapshot_;
  // Holds only the items marked `shown`, so a row number here need not match an index into
  // snapshot_.direct_items.
  KeyedListModel<DirectRailItem> direct_;
  KeyedListModel<SpaceRailItem> spaces_;
};

}  // namespace tovren::ui
