// The push-to-talk block of the Voice & Video settings page and its input-mode rows.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include "ui/ptt/ptt_settings_snapshot.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

// One push-to-talk binding row: its key text, and whether it is still empty, being recorded or
// may be deleted.
struct PttBindingItem {
  Q_GADGET
  QML_VALUE_TYPE(pttBindingItem)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(bool empty MEMBER empty CONSTANT)
  Q_PROPERTY(bool recording MEMBER recording CONSTANT)
  Q_PROPERTY(bool deletable MEMBER deletable CONSTANT)
 public:
  QString text;
  bool empty = false;
  bool recording = false;
  bool deletable = false;

  bool operator==(const PttBindingItem&) const = default;
};

class PttSettingsView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(VoiceMode voiceMode READ voice_mode NOTIFY rendered)
  Q_PROPERTY(QVariantList bindings READ bindings NOTIFY rendered)
  Q_PROPERTY(QString status READ status NOTIFY rendered)
  Q_PROPERTY(int backend READ backend NOTIFY rendered)
  Q_PROPERTY(QString backendLabel READ backend_label NOTIFY rendered)
  Q_PROPERTY(QStringList backendLabels READ backend_labels CONSTANT)
  Q_PROPERTY(QString releaseDelayText READ release_delay_text NOTIFY rendered)
  Q_PROPERTY(tovren::ui::SliderState* releaseDelay READ release_delay CONSTANT)

 public:
  // The input modes, numbered as the settings file numbers them.
  enum class VoiceMode { PushToTalk = 0, VoiceActivity = 1, Continuous = 2 };
  Q_ENUM(VoiceMode)

  explicit PttSettingsView(QObject* parent = nullptr);

  bool set_snapshot(PttSettingsSnapshot next, RenderCause cause = RenderCause::UserAction);
  const PttSettingsSnapshot& snapshot() const { return snapshot_; }
  void set_release_delay(SliderState* slider) { release_delay_ = slider; }

  VoiceMode voice_mode() const { return static_cast<VoiceMode>(snapshot_.voice_mode); }
  QVariantList bindings() const;
  QString status() const { return QString::fromStdString(snapshot_.status); }
  int backend() const { return snapshot_.backend; }
  QString backend_label() const { return QString::fromStdString(snapshot_.backend_label); }
  QStringList backend_labels() const;
  QString release_delay_text() const { return QString::fromStdString(snapshot_.release_delay_text); }
  SliderState* release_delay() const;

  // An input-mode option row.
  Q_INVOKABLE void chooseVoiceMode(tovren::ui::PttSettingsView::VoiceMode mode);
  Q_INVOKABLE void addBinding();
  Q_INVOKABLE void toggleRecording(int row);
  Q_INVOKABLE void deleteBinding(int row);
  // A mouse button pressed on a row's binding box (Qt::MouseButton).
  Q_INVOKABLE void recordMouseButton(int row, int button);
  Q_INVOKABLE void chooseBackend(int backend);

 private:
  PttSettingsSnapshot snapshot_;
  SliderState* release_delay_ = nullptr;
};

}  // namespace tovren::ui
