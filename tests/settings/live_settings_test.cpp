/*
 * Checks how the text of a settings file turns into live values and back. Most tests write TOML
 * into a temporary directory, load it with load_settings_file_at and look at the values after
 * limits and fall-backs have been applied; the save test goes the other way, through
 * settings_file_from_live and save_settings_file, and then loads the result. file_with supplies
 * the required keys so that a case spells out only what it is about. The path test sets
 * environment variables of the whole process; the other tests pass explicit paths and do not
 * depend on them.
 */
#include "settings/live_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include "settings/known_emoji.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and deletes it with everything inside at the end of the scope. Do not
// copy it: the first copy to go would remove the directory under the other.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovren-settings-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, which is why the pattern is a non-const
    // string.
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Replaces the previous contents, so one path can serve a whole table of cases. Binary mode keeps
// damaged bytes exactly as given.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A valid file: the required keys (any of them replaced by `top`), then `rest`.
std::string file_with(std::map<std::string, std::string> top, const std::string& rest = "") {
  // Values are raw TOML, so strings bring their own quotes. An empty value drops the key:
  // {"voice_mode", ""} gives a file without that line.
  std::map<std::string, std::string> keys{{"ptt_keys", "[\"F1\"]"},
                                          {"evdev_ptt", "false"},
                                          {"ptt_release_delay_ms", "0"},
                                          {"voice_activation_threshold", "50"},
                                          {"voice_mode", "\"push_to_talk\""}};
  for (auto& [key, value] : top) keys[key] = value;
  std::string text;
  for (auto& [key, value] : keys)
    if (!value.empty()) text += key + " = " + value + "\n";
  // `rest` has to come last, because in TOML any key after a table header belongs to that table.
  return text + rest;
}

// Even positions hold 🔥 and odd ones 🎉, so a count of 3 gives 🔥, 🎉, 🔥. The alternation lets a test
// tell which end of a long list was kept.
std::string emoji_array(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ", \"" : "\"") + std::string(i % 2 ? "🎉" : "🔥") + "\"";
  return text + "]";
}

