/*
 * Keeps this device's media key, hands it and the keys received from others to the
 * MediaKeyProvider, and turns encryption states into a problem text. The constructor draws the
 * first key, but it reaches the provider only through install_first_key, and set_own_identity must
 * come before that because own keys are filed under the identity. Received keys go straight to the
 * provider and are not kept here. One mutex guards the own key with its index, another the problem
 * text.
 */
#include "call/media_keys.h"

#include <algorithm>
#include <cstdio>

#include "mx/primitives/primitives.h"

namespace tovren {

namespace {

std::string index_text(int index) { return "MatrixRTC media key index " + std::to_string(index); }

MediaKeyBytes fresh_key() {
  MediaKeyBytes key{};
  auto random = mx::crypto::random_bytes(media_key_size);
  std::copy(random.begin(), random.end(), key.begin());
  // The key now lives in the returned array, so the buffer it was drawn into is cleared.
  mx::crypto::wipe(random);
  return key;
}

// The (key text, index) pairs of `keys`: one object, or an array whose unusable elements are skipped.
std::vector<std::pair<std::string, int>> key_pairs(const nlohmann::json& content) {
  std::vector<std::pair<std::string, int>> out;
  auto pair_of = [](const nlohmann::json& entry) -> std::optional<std::pair<std::string, int>> {
    if (!entry.is_object()) return std::nullopt;
    auto key = entry.find("key");
    auto index = entry.find("index");
    if (key == entry.end() || index == entry.end() || !key->is_string()) return std::nullopt;
    // The JSON library holds parsed non-negative integers as unsigned, hence two range checks
    // before the narrowing to int: 300 is dropped by the unsigned one, -1 by the signed one. A
    // value such as 2.0 is a float and is refused here.
    if (!index->is_number_integer()) return std::nullopt;
    if (index->is_number_unsigned()) {
      const auto v = index->get<std::uint64_t>();
      if (v > 255) return std::nullopt;
      return std::pair{key->get<std::string>(), static_cast<int>(v)};
    }
    const auto v = index->get<std::int64_t>();
    if (v < 0 || v > 255) return std::nullopt;
    return std::pair{key->get<std::string>(), static_cast<int>(v)};
  };
  auto keys = content.find("keys");
  if (keys == content.end()) return out;
  if (keys->is_object()) {
    if (auto p = pair_of(*keys)) out.push_back(*p);
  } else if (keys->is_array()) {
    for (const auto& entry : *keys) {
      if (auto p = pair_of(entry)) out.push_back(*p);
    }
  }
  return out;
}

// Types are checked at both levels because reading a value as the wrong type would throw; a
// missing or mistyped part gives nullopt instead.
std::optional<std::string> string_at(const nlohmann::json& content, const char* object, const char* field) {
  auto outer = content.find(object);
  if (outer == content.end() || !outer->is_object()) return std::nullopt;
  auto inner = outer->find(field);
  if (inner == outer->end() || !inner->is_string()) return std::nullopt;
  return inner->get<std::string>();
}

}  // namespace

// Sixteen bytes make 22 Base64 characters, so two "=" bring them to 24; a length already divisible
// by 4 stays as it is.
std::string base64_padded(std::span<const std::uint8_t> bytes) {
  std::string text = mx::crypto::base64_encode(mx::crypto::Bytes(bytes.begin(), bytes.end()));
  while (text.size() % 4 != 0) text += '=';
  return text;
}

std::optional<std::vector<std::uint8_t>> decode_media_key_base64(const std::string& text) {
  auto decoded = mx::crypto::base64_decode(text);
  if (!decoded) return std::nullopt;
  // Only the canonical forms: the standard alphabet, no stray bits, and either full padding or
  // none at all (senders that follow Matrix's unpadded Base64 leave the "=" out).
  const std::string padded = base64_padded(*decoded);
  // Encoding the bytes again exposes other spellings. For the single byte 0x01, "AQ==" and "AQ"
  // are accepted, while "AQ=" is half padded and "AR" carries stray bits, so both are refused.
  if (padded != text && padded.substr(0, padded.find_last_not_of('=') + 1) != text) return std::nullopt;
  return *decoded;
}

// Hashing a JSON array keeps the field borders apart: "ab" and "c" give a different text from "a"
// and "bc". The order of the fields and the compact form without spaces both enter the hash, so
// changing either gives another identity.
std::string hashed_participant_identity(const std::string& user_id, const std::string& device_id, const std::string& member_id) {
  const std::string array = nlohmann::json::array({user_id, device_id, member_id}).dump();
  return mx::crypto::base64_encode(mx::crypto::sha256(mx::crypto::to_bytes(array)));
}

Status install_media_key(MediaKeyProvider& provider, const std::string& identity, int index, std::span<const std::uint8_t> key) {
  // key_pairs lets 255 through, so an event with that index reports an error here, whereas one
  // with 256 is skipped silently.
  if (index == 255) return fail(index_text(index) + " is unsupported by this libwebrtc build");
  if (!provider.set_key(identity, index, key)) return fail(index_text(index) + " could not be installed");
  return {};
}

MediaKeys::MediaKeys(MediaKeyProvider& provider) : provider_(provider) { local_.key = fresh_key(); }

void MediaKeys::set_own_identity(std::string identity) { own_identity_ = std::move(identity); }

// Always files the current key under index 0, so it belongs before any rotation. The key is copied
// out first, so the provider is called without the mutex.
Status MediaKeys::install_first_key() {
  MediaKeyBytes key;
  {
    std::lock_guard lock(key_mutex_);
    key = local_.key;
  }
  return install_media_key(provider_, own_identity_, 0, key);
}

Result<matrix::MediaKey> MediaKeys::rotate_local_media_key() {
  // Held for the whole rotation, so two rotations cannot choose the same index and no reader sees
  // the new key with the old index.
  std::lock_guard lock(key_mutex_);
  // Indexes run from 0 to 254 and then wrap: 253 is followed by 254, and 254 by 0. Index 255 is
  // left out because install_media_key refuses it.
  const std::uint8_t next = local_.index < 254 ? static_cast<std::uint8_t>(local_.index + 1) : 0;
  const MediaKeyBytes key = fresh_key();
  // The provider is asked before anything changes: a refusal leaves the previous key and index,
  // which every member still holds, in force.
  if (auto installed = install_media_key(provider_, own_identity_, next, key); !installed) {
    return std::unexpected(installed.error().context("the MatrixRTC media key could not be rotated"));
  }
  local_.key = key;
  local_.index = next;
  provider_.set_key_index(own_identity_, next);
  return matrix::MediaKey{next, base64_padded(local_.key)};
}

matrix::MediaKey MediaKeys::current_local_media_key() const {
  std::lock_guard lock(key_mutex_);
  return matrix::MediaKey{local_.index, base64_padded(local_.key)};
}

void MediaKeys::set_local_key_index(std::uint8_t index) { provider_.set_key_index(own_identity_, index); }

void MediaKeys::apply_local_key_index() {
  std::uint8_t index = 0;
  {
    std::lock_guard lock(key_mutex_);
    index = local_.index;
  }
  // At index 0 the provider is left as it is.
  if (index != 0) set_local_key_index(index);
}

// Returns how many usable keys the event held, or 0 when it names no device. A `device_id` that is
// missing or not a string falls back to the device claimed under `member`.
Result<int> MediaKeys::parse_media_key_event(const std::string& sender, const nlohmann::json& content) {
  if (!content.is_object()) return 0;
  std::optional<std::string> device;
  if (auto d = content.find("device_id"); d != content.end() && d->is_string()) device = d->get<std::string>();
  else device = string_at(content, "member", "claimed_device_id");
  if (!device) return 0;
  const std::string plain = sender + ":" + *device;
  // Without a member id the plain "sender:device" text also takes its place in the hash.
  const std::string member_id = string_at(content, "member", "id").value_or(plain);
  const auto pairs = key_pairs(content);
  std::optional<Error> first;
  for (const auto& [text, index] : pairs) {
    // Pairs are handled one by one, and a failure does not stop the later ones. If the second of
    // three is bad Base64, the first and third are still installed, yet the call returns the
    // second's error; an error therefore does not mean that nothing changed.
    auto step = [&]() -> Status {
      auto key = decode_media_key_base64(text);
      if (!key) return fail("MatrixRTC media key is not valid base64");
      if (key->size() != media_key_size) return fail("MatrixRTC media key has an invalid length");
      if (auto installed = install_media_key(provider_, plain, index, *key); !installed) return installed;
      const std::string hashed = hashed_participant_identity(sender, *device, member_id);
      // Filed under both identities, so a lookup by either finds the key. If this second step
      // fails, the plain entry stays installed.
      if (hashed != plain) return install_media_key(provider_, hashed, index, *key);
      return {};
    }();
    if (!step && !first) first = step.error();
  }
  if (first) return std::unexpected(*first);
  return static_cast<int>(pairs.size());
}

void MediaKeys::report_encryption_state(const std::string& identity, EncryptionState state) {
  const bool local = identity == own_identity_;
  const char* text = nullptr;
  switch (state) {
    case EncryptionState::EncryptionFailed: text = "could not be encrypted"; break;
    case EncryptionState::DecryptionFailed: text = "could not be decrypted"; break;
    case EncryptionState::MissingKey: text = "has no media key"; break;
    case EncryptionState::InternalError: text = "hit an internal encryption error"; break;
    default: break;
  }
  // Any state outside the four failures counts as no problem and clears the stored text, but only
  // when it concerns the own identity. Problems of other participants are just logged, so
  // read_encryption_problem speaks for the own media alone.
  if (text == nullptr) {
    if (local) {
      std::lock_guard lock(problem_mutex_);
      encryption_problem_.reset();
    }
    return;
  }
  const std::string message = local ? std::string("Your media ") + text + "; other participants will hear silence"
                                    : "Media from " + identity + " " + text;
  std::fprintf(stderr, "Tovren MatrixRTC encryption: %s\n", message.c_str());
  if (local) {
    std::lock_guard lock(problem_mutex_);
    encryption_problem_ = message;
  }
}

std::optional<std::string> MediaKeys::read_encryption_problem() const {
  std::lock_guard lock(problem_mutex_);
  return encryption_problem_;
}

}  // namespace tovren
