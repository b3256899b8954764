#include "records/record_json.h"

#include <array>
#include <limits>
#include <set>

namespace tovren {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr int kMaxJsonDepth = 256;

// ---- enumeration names ----

constexpr std::array<std::string_view, 5> kRoomKindNames{"Text", "Voice", "Space", "Direct", "Invite"};
constexpr std::array<std::string_view, 3> kMembershipNames{"Joined", "Invited", "Banned"};
constexpr std::array<std::string_view, 4> kPresenceNames{"Online", "Unavailable", "Offline", "Unknown"};
constexpr std::array<std::string_view, 3> kNotificationNames{"All", "Mentions", "Off"};

template <typename E>
struct EnumInfo;
template <>
struct EnumInfo<RoomKind> {
  static constexpr std::string_view type = "RoomKind";
  static constexpr auto& names = kRoomKindNames;
};
template <>
struct EnumInfo<MemberMembership> {
  static constexpr std::string_view type = "MemberMembership";
  static constexpr auto& names = kMembershipNames;
};
template <>
struct EnumInfo<MemberPresence> {
  static constexpr std::string_view type = "MemberPresence";
  static constexpr auto& names = kPresenceNames;
};
template <>
struct EnumInfo<NotificationLevel> {
  static constexpr std::string_view type = "NotificationLevel";
  static constexpr auto& names = kNotificationNames;
};

// Every record's reader and writer, declared first so the list and optional helpers find them.
Status read_into(const json& v, const std::string& path, JsonWebKey& r);
Status read_into(const json& v, const std::string& path, std::pair<std::string, std::int64_t>& out);
Status read_into(const json& v, const std::string& path, EncryptedFile& r);
Status read_into(const json& v, const std::string& path, MediaSource& r);
Status read_into(const json& v, const std::string& path, MediaDimensions& r);
Status read_into(const json& v, const std::string& path, RoomPowerLevelsInfo& r);
Status read_into(const json& v, const std::string& path, MessagePermissions& r);
Status read_into(const json& v, const std::string& path, MemberSummary& r);
Status read_into(const json& v, const std::string& path, RoomSummary& r);
Status read_into(const json& v, const std::string& path, SpaceRoomSummary& r);
Status read_into(const json& v, const std::string& path, AttachmentInfo& r);
Status read_into(const json& v, const std::string& path, LinkPreview& r);
Status read_into(const json& v, const std::string& path, ChatReaction& r);
Status read_into(const json& v, const std::string& path, ThreadInfo& r);
Status read_into(const json& v, const std::string& path, ChatMessage& r);
Status read_into(const json& v, const std::string& path, Document& r);
ojson to_value(const JsonWebKey& r);
ojson to_value(const std::pair<std::string, std::int64_t>& v);
ojson to_value(const EncryptedFile& r);
ojson to_value(const MediaSource& r);
ojson to_value(const MediaDimensions& r);
ojson to_value(const RoomPowerLevelsInfo& r);
ojson to_value(const MessagePermissions& r);
ojson to_value(const MemberSummary& r);
ojson to_value(const RoomSummary& r);
ojson to_value(const SpaceRoomSummary& r);
ojson to_value(const AttachmentInfo& r);
ojson to_value(const LinkPreview& r);
ojson to_value(const ChatReaction& r);
ojson to_value(const ThreadInfo& r);
ojson to_value(const ChatMessage& r);
ojson to_value(const Document& r);

// ---- reading ----

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer " + v.dump();
    case json::value_t::number_float: return "number " + v.dump();
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "invalid value";
  }
}

std::string member_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string element_path(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

std::unexpected<Error> type_error(const std::string& path, std::string_view expected, const json& found) {
  std::string text = path.empty() ? "expected " : "field \"" + path + "\": expected ";
  text += expected;
  text += ", found ";
  text += describe(found);
  return fail(std::move(text));
}

Status read_into(const json& v, const std::string& path, std::string& out) {
  if (!v.is_string()) return type_error(path, "string", v);
  out = v.get_ref<const std::string&>();
  return {};
}

Status read_into(const json& v, const std::string& path, bool& out) {
  if (!v.is_boolean()) return type_error(path, "boolean", v);
  out = v.get<bool>();
  return {};
}

Status read_into(const json& v, const std::string& path, std::int64_t& out) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return {};
  }
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    out = std::int64_t(v.get<std::uint64_t>());
    return {};
  }
  return type_error(path, "signed 64-bit integer", v);
}

