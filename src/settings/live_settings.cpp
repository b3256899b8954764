/*
 * Turns the settings record into live values and back, and moves the record between memory and
 * disk. Loading finds the path, reads and decodes the file, then corrects each value that is out
 * of range; a failure on the way ends in a default LiveSettings. Saving takes a record already
 * made from the live values, so the two steps are separate calls. The enum names written here have
 * to match those compared on loading.
 */
#include "settings/live_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/files.h"
#include "settings/known_emoji.h"

namespace tovren {

// Built on the first call, so it can serve as the default of LiveSettings::recent_emojis whenever
// one is constructed.
const std::vector<std::string>& default_recent_emojis() {
  static const std::vector<std::string> emojis{"👍", "\u2764\uFE0F", "😂", "🎉", "🔥", "👀", "😭",
                                               "🙏", "💀", "✨",          "✅", "🥳", "🤔", "👏",
                                               "🚀", "💯", "😄",          "😅", "😍", "🫡"};
  return emojis;
}

std::optional<std::filesystem::path> settings_file_path() {
  auto config = xdg_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config / "tovren" / "settings.toml";
}

LiveSettings live_settings_from_file(const SettingsFile& file) {
  LiveSettings live;
  live.appearance = file.appearance;
  // A stored 20 becomes 80 and a stored 300 becomes 160.
  live.appearance.text_percent = std::clamp(file.appearance.text_percent, kMinTextPercent, kMaxTextPercent);

  live.media_preferences = file.media;
  live.media_preferences.input_volume = std::min(file.media.input_volume, kMaxVolumePercent);
  live.media_preferences.output_volume = std::min(file.media.output_volume, kMaxVolumePercent);

  live.desktop_notifications = file.desktop_notifications;
  if (file.sounds) {
    live.sound_switches = *file.sounds;
  } else {
    // Without a sounds table, the single notification flag governs messages and invites only; the
    // other switches keep their defaults.
    live.sound_switches = SoundPreferences{};
    live.sound_switches.messages = file.notification_sounds;
    live.sound_switches.invites = file.notification_sounds;
  }

  live.push_to_talk_keys = file.ptt_keys;  // an empty list means no binding
  // A missing name, "automatic" and an unknown name all reach the last branch, where evdev_ptt
  // decides.
  const std::string backend = file.ptt_hotkey_backend.value_or("");
  if (backend == "evdev") live.push_to_talk_backend = PttBackend::Evdev;
  else if (backend == "portal") live.push_to_talk_backend = PttBackend::Portal;
  else if (backend == "x11") live.push_to_talk_backend = PttBackend::X11;
  else live.push_to_talk_backend = file.evdev_ptt ? PttBackend::Evdev : PttBackend::Automatic;

  // The release slider offers 0 to 2000; a larger stored delay would keep transmitting long after release.
  live.ptt_release_delay_ms = std::min(file.ptt_release_delay_ms, kMaxPttReleaseDelayMs);
  // At least 1, so that the subtraction below cannot wrap to 255. Silence then stays strictly
  // under activation: 50 and 60 become 50 and 49, while 0 and 35 become 1 and 0.
  live.voice_activation_threshold = std::max<std::uint8_t>(file.voice_activation_threshold, 1);
  live.voice_silence_threshold =
      std::min<std::uint8_t>(file.voice_silence_threshold, std::uint8_t(live.voice_activation_threshold - 1));
  live.voice_hold_ms = std::min(file.voice_hold_ms, kMaxVoiceHoldMs);

  if (file.voice_mode == "voice_activity") live.voice_input_mode = VoiceInputMode::VoiceActivity;
  else if (file.voice_mode == "continuous") live.voice_input_mode = VoiceInputMode::Continuous;
  else live.voice_input_mode = VoiceInputMode::PushToTalk;

  // Unknown entries are skipped without using up a place, and the order is kept. If nothing
  // remains, the default list stays.
  std::vector<std::string> recent;
  for (const auto& emoji : file.recent_emojis) {
    if (recent.size() == kMaxRecentEmojis) break;
    if (is_known_emoji(emoji)) recent.push_back(emoji);
  }
  if (!recent.empty()) live.recent_emojis = std::move(recent);

  for (const auto& [emoji, count] : file.emoji_use_counts)
    if (is_known_emoji(emoji)) live.emoji_use_counts.emplace(emoji, count);

  // A tone outside 0 to 5 falls back to 0 rather than to the nearest valid one.
  live.emoji_skin_tone = file.emoji_skin_tone < kSkinToneCount ? file.emoji_skin_tone : 0;
  return live;
}

SettingsFile settings_file_from_live(const LiveSettings& live) {
  // Indexed by the enum's numeric value, so the order must follow PttBackend, and VoiceInputMode
  // below.
  static constexpr const char* kBackendNames[] = {"automatic", "evdev", "portal", "x11"};
  static constexpr const char* kModeNames[] = {"push_to_talk", "voice_activity", "continuous"};
  SettingsFile file;
  file.appearance = live.appearance;
  file.media = live.media_preferences;
  file.desktop_notifications = live.desktop_notifications;
  file.notification_sounds = true;
  // Always filled, so on loading this record the notification flag set above is not consulted.
  file.sounds = live.sound_switches;
  file.ptt_keys = live.push_to_talk_keys;
  auto backend = std::size_t(live.push_to_talk_backend);
  file.ptt_hotkey_backend = kBackendNames[backend < std::size(kBackendNames) ? backend : 0];
  // Kept in step with the name, so that "automatic" loads as Automatic and not as Evdev.
  file.evdev_ptt = live.push_to_talk_backend == PttBackend::Evdev;
  file.ptt_release_delay_ms = live.ptt_release_delay_ms;
  file.voice_activation_threshold = live.voice_activation_threshold;
  file.voice_silence_threshold = live.voice_silence_threshold;
  file.voice_hold_ms = live.voice_hold_ms;
  auto mode = std::size_t(live.voice_input_mode);
  file.voice_mode = kModeNames[mode < std::size(kModeNames) ? mode : 0];
  file.recent_emojis = live.recent_emojis;
  file.emoji_use_counts = live.emoji_use_counts;
  file.emoji_skin_tone = live.emoji_skin_tone < kSkinToneCount ? live.emoji_skin_tone : 0;
  return file;
}

Result<SettingsFile> read_settings_file(const std::filesystem::path& path) {
  // Binary mode hands the parser the bytes as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("could not open " + path.string() + ": " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("could not read " + path.string());
  return deserialize_settings_file(text);
}

LiveSettings load_settings_file_at(const std::filesystem::path& path) {
  auto file = read_settings_file(path);
  return file ? live_settings_from_file(*file) : LiveSettings{};
}

LiveSettings load_settings_file() {
  auto path = settings_file_path();
  return path ? load_settings_file_at(*path) : LiveSettings{};
}

Status save_settings_file(const SettingsFile& settings, const std::filesystem::path& path) {
  // The folder has to exist before a file can be written in it.
  if (auto made = create_private_directories(path.parent_path()); !made) return made;
  // The text is complete before the file is touched, so a value that cannot be written leaves the
  // old file as it was.
  auto text = serialize_settings_file(settings);
  if (!text) return std::unexpected(text.error());
  return write_cache_file_atomically(path, std::string_view(*text));
}

}  // namespace tovren
