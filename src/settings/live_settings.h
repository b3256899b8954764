// The settings as the running client holds them: where the file lives, how a read record becomes the
// live values (with their limits and fall-backs), and how the live values become the record written back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "settings/settings_file.h"

namespace tovren {

enum class PttBackend : std::uint8_t { Automatic = 0, Evdev = 1, Portal = 2, X11 = 3 };
enum class VoiceInputMode : std::uint8_t { PushToTalk = 0, VoiceActivity = 1, Continuous = 2 };

// The twenty recent emoji that apply when the file gives none.
const std::vector<std::string>& default_recent_emojis();

struct LiveSettings {
  AppearancePreferences appearance;
  MediaPreferences media_preferences;
  bool desktop_notifications = true;
  SoundPreferences sound_switches;
  std::vector<std::string> push_to_talk_keys{"Ctrl + Space"};
  PttBackend push_to_talk_backend = PttBackend::Automatic;
  std::uint64_t ptt_release_delay_ms = 0;
  std::uint8_t voice_activation_threshold = 50;
  std::uint8_t voice_silence_threshold = 35;
  std::uint64_t voice_hold_ms = 250;
  VoiceInputMode voice_input_mode = VoiceInputMode::PushToTalk;
  std::vector<std::string> recent_emojis = default_recent_emojis();
  std::map<std::string, std::uint64_t> emoji_use_counts;
  std::uint8_t emoji_skin_tone = 0;

  bool operator==(const LiveSettings&) const = default;
};

// Limits applied on load and by the settings views.
inline constexpr std::uint16_t kMinTextPercent = 80;
inline constexpr std::uint16_t kMaxTextPercent = 160;
inline constexpr std::uint16_t kMaxVolumePercent = 200;
inline constexpr std::uint64_t kMaxVoiceHoldMs = 2000;
inline constexpr std::uint64_t kMaxPttReleaseDelayMs = 2000;
inline constexpr std::size_t kMaxRecentEmojis = 32;
inline constexpr std::uint8_t kSkinToneCount = 6;

// "settings.toml" in the "tovren" folder of the XDG configuration directory; nothing without a home.
std::optional<std::filesystem::path> settings_file_path();

// The live values of a record that was read, with the limits and fall-backs applied.
LiveSettings live_settings_from_file(const SettingsFile& file);

// The record to write for the live values.
SettingsFile settings_file_from_live(const LiveSettings& live);

// Reads the file once at start. Never fails: a missing, unreadable or invalid file gives the built-in
// values, silently (a file that exists but cannot be used is kept aside by the first save).
LiveSettings load_settings_file();
LiveSettings load_settings_file_at(const std::filesystem::path& path);

// The file's text decoded, or why it cannot be used ("no such file" is an error too).
Result<SettingsFile> read_settings_file(const std::filesystem::path& path);

// Writes the record over `path` atomically (temporary file, flush, rename; file 0600, folders 0700).
Status save_settings_file(const SettingsFile& settings, const std::filesystem::path& path);

}  // namespace tovren
