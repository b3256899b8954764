// Known-answer vectors and edge cases of the encodings, canonical JSON, attachments and SAS derivation.
#include <gtest/gtest.h>

#include "mx/crypto/attachments.h"
#include "mx/primitives/primitives.h"
#include "mx/crypto/secret_storage/secret_storage.h"
#include "mx/crypto/signing.h"
#include "mx/crypto/verification/sas.h"

using namespace mx::crypto;
using nlohmann::json;

namespace {
// Checks the crypto helpers against fixed vectors and against inputs they must refuse. Each test
// stands alone and shares no state with the others; common byte inputs come from the two small
// helpers below. Known answers pin the exact format, since a round trip alone would also pass if
// both directions were wrong in the same way. Most refusals change one thing in an input that was
// just accepted, so a failure points at a single rule.
Bytes hex(std::string_view h) {
  Bytes out;
  // Two digits make one byte; an odd-length string would have its last digit parsed alone, so
  // "abc" gives 0xab, 0x0c.
  for (std::size_t i = 0; i < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}
// The bytes 00 to 1f in order, used both as a recovery key and as an Ed25519 seed.
Bytes zero_to_31() {
  Bytes k;
  for (int i = 0; i < 32; ++i) k.push_back(static_cast<std::uint8_t>(i));
  return k;
}
}  // namespace

TEST(RecoveryKey, EncodesAndDecodesTheKnownVector) {
  const std::string expected = "EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY1";
  EXPECT_EQ(encode_recovery_key(zero_to_31()), expected);
  // Same key with leading blanks, a missing group space, a tab and a trailing newline: whitespace
  // must not affect decoding.
  auto decoded = decode_recovery_key("  EsSzykH7 LCZx\t7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY1\n");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, zero_to_31());
}

TEST(RecoveryKey, RefusesDamagedKeys) {
  struct Case { std::string text; std::string error_part; };
  const Case cases[] = {
      {"EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY2", "parity"},  // one character off
      {"EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK", "not a recovery key"},  // truncated
      {"EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY0", "characters"},  // 0 is not base58
      {base58_encode(Bytes(35, 0x42)), "not a recovery key"},  // wrong prefix
  };
  for (const auto& c : cases) {
    auto r = decode_recovery_key(c.text);
    ASSERT_FALSE(r) << c.text;
    // The message is compared as well, so a key refused for a different reason than the listed one
    // still fails.
    EXPECT_NE(r.error().message.find(c.error_part), std::string::npos) << r.error().message;
  }
}

TEST(CanonicalJson, FollowsTheSigningRules) {
  struct Case { json value; std::string expected; };
  // Keys come out sorted whatever the insertion order: 日 (UTF-8 e6 97 a5) precedes 本 (e6 9c ac).
  // Non-ASCII text stays raw, while NUL is escaped; its string needs the explicit length 1 or it
  // would be empty.
  const Case cases[] = {
      {json::object(), "{}"},
      {json{{"one", 1}, {"two", "Two"}}, R"({"one":1,"two":"Two"})"},
      {json{{"b", "2"}, {"a", "1"}}, R"({"a":"1","b":"2"})"},
      {json{{"auth", {{"success", true}, {"mxid", "@john.doe:example.com"}, {"profile", {{"display_name", "John Doe"}, {"three_pids", {{{"medium", "email"}, {"address", "john.doe@example.org"}}, {{"medium", "msisdn"}, {"address", "123456789"}}}}}}}}},
       R"({"auth":{"mxid":"@john.doe:example.com","profile":{"display_name":"John Doe","three_pids":[{"address":"john.doe@example.org","medium":"email"},{"address":"123456789","medium":"msisdn"}]},"success":true}})"},
      {json{{"a", "日本語"}}, "{\"a\":\"日本語\"}"},
      {json{{"本", 2}, {"日", 1}}, "{\"日\":1,\"本\":2}"},
      {json{{"a", "\u65E5"}}, "{\"a\":\"日\"}"},
      {json{{"a", nullptr}}, R"({"a":null})"},
      {json{{"a", std::string("\0", 1)}}, R"({"a":"\u0000"})"},
      {json{{"a", -9007199254740991LL}}, R"({"a":-9007199254740991})"},
  };
  for (const auto& c : cases) {
    auto text = canonical_json(c.value);
    ASSERT_TRUE(text) << c.expected;
    EXPECT_EQ(*text, c.expected);
  }
  EXPECT_FALSE(canonical_json(json{{"a", 1.5}}));
  // This is 2^53, one past the largest magnitude allowed; the last case above takes the lower
  // limit, -(2^53 - 1).
  EXPECT_FALSE(canonical_json(json{{"a", 9007199254740992LL}}));
  // The bytes ff and fe never occur in valid UTF-8.
  EXPECT_FALSE(canonical_json(json{{"a", std::string("\xff\xfe")}}));
}

