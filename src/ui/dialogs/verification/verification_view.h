// The verification dialog's view: the stage, the emoji to compare and the dialog's buttons.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/dialogs/verification/verification_snapshot.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// One emoji of the seven to compare, with its name under it.
struct SasEmojiItem {
  Q_GADGET
  QML_VALUE_TYPE(sasEmojiItem)
  Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
  Q_PROPERTY(QString description MEMBER description CONSTANT)
 public:
  QString symbol, description;

  bool operator==(const SasEmojiItem&) const = default;
};

class VerificationDialogView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(QString stageText READ stage_text NOTIFY rendered)
  Q_PROPERTY(bool success READ success NOTIFY rendered)
  Q_PROPERTY(bool failure READ failure NOTIFY rendered)
  Q_PROPERTY(bool acceptShown READ accept_shown NOTIFY rendered)
  Q_PROPERTY(bool compareShown READ compare_shown NOTIFY rendered)
  Q_PROPERTY(QVariantList emojis READ emojis NOTIFY rendered)
  Q_PROPERTY(QString message READ message NOTIFY rendered)
  Q_PROPERTY(QString footerLabel READ footer_label NOTIFY rendered)
  // The footer reads "Cancel" and declines the flow (an ordinary button, not the accent one).
  Q_PROPERTY(bool footerCancels READ footer_cancels NOTIFY rendered)
  Q_PROPERTY(bool actionsEnabled READ actions_enabled NOTIFY rendered)

 public:
  using RegionView::RegionView;

  void set_snapshot(VerificationSnapshot next, RenderCause cause);
  const VerificationSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  bool closing() const { return snapshot_.closing; }
  QString stage_text() const { return QString::fromStdString(snapshot_.stage_text); }
  bool success() const { return snapshot_.tone == VerificationSnapshot::Tone::Success; }
  bool failure() const { return snapshot_.tone == VerificationSnapshot::Tone::Failure; }
  bool accept_shown() const { return snapshot_.accept_shown; }
  bool compare_shown() const { return snapshot_.compare_shown; }
  QVariantList emojis() const;
  QString message() const { return QString::fromStdString(snapshot_.message); }
  QString footer_label() const { return QString::fromStdString(snapshot_.footer_label); }
  bool footer_cancels() const { return snapshot_.footer_label == "Cancel"; }
  bool actions_enabled() const { return snapshot_.actions_enabled; }

  // "accept", "confirm" or "mismatch".
  Q_INVOKABLE void runAction(const QString& action);
  // The footer button: "Cancel" cancels the flow, "Okay" and "Close" close the dialog.
  Q_INVOKABLE void pressFooter();

 private:
  VerificationSnapshot snapshot_;
};

}  // namespace tovren::ui
