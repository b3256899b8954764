// The connection banner's view: the snapshot QML draws, and its buttons' handlers.
#pragma once

#include <QString>

#include "ui/banners/banners_snapshot.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// Holds one snapshot and exposes its fields to QML. The properties share the rendered signal
// because they come from that one snapshot and so change together. There are no setters for QML:
// state comes in through set_snapshot and goes out through the invokable button methods.
class ConnectionBannerView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool shown READ shown NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString detail READ detail NOTIFY rendered)
  Q_PROPERTY(bool retryShown READ retry_shown NOTIFY rendered)
  Q_PROPERTY(bool signInAgainShown READ sign_in_again_shown NOTIFY rendered)

 public:
  explicit ConnectionBannerView(QObject* parent);

  void set_snapshot(ConnectionBannerSnapshot next, RenderCause cause);
  // The reference is to the view's own member, so a caller that must compare with a later state
  // needs a copy.
  const ConnectionBannerSnapshot& snapshot() const { return snapshot_; }

  bool shown() const { return snapshot_.shown; }
  // Converted from UTF-8 at each read; the snapshot keeps plain standard strings, so its builder
  // needs no Qt types.
  QString title() const { return QString::fromStdString(snapshot_.title); }
  QString detail() const { return QString::fromStdString(snapshot_.detail); }
  bool retry_shown() const { return snapshot_.retry_shown; }
  bool sign_in_again_shown() const { return snapshot_.sign_in_again_shown; }

  Q_INVOKABLE void retryConnection();
  Q_INVOKABLE void signInAgain();
  Q_INVOKABLE void openSavedAccounts();
  Q_INVOKABLE void forgetAccount();

 private:
  ConnectionBannerSnapshot snapshot_;
};

}  // namespace tovren::ui
