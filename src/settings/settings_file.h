// The settings file record (the whole "settings.toml") and its TOML reader and writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tovren {

enum class Density { Comfortable, Compact };
enum class ShareFrameRate { Fps15, Fps30 };
enum class ShareResolution { Native, FullHd, Hd };

struct AppearancePreferences {
  std::uint16_t text_percent = 100;
  Density density = Density::Comfortable;
  bool high_contrast = false;
  std::optional<bool> reduce_motion;  // absent: the user never chose; written only when set

  bool operator==(const AppearancePreferences&) const = default;
};

struct ShareOptions {
  ShareFrameRate frame_rate = ShareFrameRate::Fps15;
  ShareResolution resolution = ShareResolution::Native;

  bool operator==(const ShareOptions&) const = default;
};

// A chosen device: its identifier as the device layer reports it and its display name.
struct DeviceChoice {
  std::string id;
  std::string name;

  bool operator==(const DeviceChoice&) const = default;
};

struct MediaPreferences {
  ShareOptions share_options;
  std::optional<DeviceChoice> microphone;
  std::optional<DeviceChoice> speaker;
  std::optional<DeviceChoice> camera;
  std::uint16_t input_volume = 100;
  std::uint16_t output_volume = 100;
  bool echo_cancellation_opt_in = false;
  bool noise_suppression_opt_in = false;
  bool automatic_gain = false;

  bool operator==(const MediaPreferences&) const = default;
};

// The seven sound-cue switches.
struct SoundPreferences {
  bool push_to_talk = true;
  bool voice_connection = true;
  bool mute = true;
  bool deafen = true;
  bool messages = true;
  bool invites = true;
  bool incoming_calls = true;

  bool operator==(const SoundPreferences&) const = default;
};

// The whole document. Defaults are those of absent optional keys; the five required keys
// (ptt_keys, evdev_ptt, ptt_release_delay_ms, voice_activation_threshold, voice_mode) have none in the file.
struct SettingsFile {
  AppearancePreferences appearance;
  MediaPreferences media;
  bool desktop_notifications = true;
  bool notification_sounds = true;  // the older sound switch: read, never written
  std::optional<SoundPreferences> sounds;
  std::vector<std::string> ptt_keys;
  std::optional<std::string> ptt_hotkey_backend;
  bool evdev_ptt = false;
  std::uint64_t ptt_release_delay_ms = 0;
  std::uint8_t voice_activation_threshold = 0;
  std::uint8_t voice_silence_threshold = 35;
  std::uint64_t voice_hold_ms = 250;
  std::string voice_mode;
  std::vector<std::string> recent_emojis;
  std::map<std::string, std::uint64_t> emoji_use_counts;
  std::uint8_t emoji_skin_tone = 0;

  bool operator==(const SettingsFile&) const = default;
};

// The file's text to the record. Fails as a whole, with a short text: the TOML error with its line
// and column, or the key at fault (missing, wrong type, out of range, unknown enumeration text).
// Unknown keys are skipped at every level. No value is clamped here.
Result<SettingsFile> deserialize_settings_file(std::string_view text);

// The record as TOML text in its fixed key order and layout. Fails only for an integer above the
// largest TOML integer.
Result<std::string> serialize_settings_file(const SettingsFile& settings);

std::string_view serialize_density(Density value);
std::string_view serialize_share_frame_rate(ShareFrameRate value);
std::string_view serialize_share_resolution(ShareResolution value);

}  // namespace tovren