Status read_into(const json& v, const std::string& path, std::uint64_t& out) {
  if (!v.is_number_unsigned()) return type_error(path, "unsigned 64-bit integer", v);
  out = v.get<std::uint64_t>();
  return {};
}

Status read_into(const json& v, const std::string& path, std::uint32_t& out) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return type_error(path, "unsigned 32-bit integer", v);
  out = std::uint32_t(v.get<std::uint64_t>());
  return {};
}

template <typename E>
  requires std::is_enum_v<E>
Status read_into(const json& v, const std::string& path, E& out) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = &v.begin().key();
  } else {
    return type_error(path, std::string(EnumInfo<E>::type) + " name", v);
  }
  const auto& names = EnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (*name == names[i]) {
      out = E(i);
      return {};
    }
  }
  std::string text = path.empty() ? std::string() : "field \"" + path + "\": ";
  text += "unknown value " + json(*name).dump(-1, ' ', false, json::error_handler_t::replace) + ", expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += "\"" + std::string(names[i]) + "\"";
  }
  return fail(std::move(text));
}

template <typename T>
Status read_into(const json& v, const std::string& path, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto s = read_into(v, path, value); !s) return s;
  out = std::move(value);
  return {};
}

template <typename T>
Status read_into(const json& v, const std::string& path, std::vector<T>& out) {
  if (!v.is_array()) return type_error(path, "array", v);
  out.clear();
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    T value{};
    if (auto s = read_into(v[i], element_path(path, i), value); !s) return s;
    out.push_back(std::move(value));
  }
  return {};
}

// One user's power level: a two-element array of the user ID and the level.
Status read_into(const json& v, const std::string& path, std::pair<std::string, std::int64_t>& out) {
  if (!v.is_array() || v.size() != 2) return type_error(path, "two-element array", v);
  if (auto s = read_into(v[0], element_path(path, 0), out.first); !s) return s;
  return read_into(v[1], element_path(path, 1), out.second);
}

template <typename V>
Status read_into(const json& v, const std::string& path, std::map<std::string, V>& out) {
  if (!v.is_object()) return type_error(path, "object", v);
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    V value{};
    if (auto s = read_into(it.value(), member_path(path, it.key()), value); !s) return s;
    out.emplace(it.key(), std::move(value));
  }
  return {};
}

// Reads the members of one record object in turn; the first failure stops the rest.
class Fields {
 public:
  Fields(const json& v, const std::string& path, std::string_view type) : object_(v), path_(path) {
    if (!v.is_object()) status_ = type_error(path, std::string(type) + " object", v);
  }

  template <typename T>
  Fields& get(std::string_view key, T& out) {
    if (!status_) return *this;
    auto it = object_.find(key);
    if (it == object_.end()) {
      status_ = fail("missing field \"" + member_path(path_, key) + "\"");
      return *this;
    }
    status_ = read_into(*it, member_path(path_, key), out);
    return *this;
  }

  Status status() const { return status_; }

 private:
  const json& object_;
  const std::string& path_;
  Status status_;
};

Status read_into(const json& v, const std::string& path, JsonWebKey& r) {
  return Fields(v, path, "JsonWebKey")
      .get("kty", r.kty)
      .get("key_ops", r.key_ops)
      .get("alg", r.alg)
      .get("k", r.k)
      .get("ext", r.ext)
      .status();
}

Status read_into(const json& v, const std::string& path, EncryptedFile& r) {
  return Fields(v, path, "EncryptedFile")
      .get("url", r.url)
      .get("key", r.key)
      .get("iv", r.iv)
      .get("hashes", r.hashes)
      .get("v", r.v)
      .status();
}

