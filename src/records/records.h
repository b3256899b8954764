// The shared view records: plain values copied between the Matrix layer, the views and the files that
// keep them (room-list and space caches, drafts, search index). Their JSON forms are in record_json.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovren {

enum class RoomKind { Text, Voice, Space, Direct, Invite };
enum class MemberMembership { Joined, Invited, Banned };
enum class MemberPresence { Online, Unavailable, Offline, Unknown };
enum class NotificationLevel { All, Mentions, Off };
// What an encrypted message's row warns of the device it came from: none, one its owner has not
// verified, one that is not among its sender's devices, or one whose keys do not match its sender's.
enum class SenderDeviceWarning { None, NotVerifiedByOwner, UnknownDevice, Mismatched };

// The JSON web key of an encrypted file; members in their written order.
struct JsonWebKey {
  std::string kty;
  std::vector<std::string> key_ops;
  std::string alg;
  std::string k;
  bool ext = false;

  bool operator==(const JsonWebKey&) const = default;
};

// The encrypted-file description of end-to-end encrypted media.
struct EncryptedFile {
  std::string url;
  JsonWebKey key;
  std::string iv;
  std::map<std::string, std::string> hashes;  // algorithm name to unpadded base64 digest
  std::string v;

  bool operator==(const EncryptedFile&) const = default;
};

// Where a piece of Matrix media lives: a plain mxc URI, or an encrypted file that carries its own URI.
struct MediaSource {
  std::variant<std::string, EncryptedFile> value;

  static MediaSource plain(std::string uri) { return MediaSource{std::move(uri)}; }
  static MediaSource encrypted(EncryptedFile file) { return MediaSource{std::move(file)}; }

  bool is_encrypted() const { return std::holds_alternative<EncryptedFile>(value); }
  // The content URI of either form.
  const std::string& uri() const {
    return is_encrypted() ? std::get<EncryptedFile>(value).url : std::get<std::string>(value);
  }
  const EncryptedFile* file() const { return std::get_if<EncryptedFile>(&value); }

  bool operator==(const MediaSource&) const = default;
};

struct RoomPowerLevelsInfo {
  std::int64_t invite = 0;
  std::int64_t kick = 0;
  std::int64_t ban = 0;
  std::int64_t redact = 0;
  std::int64_t events_default = 0;
  std::int64_t state_default = 0;
  std::int64_t users_default = 0;
  std::vector<std::pair<std::string, std::int64_t>> users;  // kept in the order the record holds them
  std::map<std::string, std::int64_t> events;               // event type to level, ascending byte order

  bool operator==(const RoomPowerLevelsInfo&) const = default;
};

struct MessagePermissions {
  bool edit = false;
  bool redact_own = false;
  bool redact_other = false;
  bool pin = false;

  bool operator==(const MessagePermissions&) const = default;
};

struct MemberSummary {
  MemberMembership membership = MemberMembership::Joined;
  std::string user_id;
  std::string name;
  std::optional<std::string> avatar_url;
  MemberPresence presence = MemberPresence::Unknown;
  std::int64_t power_level = 0;

  bool operator==(const MemberSummary&) const = default;
};

struct RoomSummary {
  std::string id;
  std::string name;
  std::string topic;
  RoomKind kind = RoomKind::Text;
  std::optional<std::string> avatar_url;
  std::optional<std::string> canonical_alias;
  std::optional<std::string> direct_user_id;
  bool encrypted = false;
  // Encrypted, and the room's current encryption event names no, an empty or another algorithm (it
  // cannot turn encryption off). Rebuilt from the room's state; not written to the room-list cache.
  bool encryption_settings_rejected = false;
  std::string room_version;
  std::string membership;
  std::string join_rule;
  std::vector<std::string> restricted_allow;
  std::string history_visibility;
  std::vector<std::string> addresses;
  std::int64_t own_power_level = 0;
  RoomPowerLevelsInfo power_levels;
  MessagePermissions message_permissions;
  std::vector<std::string> pinned_events;
  std::optional<std::string> predecessor_room_id;
  std::optional<std::string> tombstone_replacement_room_id;
  std::uint64_t unread = 0;
  std::uint64_t notifications = 0;
  std::uint64_t highlights = 0;
  bool marked_unread = false;
  NotificationLevel notification_mode = NotificationLevel::All;
  NotificationLevel notification_default = NotificationLevel::All;
  bool notification_inherited = false;
  std::uint64_t latest_activity = 0;
  std::optional<std::string> latest_event_id;
  std::uint64_t participants = 0;
  std::vector<std::string> participant_names;
  std::vector<std::string> participant_ids;
  std::vector<MemberSummary> members;
  std::vector<std::string> children;
  std::vector<std::string> parents;
  bool can_manage_space_children = false;
  std::optional<std::string> call_id;
  std::optional<std::string> call_focus;
  std::optional<std::string> invite_sender;
  std::optional<std::string> invite_sender_name;
  bool invite_is_space = false;
  bool invite_is_direct = false;

