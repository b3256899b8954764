// The audio half of the Voice & Video settings page: device choosers, volumes, the processing
// switches, the microphone test and the device refresh.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/app/text_inputs.h"
#include "ui/regions/region_view.h"
#include "ui/settings/voice_settings_snapshot.h"

namespace tovren::ui {

// A forward declaration is enough for the pointers this header stores and returns.
class SliderState;

// A device chooser of the Voice & Video page: the kind's number (0 microphone, 1 speaker, 2
// camera), its label, the current choice and the menu's entries (menuEntryItem each).
struct DeviceChooserItem {
  // A gadget is a plain value without signals, so QML gets a copy. The fields are CONSTANT because
  // an item never changes in place: a change arrives as a whole new item, announced by the view's
  // rendered signal.
  Q_GADGET
  QML_VALUE_TYPE(deviceChooserItem)
  Q_PROPERTY(int kind MEMBER kind CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(bool refreshing MEMBER refreshing CONSTANT)
  Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
  Q_PROPERTY(QVariantList entries MEMBER entries CONSTANT)
 public:
  // QML hands this number back as the first argument of chooseDevice.
  int kind = 0;
  QString label, text;
  bool refreshing = false;
  bool enabled = true;
  // An entry's position here is the index chooseDevice takes, so a menu that sorts or filters the
  // list would choose a different device.
  QVariantList entries;

  // The defaulted comparison covers every field, so one added later takes part without an edit
  // here. The entries are compared one by one as QVariants.
  bool operator==(const DeviceChooserItem&) const = default;
};

// One voice processing switch.
struct ProcessingItem {
  Q_GADGET
  QML_VALUE_TYPE(processingItem)
  Q_PROPERTY(int index MEMBER index CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(bool on MEMBER on CONSTANT)
 public:
  // The number setProcessing takes to name this switch, so it must stay with its label if the list
  // is reordered.
  int index = 0;
  QString label;
  bool on = false;

  bool operator==(const ProcessingItem&) const = default;
};

// The voice-activity block: shown in voice-activity mode, its three values' texts, the live level
// and the two thresholds on the 0 to 100 scale, and whether the level transmits.
struct VoiceActivityItem {
  Q_GADGET
  QML_VALUE_TYPE(voiceActivityItem)
  Q_PROPERTY(bool shown MEMBER shown CONSTANT)
  Q_PROPERTY(QString holdText MEMBER hold_text CONSTANT)
  Q_PROPERTY(QString silenceText MEMBER silence_text CONSTANT)
  Q_PROPERTY(QString thresholdText MEMBER threshold_text CONSTANT)
  Q_PROPERTY(int level MEMBER level CONSTANT)
  Q_PROPERTY(int silence MEMBER silence CONSTANT)
  Q_PROPERTY(int activation MEMBER activation CONSTANT)
  Q_PROPERTY(bool transmitting MEMBER transmitting CONSTANT)
 public:
  bool shown = false;
  QString hold_text, silence_text, threshold_text;
  // The level shares one scale with both thresholds, so QML can draw all three on the same meter
  // without converting.
  int level = 0;
  int silence = 0;
  int activation = 0;
  // Carried as its own flag, so QML need not work it out from the level and the thresholds.
  bool transmitting = false;

  bool operator==(const VoiceActivityItem&) const = default;
};

// One person of "People in this call" with their volume.
struct CallPersonItem {
  Q_GADGET
  QML_VALUE_TYPE(callPersonItem)
  Q_PROPERTY(QString userId MEMBER user_id CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(int percent MEMBER percent CONSTANT)
 public:
  // The id identifies the person when stepParticipantVolume is called; the text is for display.
  QString user_id, text;
  int percent = 0;

  bool operator==(const CallPersonItem&) const = default;
};

// Getters read one stored snapshot, and rendered is the single notification for every property
// that can change, so QML rereads them together. Input goes the other way through the invokable
// methods. QML can name this type in bindings but cannot create it.
class VoiceSettingsView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(tovren::ui::DeviceChooserItem microphone READ microphone NOTIFY rendered)
  Q_PROPERTY(tovren::ui::DeviceChooserItem speaker READ speaker NOTIFY rendered)
  Q_PROPERTY(QString problem READ problem NOTIFY rendered)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY rendered)
  Q_PROPERTY(QString refreshLabel READ refresh_label NOTIFY rendered)
  Q_PROPERTY(QVariantList processing READ processing NOTIFY rendered)
  Q_PROPERTY(bool processingEnabled READ processing_enabled NOTIFY rendered)
  Q_PROPERTY(bool testRunning READ test_running NOTIFY rendered)
  Q_PROPERTY(QString testButtonText READ test_button_text NOTIFY rendered)
  Q_PROPERTY(QString testButtonLabel READ test_button_label NOTIFY rendered)
  Q_PROPERTY(QString testStatus READ test_status NOTIFY rendered)
  Q_PROPERTY(bool testStatusError READ test_status_error NOTIFY rendered)
  Q_PROPERTY(int testLevel READ test_level NOTIFY rendered)
  Q_PROPERTY(int litBars READ lit_bars NOTIFY rendered)
  Q_PROPERTY(tovren::ui::DeviceChooserItem camera READ camera NOTIFY rendered)
  Q_PROPERTY(QString previewButtonText READ preview_button_text NOTIFY rendered)
  Q_PROPERTY(bool previewEnabled READ preview_enabled NOTIFY rendered)
  Q_PROPERTY(QString cameraError READ camera_error NOTIFY rendered)
  Q_PROPERTY(bool previewShown READ preview_shown NOTIFY rendered)
  Q_PROPERTY(QVariant previewFrame READ preview_frame NOTIFY rendered)
  Q_PROPERTY(tovren::ui::SliderState* inputVolume READ input_volume CONSTANT)
  Q_PROPERTY(tovren::ui::SliderState* outputVolume READ output_volume CONSTANT)
  Q_PROPERTY(tovren::ui::VoiceActivityItem voiceActivity READ voice_activity NOTIFY rendered)
  Q_PROPERTY(tovren::ui::SliderState* voiceHold READ voice_hold CONSTANT)
  Q_PROPERTY(tovren::ui::SliderState* silenceThreshold READ silence_threshold CONSTANT)
  Q_PROPERTY(tovren::ui::SliderState* activationThreshold READ activation_threshold CONSTANT)
  Q_PROPERTY(bool peopleShown READ people_shown NOTIFY rendered)
  Q_PROPERTY(QVariantList people READ people NOTIFY rendered)

