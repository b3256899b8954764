// The root view's subscriptions: what typing, Enter and the sliders do to the root state (the
// region views' events run their families' handlers directly). Work of services that live elsewhere (directory search, room and
// call operations, avatar downloads) leaves through the root's request signals.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>

#include "base/short_texts.h"
#include "settings/settings_saver.h"
#include "ui/window_avatars/avatar_cache.h"
#include "ui/directory/directory_handlers.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/composer/composer_typing.h"
#include "ui/app/derived_lists.h"
#include "ui/quick_switch/quick_switch_handlers.h"
#include "ui/rail/rail_handlers.h"
#include "ui/room/pins_handlers.h"
#include "ui/app/room_rules.h"
#include "ui/root/media_settings_apply.h"
#include "ui/root/tovren.h"
#include "ui/settings/media_devices.h"
#include "ui/settings/security_section_handlers.h"
#include "ui/composer/draft_saving.h"

namespace tovren::ui {

namespace {

constexpr int kVolumeDelayMs = 120;
}  // namespace

void Tovren::subscribe() {
  // Changes: each field's text is kept in its family's slice (a secret's never).
  for (TextInputState* in : inputs_) {
    const QString name = in->name();
    if (name == QLatin1String("quick_switch")) {
      connect(in, &TextInputState::changeEvent, this, [this, in] {
        RootUpdate step(state_);
        quick_switch::change_quick_switch_query(step, in->text().toStdString());
        finish_quick_switch_update(step);
      });
      continue;
    }
    if (kept_texts_.contains(in))
      connect(in, &TextInputState::changeEvent, this, [this, in] { *kept_text(in) = in->text().toStdString(); });
  }

  // Drafts: every change of the composer is kept in the store and saved a moment later.
  composer::watch_composer_drafts(*this);
  // Composer: its text keeps the own typing notice (no update step per keystroke); Enter sends.
  connect(composer_input(), &TextInputState::changeEvent, this, [this] {
    if (auto typing = composer::own_typing_for_text(state_, composer_input()->text().toStdString()))
      set_own_typing(typing->room_id, typing->typing);
  });
  // Threads: the filter narrows the browser's list as the user types.
  connect(input(InputName::ThreadFilter), &TextInputState::changeEvent, this, [this] { push_region_snapshots(); });
  // The member panel's search narrows its list as the user types.
  connect(input(InputName::MemberSearch), &TextInputState::changeEvent, this, [this] { push_region_snapshots(); });
  // The room settings' member search narrows its rows as the user types, and the typed event type
  // decides whether the override editor offers the room default.
  for (InputName name : {InputName::SettingsMemberSearch, InputName::EventType})
    connect(input(name), &TextInputState::changeEvent, this, [this] { push_region_snapshots(); });
  // The space invitation's hint and suggestions follow the user ID as it is typed.
  connect(input(InputName::SpaceAddress), &TextInputState::changeEvent, this, [this] { push_region_snapshots(); });
  connect(composer_input(), &TextInputState::enterPressed, this, [this](bool secondary) {
    update([text = composer_input()->text().toStdString(), secondary](RootUpdate& u) { composer::press_enter(u, text, secondary); });
  });

  // Enter: both values of the secondary flag act alike.
  connect(input(InputName::AccountPassword), &TextInputState::enterPressed, this, [this] { start_verification_setup(); });
  // The discover page: the search text is kept as typed; Enter submits it, or browses the server typed.
  connect(input(InputName::DirectorySearch), &TextInputState::changeEvent, this, [this] {
    update([text = input(InputName::DirectorySearch)->text().toStdString()](RootUpdate& u) { directory::set_pending_query(u, text); });
  });
  connect(input(InputName::DirectorySearch), &TextInputState::enterPressed, this,
          [this] { update([](RootUpdate& u) { directory::submit_directory_search(u); }); });
  connect(input(InputName::DirectoryServer), &TextInputState::enterPressed, this, [this] {
    update([text = input(InputName::DirectoryServer)->text().toStdString()](RootUpdate& u) { directory::browse_directory_server(u, text); });
  });

  // Sliders.
  volume_timer_ = new QTimer(this);
  volume_timer_->setSingleShot(true);
  volume_timer_->setInterval(kVolumeDelayMs);
  connect(volume_timer_, &QTimer::timeout, this, &Tovren::apply_volume_sliders);
  for (const char* name : {"input_volume", "output_volume"}) {
    SliderState* s = slider(QString::fromLatin1(name));
    connect(s, &SliderState::valueChangeRequested, this, [this, s](double v) {
      s->set_value(v);
      volume_timer_->start();  // a restart replaces the waiting change
    });
  }
  connect(slider("ptt_release_delay"), &SliderState::valueChangeRequested, this, [this](double v) {
    state_.settings.ptt_release_delay_ms = static_cast<std::uint64_t>(rounded_within(v, 0, kMaxPttReleaseDelayMs));
    slider("ptt_release_delay")->set_value(static_cast<double>(state_.settings.ptt_release_delay_ms));
    schedule_settings_save();
    push_region_snapshots();  // the value text beside the slider
  });
  connect(slider("silence_threshold"), &SliderState::valueChangeRequested, this, &Tovren::handle_silence_slider);
  connect(slider("voice_hold"), &SliderState::valueChangeRequested, this, [this](double v) {
    state_.settings.voice_hold_ms = static_cast<std::uint64_t>(rounded_within(v, 0, kMaxVoiceHoldMs));
    slider("voice_hold")->set_value(static_cast<double>(state_.settings.voice_hold_ms));
    apply_voice_settings_to_call();
    schedule_settings_save();
    push_region_snapshots();  // the value text beside the slider
  });
  connect(slider("activation_threshold"), &SliderState::valueChangeRequested, this, &Tovren::handle_activation_slider);
  connect(voice_settings_, &VoiceSettingsView::participantVolumeStepRequested, this,
          [this](const QString& user_id, int step) { step_participant_volume(user_id.toStdString(), step); });
  connect(voice_settings_, &VoiceSettingsView::audioDevicesRetryRequested, this,
          [this] { apply_media_settings_from_window(*this, true); });

  // Message actions: the pinned-messages panel reads its first batch again once its room's pins
  // changed (after the push that noticed it).
  connect(this, &Tovren::pinnedMessagesRefreshRequested, this,
          [this] { update([](RootUpdate& u) { room::load_pinned_messages(u); }); }, Qt::QueuedConnection);
}

void Tovren::start_verification_setup() {
  update([password = input(InputName::AccountPassword)->text().toStdString()](RootUpdate& u) {
    settings::start_verification_setup(u, password);
  });
}

void Tovren::apply_volume_sliders() {
  // A device change being applied now: try again a moment later.
  if (state_.media_change_in_progress) {
    volume_timer_->start();
    return;
  }
  MediaPreferences& media = state_.settings.media_preferences;
  media.input_volume = static_cast<std::uint16_t>(rounded_within(slider("input_volume")->value(), 0, 65535));
  media.output_volume = static_cast<std::uint16_t>(rounded_within(slider("output_volume")->value(), 0, 65535));
  // The audio engine takes the new volumes from here.
  settings::apply_preferences_to_microphone_test(state_);
  apply_media_settings_from_window(*this, false);
  emit mediaPreferencesChanged();
  schedule_settings_save();
}

void Tovren::handle_silence_slider(double value) {
  auto v = rounded_within(value, 0, 255);
  auto activation = static_cast<long long>(state_.settings.voice_activation_threshold);
  state_.settings.voice_silence_threshold = static_cast<std::uint8_t>(activation == 0 ? 0 : std::min(v, activation - 1));
  apply_voice_settings_to_call();
  slider("silence_threshold")->set_value(state_.settings.voice_silence_threshold);
  schedule_settings_save();
  push_region_snapshots();
}

void Tovren::handle_activation_slider(double value) {
  auto v = rounded_within(value, 0, 255);
  auto floor = std::min<long long>(static_cast<long long>(state_.settings.voice_silence_threshold) + 1, 255);
  state_.settings.voice_activation_threshold = static_cast<std::uint8_t>(std::max(v, floor));
  slider("activation_threshold")->set_value(state_.settings.voice_activation_threshold);
  apply_voice_settings_to_call();
  schedule_settings_save();
  push_region_snapshots();
}

void Tovren::request_avatar_downloads(const QStringList& sources) {
  std::vector<std::string> addresses;
  addresses.reserve(static_cast<std::size_t>(sources.size()));
  for (const QString& source : sources) addresses.push_back(source.toStdString());
  if (state_.session) {
    update([&](RootUpdate& u) { avatar::request_avatar_downloads(u, addresses); });
    return;
  }
  QStringList wanted;
  for (const std::string& address : image_addresses_to_fetch(addresses, *state_.loaded_images, state_.avatars.handed_out))
    wanted << QString::fromStdString(address);
  if (!wanted.isEmpty()) emit avatarDownloadsRequested(wanted);
}

}  // namespace tovren::ui
