// Media keys against a recording key provider: the own key's index and rotation, a refusal that
// keeps the previous key, received key events read by their rules, and encryption states.
#include <gtest/gtest.h>

#include <map>

#include "call/media_keys.h"

using namespace tovren;
using json = nlohmann::json;

namespace {

// One key the provider accepted. The bytes are copied out of the caller's span, so a test can
// still read them after the call that passed them has returned.
struct Installed {
  std::string identity;
  int index;
  std::vector<std::uint8_t> key;
  bool operator==(const Installed&) const = default;
};

// Keeps two separate records: `installed` grows in call order with repeats kept, so its size
// counts accepted installs, while `local_index` holds just the latest index selected for an
// identity.
class RecordingProvider : public MediaKeyProvider {
 public:
  // A refusal returns before anything is recorded, so a refused key never shows up in `installed`.
  bool set_key(const std::string& identity, int index, std::span<const std::uint8_t> key) override {
    if (refuse) return false;
    installed.push_back({identity, index, {key.begin(), key.end()}});
    return true;
  }
  // Works even while `refuse` is set, so an index selected after a failed install would be visible
  // to the test.
  void set_key_index(const std::string& identity, int index) override { local_index[identity] = index; }

  bool refuse = false;
  std::vector<Installed> installed;
  std::map<std::string, int> local_index;
};

const std::string key16 = "AAECAwQFBgcICQoLDA0ODw==";  // bytes 0..15

// `keys` may be a single key object or an array of them. The device is named only inside `member`;
// a test that needs a top-level `device_id` adds it itself.
json event_with(json keys) {
  return json{{"keys", std::move(keys)}, {"member", {{"claimed_device_id", "PEERDEV"}, {"id", "@bob:hs:PEERDEV"}}}};
}

TEST(MediaKeys, RotationRunsThroughTheIndexesAndNeverSends255) {
  RecordingProvider provider;
  MediaKeys keys(provider);
  keys.set_own_identity("@me:hs:DEV");
  ASSERT_TRUE(keys.install_first_key());
  EXPECT_EQ(provider.installed.at(0).index, 0);
  const auto first = keys.current_local_media_key();
  EXPECT_EQ(first.index, 0);
  // Sixteen bytes take six groups of four characters in padded base64, the last one ending in two
  // padding signs.
  EXPECT_EQ(first.key_base64.size(), 24u);

  std::vector<int> seen;
  // Starting from index 0, turn i yields (i + 1) % 255: turn 253 gives 254, turn 254 gives 0 and
  // turn 255 gives 1. The loop runs past the wrap so that a 255 would be caught.
  for (int i = 0; i < 256; ++i) {
    auto rotated = keys.rotate_local_media_key();
    ASSERT_TRUE(rotated) << rotated.error().full_text();
    seen.push_back(rotated->index);
    // Installing the key is not enough: each rotation must also select the new index for the own
    // identity.
    EXPECT_EQ(provider.local_index["@me:hs:DEV"], rotated->index);
  }
  EXPECT_EQ(seen.at(252), 253);
  EXPECT_EQ(seen.at(253), 254);
  EXPECT_EQ(seen.at(254), 0) << "254 is followed by 0";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 255), 0);
}

