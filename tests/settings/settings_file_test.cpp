/*
 * Checks the TOML text form of the settings record on strings alone, without touching the disk.
 * serialize_settings_file and deserialize_settings_file are held to exact text, for the layout as
 * well as for error messages, so a change of wording or order has to be made here too. full_record
 * and kFullText describe the same settings and must change together, while kRequired is the small
 * valid base that the reading tests extend or cut. The last test feeds the reader damaged text
 * from fixed seeds.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <random>

namespace tovren {
namespace {

// Gives nearly every field a value of its own, so that a field lost or swapped in writing shows up
// in the comparison. The speaker and the older sound switch stay at their defaults and so do not
// appear in kFullText.
SettingsFile full_record() {
  SettingsFile s;
  s.appearance = {120, Density::Compact, true, false};
  s.media.share_options = {ShareFrameRate::Fps30, ShareResolution::FullHd};
  // The quotes and the backslash in the name check escaping in both directions.
  s.media.microphone = DeviceChoice{"alsa_input.usb", "USB \"Mic\" \\ 1"};
  s.media.camera = DeviceChoice{"/dev/video0", "Webcam"};
  s.media.input_volume = 150;
  s.media.output_volume = 90;
  s.media.echo_cancellation_opt_in = true;
  s.media.automatic_gain = true;
  s.desktop_notifications = false;
  s.sounds = SoundPreferences{true, false, true, true, false, true, true};
  s.ptt_keys = {"Ctrl + Space", "MOUSE4"};
  s.ptt_hotkey_backend = "portal";
  s.ptt_release_delay_ms = 150;
  s.voice_activation_threshold = 40;
  s.voice_silence_threshold = 30;
  s.voice_hold_ms = 500;
  s.voice_mode = "voice_activity";
  s.recent_emojis = {"🎉"};
  // Listed here in the opposite order to the file, where 🎉 (U+1F389) comes before 👍 (U+1F44D).
  s.emoji_use_counts = {{"👍", 3}, {"🎉", 12}};
  s.emoji_skin_tone = 3;
  return s;
}

// Compared byte for byte with the writer's output. Plain keys stand ahead of the first table,
// since TOML would otherwise count them as part of it. The two-key list takes a line per element,
// while the single emoji stays on one line.
constexpr const char* kFullText = R"(desktop_notifications = false
ptt_keys = [
    "Ctrl + Space",
    "MOUSE4",
]
ptt_hotkey_backend = "portal"
evdev_ptt = false
ptt_release_delay_ms = 150
voice_activation_threshold = 40
voice_silence_threshold = 30
voice_hold_ms = 500
voice_mode = "voice_activity"
recent_emojis = ["🎉"]
emoji_skin_tone = 3

[appearance]
text_percent = 120
density = "compact"
high_contrast = true
reduce_motion = false

[media]
input_volume = 150
output_volume = 90
echo_cancellation_opt_in = true
noise_suppression_opt_in = false
automatic_gain = true

[media.share_options]
frame_rate = "Fps30"
resolution = "FullHd"

[media.microphone]
id = "alsa_input.usb"
name = "USB \"Mic\" \\ 1"

[media.camera]
id = "/dev/video0"
name = "Webcam"

[sounds]
push_to_talk = true
voice_connection = false
mute = true
deafen = true
messages = false
invites = true
incoming_calls = true

[emoji_use_counts]
"🎉" = 12
"👍" = 3
)";

constexpr const char* kRequired =
    "ptt_keys = []\nevdev_ptt = false\nptt_release_delay_ms = 0\nvoice_activation_threshold = 50\n"
    "voice_mode = \"push_to_talk\"\n";

TEST(SettingsFileFormat, WritesTheFixedLayoutAndReadsItBack) {
  SettingsFile record = full_record();
  auto text = serialize_settings_file(record);
  ASSERT_TRUE(text) << text.error().text;
  // The exact text fixes the layout; the read back below shows separately that nothing is lost on
  // the way.
  EXPECT_EQ(*text, kFullText);
  auto back = deserialize_settings_file(*text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, record);
}

// A missing optional value leaves no trace in the text, neither key nor table header. The emoji
// counts are the exception: their header is written even when the table is empty.
TEST(SettingsFileFormat, LeavesOutAbsentOptionalSectionsAndTheOlderSoundSwitch) {
  SettingsFile minimal;
  minimal.ptt_keys = {"Ctrl + Space"};
  minimal.voice_mode = "continuous";
  minimal.notification_sounds = false;
  // Enough entries to make the writer break the list over several lines. The repeats are kept, as
  // this layer does not filter emoji.
  for (int i = 0; i < 20; ++i) minimal.recent_emojis.push_back("😀");
  auto text = serialize_settings_file(minimal);
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_NE(text->find("ptt_keys = [\"Ctrl + Space\"]\n"), std::string::npos);
  EXPECT_NE(text->find("recent_emojis = [\n    \"😀\",\n"), std::string::npos);
  for (const char* absent : {"notification_sounds", "reduce_motion", "[sounds]", "[media.microphone]",
                             "[media.speaker]", "[media.camera]", "ptt_hotkey_backend"})
    EXPECT_EQ(text->find(absent), std::string::npos) << absent;
  EXPECT_TRUE(text->ends_with("\n\n[emoji_use_counts]\n"));

  auto back = deserialize_settings_file(*text);
  ASSERT_TRUE(back) << back.error().text;
  minimal.notification_sounds = true;  // not written, so it reads back as its default
  EXPECT_EQ(*back, minimal);
}

TEST(SettingsFileFormat, ReadsTheOlderSoundSwitchInlineTablesAndSkipsUnknownKeys) {
  // The plain keys have to come before [media]. `appearance` is given as an inline table, which
  // must read the same as a section.
  auto read = deserialize_settings_file(std::string(kRequired) +
                                        "notification_sounds = false\nfuture = { a = [1, 2.5] }\n"
                                        "appearance = { density = \"compact\", other = 1 }\n"
                                        "[media]\nnew_thing = \"x\"\n[media.share_options]\nframe_rate = \"Fps30\"\n");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_FALSE(read->notification_sounds);
  // The older switch does not fill in `sounds` at this level; the two stay apart, and which one
  // wins is decided when the live values are made.
  EXPECT_FALSE(read->sounds);
  EXPECT_EQ(read->appearance.density, Density::Compact);
  // Only the frame rate is given, so the resolution takes its default, Native.
  EXPECT_EQ(read->media.share_options, (ShareOptions{ShareFrameRate::Fps30, ShareResolution::Native}));
  // Unknown keys are skipped rather than carried along, so reading a file and writing it again
  // drops them.
  EXPECT_EQ(serialize_settings_file(*read)->find("new_thing"), std::string::npos);
}

// One bad value refuses the whole record, and the error names the field by its full path, with an
// index inside lists, as in ptt_keys[1]. The ranges here are those the record can hold: 70000 is
// refused for text_percent, whereas a number that merely exceeds the live limit is accepted at
// this stage and cut later.
TEST(SettingsFileFormat, RefusesTheWholeFileOnAnyBadValue) {
  const std::string base = kRequired;
  // Cuts the key's line including its newline; for evdev_ptt that is 18 characters. The key must
  // be present in the base text. Cases that need another value cut the line first and then append
  // their own, because a repeated key would be reported as a redefinition instead.
  auto without = [&](const std::string& key) {
    std::string text = base;
    auto at = text.find(key + " =");
    text.erase(at, text.find('\n', at) + 1 - at);
    return text;
  };
  struct Case {
    // With several required keys missing, only the first is named, as the empty text shows. The
    // "TOML error" texts include the parser library's own wording and positions, so they depend on
    // that library.
    std::string text, error;
  } cases[] = {
      {"", R"(missing field "ptt_keys")"},
      {without("evdev_ptt"), R"(missing field "evdev_ptt")"},
      {without("ptt_release_delay_ms"), R"(missing field "ptt_release_delay_ms")"},
      {without("voice_activation_threshold"), R"(missing field "voice_activation_threshold")"},
      {without("voice_mode"), R"(missing field "voice_mode")"},
      {base + "[appearance]\ndensity = \"Compact\"\n",
       R"(field "appearance.density": unknown value "Compact", expected one of "comfortable", "compact")"},
      {base + "[media.share_options]\nresolution = \"full_hd\"\n",
       R"(field "media.share_options.resolution": unknown value "full_hd", expected one of "Native", "FullHd", "Hd")"},
      {base + "[media.share_options]\nframe_rate = 30\n",
       R"(field "media.share_options.frame_rate": expected string, found integer)"},
      {without("voice_activation_threshold") + "voice_activation_threshold = 256\n",
       R"(field "voice_activation_threshold": 256 is outside 0 to 255)"},
      {base + "[appearance]\ntext_percent = -1\n", R"(field "appearance.text_percent": -1 is outside 0 to 65535)"},
      {base + "[appearance]\ntext_percent = 70000\n",
       R"(field "appearance.text_percent": 70000 is outside 0 to 65535)"},
      {without("ptt_release_delay_ms") + "ptt_release_delay_ms = -5\n",
       R"(field "ptt_release_delay_ms": -5 is outside 0 to 9223372036854775807)"},
      {base + "voice_hold_ms = 2.5\n", R"(field "voice_hold_ms": expected integer, found float)"},
      {base + "desktop_notifications = \"yes\"\n", R"(field "desktop_notifications": expected boolean, found string)"},
      {without("ptt_keys") + "ptt_keys = [\"a\", 1]\n", R"(field "ptt_keys[1]": expected string, found integer)"},
      {base + "[media.microphone]\nname = \"Mic\"\n", R"(missing field "media.microphone.id")"},
      {base + "[emoji_use_counts]\n\"👍\" = -3\n", R"(field "emoji_use_counts.👍": -3 is outside 0 to 9223372036854775807)"},
      {base + "sounds = 1\n", R"(field "sounds": expected table, found integer)"},
      {base + "[[appearance]]\n", R"(field "appearance": expected table, found array)"},
      {base + "evdev_ptt = true\n", "TOML error at line 6, column 13: Error while parsing key-value pair: cannot redefine existing boolean 'evdev_ptt'"},
      {base + "future = \"a\n", "TOML error at line 6, column 12: Error while parsing string: unescaped control characters other than TAB "
       "(U+0009) are explicitly prohibited"},
      {base + "\xff\n", "TOML error at line 5, column 28: Encountered invalid utf-8 sequence"},
  };
  for (const auto& c : cases) {
    auto read = deserialize_settings_file(c.text);
    // ASSERT, because error() may only be read when there is no value.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text, c.error) << c.text;
  }
}

TEST(SettingsFileFormat, WritingFailsOnlyAboveTheLargestTomlInteger) {
  SettingsFile record = full_record();
  // This is 2 to the power 63, one above the largest signed 64-bit integer, which is the most the
  // writer can put into TOML.
  record.voice_hold_ms = 9223372036854775808ull;
  auto text = serialize_settings_file(record);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text, R"(field "voice_hold_ms": 9223372036854775808 is above the largest TOML integer)");

  record = full_record();
  // Bad bytes do not make the write fail. 0xFF is not valid UTF-8 and is replaced by U+FFFD, since
  // the reader would refuse the file otherwise, while the control character 0x01 comes back
  // unchanged.
  record.ptt_keys = {"bad \xff byte", std::string("ctl\x01", 4)};
  text = serialize_settings_file(record);
  ASSERT_TRUE(text);
  auto back = deserialize_settings_file(*text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->ptt_keys, (std::vector<std::string>{"bad \uFFFD byte", std::string("ctl\x01", 4)}));
}

// Truncated and damaged texts never crash the reader.
TEST(SettingsFileFormat, DamagedTextFailsCleanly) {
  const std::string text = kFullText;
  std::mt19937 random(5150);
  // Damage may still leave a readable text, so both results are allowed; a refusal, though, has to
  // come with a message.
  auto check = [](const std::string& damaged) {
    auto read = deserialize_settings_file(damaged);
    if (read) EXPECT_TRUE(serialize_settings_file(*read) || read->voice_hold_ms > 0);
    else EXPECT_FALSE(read.error().text.empty());
  };
  // Cuts at every third byte, starting from the empty text.
  for (std::size_t cut = 0; cut <= text.size(); cut += 3) check(text.substr(0, cut));
  for (int round = 0; round < 600; ++round) {
    std::string damaged = text;
    // Overwrites one to four bytes and keeps the length, so most of the structure survives and the
    // damage reaches deep into the reader.
    for (int i = 0, n = 1 + int(random() % 4); i < n; ++i) damaged[random() % damaged.size()] = char(random() % 256);
    check(damaged);
  }
  for (int round = 0; round < 200; ++round) {
    // Pure noise of 0 to 79 bytes, with no valid structure to start from.
    std::string noise(random() % 80, '\0');
    for (auto& ch : noise) ch = char(random() % 256);
    check(noise);
  }
}

}  // namespace
}  // namespace tovren