// Other members are skipped; "file" wins over "url"; null counts as absent; neither is a missing "url".
Status read_into(const json& v, const std::string& path, MediaSource& r) {
  if (!v.is_object()) return type_error(path, "media source object", v);
  std::optional<std::string> url;
  std::optional<EncryptedFile> file;
  if (auto it = v.find("url"); it != v.end()) {
    if (auto s = read_into(*it, member_path(path, "url"), url); !s) return s;
  }
  if (auto it = v.find("file"); it != v.end()) {
    if (auto s = read_into(*it, member_path(path, "file"), file); !s) return s;
  }
  if (file) {
    r = MediaSource::encrypted(std::move(*file));
  } else if (url) {
    r = MediaSource::plain(std::move(*url));
  } else {
    return fail("missing field \"" + member_path(path, "url") + "\"");
  }
  return {};
}

Status read_into(const json& v, const std::string& path, MediaDimensions& r) {
  if (!v.is_array() || v.size() != 2) return type_error(path, "two-element array", v);
  if (auto s = read_into(v[0], element_path(path, 0), r.width); !s) return s;
  return read_into(v[1], element_path(path, 1), r.height);
}

Status read_into(const json& v, const std::string& path, RoomPowerLevelsInfo& r) {
  return Fields(v, path, "RoomPowerLevelsInfo")
      .get("invite", r.invite)
      .get("kick", r.kick)
      .get("ban", r.ban)
      .get("redact", r.redact)
      .get("events_default", r.events_default)
      .get("state_default", r.state_default)
      .get("users_default", r.users_default)
      .get("users", r.users)
      .get("events", r.events)
      .status();
}

Status read_into(const json& v, const std::string& path, MessagePermissions& r) {
  return Fields(v, path, "MessagePermissions")
      .get("edit", r.edit)
      .get("redact_own", r.redact_own)
      .get("redact_other", r.redact_other)
      .get("pin", r.pin)
      .status();
}

Status read_into(const json& v, const std::string& path, MemberSummary& r) {
  return Fields(v, path, "MemberSummary")
      .get("membership", r.membership)
      .get("user_id", r.user_id)
      .get("name", r.name)
      .get("avatar_url", r.avatar_url)
      .get("presence", r.presence)
      .get("power_level", r.power_level)
      .status();
}

Status read_into(const json& v, const std::string& path, RoomSummary& r) {
  return Fields(v, path, "RoomSummary")
      .get("id", r.id)
      .get("name", r.name)
      .get("topic", r.topic)
      .get("kind", r.kind)
      .get("avatar_url", r.avatar_url)
      .get("canonical_alias", r.canonical_alias)
      .get("direct_user_id", r.direct_user_id)
      .get("encrypted", r.encrypted)
      .get("room_version", r.room_version)
      .get("membership", r.membership)
      .get("join_rule", r.join_rule)
      .get("restricted_allow", r.restricted_allow)
      .get("history_visibility", r.history_visibility)
      .get("addresses", r.addresses)
      .get("own_power_level", r.own_power_level)
      .get("power_levels", r.power_levels)
      .get("message_permissions", r.message_permissions)
      .get("pinned_events", r.pinned_events)
      .get("predecessor_room_id", r.predecessor_room_id)
      .get("tombstone_replacement_room_id", r.tombstone_replacement_room_id)
      .get("unread", r.unread)
      .get("notifications", r.notifications)
      .get("highlights", r.highlights)
      .get("marked_unread", r.marked_unread)
      .get("notification_mode", r.notification_mode)
      .get("notification_default", r.notification_default)
      .get("notification_inherited", r.notification_inherited)
      .get("latest_activity", r.latest_activity)
      .get("latest_event_id", r.latest_event_id)
      .get("participants", r.participants)
      .get("participant_names", r.participant_names)
      .get("participant_ids", r.participant_ids)
      .get("members", r.members)
      .get("children", r.children)
      .get("parents", r.parents)
      .get("can_manage_space_children", r.can_manage_space_children)
      .get("call_id", r.call_id)
      .get("call_focus", r.call_focus)
      .get("invite_sender", r.invite_sender)
      .get("invite_sender_name", r.invite_sender_name)
      .get("invite_is_space", r.invite_is_space)
      .get("invite_is_direct", r.invite_is_direct)
      .status();
}

