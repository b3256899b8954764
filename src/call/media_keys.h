// End-to-end media keys of a voice session: this device's key and index, installing keys in the
// room's key provider under both identities a member device may have, reading media-key events,
// and the frame cryptors' encryption states as messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "matrix/calls/call_refresh.h"

namespace tovren {

inline constexpr std::size_t media_key_size = 16;
using MediaKeyBytes = std::array<std::uint8_t, media_key_size>;

// What the keys need of the LiveKit room: its key provider and the local frame cryptors.
class MediaKeyProvider {
 public:
  virtual ~MediaKeyProvider() = default;
  // False when the provider refuses the key.
  virtual bool set_key(const std::string& identity, int index, std::span<const std::uint8_t> key) = 0;
  // Every frame cryptor of `identity`'s tracks encrypts with `index` from now on.
  virtual void set_key_index(const std::string& identity, int index) = 0;
};

struct LocalMediaKey {
  MediaKeyBytes key{};
  std::uint8_t index = 0;
};

// Standard Base64 of the SHA-256 of the compact JSON array [user id, device id, member id], without
// padding: the identity under which a focus may know a member device.
std::string hashed_participant_identity(const std::string& user_id, const std::string& device_id, const std::string& member_id);
// Standard Base64 with padding (what the keys are sent as), and the strict inverse for received
// keys: the standard alphabet in its canonical form, with full padding or with none.
std::string base64_padded(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> decode_media_key_base64(const std::string& text);

// "MatrixRTC media key index N is unsupported by this libwebrtc build" for 255, "... could not be
// installed" when the provider refuses.
Status install_media_key(MediaKeyProvider& provider, const std::string& identity, int index, std::span<const std::uint8_t> key);

// Libwebrtc's encryption states (the library's numbers).
enum class EncryptionState : int { New = 0, Ok = 1, EncryptionFailed = 2, DecryptionFailed = 3, MissingKey = 4, KeyRatcheted = 5, InternalError = 6 };

class MediaKeys {
 public:
  // A fresh random key at index 0; `own_identity` is set once the room reports it.
  explicit MediaKeys(MediaKeyProvider& provider);

  void set_own_identity(std::string identity);
  const std::string& own_identity() const { return own_identity_; }
  // The own key at index 0 (connecting).
  Status install_first_key();

  // The next index (254 is followed by 0) and new key bytes, installed and made the local index.
  // A refusal of the provider is an error, and the previous key and index stay in force.
  Result<matrix::MediaKey> rotate_local_media_key();
  matrix::MediaKey current_local_media_key() const;
  void set_local_key_index(std::uint8_t index);
  // Re-applies the stored index to the local cryptors (a new track starts at 0).
  void apply_local_key_index();

  // The keys of a received media-key event, installed under the plain and the hashed identity: the
  // number of keys the event carried, or its first error (later keys are still installed).
  Result<int> parse_media_key_event(const std::string& sender, const nlohmann::json& content);

  // One encryption-state event of the room; a local failure becomes the encryption problem.
  void report_encryption_state(const std::string& identity, EncryptionState state);
  std::optional<std::string> read_encryption_problem() const;

 private:
  MediaKeyProvider& provider_;
  std::string own_identity_;
  mutable std::mutex key_mutex_;
  LocalMediaKey local_;
  mutable std::mutex problem_mutex_;
  std::optional<std::string> encryption_problem_;
};

}  // namespace tovren