TEST(SettingsLoad, AppliesLimitsAndFallBacks) {
  using Check = std::function<void(const LiveSettings&)>;
  // Each case loads one text and checks only the values it concerns. In the first, the valid
  // text_percent = 120 is lost as well: one missing required key sends the whole record back to
  // the defaults.
  struct Case {
    std::string name, text;
    Check check;
  } cases[] = {
      {"missing required key drops every value", file_with({{"voice_mode", ""}}, "[appearance]\ntext_percent = 120\n"),
       [](const LiveSettings& s) { EXPECT_EQ(s, LiveSettings{}); }},
      {"text size low", file_with({}, "[appearance]\ntext_percent = 50\n"),
       [](const LiveSettings& s) { EXPECT_EQ(s.appearance.text_percent, 80); }},
      {"text size high", file_with({}, "[appearance]\ntext_percent = 400\n"),
       [](const LiveSettings& s) { EXPECT_EQ(s.appearance.text_percent, 160); }},
      {"volumes", file_with({}, "[media]\ninput_volume = 500\noutput_volume = 150\n"),
       [](const LiveSettings& s) {
         // Each volume is limited by itself: 500 is cut to 200, while 150 is in range and stays.
         EXPECT_EQ(s.media_preferences.input_volume, 200);
         EXPECT_EQ(s.media_preferences.output_volume, 150);
       }},
      {"activation zero", file_with({{"voice_activation_threshold", "0"}, {"voice_silence_threshold", "35"}}),
       [](const LiveSettings& s) {
         // Activation is raised from 0 to 1 first, and silence must stay below it, so 35 becomes
         // 0. In the next case activation 20 cuts silence 40 to 19 by the same rule.
         EXPECT_EQ(s.voice_activation_threshold, 1);
         EXPECT_EQ(s.voice_silence_threshold, 0);
       }},
      {"silence above activation", file_with({{"voice_activation_threshold", "20"}, {"voice_silence_threshold", "40"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.voice_silence_threshold, 19); }},
      {"hold and release delay", file_with({{"voice_hold_ms", "5000"}, {"ptt_release_delay_ms", "5000"}}),
       [](const LiveSettings& s) {
         EXPECT_EQ(s.voice_hold_ms, 2000u);
         EXPECT_EQ(s.ptt_release_delay_ms, 2000u);
       }},
      {"older sound switch", file_with({{"notification_sounds", "false"}}),
       [](const LiveSettings& s) {
         // The older switch turns off only messages and invites, the fifth and sixth values; the
         // other sounds stay on.
         EXPECT_EQ(s.sound_switches, (SoundPreferences{true, true, true, true, false, false, true}));
       }},
      {"sounds win over the older switch", file_with({{"notification_sounds", "false"}}, "[sounds]\nmute = false\n"),
       [](const LiveSettings& s) {
         // Once a [sounds] table exists the older switch is ignored: only mute is off, and
         // messages and invites keep their default of on.
         EXPECT_EQ(s.sound_switches, (SoundPreferences{true, true, false, true, true, true, true}));
       }},
      {"automatic backend defers to evdev_ptt", file_with({{"ptt_hotkey_backend", "\"automatic\""}, {"evdev_ptt", "true"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.push_to_talk_backend, PttBackend::Evdev); }},
      {"named backend wins", file_with({{"ptt_hotkey_backend", "\"x11\""}, {"evdev_ptt", "true"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.push_to_talk_backend, PttBackend::X11); }},
      {"unknown backend text", file_with({{"ptt_hotkey_backend", "\"Portal\""}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.push_to_talk_backend, PttBackend::Automatic); }},
      {"voice mode match is exact", file_with({{"voice_mode", "\"Voice_Activity\""}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.voice_input_mode, VoiceInputMode::PushToTalk); }},
      {"continuous", file_with({{"voice_mode", "\"continuous\""}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.voice_input_mode, VoiceInputMode::Continuous); }},
      {"empty binding list", file_with({{"ptt_keys", "[]"}}),
       [](const LiveSettings& s) { EXPECT_TRUE(s.push_to_talk_keys.empty()); }},
      {"empty recent emoji", file_with({{"recent_emojis", "[]"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.recent_emojis, default_recent_emojis()); }},
      {"words are not emoji", file_with({{"recent_emojis", "[\"smile\", \":)\", \"\"]"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.recent_emojis, default_recent_emojis()); }},
      {"forty emoji keep the first 32", file_with({{"recent_emojis", emoji_array(40)}}),
       [](const LiveSettings& s) {
         // ASSERT, since the index 31 below needs the full length. Position 31 is odd and so holds
         // 🎉, the last of the kept 32.
         ASSERT_EQ(s.recent_emojis.size(), 32u);
         EXPECT_EQ(s.recent_emojis[0], "🔥");
         EXPECT_EQ(s.recent_emojis[31], "🎉");
       }},
      {"unknown entries dropped", file_with({{"recent_emojis", "[\"word\", \"👍🏽\", \"\u2764\"]"}},
                                            "[emoji_use_counts]\n\"🚀\" = 4\nword = 9\n"),
       [](const LiveSettings& s) {
         // A skin-toned emoji and a heart without its variation selector both count as known. The
         // filter covers the list and the use counts alike, so "word" disappears from both.
         EXPECT_EQ(s.recent_emojis, (std::vector<std::string>{"👍🏽", "\u2764"}));
         EXPECT_EQ(s.emoji_use_counts, (std::map<std::string, std::uint64_t>{{"🚀", 4}}));
       }},
      {"skin tone out of range", file_with({{"emoji_skin_tone", "9"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.emoji_skin_tone, 0); }},
      {"skin tone kept", file_with({{"emoji_skin_tone", "5"}}),
       [](const LiveSettings& s) { EXPECT_EQ(s.emoji_skin_tone, 5); }},
  };
  TempDir dir;
  const fs::path path = dir.path / "settings.toml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.text);
    c.check(load_settings_file_at(path));
  }
}

// A missing file is an ordinary first start, not an error: the loader returns the defaults. Those
// defaults must themselves pass the emoji filter, or they would not survive being saved and
// loaded.
TEST(SettingsLoad, NoFileGivesTheBuiltInValues) {
  TempDir dir;
  LiveSettings s = load_settings_file_at(dir.path / "missing.toml");
  EXPECT_EQ(s, LiveSettings{});
  EXPECT_EQ(s.push_to_talk_keys, std::vector<std::string>{"Ctrl + Space"});
  ASSERT_EQ(s.recent_emojis.size(), 20u);
  EXPECT_EQ(s.recent_emojis[1], "\u2764\uFE0F");
  for (const auto& emoji : s.recent_emojis) EXPECT_TRUE(is_known_emoji(emoji)) << emoji;
}

TEST(SettingsSave, TheWrittenRecordFollowsTheLiveValuesAndReadsBack) {
  LiveSettings live;
  live.push_to_talk_backend = PttBackend::Evdev;
  live.voice_input_mode = VoiceInputMode::VoiceActivity;
  // Out of range on purpose: it is written as 0 rather than cut to the nearest valid tone, the
  // same as when a 9 is loaded.
  live.emoji_skin_tone = 7;
  live.sound_switches.deafen = false;
  live.appearance.reduce_motion = true;
  live.emoji_use_counts = {{"🚀", 2}};
  SettingsFile file = settings_file_from_live(live);
  EXPECT_EQ(file.ptt_hotkey_backend, "evdev");
  EXPECT_TRUE(file.evdev_ptt);
  EXPECT_EQ(file.voice_mode, "voice_activity");
  EXPECT_EQ(file.emoji_skin_tone, 0);
  EXPECT_EQ(file.sounds, live.sound_switches);

  // evdev_ptt is derived from the backend when writing, and is true for Evdev alone. The loop
  // leaves X11 in `live`, which the round trip below then uses.
  for (PttBackend backend : {PttBackend::Automatic, PttBackend::Portal, PttBackend::X11}) {
    live.push_to_talk_backend = backend;
    EXPECT_FALSE(settings_file_from_live(live).evdev_ptt);
  }

  TempDir dir;
  // Neither "a" nor "b" exists yet, so the save has to create the directories too.
  const fs::path path = dir.path / "a" / "b" / "settings.toml";
  // A valid tone again: with 7 the file would hold 0 and the loaded values could not equal `live`.
  live.emoji_skin_tone = 2;
  ASSERT_TRUE(save_settings_file(settings_file_from_live(live), path));
  EXPECT_EQ(load_settings_file_at(path), live);
  // The file is readable and writable by its owner only, and the directory holding it is closed to
  // everyone else.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(SettingsPath, UsesAnAbsoluteXdgConfigHomeElseDotConfig) {
  TempDir dir;
  const std::string home = dir.path.string();
  // A null xdg stands for an unset variable. Relative, empty and unset values all fall back to
  // .config under HOME.
  struct Case {
    const char* xdg;
    fs::path expected;
  } cases[] = {
      {"/etc/xdg-test", "/etc/xdg-test/tovren/settings.toml"},
      {"relative/config", dir.path / ".config" / "tovren" / "settings.toml"},
      {"", dir.path / ".config" / "tovren" / "settings.toml"},
      {nullptr, dir.path / ".config" / "tovren" / "settings.toml"},
  };
  setenv("HOME", home.c_str(), 1);
  for (const auto& c : cases) {
    if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_file_path(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

// Damaged files never crash the loader and are never changed by it.
TEST(SettingsLoad, DamagedFilesAreLeftAsTheyAre) {
  TempDir dir;
  const fs::path path = dir.path / "settings.toml";
  const std::string good = file_with({{"recent_emojis", emoji_array(3)}}, "[appearance]\ntext_percent = 130\n");
  // A fixed seed makes every run damage the text in the same way, so a failing round can be
  // repeated.
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    // The + 1 lets the cut fall anywhere from an empty text to the complete one.
    std::string damaged = good.substr(0, random() % (good.size() + 1));
    // Overwrites up to two bytes. The check for empty comes first because the remainder by a size
    // of 0 is undefined.
    for (int i = 0, n = int(random() % 3); i < n && !damaged.empty(); ++i)
      damaged[random() % damaged.size()] = char(random() % 256);
    write_file(path, damaged);
    LiveSettings s = load_settings_file_at(path);
    // These bounds hold whether the text was refused and the defaults came back, or it was still
    // readable and the limits were applied.
    EXPECT_GE(s.appearance.text_percent, kMinTextPercent);
    EXPECT_LE(s.appearance.text_percent, kMaxTextPercent);
    EXPECT_LT(s.voice_silence_threshold, s.voice_activation_threshold);
    EXPECT_FALSE(s.recent_emojis.empty());
    EXPECT_EQ(read_file(path), damaged);
  }
}

}  // namespace
}  // namespace tovren