TEST(Signing, SignatureCoversEverythingButSignaturesAndUnsigned) {
  Bytes seed = zero_to_31();
  std::string pub = ed25519_public_key_from_seed(seed);
  json object = {{"name", "example.org"}, {"unsigned", {{"age_ts", 922834800000}}}};
  ASSERT_TRUE(sign_json(object, "@alice:example.org", pub, [&](std::string_view m) { return ed25519_sign_with_seed(seed, m); }));
  EXPECT_TRUE(verify_json_signature(object, "@alice:example.org", pub, pub));
  // The copies keep the signature made above, so each edit is judged against the original signed
  // content.
  json changed_unsigned = object;
  changed_unsigned["unsigned"]["age_ts"] = 1;
  EXPECT_TRUE(verify_json_signature(changed_unsigned, "@alice:example.org", pub, pub));
  json tampered = object;
  tampered["name"] = "evil.org";
  EXPECT_FALSE(verify_json_signature(tampered, "@alice:example.org", pub, pub));
  EXPECT_FALSE(verify_json_signature(object, "@mallory:example.org", pub, pub));
}

TEST(Attachments, DecryptsTheKnownVectorAndRefusesTampering) {
  // Computed independently with openssl enc -aes-256-ctr.
  json file = {{"v", "v2"},
               {"key", {{"kty", "oct"}, {"key_ops", {"encrypt", "decrypt"}}, {"alg", "A256CTR"}, {"k", "AAECAwQFBgcICRAREhMUFRYXGBkgISIjJCUmJygpMDE"}, {"ext", true}}},
               {"iv", "CgsMDQ4PEBEAAAAAAAAAAA"},
               {"hashes", {{"sha256", "YM6TUZtBkDgzMGdTwZo3Hxb92O8aQNxPDQMeVI16JuA"}}}};
  Bytes ciphertext = hex("fe1dc332f5412a4b734e807efc74df313184f3fbafd2e54cf5c1");
  auto plain = decrypt_attachment(ciphertext, file);
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(to_string(*plain), "Hello, Matrix attachments!");

  Bytes flipped = ciphertext;
  // In CTR mode one flipped bit would merely decrypt to one wrong bit, so the refusal has to come
  // from the SHA-256 of the ciphertext.
  flipped[3] ^= 1;
  EXPECT_FALSE(decrypt_attachment(flipped, file));
  json old_version = file;
  old_version["v"] = "v1";
  EXPECT_FALSE(decrypt_attachment(ciphertext, old_version));

  // 100000 bytes are 6250 AES blocks, enough for the counter to carry beyond its lowest byte.
  Bytes data = to_bytes(std::string(100000, 'x'));
  EncryptedAttachment enc = encrypt_attachment(data);
  EXPECT_NE(enc.ciphertext, data);
  // 16 bytes in unpadded base64 take 22 characters.
  EXPECT_EQ(enc.file["iv"].get<std::string>().size(), 22u);
  auto round = decrypt_attachment(enc.ciphertext, enc.file);
  ASSERT_TRUE(round);
  EXPECT_EQ(*round, data);
}

TEST(Sas, DerivesEmojiAndDecimalsFromTheLeadingBits) {
  Bytes bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab};
  // Seven 6-bit groups from the front: 000000 010010 001101 000101 and so on give 0, 18, 13, 5.
  // They use 42 of the 48 bits.
  std::array<int, 7> emoji = {0, 18, 13, 5, 25, 56, 38};
  EXPECT_EQ(sas_emoji_indices(bytes), emoji);
  // Three 13-bit groups, each plus 1000: the first is 0000000100100 = 36, giving 1036; the next
  // are 3349 and 5060.
  std::array<int, 3> decimals = {1036, 4349, 6060};
  EXPECT_EQ(sas_decimals(bytes), decimals);
  EXPECT_EQ(sas_emoji_table()[0].description, "Dog");
  EXPECT_EQ(sas_emoji_table()[21].symbol, "\u2601\uFE0F");
  EXPECT_EQ(sas_emoji_table()[36].description, "Thumbs Up");
  // 63 is the highest index six bits can form.
  EXPECT_EQ(sas_emoji_table()[63].description, "Pin");
}

TEST(SecretStorage, SecretsRoundTripOnlyUnderTheirKeyAndName) {
  SecretStorageKey key = create_secret_storage_key(std::string("correct horse"), 1000);
  EXPECT_TRUE(check_secret_storage_key(key.key, key.description));
  auto derived = key_from_passphrase("correct horse", key.description);
  ASSERT_TRUE(derived);
  EXPECT_EQ(*derived, key.key);
  // A wrong passphrase still derives a key; only the check against the description exposes it.
  EXPECT_FALSE(check_secret_storage_key(*key_from_passphrase("wrong horse", key.description), key.description));

  json enc = encrypt_secret(key.key, "m.cross_signing.master", "secret-value");
  EXPECT_EQ(*decrypt_secret(key.key, "m.cross_signing.master", enc), "secret-value");
  // Right key, wrong name: the name takes part in decryption, so a secret cannot be passed off as
  // another.
  EXPECT_FALSE(decrypt_secret(key.key, "m.megolm_backup.v1", enc));
  EXPECT_FALSE(decrypt_secret(random_bytes(32), "m.cross_signing.master", enc));
}
