// What the settings' switches do: each writes its one setting, then re-applies the appearance,
// tells the call controller or hands the device settings on, and asks for a debounced save.
#pragma once

#include "settings/settings_file.h"
#include "ui/app/root_update.h"

namespace tovren::ui::settings {

// The Appearance page: the text size by a step (kept within 80 to 160), the conversation spacing,
// and all four display preferences back to their defaults.
void change_text_size(RootUpdate& u, int step);
void set_conversation_density(RootUpdate& u, Density density);
void reset_display_preferences(RootUpdate& u);

void set_high_contrast(RootUpdate& u, bool on);
// Once flipped, the choice is the user's and no longer follows the system.
void set_reduce_motion(RootUpdate& u, bool on);
void set_desktop_notifications(RootUpdate& u, bool on);

// The seven sound-cue switches; the call controller always receives all seven.
enum class SoundSwitch { VoiceConnection, Mute, Deafen, Messages, Invites, IncomingCalls, PushToTalk };
void set_sound_switch(RootUpdate& u, SoundSwitch which, bool on);

// The three voice-processing switches; the media preferences go to the audio engine.
enum class VoiceProcessing { EchoCancellation = 0, NoiseSuppression = 1, AutomaticGain = 2 };
void set_voice_processing(RootUpdate& u, VoiceProcessing which, bool on);

}  // namespace tovren::ui::settings
