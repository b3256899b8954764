// The user-profile popup: a card beside the pointer with the person's avatar, name, user id and
// homeserver, and the actions on that person.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QVariant>

#include "ui/profile_popup/profile_popup_snapshot.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// Exposes one ProfilePopupSnapshot to QML as read-only properties and offers the card's buttons as
// invokable methods. The properties share the rendered signal, so bindings are refreshed together
// rather than field by field. Data flows one way: the builder makes a snapshot, set_snapshot
// stores it, the getters convert it to Qt types. Button presses go the other way, through the
// handlers to the root state, and show here with a later snapshot.
class ProfilePopupView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(double anchorX READ anchor_x NOTIFY rendered)
  Q_PROPERTY(double anchorY READ anchor_y NOTIFY rendered)
  Q_PROPERTY(QString userId READ user_id NOTIFY rendered)
  Q_PROPERTY(QString displayName READ display_name NOTIFY rendered)
  Q_PROPERTY(QString initial READ initial NOTIFY rendered)
  Q_PROPERTY(QString server READ server NOTIFY rendered)
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(QColor tileColor READ tile_color NOTIFY rendered)
  Q_PROPERTY(QColor letterColor READ letter_color NOTIFY rendered)
  Q_PROPERTY(bool own READ own NOTIFY rendered)
  Q_PROPERTY(bool inviteShown READ invite_shown NOTIFY rendered)
  Q_PROPERTY(bool inviteEnabled READ invite_enabled NOTIFY rendered)
  Q_PROPERTY(QString inviteTooltip READ invite_tooltip NOTIFY rendered)
  Q_PROPERTY(bool kickShown READ kick_shown NOTIFY rendered)
  Q_PROPERTY(bool kickEnabled READ kick_enabled NOTIFY rendered)
  Q_PROPERTY(QString kickTooltip READ kick_tooltip NOTIFY rendered)
  Q_PROPERTY(bool banShown READ ban_shown NOTIFY rendered)
  Q_PROPERTY(bool banEnabled READ ban_enabled NOTIFY rendered)
  Q_PROPERTY(QString banTooltip READ ban_tooltip NOTIFY rendered)
  Q_PROPERTY(bool unbanShown READ unban_shown NOTIFY rendered)
  Q_PROPERTY(bool unbanEnabled READ unban_enabled NOTIFY rendered)
  Q_PROPERTY(QString unbanTooltip READ unban_tooltip NOTIFY rendered)
  Q_PROPERTY(bool confirmOpen READ confirm_open NOTIFY rendered)
  Q_PROPERTY(QString confirmTitle READ confirm_title NOTIFY rendered)
  Q_PROPERTY(QString confirmText READ confirm_text NOTIFY rendered)
  Q_PROPERTY(QString confirmLabel READ confirm_label NOTIFY rendered)
  Q_PROPERTY(bool identityChanged READ identity_changed NOTIFY rendered)
  Q_PROPERTY(QString identityChangedText READ identity_changed_text NOTIFY rendered)

 public:
  using RegionView::RegionView;

  // The cause defaults to a user action; callers with another reason for drawing must pass it.
  bool set_snapshot(ProfilePopupSnapshot next, RenderCause cause = RenderCause::UserAction);
  const ProfilePopupSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  // Lets QML play the exit while the popup's contents are still there to draw.
  bool closing() const { return snapshot_.closing; }
  // The anchor is the point the popup was opened at, not the card's corner; QML gets the corner by
  // passing it to cardPlace.
  double anchor_x() const { return snapshot_.anchor_x; }
  double anchor_y() const { return snapshot_.anchor_y; }
  QString user_id() const { return QString::fromStdString(snapshot_.user_id); }
  QString display_name() const { return QString::fromStdString(snapshot_.display_name); }
  QString initial() const { return QString::fromStdString(snapshot_.initial); }
  QString server() const { return QString::fromStdString(snapshot_.server); }
  // Empty without a loaded picture; the initial and the two colours below serve that case.
  QVariant avatar() const;
  // The stored number is read as an RGB value whose alpha bits QColor::fromRgb ignores, so the
  // tile comes out opaque.
  QColor tile_color() const { return QColor::fromRgb(snapshot_.tile_colour); }
  QColor letter_color() const { return QColor::fromRgb(snapshot_.letter_colour); }
  bool own() const { return snapshot_.own; }
  // Shown and enabled are separate: a button can be visible but disabled, with the tooltip giving
  // the reason. This holds for kick, ban and unban too.
  bool invite_shown() const { return snapshot_.invite_shown; }
  bool invite_enabled() const { return snapshot_.invite.enabled; }
  QString invite_tooltip() const { return QString::fromStdString(snapshot_.invite.tooltip); }
  bool kick_shown() const { return snapshot_.kick_shown; }
  bool kick_enabled() const { return snapshot_.kick.enabled; }
  QString kick_tooltip() const { return QString::fromStdString(snapshot_.kick.tooltip); }
  // Also true for a person the room does not list, so somebody can be banned before ever joining.
  bool ban_shown() const { return snapshot_.ban_shown; }
  bool ban_enabled() const { return snapshot_.ban.enabled; }
  QString ban_tooltip() const { return QString::fromStdString(snapshot_.ban.tooltip); }
  bool unban_shown() const { return snapshot_.unban_shown; }
  bool unban_enabled() const { return snapshot_.unban.enabled; }
  QString unban_tooltip() const { return QString::fromStdString(snapshot_.unban.tooltip); }
  // The title, text and label are filled only while this is true; otherwise they are empty
  // strings.
  bool confirm_open() const { return snapshot_.confirmation.open; }
  QString confirm_title() const { return QString::fromStdString(snapshot_.confirmation.title); }
  QString confirm_text() const { return QString::fromStdString(snapshot_.confirmation.text); }
  QString confirm_label() const { return QString::fromStdString(snapshot_.confirmation.confirm_label); }
  // Set for other people only, never on the own profile.
  bool identity_changed() const { return snapshot_.identity_changed; }
  QString identity_changed_text() const { return QString::fromStdString(snapshot_.identity_changed_text); }

  // The card's top-left corner for the anchor (x, y) in a window of width w and height h.
  Q_INVOKABLE QPointF cardPlace(double x, double y, double w, double h) const;

  // Opens an existing direct chat with the person or starts a new one, and closes the popup.
  Q_INVOKABLE void message();
  Q_INVOKABLE void copyLink();
  // Puts a hint in the status line; no verification is started from here.
  Q_INVOKABLE void verify();
  // Sends the invite without asking and closes the popup, as unban does.
  Q_INVOKABLE void invite();
  // Like ban, this leads to the confirmation; the request goes out from confirm.
  Q_INVOKABLE void kick();
  Q_INVOKABLE void ban();
  Q_INVOKABLE void unban();
  // Carries out the pending kick or ban and closes the popup; without a pending question it does
  // nothing.
  Q_INVOKABLE void confirm();
  // Takes back the question alone, whereas dismiss closes the whole card.
  Q_INVOKABLE void cancelConfirm();
  Q_INVOKABLE void dismiss();
  // The notice goes away after the session has accepted the acknowledgement, not at the press.
  Q_INVOKABLE void acknowledgeIdentity();

 private:
  // The single source for the getters. Starts as a closed popup, so QML can bind before the first
  // set_snapshot.
  ProfilePopupSnapshot snapshot_;
};

}  // namespace tovren::ui
