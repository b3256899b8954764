// The own user's card under the channel sidebar, with the call and audio controls.
#pragma once

#include <QColor>
#include <QVariant>
#include <QVariantList>

#include "ui/app/state/user_widget_state.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/user_widget/user_widget_snapshot.h"

namespace tovren::ui {

// One audio control as QML draws it (from AudioControlLook).
struct AudioControl {
  // A gadget is a plain value: QML gets a copy through inputControl or outputControl. That is why
  // the properties can be CONSTANT although a control changes: a change reaches QML as a whole new
  // value, announced by the widget's rendered signal.
  Q_GADGET
  QML_VALUE_TYPE(audioControl)
  Q_PROPERTY(QString groupId MEMBER group_id CONSTANT)
  Q_PROPERTY(QString toggleId MEMBER toggle_id CONSTANT)
  Q_PROPERTY(QString chevronId MEMBER chevron_id CONSTANT)
  Q_PROPERTY(QString toggleLabel MEMBER toggle_label CONSTANT)
  Q_PROPERTY(QString chevronLabel MEMBER chevron_label CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(QString chevronIcon MEMBER chevron_icon CONSTANT)
  Q_PROPERTY(bool active MEMBER active CONSTANT)
  Q_PROPERTY(bool menuOpen MEMBER menu_open CONSTANT)
 public:
  // The MEMBER clauses above name these fields, so a rename has to be made in both places. The
  // public label is needed because Q_GADGET leaves the access private after it.
  QString group_id, toggle_id, chevron_id, toggle_label, chevron_label, icon, chevron_icon;
  bool active = false;
  bool menu_open = false;

  // Compares all the fields, the labels and icons as well as the two flags, and takes in a newly
  // added field without an edit here.
  bool operator==(const AudioControl&) const = default;
};

// QML's read-only face of one UserWidgetSnapshot. The getters shown here take their values from
// snapshot_ and keep none of their own, and every property shares the single rendered signal, so
// one emission makes QML read all of its bindings again. A new property needs a snapshot field, a
// getter and the same NOTIFY.
class UserWidget : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(UserWidgetView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QString displayName READ display_name NOTIFY rendered)
  Q_PROPERTY(QString userId READ user_id NOTIFY rendered)
  Q_PROPERTY(QString initial READ initial NOTIFY rendered)
  Q_PROPERTY(QString statusText READ status_text NOTIFY rendered)
  Q_PROPERTY(QString voiceChannelName READ voice_channel_name NOTIFY rendered)
  Q_PROPERTY(QString voiceStatus READ voice_status NOTIFY rendered)
  Q_PROPERTY(QString encryptionText READ encryption_text NOTIFY rendered)
  Q_PROPERTY(int encryptionState READ encryption_state NOTIFY rendered)  // the call's, an EncryptionState
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(bool inCall READ in_call NOTIFY rendered)
  Q_PROPERTY(bool connecting READ connecting NOTIFY rendered)
  Q_PROPERTY(bool speaking READ speaking NOTIFY rendered)
  Q_PROPERTY(bool muted READ muted NOTIFY rendered)
  Q_PROPERTY(bool deafened READ deafened NOTIFY rendered)
  Q_PROPERTY(bool cameraOn READ camera_on NOTIFY rendered)
  Q_PROPERTY(bool screenSharing READ screen_sharing NOTIFY rendered)
  Q_PROPERTY(bool screenShareStarting READ screen_share_starting NOTIFY rendered)
  Q_PROPERTY(bool online READ online NOTIFY rendered)
  // The presence dot: drawn unless the presence is not known.
  Q_PROPERTY(bool presenceShown READ presence_shown NOTIFY rendered)
  Q_PROPERTY(QColor presenceColor READ presence_color NOTIFY rendered)
  // The microphone's and the speaker's split buttons.
  Q_PROPERTY(tovren::ui::AudioControl inputControl READ input_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::AudioControl outputControl READ output_control NOTIFY rendered)
  Q_PROPERTY(qreal frameHeight READ frame_height NOTIFY rendered)
  Q_PROPERTY(qreal frameWidth READ frame_width NOTIFY rendered)
  Q_PROPERTY(bool settingsEnabled READ settings_enabled NOTIFY rendered)
  // The quick audio menu: -1 closed, else the DeviceMenus.Menu it shows.
  Q_PROPERTY(int audioMenu READ audio_menu NOTIFY rendered)
  Q_PROPERTY(bool pushToTalk READ push_to_talk NOTIFY rendered)
  Q_PROPERTY(QString settingsTooltip READ settings_tooltip NOTIFY rendered)
  // The share picker before a screen share: shown, its summary, the stream settings unfolded, the
  // two menus ({label, checked} each), a change being applied, the media error.
  Q_PROPERTY(bool sharePickerOpen READ share_picker_open NOTIFY rendered)
  Q_PROPERTY(QString shareSummary READ share_summary NOTIFY rendered)
  Q_PROPERTY(bool shareSettingsExpanded READ share_settings_expanded NOTIFY rendered)
  Q_PROPERTY(QVariantList shareFrameRates READ share_frame_rates NOTIFY rendered)
  Q_PROPERTY(QVariantList shareResolutions READ share_resolutions NOTIFY rendered)
  Q_PROPERTY(bool shareChangePending READ share_change_pending NOTIFY rendered)
  Q_PROPERTY(QString shareMediaError READ share_media_error NOTIFY rendered)