// A provider that refuses the rotated key: an error, never an abort, and the previous key and index
// stay in force (the members still hold them).
TEST(MediaKeys, ARefusedRotationIsAnErrorThatKeepsThePreviousKey) {
  RecordingProvider provider;
  MediaKeys keys(provider);
  keys.set_own_identity("@me:hs:DEV");
  // Moves the index from 0 to 1 without a first key having been installed, so the refused attempt
  // below is for index 2.
  ASSERT_TRUE(keys.rotate_local_media_key());
  const auto before = keys.current_local_media_key();
  provider.refuse = true;
  auto rotated = keys.rotate_local_media_key();
  ASSERT_FALSE(rotated);
  EXPECT_EQ(rotated.error().text, "the MatrixRTC media key could not be rotated");
  EXPECT_EQ(rotated.error().causes, std::vector<std::string>{"MatrixRTC media key index 2 could not be installed"});
  const auto after = keys.current_local_media_key();
  EXPECT_EQ(after.index, before.index);
  EXPECT_EQ(after.key_base64, before.key_base64);
  // The provider would have accepted a new index, so a 1 here shows that none was selected once
  // the install failed.
  EXPECT_EQ(provider.local_index["@me:hs:DEV"], 1);
  provider.refuse = false;
  auto retried = keys.rotate_local_media_key();
  ASSERT_TRUE(retried);
  // The failed attempt uses up no index: the retry gets 2 again, not 3.
  EXPECT_EQ(retried->index, 2);
}

TEST(MediaKeys, ReceivedKeysAreInstalledUnderBothIdentities) {
  RecordingProvider provider;
  MediaKeys keys(provider);
  auto count = keys.parse_media_key_event("@bob:hs", event_with({{"index", 3}, {"key", key16}}));
  ASSERT_TRUE(count) << count.error().full_text();
  // Counts keys, not installs: this one key leads to two `set_key` calls.
  EXPECT_EQ(*count, 1);
  const std::string hashed = hashed_participant_identity("@bob:hs", "PEERDEV", "@bob:hs:PEERDEV");
  // 32 bytes in unpadded base64: ten groups of four characters and three more for the last two
  // bytes.
  EXPECT_EQ(hashed.size(), 43u);
  ASSERT_EQ(provider.installed.size(), 2u);
  EXPECT_EQ(provider.installed[0].identity, "@bob:hs:PEERDEV");
  EXPECT_EQ(provider.installed[1].identity, hashed);
  EXPECT_EQ(provider.installed[0].index, 3);
  EXPECT_EQ(provider.installed[0].key.size(), 16u);
  // The last byte of `key16` is 15, so the key was decoded to its end.
  EXPECT_EQ(provider.installed[0].key[15], 15);
}