 public:
  // Until the first set_snapshot the getters answer from a default-constructed snapshot, and the
  // slider pointers are null.
  explicit VoiceSettingsView(QObject* parent = nullptr);

  // The snapshot is taken by value, so a caller may move it in. A call that names no cause counts
  // as a user action.
  bool set_snapshot(VoiceSettingsSnapshot next, RenderCause cause = RenderCause::UserAction);
  // This refers to the view's own member, so copy it if the values must outlast the next
  // set_snapshot.
  const VoiceSettingsSnapshot& snapshot() const { return snapshot_; }
  // Set the sliders before QML loads the page: their properties are CONSTANT, so a binding that
  // has read null is not told about a pointer set later.
  void set_volume_sliders(SliderState* input, SliderState* output);
  // The three parameters have the same type, so swapped arguments still compile; keep the order
  // hold, silence, activation. As with the volume sliders, call it before QML reads the
  // properties.
  void set_voice_activity_sliders(SliderState* hold, SliderState* silence, SliderState* activation);

  // Each read converts the snapshot's part into a new item, so nothing has to be kept in step with
  // the snapshot.
  DeviceChooserItem microphone() const { return chooser(snapshot_.microphone); }
  DeviceChooserItem speaker() const { return chooser(snapshot_.speaker); }
  // QML has no optional here: no problem reads as an empty string, the same as a problem with
  // empty text.
  QString problem() const { return QString::fromStdString(snapshot_.problem.value_or(std::string())); }
  bool refreshing() const { return snapshot_.refreshing; }
  QString refresh_label() const { return QString::fromStdString(snapshot_.refresh_label); }
  QVariantList processing() const;
  bool processing_enabled() const { return snapshot_.processing_enabled; }
  bool test_running() const { return snapshot_.test_running; }
  QString test_button_text() const { return QString::fromStdString(snapshot_.test_button_text); }
  QString test_button_label() const { return QString::fromStdString(snapshot_.test_button_label); }
  QString test_status() const { return QString::fromStdString(snapshot_.test_status); }
  bool test_status_error() const { return snapshot_.test_status_error; }
  // The level and the number of lit bars are separate snapshot values; neither getter clamps its
  // value or derives it from the other.
  int test_level() const { return snapshot_.test_level; }
  int lit_bars() const { return snapshot_.lit_bars; }
  DeviceChooserItem camera() const { return chooser(snapshot_.camera); }
  QString preview_button_text() const { return QString::fromStdString(snapshot_.preview_button_text); }
  bool preview_enabled() const { return snapshot_.preview_enabled; }
  // As with problem, an absent error becomes an empty string.
  QString camera_error() const { return QString::fromStdString(snapshot_.camera_error.value_or(std::string())); }
  bool preview_shown() const { return snapshot_.preview_shown; }
  QVariant preview_frame() const;
  SliderState* input_volume() const;
  SliderState* output_volume() const;
  VoiceActivityItem voice_activity() const;
  SliderState* voice_hold() const { return voice_hold_; }
  SliderState* silence_threshold() const { return silence_threshold_; }
  SliderState* activation_threshold() const { return activation_threshold_; }
  bool people_shown() const { return snapshot_.people_shown; }
  QVariantList people() const;

  // A chooser's menu item, by the kind's number and the entry's index in its menu.
  Q_INVOKABLE void chooseDevice(int kind, int index);
  // One of the three processing switches, by index.
  Q_INVOKABLE void setProcessing(int index, bool on);
  // Takes no wanted state, unlike setProcessing, which names it in its argument.
  Q_INVOKABLE void toggleMicrophoneTest();
  Q_INVOKABLE void toggleCameraPreview();
  Q_INVOKABLE void refreshDevices();
  Q_INVOKABLE void retryAudioDevices();
  // A person's "−" (negative step) or "+" in "People in this call".
  Q_INVOKABLE void stepParticipantVolume(const QString& userId, int step);

 signals:
  // Carries the step and not a resulting percent, so the receiver has to know the person's current
  // volume to work out the new one.
  void participantVolumeStepRequested(const QString& userId, int step);
  void audioDevicesRetryRequested();

 private:
  // Static because it depends on nothing but the part it is given, which lets microphone, speaker
  // and camera share one conversion.
  static DeviceChooserItem chooser(const DeviceChooserSnapshot& c);

  VoiceSettingsSnapshot snapshot_;
  // Plain pointers are not cleared when a slider is destroyed, so the sliders must live as long as
  // anything reads them through this view.
  SliderState* input_volume_ = nullptr;
  SliderState* output_volume_ = nullptr;
  SliderState* voice_hold_ = nullptr;
  SliderState* silence_threshold_ = nullptr;
  SliderState* activation_threshold_ = nullptr;
};

}  // namespace tovren::ui