Status read_into(const json& v, const std::string& path, SpaceRoomSummary& r) {
  return Fields(v, path, "SpaceRoomSummary")
      .get("room_id", r.room_id)
      .get("parent_id", r.parent_id)
      .get("name", r.name)
      .get("topic", r.topic)
      .get("avatar_url", r.avatar_url)
      .get("kind", r.kind)
      .get("via", r.via)
      .get("joined_members", r.joined_members)
      .get("join_rule", r.join_rule)
      .status();
}

Status read_into(const json& v, const std::string& path, AttachmentInfo& r) {
  return Fields(v, path, "AttachmentInfo")
      .get("mime_type", r.mime_type)
      .get("duration_ms", r.duration_ms)
      .get("size", r.size)
      .get("thumbnail", r.thumbnail)
      .status();
}

Status read_into(const json& v, const std::string& path, LinkPreview& r) {
  return Fields(v, path, "LinkPreview")
      .get("matched_url", r.matched_url)
      .get("title", r.title)
      .get("description", r.description)
      .get("image_source", r.image_source)
      .status();
}

Status read_into(const json& v, const std::string& path, ChatReaction& r) {
  return Fields(v, path, "ChatReaction")
      .get("key", r.key)
      .get("event_ids", r.event_ids)
      .get("senders", r.senders)
      .status();
}

Status read_into(const json& v, const std::string& path, ThreadInfo& r) {
  return Fields(v, path, "ThreadInfo")
      .get("root", r.root)
      .get("reply_count", r.reply_count)
      .get("participated", r.participated)
      .get("latest_event", r.latest_event)
      .get("latest_sender", r.latest_sender)
      .get("latest_timestamp", r.latest_timestamp)
      .get("participants", r.participants)
      .status();
}

Status read_into(const json& v, const std::string& path, ChatMessage& r) {
  return Fields(v, path, "ChatMessage")
      .get("event_id", r.event_id)
      .get("sender", r.sender)
      .get("sender_display_name", r.sender_display_name)
      .get("sender_avatar_url", r.sender_avatar_url)
      .get("body", r.body)
      .get("timestamp", r.timestamp)
      .get("formatted_body", r.formatted_body)
      .get("event_type", r.event_type)
      .get("media_url", r.media_url)
      .get("media_encrypted", r.media_encrypted)
      .get("media_kind", r.media_kind)
      .get("media_source", r.media_source)
      .get("media_filename", r.media_filename)
      .get("media_dimensions", r.media_dimensions)
      .get("attachment_info", r.attachment_info)
      .get("link_previews", r.link_previews)
      .get("reply_to", r.reply_to)
      .get("thread", r.thread)
      .get("edited", r.edited)
      .get("redacted", r.redacted)
      .get("reactions", r.reactions)
      .get("pending", r.pending)
      .get("transaction_id", r.transaction_id)
      .status();
}

Status read_into(const json& v, const std::string& path, Document& r) {
  return Fields(v, path, "Document")
      .get("event_id", r.event_id)
      .get("sender", r.sender)
      .get("sender_name", r.sender_name)
      .get("body", r.body)
      .get("timestamp", r.timestamp)
      .status();
}

// ---- writing ----

ojson to_value(const std::string& v) { return v; }
ojson to_value(bool v) { return v; }
ojson to_value(std::int64_t v) { return v; }
ojson to_value(std::uint64_t v) { return v; }

template <typename E>
  requires std::is_enum_v<E>
ojson to_value(E v) {
  return std::string(enum_name(v));
}

template <typename T>
ojson to_value(const std::optional<T>& v) {
  return v ? to_value(*v) : ojson(nullptr);
}

template <typename T>
ojson to_value(const std::vector<T>& v) {
  ojson a = ojson::array();
  for (const auto& e : v) a.push_back(to_value(e));
  return a;
}