  bool operator==(const RoomSummary&) const = default;
};

struct SpaceRoomSummary {
  std::string room_id;
  std::optional<std::string> parent_id;
  std::string name;
  std::string topic;
  std::optional<std::string> avatar_url;
  RoomKind kind = RoomKind::Text;
  std::vector<std::string> via;
  std::uint64_t joined_members = 0;
  std::string join_rule;

  bool operator==(const SpaceRoomSummary&) const = default;
};

struct AttachmentInfo {
  std::optional<std::string> mime_type;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> size;
  std::optional<MediaSource> thumbnail;

  bool operator==(const AttachmentInfo&) const = default;
};

struct LinkPreview {
  std::string matched_url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<MediaSource> image_source;

  bool operator==(const LinkPreview&) const = default;
};

struct ChatReaction {
  std::string key;
  std::vector<std::string> event_ids;
  std::vector<std::string> senders;  // parallel to event_ids

  bool operator==(const ChatReaction&) const = default;
};

struct ThreadInfo {
  std::optional<std::string> root;
  std::uint64_t reply_count = 0;
  bool participated = false;
  std::optional<std::string> latest_event;
  std::optional<std::string> latest_sender;
  std::optional<std::int64_t> latest_timestamp;
  std::vector<std::string> participants;

  bool operator==(const ThreadInfo&) const = default;
};

struct MediaDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const MediaDimensions&) const = default;
};

struct ChatMessage {
  std::string event_id;
  std::string sender;
  std::optional<std::string> sender_display_name;
  std::optional<std::string> sender_avatar_url;
  std::string body;
  std::string timestamp;  // decimal milliseconds since the Unix epoch, or empty
  std::optional<std::string> formatted_body;
  std::string event_type;
  std::optional<std::string> media_url;
  bool media_encrypted = false;
  std::optional<std::string> media_kind;
  std::optional<MediaSource> media_source;
  std::optional<std::string> media_filename;
  std::optional<MediaDimensions> media_dimensions;
  AttachmentInfo attachment_info;
  // The previews the sender attached; none when the message carries no preview data at all.
  std::optional<std::vector<LinkPreview>> link_previews;
  std::optional<std::string> reply_to;
  ThreadInfo thread;
  bool edited = false;
  bool redacted = false;
  std::vector<ChatReaction> reactions;
  bool pending = false;
  std::optional<std::string> transaction_id;
  // Sent as plaintext in a room that has end-to-end encryption turned on.
  bool unencrypted = false;
  // Encrypted: how the device it came from stands among its sender's published devices.
  SenderDeviceWarning sender_device_warning = SenderDeviceWarning::None;
  // The sender's verified identity changed, and the user has not acknowledged it yet.
  bool sender_identity_changed = false;

  bool operator==(const ChatMessage&) const = default;
};

// One indexed message of a conversation's local search index.
struct Document {
  std::string event_id;
  std::string sender;
  std::string sender_name;
  std::string body;
  std::uint64_t timestamp = 0;
  // The message came with a formatted body, which its row draws (else the row shows `body` as it is).
  bool formatted = false;

  bool operator==(const Document&) const = default;
};

}  // namespace tovren