 public:
  // Until the first set_snapshot the getters answer from a default-constructed snapshot.
  explicit UserWidget(QObject* parent = nullptr) : RegionView(parent) {}

  // Takes the snapshot by value so that a caller can move it in. The cause counts as a user action
  // unless stated, so an update that comes from elsewhere has to name its own cause.
  bool set_snapshot(UserWidgetSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the widget's own member: a caller that wants to compare the state before and after
  // an update must copy it first.
  const UserWidgetSnapshot& snapshot() const { return snapshot_; }

  // The string getters convert on each read and cache nothing, so there is no second copy to keep
  // in step with the snapshot.
  QString display_name() const { return qstr(snapshot_.display_name); }
  QString user_id() const { return qstr(snapshot_.user_id); }
  QString initial() const;
  QString status_text() const;
  QString voice_channel_name() const { return qstr(snapshot_.voice_channel_name); }
  QString voice_status() const;
  QString encryption_text() const;
  int encryption_state() const;
  QVariant avatar() const;
  bool in_call() const { return snapshot_.in_call; }
  bool connecting() const { return snapshot_.connecting; }
  bool speaking() const { return snapshot_.speaking; }
  bool muted() const { return snapshot_.muted; }
  // The call flags are passed on as stored and none masks another: if the snapshot says deafened
  // but not muted, QML sees exactly that. Any rule that ties them together has to be applied
  // before the snapshot is set.
  bool deafened() const { return snapshot_.deafened; }
  bool camera_on() const { return snapshot_.camera_on; }
  bool screen_sharing() const { return snapshot_.screen_sharing; }
  bool screen_share_starting() const { return snapshot_.screen_share_starting; }
  // Only the exact Online value counts. Unknown gives online false and no dot, while any other
  // presence gives online false with the dot still drawn.
  bool online() const { return snapshot_.presence == MemberPresence::Online; }
  bool presence_shown() const { return snapshot_.presence != MemberPresence::Unknown; }
  QColor presence_color() const;
  AudioControl input_control() const;
  AudioControl output_control() const;
  qreal frame_height() const { return snapshot_.frame_height; }
  qreal frame_width() const { return snapshot_.frame_width; }
  bool settings_enabled() const { return snapshot_.settings.enabled; }
  // A menu kept in open_audio_menu still reads as -1 while audio_menu_shown is false. When the
  // flag is true the menu must hold a value, because it is dereferenced here without a check.
  int audio_menu() const { return snapshot_.audio_menu_shown ? static_cast<int>(*snapshot_.open_audio_menu) : -1; }
  bool push_to_talk() const { return snapshot_.push_to_talk; }
  QString settings_tooltip() const { return qstr(snapshot_.settings.tooltip); }
  // The share getters do not look at this flag: the summary, the menus and the error keep reading
  // from the snapshot while the picker is closed, so QML has to test sharePickerOpen itself.
  bool share_picker_open() const { return snapshot_.share_picker.open; }
  QString share_summary() const { return qstr(snapshot_.share_picker.summary); }
  bool share_settings_expanded() const { return snapshot_.share_picker.settings_expanded; }
  QVariantList share_frame_rates() const;
  QVariantList share_resolutions() const;
  bool share_change_pending() const { return snapshot_.share_picker.change_pending; }
  // No error reads as an empty string, so QML can test the text alone; an error with an empty text
  // would look the same as none.
  QString share_media_error() const { return qstr(snapshot_.share_picker.media_error.value_or(std::string())); }

  // The actions return nothing to QML: what a button shows afterwards comes from the properties,
  // not from the call.
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleDeafen();
  Q_INVOKABLE void leaveCall();
  Q_INVOKABLE void toggleCamera();
  Q_INVOKABLE void toggleScreenShare();
  // The share picker's controls: close ("Cancel", the close button, Escape), "Choose screen or
  // window", "Stream settings", and an item of the frame-rate or resolution menu by index.
  Q_INVOKABLE void closeSharePicker();
  Q_INVOKABLE void continueScreenShare();
  Q_INVOKABLE void toggleShareSettings();
  // The index is a position in the menu QML was given, so QML must keep the order of
  // shareFrameRates when it draws the items.
  Q_INVOKABLE void chooseShareFrameRate(int index);
  Q_INVOKABLE void chooseShareResolution(int index);
  // The gear: the settings window.
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void openVoiceSettings();
  // The quick microphone menu's push-to-talk switch.
  Q_INVOKABLE void setQuickPushToTalk(bool on);
  // The parameter type is spelled with its full namespace because moc records the signature as
  // written and looks the enum up by that name.
  Q_INVOKABLE void toggleAudioMenu(tovren::ui::DeviceMenus::Menu menu);
  // The two chevrons: the microphone's and the speaker's quick menu.
  Q_INVOKABLE void toggleInputMenu() { toggleAudioMenu(DeviceMenu::Input); }
  // Both chevrons differ only in the menu they pass, so the toggling rule stays in toggleAudioMenu
  // and QML needs no enum value here.
  Q_INVOKABLE void toggleOutputMenu() { toggleAudioMenu(DeviceMenu::Output); }

 private:
  // The only field this class adds.
  UserWidgetSnapshot snapshot_;
};

}  // namespace tovren::ui