ojson to_value(const std::pair<std::string, std::int64_t>& v) { return ojson::array({v.first, v.second}); }

template <typename V>
ojson to_value(const std::map<std::string, V>& v) {
  ojson o = ojson::object();
  for (const auto& [key, value] : v) o.push_back({key, to_value(value)});
  return o;
}

// Builds one object, appending members in the order they are given.
class Object {
 public:
  template <typename T>
  Object& put(std::string_view key, const T& value) {
    object_.push_back({std::string(key), to_value(value)});
    return *this;
  }
  ojson take() { return std::move(object_); }

 private:
  ojson object_ = ojson::object();
};

ojson to_value(const JsonWebKey& r) {
  return Object().put("kty", r.kty).put("key_ops", r.key_ops).put("alg", r.alg).put("k", r.k).put("ext", r.ext).take();
}

ojson to_value(const EncryptedFile& r) {
  return Object().put("url", r.url).put("key", r.key).put("iv", r.iv).put("hashes", r.hashes).put("v", r.v).take();
}

ojson to_value(const MediaSource& r) {
  if (const auto* file = r.file()) return Object().put("file", *file).take();
  return Object().put("url", r.uri()).take();
}

ojson to_value(const MediaDimensions& r) { return ojson::array({r.width, r.height}); }

ojson to_value(const RoomPowerLevelsInfo& r) {
  return Object()
      .put("invite", r.invite)
      .put("kick", r.kick)
      .put("ban", r.ban)
      .put("redact", r.redact)
      .put("events_default", r.events_default)
      .put("state_default", r.state_default)
      .put("users_default", r.users_default)
      .put("users", r.users)
      .put("events", r.events)
      .take();
}

ojson to_value(const MessagePermissions& r) {
  return Object()
      .put("edit", r.edit)
      .put("redact_own", r.redact_own)
      .put("redact_other", r.redact_other)
      .put("pin", r.pin)
      .take();
}

ojson to_value(const MemberSummary& r) {
  return Object()
      .put("membership", r.membership)
      .put("user_id", r.user_id)
      .put("name", r.name)
      .put("avatar_url", r.avatar_url)
      .put("presence", r.presence)
      .put("power_level", r.power_level)
      .take();
}

ojson to_value(const RoomSummary& r) {
  return Object()
      .put("id", r.id)
      .put("name", r.name)
      .put("topic", r.topic)
      .put("kind", r.kind)
      .put("avatar_url", r.avatar_url)
      .put("canonical_alias", r.canonical_alias)
      .put("direct_user_id", r.direct_user_id)
      .put("encrypted", r.encrypted)
      .put("room_version", r.room_version)
      .put("membership", r.membership)
      .put("join_rule", r.join_rule)
      .put("restricted_allow", r.restricted_allow)
      .put("history_visibility", r.history_visibility)
      .put("addresses", r.addresses)
      .put("own_power_level", r.own_power_level)
      .put("power_levels", r.power_levels)
      .put("message_permissions", r.message_permissions)
      .put("pinned_events", r.pinned_events)
      .put("predecessor_room_id", r.predecessor_room_id)
      .put("tombstone_replacement_room_id", r.tombstone_replacement_room_id)
      .put("unread", r.unread)
      .put("notifications", r.notifications)
      .put("highlights", r.highlights)
      .put("marked_unread", r.marked_unread)
      .put("notification_mode", r.notification_mode)
      .put("notification_default", r.notification_default)
      .put("notification_inherited", r.notification_inherited)
      .put("latest_activity", r.latest_activity)
      .put("latest_event_id", r.latest_event_id)
      .put("participants", r.participants)
      .put("participant_names", r.participant_names)
      .put("participant_ids", r.participant_ids)
      .put("members", r.members)
      .put("children", r.children)
      .put("parents", r.parents)
      .put("can_manage_space_children", r.can_manage_space_children)
      .put("call_id", r.call_id)
      .put("call_focus", r.call_focus)
      .put("invite_sender", r.invite_sender)
      .put("invite_sender_name", r.invite_sender_name)
      .put("invite_is_space", r.invite_is_space)
      .put("invite_is_direct", r.invite_is_direct)
      .take();
}

