// The "Join with Address" dialog: the address input, the failure line and the Join button, in
// the space dialog's layer.
#pragma once

#include <QString>

#include <string>

#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

// Declares the values the join dialog is drawn from and the view that offers them to QML. State
// comes in through snapshots built from the root, and the QML properties read the stored one.
// Submit and dismiss go the other way, as updates on the root. The address text is not part of the
// snapshot; it stays in a separate input object handed to the view.
struct RootState;

// While open is false the builder leaves the other fields at their defaults.
struct JoinDialogSnapshot {
  bool open = false;
  bool closing = false;  // its exit is playing
  bool busy = false;
  std::string error;
  std::string submit_label;  // "Join", "Working..." while a join runs

  // Compares memberwise, so a newly added field takes part without further code.
  bool operator==(const JoinDialogSnapshot&) const = default;
};

JoinDialogSnapshot build_join_dialog_snapshot(const RootState& root);

class JoinDialogView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(bool busy READ busy NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QString submitLabel READ submit_label NOTIFY rendered)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString description READ description CONSTANT)
  Q_PROPERTY(QString closeLabel READ close_label CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* addressInput READ address_input CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(JoinDialogSnapshot next, RenderCause cause = RenderCause::UserAction);
  const JoinDialogSnapshot& snapshot() const { return snapshot_; }
  // Set this before QML reads addressInput: the property is CONSTANT, so a later change is not
  // announced.
  void set_address_input(TextInputState* input) { address_input_ = input; }

  bool open() const { return snapshot_.open; }
  bool closing() const { return snapshot_.closing; }
  bool busy() const { return snapshot_.busy; }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString submit_label() const { return QString::fromStdString(snapshot_.submit_label); }
  QString title() const { return QStringLiteral("Join with Address"); }
  QString description() const { return QStringLiteral("Enter a room ID, alias, or matrix.to link."); }
  QString close_label() const { return QStringLiteral("Close community dialog"); }
  TextInputState* address_input() const;

  // Can be called at any time; the handler ignores it while the dialog is closed or a join runs.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void dismiss();

 private:
  JoinDialogSnapshot snapshot_;
  // Not deleted by this class, and null until set_address_input is called.
  TextInputState* address_input_ = nullptr;
};

}  // namespace tovren::ui