TEST(MediaKeys, KeyEventsFollowTheirRulesOnReceipt) {
  struct Case {
    const char* name;
    json content;
    std::optional<int> count;  // none: an error
    std::string error;
    // Accepted `set_key` calls, two for each good key, checked whether or not the event as a whole
    // gave an error.
    std::size_t installed;
  };
  const std::string key15 = "AAECAwQFBgcICQoLDA0O";
  const std::string key32 = std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
  // An entry with an unusable index or no key is skipped, while index 255 or a bad key is an
  // error. Sixteen bytes fill 22 characters with four bits to spare, which must be zero: a final
  // "w" (48) passes, "x" (49) does not. "bad" fails likewise, as "d" (29) leaves its two spare
  // bits at 01. The last case shows that a good key after a bad one is still installed.
  const std::vector<Case> cases = {
      {"index 255", event_with({{"index", 255}, {"key", key16}}), std::nullopt,
       "MatrixRTC media key index 255 is unsupported by this libwebrtc build", 0},
      {"index 256", event_with({{"index", 256}, {"key", key16}}), 0, "", 0},
      {"index -1", event_with({{"index", -1}, {"key", key16}}), 0, "", 0},
      {"index 2.5", event_with({{"index", 2.5}, {"key", key16}}), 0, "", 0},
      {"index as text", event_with({{"index", "3"}, {"key", key16}}), 0, "", 0},
      {"15 bytes", event_with({{"index", 1}, {"key", key15}}), std::nullopt, "MatrixRTC media key has an invalid length", 0},
      {"32 bytes", event_with({{"index", 1}, {"key", key32}}), std::nullopt, "MatrixRTC media key has an invalid length", 0},
      // Padded (key16) or unpadded alike, as long as the form is canonical.
      {"no padding", event_with({{"index", 1}, {"key", "AAECAwQFBgcICQoLDA0ODw"}}), 1, "", 2},
      {"half the padding", event_with({{"index", 1}, {"key", "AAECAwQFBgcICQoLDA0ODw="}}), std::nullopt, "MatrixRTC media key is not valid base64", 0},
      {"padding past the end", event_with({{"index", 1}, {"key", "AAECAwQFBgcICQoLDA0ODw==="}}), std::nullopt, "MatrixRTC media key is not valid base64", 0},
      {"stray bits, no padding", event_with({{"index", 1}, {"key", "AAECAwQFBgcICQoLDA0ODx"}}), std::nullopt, "MatrixRTC media key is not valid base64", 0},
      {"URL-safe", event_with({{"index", 1}, {"key", "AAECAwQFBgcICQoLDA0O_w=="}}), std::nullopt, "MatrixRTC media key is not valid base64", 0},
      {"URL-safe, no padding", event_with({{"index", 1}, {"key", "AAECAwQFBgcICQoLDA0O_w"}}), std::nullopt, "MatrixRTC media key is not valid base64", 0},
      {"32 bytes, no padding", event_with({{"index", 1}, {"key", key32.substr(0, 43)}}), std::nullopt, "MatrixRTC media key has an invalid length", 0},
      {"array with a gap", event_with(json::array({{{"index", 1}, {"key", key16}}, {{"key", key16}}, {{"index", 2}, {"key", key16}}})), 2, "", 4},
      {"no device", json{{"keys", {{"index", 1}, {"key", key16}}}}, 0, "", 0},
      {"an error among good keys", event_with(json::array({{{"index", 1}, {"key", "bad"}}, {{"index", 2}, {"key", key16}}})),
       std::nullopt, "MatrixRTC media key is not valid base64", 2},
  };
  // Each case gets a fresh provider, so its install count starts at zero.
  for (const auto& c : cases) {
    RecordingProvider provider;
    MediaKeys keys(provider);
    auto result = keys.parse_media_key_event("@bob:hs", c.content);
    // Tests whether a count is expected, not its value: an expected 0 still takes this branch.
    if (c.count) {
      ASSERT_TRUE(result) << c.name << ": " << result.error().full_text();
      EXPECT_EQ(*result, *c.count) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().text, c.error) << c.name;
    }
    EXPECT_EQ(provider.installed.size(), c.installed) << c.name;
  }
}

TEST(MediaKeys, TheDeviceIdFieldWinsOverTheClaimedDevice) {
  RecordingProvider provider;
  MediaKeys keys(provider);
  json content = event_with({{"index", 0}, {"key", key16}});
  // `member` still claims PEERDEV, so the two sources disagree and the identity below shows which
  // one was used.
  content["device_id"] = "REALDEV";
  ASSERT_TRUE(keys.parse_media_key_event("@bob:hs", content));
  EXPECT_EQ(provider.installed.at(0).identity, "@bob:hs:REALDEV");
}

TEST(MediaKeys, LocalEncryptionFailuresBecomeTheProblemUntilCleared) {
  RecordingProvider provider;
  MediaKeys keys(provider);
  // Without the own identity, a local failure could not be told from a remote participant's.
  keys.set_own_identity("@me:hs:DEV");
  keys.report_encryption_state("@bob:hs:PEERDEV", EncryptionState::MissingKey);
  EXPECT_EQ(keys.read_encryption_problem(), std::nullopt) << "a remote participant's state is a diagnostic line only";
  keys.report_encryption_state("@me:hs:DEV", EncryptionState::EncryptionFailed);
  EXPECT_EQ(keys.read_encryption_problem(), "Your media could not be encrypted; other participants will hear silence");
  // A later good state for the same identity is enough to clear the problem; reading it does not
  // have to.
  keys.report_encryption_state("@me:hs:DEV", EncryptionState::Ok);
  EXPECT_EQ(keys.read_encryption_problem(), std::nullopt);
}

}  // namespace