ojson to_value(const SpaceRoomSummary& r) {
  return Object()
      .put("room_id", r.room_id)
      .put("parent_id", r.parent_id)
      .put("name", r.name)
      .put("topic", r.topic)
      .put("avatar_url", r.avatar_url)
      .put("kind", r.kind)
      .put("via", r.via)
      .put("joined_members", r.joined_members)
      .put("join_rule", r.join_rule)
      .take();
}

ojson to_value(const AttachmentInfo& r) {
  return Object()
      .put("mime_type", r.mime_type)
      .put("duration_ms", r.duration_ms)
      .put("size", r.size)
      .put("thumbnail", r.thumbnail)
      .take();
}

ojson to_value(const LinkPreview& r) {
  return Object()
      .put("matched_url", r.matched_url)
      .put("title", r.title)
      .put("description", r.description)
      .put("image_source", r.image_source)
      .take();
}

ojson to_value(const ChatReaction& r) {
  return Object().put("key", r.key).put("event_ids", r.event_ids).put("senders", r.senders).take();
}

ojson to_value(const ThreadInfo& r) {
  return Object()
      .put("root", r.root)
      .put("reply_count", r.reply_count)
      .put("participated", r.participated)
      .put("latest_event", r.latest_event)
      .put("latest_sender", r.latest_sender)
      .put("latest_timestamp", r.latest_timestamp)
      .put("participants", r.participants)
      .take();
}

ojson to_value(const ChatMessage& r) {
  return Object()
      .put("event_id", r.event_id)
      .put("sender", r.sender)
      .put("sender_display_name", r.sender_display_name)
      .put("sender_avatar_url", r.sender_avatar_url)
      .put("body", r.body)
      .put("timestamp", r.timestamp)
      .put("formatted_body", r.formatted_body)
      .put("event_type", r.event_type)
      .put("media_url", r.media_url)
      .put("media_encrypted", r.media_encrypted)
      .put("media_kind", r.media_kind)
      .put("media_source", r.media_source)
      .put("media_filename", r.media_filename)
      .put("media_dimensions", r.media_dimensions)
      .put("attachment_info", r.attachment_info)
      .put("link_previews", r.link_previews)
      .put("reply_to", r.reply_to)
      .put("thread", r.thread)
      .put("edited", r.edited)
      .put("redacted", r.redacted)
      .put("reactions", r.reactions)
      .put("pending", r.pending)
      .put("transaction_id", r.transaction_id)
      .take();
}

ojson to_value(const Document& r) {
  return Object()
      .put("event_id", r.event_id)
      .put("sender", r.sender)
      .put("sender_name", r.sender_name)
      .put("body", r.body)
      .put("timestamp", r.timestamp)
      .take();
}

void append_compact(const ojson& value, std::string& out) {
  // Invalid UTF-8 in a text is replaced rather than failing the write.
  out += value.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// Tracks the enclosing keys while parsing, to refuse a key given twice in one object.
struct DuplicateKeyCheck {
  struct Frame {
    bool is_object = false;
    std::string label;
    std::set<std::string> keys;
    std::string last_key;
    std::size_t count = 0;
  };
  std::vector<Frame> frames;
  std::optional<Error> error;

  std::string path(std::string_view leaf) const {
    std::string p;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      if (!p.empty() && (frames[i].label.empty() || frames[i].label.front() != '[')) p += ".";
      p += frames[i].label;
    }
    if (!p.empty()) p += ".";
    p += leaf;
    return p;
  }

  std::string child_label() {
    if (frames.empty()) return {};
    Frame& top = frames.back();
    if (top.is_object) return top.last_key;
    return "[" + std::to_string(top.count++) + "]";
  }

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    if (error) return false;
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (depth >= kMaxJsonDepth) {
          error = Error("JSON nested too deeply");
          return false;
        }
        frames.push_back(Frame{event == json::parse_event_t::object_start, child_label(), {}, {}, 0});
        return true;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        return true;
      case json::parse_event_t::key: {
        Frame& top = frames.back();
        top.last_key = parsed.get<std::string>();
        if (!top.keys.insert(top.last_key).second) {
          error = Error("duplicate field \"" + path(top.last_key) + "\"");
          return false;
        }
        return true;
      }
      case json::parse_event_t::value:
        if (!frames.empty() && !frames.back().is_object) ++frames.back().count;
        return true;
    }
    return true;
  }
};

}  // namespace

