/*
 * Writes a changed preference into the settings held in the root state, requests the effect that
 * makes it take hold where one is needed, and asks for a save. The state is changed before the
 * effect is requested, so whoever carries it out can read the new value.
 */
#include "ui/settings/settings_handlers.h"

#include <algorithm>

#include "ui/app/root_update.h"
#include "ui/settings/media_devices.h"

namespace tovren::ui::settings {

namespace {
void apply_appearance(RootUpdate& u) {
  u.request(effect::ApplyAppearance{});
  u.save_settings();
}
}  // namespace

void change_text_size(RootUpdate& u, int step) {
  AppearancePreferences& appearance = u.state.settings.appearance;
  // The sum is taken as int so that a negative step cannot wrap around in the unsigned field. With
  // limits of 80 and 160, 155 plus 10 is held at 160.
  const int size = std::clamp(int(appearance.text_percent) + step, int(kMinTextPercent), int(kMaxTextPercent));
  appearance.text_percent = static_cast<std::uint16_t>(size);
  apply_appearance(u);
}

void set_conversation_density(RootUpdate& u, Density density) {
  u.state.settings.appearance.density = density;
  apply_appearance(u);
}

void reset_display_preferences(RootUpdate& u) {
  // A default-constructed value replaces the whole struct, so a preference added to it later is
  // reset here as well.
  u.state.settings.appearance = AppearancePreferences{};
  apply_appearance(u);
}

void set_high_contrast(RootUpdate& u, bool on) {
  u.state.settings.appearance.high_contrast = on;
  // The appearance refreshes every view itself.
  u.request(effect::ApplyAppearance{});
  u.save_settings();
}

void set_reduce_motion(RootUpdate& u, bool on) {
  u.state.settings.appearance.reduce_motion = on;
  u.request(effect::ApplyAppearance{});
  u.save_settings();
}

void set_desktop_notifications(RootUpdate& u, bool on) {
  // No effect is requested: the switch is only stored and saved.
  u.state.settings.desktop_notifications = on;
  u.save_settings();
}

void set_sound_switch(RootUpdate& u, SoundSwitch which, bool on) {
  // A reference into the settings, so the effect below carries the full set with this one change
  // already in it.
  SoundPreferences& sounds = u.state.settings.sound_switches;
  switch (which) {
    case SoundSwitch::VoiceConnection: sounds.voice_connection = on; break;
    case SoundSwitch::Mute: sounds.mute = on; break;
    case SoundSwitch::Deafen: sounds.deafen = on; break;
    case SoundSwitch::Messages: sounds.messages = on; break;
    case SoundSwitch::Invites: sounds.invites = on; break;
    case SoundSwitch::IncomingCalls: sounds.incoming_calls = on; break;
    case SoundSwitch::PushToTalk: sounds.push_to_talk = on; break;
  }
  // A running call takes the new set at once.
  u.request(effect::SetCallSounds{sounds});
  u.save_settings();
}

// Changes one switch, then passes the preferences to the microphone test and to the media effect;
// both calls must follow the switch statement to see the new value.
void set_voice_processing(RootUpdate& u, VoiceProcessing which, bool on) {
  MediaPreferences& media = u.state.settings.media_preferences;
  switch (which) {
    case VoiceProcessing::EchoCancellation: media.echo_cancellation_opt_in = on; break;
    case VoiceProcessing::NoiseSuppression: media.noise_suppression_opt_in = on; break;
    case VoiceProcessing::AutomaticGain: media.automatic_gain = on; break;
  }
  // The audio engine applies the processing switches without reopening the devices.
  apply_preferences_to_microphone_test(u.state);
  u.request(effect::MediaPreferencesChanged{});
  u.save_settings();
}

}  // namespace tovren::ui::settings