std::string_view enum_name(RoomKind value) { return kRoomKindNames.at(std::size_t(value)); }
std::string_view enum_name(MemberMembership value) { return kMembershipNames.at(std::size_t(value)); }
std::string_view enum_name(MemberPresence value) { return kPresenceNames.at(std::size_t(value)); }
std::string_view enum_name(NotificationLevel value) { return kNotificationNames.at(std::size_t(value)); }

Result<nlohmann::json> parse_json_strict(std::string_view text) {
  DuplicateKeyCheck check;
  json value;
  try {
    value = json::parse(
        text.begin(), text.end(),
        [&check](int depth, json::parse_event_t event, json& parsed) { return check(depth, event, parsed); },
        /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const json::parse_error& e) {
    if (check.error) return std::unexpected(*check.error);
    return fail("invalid JSON at byte " + std::to_string(e.byte));
  }
  if (check.error) return std::unexpected(*check.error);
  return value;
}

template <typename T>
nlohmann::ordered_json record_to_json(const T& record) {
  return to_value(record);
}

template <typename T>
void write_record(const T& record, std::string& out) {
  append_compact(to_value(record), out);
}

template <typename T>
void write_record_list(std::span<const T> records, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    write_record(records[i], out);
  }
  out += ']';
}

template <typename T>
Result<T> record_from_json(const nlohmann::json& value) {
  T record{};
  if (auto s = read_into(value, std::string(), record); !s) return std::unexpected(s.error());
  return record;
}

template <typename T>
Result<T> parse_record(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value) return std::unexpected(value.error());
  return record_from_json<T>(*value);
}

template <typename T>
Result<std::vector<T>> parse_record_list(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value) return std::unexpected(value.error());
  std::vector<T> records;
  if (!value->is_array()) return type_error(std::string(), "array", *value);
  records.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    T record{};
    if (auto s = read_into((*value)[i], element_path(std::string(), i), record); !s) return std::unexpected(s.error());
    records.push_back(std::move(record));
  }
  return records;
}

#define TOVREN_RECORD_JSON(T)                                                  \
  template nlohmann::ordered_json record_to_json<T>(const T&);                 \
  template void write_record<T>(const T&, std::string&);                       \
  template void write_record_list<T>(std::span<const T>, std::string&);        \
  template Result<T> record_from_json<T>(const nlohmann::json&);               \
  template Result<T> parse_record<T>(std::string_view);                        \
  template Result<std::vector<T>> parse_record_list<T>(std::string_view);

TOVREN_RECORD_JSON(RoomSummary)
TOVREN_RECORD_JSON(RoomPowerLevelsInfo)
TOVREN_RECORD_JSON(MessagePermissions)
TOVREN_RECORD_JSON(MemberSummary)
TOVREN_RECORD_JSON(SpaceRoomSummary)
TOVREN_RECORD_JSON(ChatMessage)
TOVREN_RECORD_JSON(AttachmentInfo)
TOVREN_RECORD_JSON(LinkPreview)
TOVREN_RECORD_JSON(ChatReaction)
TOVREN_RECORD_JSON(ThreadInfo)
TOVREN_RECORD_JSON(Document)
TOVREN_RECORD_JSON(MediaSource)
TOVREN_RECORD_JSON(EncryptedFile)
TOVREN_RECORD_JSON(RoomKind)
TOVREN_RECORD_JSON(MemberMembership)
TOVREN_RECORD_JSON(MemberPresence)
TOVREN_RECORD_JSON(NotificationLevel)

#undef TOVREN_RECORD_JSON

}  // namespace tovren
