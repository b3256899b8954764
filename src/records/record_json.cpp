/*
 * Converts records to JSON text and back. Reading text first runs a strict parse that refuses
 * malformed text, deep nesting and repeated keys outside `events`; overloads of `read_into` then
 * walk the tree from record to members, handing down a `JsonPath` so that an error can say where
 * it arose. Writing mirrors this with `to_value` overloads that build an ordered tree, dumped
 * without spaces. The macro member lists feed both directions, and a handwritten reader has to
 * keep the order of its list. Lists are read element by element during the parse, falling back to
 * a whole tree when the text is refused.
 */
#include "records/record_json.h"

#include <array>
#include <limits>
#include <set>

namespace tovren {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Containers that may be open at once. The parser reports the root at depth 0, so 256 nested
// containers pass and the 257th is refused, which also bounds the recursion of the readers.
constexpr int kMaxJsonDepth = 256;

// ---- enumeration names ----

constexpr std::array<std::string_view, 5> kRoomKindNames{"Text", "Voice", "Space", "Direct", "Invite"};
// As in the other name tables, the position is the enumerator's value: "Banned" at index 2 is read
// as `MemberMembership(2)` and written from it. Reordering the enumeration without its table would
// change the meaning of stored files.
constexpr std::array<std::string_view, 3> kMembershipNames{"Joined", "Invited", "Banned"};
constexpr std::array<std::string_view, 4> kPresenceNames{"Online", "Unavailable", "Offline", "Unknown"};
constexpr std::array<std::string_view, 3> kNotificationNames{"All", "Mentions", "Off"};
constexpr std::array<std::string_view, 4> kSenderDeviceWarningNames{"None", "NotVerifiedByOwner", "UnknownDevice",
                                                                    "Mismatched"};

// Gives the generic enumeration reader the table to search and the type name for its errors. An
// enumeration without a specialization here does not compile as a record member that is read.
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
template <>
struct EnumInfo<SenderDeviceWarning> {
  static constexpr std::string_view type = "SenderDeviceWarning";
  static constexpr auto& names = kSenderDeviceWarningNames;
};

// Where a value sits in the document: a chain of keys and indexes back to the root, each link on
// its reader's stack. Reading builds no text; the dotted name is rendered only for an error.
class JsonPath {
 public:
  JsonPath() = default;
  // The new link points at this one and views `key` without copying it, so both have to outlive
  // it. Passing the result straight into a `read_into` call is enough, since the temporary lives
  // until that call returns.
  JsonPath member(std::string_view key) const { return JsonPath(this, key, 0, false); }
  JsonPath element(std::size_t index) const { return JsonPath(this, {}, index, true); }

  // "a.b[2].c"; empty at the root.
  std::string text() const {
    std::string out;
    append_to(out);
    return out;
  }

 private:
  JsonPath(const JsonPath* parent, std::string_view key, std::size_t index, bool is_element)
      : parent_(parent), key_(key), index_(index), is_element_(is_element) {}

  // Recurses to the root first, so the links are appended from the outside in. The root has no
  // parent and adds nothing; element 2 of member `a` with a member `b` gives "a", then "a[2]",
  // then "a[2].b".
  void append_to(std::string& out) const {
    if (!parent_) return;
    parent_->append_to(out);
    if (is_element_) {
      out += "[" + std::to_string(index_) + "]";
    } else {
      // No dot before the first key, but one after an index: a list at the root gives "[0].name".
      if (!out.empty()) out += ".";
      out += key_;
    }
  }

  const JsonPath* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool is_element_ = false;
};

// Every record's reader and writer, declared first so the list and optional helpers find them.
Status read_into(const json& v, const JsonPath& path, JsonWebKey& r);
Status read_into(const json& v, const JsonPath& path, std::pair<std::string, std::int64_t>& out);
Status read_into(const json& v, const JsonPath& path, EncryptedFile& r);
Status read_into(const json& v, const JsonPath& path, MediaSource& r);
Status read_into(const json& v, const JsonPath& path, MediaDimensions& r);
Status read_into(const json& v, const JsonPath& path, RoomPowerLevelsInfo& r);
Status read_into(const json& v, const JsonPath& path, MessagePermissions& r);
Status read_into(const json& v, const JsonPath& path, MemberSummary& r);
Status read_into(const json& v, const JsonPath& path, RoomSummary& r);
Status read_into(const json& v, const JsonPath& path, SpaceRoomSummary& r);
Status read_into(const json& v, const JsonPath& path, AttachmentInfo& r);
Status read_into(const json& v, const JsonPath& path, LinkPreview& r);
Status read_into(const json& v, const JsonPath& path, ChatReaction& r);
Status read_into(const json& v, const JsonPath& path, ThreadInfo& r);
Status read_into(const json& v, const JsonPath& path, ChatMessage& r);
Status read_into(const json& v, const JsonPath& path, Document& r);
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
// Containers nest in any order (an optional list), so each template is declared before any is defined.
template <typename T>
Status read_into(const json& v, const JsonPath& path, std::optional<T>& out);
template <typename T>
Status read_into(const json& v, const JsonPath& path, std::vector<T>& out);
template <typename T>
ojson to_value(const std::optional<T>& v);
template <typename T>
ojson to_value(const std::vector<T>& v);

// ---- reading ----

std::string describe(const json& v) {
  // Numbers are shown with their value, since a range error is unreadable without it. A string is
  // named by its type alone, so its content does not enter the error text.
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

// Builds texts such as: field "a[2]": expected string, found integer 5. At the root there is no
// name to give, and the text starts at "expected".
std::unexpected<Error> type_error(const JsonPath& at, std::string_view expected, const json& found) {
  const std::string path = at.text();
  std::string text = path.empty() ? "expected " : "field \"" + path + "\": expected ";
  text += expected;
  text += ", found ";
  text += describe(found);
  return fail(std::move(text));
}

Status read_into(const json& v, const JsonPath& path, std::string& out) {
  if (!v.is_string()) return type_error(path, "string", v);
  out = v.get_ref<const std::string&>();
  return {};
}

Status read_into(const json& v, const JsonPath& path, bool& out) {
  if (!v.is_boolean()) return type_error(path, "boolean", v);
  out = v.get<bool>();
  return {};
}

// The parser stores a literal without a minus sign as unsigned and a negative one as signed, so
// both kinds have to be taken here. `is_number_integer` is true for both, hence the second test.
Status read_into(const json& v, const JsonPath& path, std::int64_t& out) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return {};
  }
  // The range is checked before the cast: 9223372036854775807 is accepted, 9223372036854775808 is
  // refused instead of turning negative.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    out = std::int64_t(v.get<std::uint64_t>());
    return {};
  }
  return type_error(path, "signed 64-bit integer", v);
}

// Takes the unsigned kind alone, which is what the parser makes of a literal such as 5. A negative
// number, 5.0, and a tree value built from a signed C++ integer are refused.
Status read_into(const json& v, const JsonPath& path, std::uint64_t& out) {
  if (!v.is_number_unsigned()) return type_error(path, "unsigned 64-bit integer", v);
  out = v.get<std::uint64_t>();
  return {};
}

// Compared at 64 bits before narrowing, so 4294967296 is an error and does not wrap to 0.
Status read_into(const json& v, const JsonPath& path, std::uint32_t& out) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return type_error(path, "unsigned 32-bit integer", v);
  out = std::uint32_t(v.get<std::uint64_t>());
  return {};
}

template <typename E>
  requires std::is_enum_v<E>
Status read_into(const json& v, const JsonPath& path, E& out) {
  // Points into the document, so no name is copied to compare it. Two forms are accepted: "Voice",
  // and an object whose one member has the name as its key and null as its value, {"Voice": null}.
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    // `key()` refers to the key held by the object, not to something in the temporary iterator, so
    // the pointer stays valid after this line.
    name = &v.begin().key();
  } else {
    return type_error(path, std::string(EnumInfo<E>::type) + " name", v);
  }
  const auto& names = EnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The match is exact, including case. For a `RoomKind`, "Voice" is found at index 1 and
    // becomes `RoomKind(1)`; "voice" goes on to the error below.
    if (*name == names[i]) {
      out = E(i);
      return {};
    }
  }
  const std::string where = path.text();
  std::string text = where.empty() ? std::string() : "field \"" + where + "\": ";
  // Dumping the name adds the quotes and escapes control characters. The replace handler matters
  // because `dump` by default throws on invalid UTF-8, which a tree not made by the parser can
  // hold.
  text += "unknown value " + json(*name).dump(-1, ' ', false, json::error_handler_t::replace) + ", expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += "\"" + std::string(names[i]) + "\"";
  }
  return fail(std::move(text));
}

template <typename T>
Status read_into(const json& v, const JsonPath& path, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  // Read into a local first: if the inner value fails, `out` keeps what it had and does not become
  // a half-read record. A member that is absent, as opposed to null, is handled by `Fields` and
  // does not reach this.
  T value{};
  if (auto s = read_into(v, path, value); !s) return s;
  out = std::move(value);
  return {};
}

template <typename T>
Status read_into(const json& v, const JsonPath& path, std::vector<T>& out) {
  if (!v.is_array()) return type_error(path, "array", v);
  // Earlier content is dropped before reading. When an element fails, `out` is left with the
  // elements before it, so a caller has to discard it on error.
  out.clear();
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    T value{};
    if (auto s = read_into(v[i], path.element(i), value); !s) return s;
    out.push_back(std::move(value));
  }
  return {};
}

// One user's power level: a two-element array of the user ID and the level.
Status read_into(const json& v, const JsonPath& path, std::pair<std::string, std::int64_t>& out) {
  if (!v.is_array() || v.size() != 2) return type_error(path, "two-element array", v);
  if (auto s = read_into(v[0], path.element(0), out.first); !s) return s;
  return read_into(v[1], path.element(1), out.second);
}

template <typename V>
Status read_into(const json& v, const JsonPath& path, std::map<std::string, V>& out) {
  if (!v.is_object()) return type_error(path, "object", v);
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    // The key becomes part of the path as it stands, dots included: a bad level for "m.room.name"
    // under `events` is reported at "events.m.room.name".
    V value{};
    if (auto s = read_into(it.value(), path.member(it.key()), value); !s) return s;
    out.emplace(it.key(), std::move(value));
  }
  return {};
}

// Tells `Fields::get` at compile time whether an absent member means none or is an error.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads the members of one record in turn; the first failure stops the rest. A record is an object
// or, in declaration order, an array of its values (`min_values` to `max_values` of them). A missing
// optional member gives none.
class Fields {
 public:
  // Checks the shape once and keeps a failure in `status_`, which turns the later getters into
  // no-ops; a chain can therefore be written without testing between its steps. Both references
  // are stored, so the reader is meant to live within one expression, as its uses here do.
  Fields(const json& v, const JsonPath& path, std::string_view type, std::size_t min_values, std::size_t max_values)
      : object_(v), path_(path) {
    if (v.is_array()) {
      positional_ = true;
      // The length has to be checked up front because an array has no keys that could reveal a
      // shifted value. With 4 and 7 the text reads "array of 4 to 7 values"; with equal bounds the
      // second number is left out.
      if (v.size() < min_values || v.size() > max_values) {
        std::string expected = std::string(type) + " object or array of " + std::to_string(min_values);
        if (max_values != min_values) expected += " to " + std::to_string(max_values);
        expected += " values";
        const std::string at = path.text();
        status_ = fail((at.empty() ? "expected " : "field \"" + at + "\": expected ") + expected + ", found " +
                       std::to_string(v.size()) + " values");
      }
    } else if (!v.is_object()) {
      status_ = type_error(path, std::string(type) + " object", v);
    }
  }

  template <typename T>
  Fields& get(std::string_view key, T& out) {
    if (!status_) return *this;
    // Null is a value here, not an absence: it goes to `read_into`, where an optional takes it as
    // none and a plain string or number refuses it.
    const json* value = next(key);
    if (!value) {
      // Has to be `if constexpr`, since `reset` does not exist on the other types and a plain `if`
      // would not compile for them.
      if constexpr (IsOptional<T>::value) {
        out.reset();
      } else {
        status_ = fail("missing field \"" + path_.member(key).text() + "\"");
      }
      return *this;
    }
    // The path uses the key in the array form too, so an error there names the member and not its
    // position.
    status_ = read_into(*value, path_.member(key), out);
    return *this;
  }

  // A member that may be left out: absent, `out` takes `fallback`.
  template <typename T>
  Fields& get_or(std::string_view key, T& out, T fallback) {
    // The fallback stands for absence only. A key that is present with null is read as a `T`,
    // which fails unless `T` itself accepts null.
    if (!status_) return *this;
    if (const json* value = next(key)) {
      status_ = read_into(*value, path_.member(key), out);
    } else {
      out = std::move(fallback);
    }
    return *this;
  }

  // A member that files written before it existed lack: absent, `out` keeps its default.
  template <typename T>
  Fields& get_if_present(std::string_view key, T& out) {
    if (!status_) return *this;
    if (const json* value = next(key)) status_ = read_into(*value, path_.member(key), out);
    return *this;
  }

  Status status() const { return status_; }

 private:
  // Finds the value for the next getter: by name in an object, by position in an array. In the
  // array form the order of the getter calls is therefore the file format, and `key` serves for
  // errors only. Keys of an object that no getter asks for are ignored.
  const json* next(std::string_view key) {
    if (positional_) {
      // Advances even past the end, so a short array gives null for every remaining getter, which
      // then applies its own rule for an absent member.
      const std::size_t at = position_++;
      return at < object_.size() ? &object_[at] : nullptr;
    }
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  const json& object_;
  const JsonPath& path_;
  bool positional_ = false;
  std::size_t position_ = 0;
  Status status_;
};

// Other members are skipped; "file" wins over "url"; null counts as absent; neither is a missing "url".
Status read_into(const json& v, const JsonPath& path, MediaSource& r) {
  if (!v.is_object()) return type_error(path, "media source object", v);
  // Both members are read before one is chosen, so a malformed "url" refuses the source even when
  // "file" would win.
  std::optional<std::string> url;
  std::optional<EncryptedFile> file;
  if (auto it = v.find("url"); it != v.end()) {
    if (auto s = read_into(*it, path.member("url"), url); !s) return s;
  }
  if (auto it = v.find("file"); it != v.end()) {
    if (auto s = read_into(*it, path.member("file"), file); !s) return s;
  }
  if (file) {
    r = MediaSource::encrypted(std::move(*file));
  } else if (url) {
    r = MediaSource::plain(std::move(*url));
  } else {
    return fail("missing field \"" + path.member("url").text() + "\"");
  }
  return {};
}

// Written and read as [width, height] with no object form. A bad height is reported at index 1 of
// the path.
Status read_into(const json& v, const JsonPath& path, MediaDimensions& r) {
  if (!v.is_array() || v.size() != 2) return type_error(path, "two-element array", v);
  if (auto s = read_into(v[0], path.element(0), r.width); !s) return s;
  return read_into(v[1], path.element(1), r.height);
}

// ---- writing ----

ojson to_value(const std::string& v) { return v; }
ojson to_value(bool v) { return v; }
// A non-negative value is stored as signed here but comes back from text as unsigned, which is why
// the signed reader takes both kinds.
ojson to_value(std::int64_t v) { return v; }
ojson to_value(std::uint64_t v) { return v; }

// Writes the plain string form, which the enumeration reader takes first. `enum_name` throws
// `std::out_of_range` for a value beyond its table, so such a value is not written as a wrong
// name.
template <typename E>
  requires std::is_enum_v<E>
ojson to_value(E v) {
  return std::string(enum_name(v));
}

// None is written as null and the key stays, so a record written by `put` has the same keys
// whatever its optionals hold.
template <typename T>
ojson to_value(const std::optional<T>& v) {
  return v ? to_value(*v) : ojson(nullptr);
}

template <typename T>
ojson to_value(const std::vector<T>& v) {
  // Starts as an array so that an empty list is written as [] and not as null, which the list
  // reader would refuse.
  ojson a = ojson::array();
  for (const auto& e : v) a.push_back(to_value(e));
  return a;
}

ojson to_value(const std::pair<std::string, std::int64_t>& v) { return ojson::array({v.first, v.second}); }

// `std::map` iterates in key order, so equal maps give the same text whatever order they were
// filled in.
template <typename V>
ojson to_value(const std::map<std::string, V>& v) {
  ojson o = ojson::object();
  for (const auto& [key, value] : v) o.push_back({key, to_value(value)});
  return o;
}

// Builds one object, appending members in the order they are given.
class Object {
 public:
  // The key is appended to an ordered tree, so the order of the calls is the order in the text.
  // `to_value` is chosen by the static type of `value`.
  template <typename T>
  Object& put(std::string_view key, const T& value) {
    object_.push_back({std::string(key), to_value(value)});
    return *this;
  }
  // Leaves out a value equal to its type's default, so a record that does not use a later member
  // writes the form older readers know.
  template <typename T>
  Object& put_unless_default(std::string_view key, const T& value) {
    // `T` needs a default constructor and equality. An absent key has to be read back by
    // `get_if_present` or the like; `get` would refuse a non-optional member that was left out,
    // for example a `bool` that is false.
    if (!(value == T{})) put(key, value);
    return *this;
  }
  // Moves the tree out, so it ends the chain and the object is not to be used after it.
  ojson take() { return std::move(object_); }

 private:
  ojson object_ = ojson::object();
};

// Writes one key, never both, so reading it back does not depend on which of the two wins.
ojson to_value(const MediaSource& r) {
  if (const auto* file = r.file()) return Object().put("file", *file).take();
  return Object().put("url", r.uri()).take();
}

ojson to_value(const MediaDimensions& r) { return ojson::array({r.width, r.height}); }

// Every plain record: its keys in written order, each the name of its member.
#define TOVREN_JSON_WEB_KEY_FIELDS(X) X(kty) X(key_ops) X(alg) X(k) X(ext)
// These lists fix the file format. The member's name is its key, so renaming a member changes what
// is read and written, and the order is also that of the array form.
#define TOVREN_ENCRYPTED_FILE_FIELDS(X) X(url) X(key) X(iv) X(hashes) X(v)
#define TOVREN_ROOM_POWER_LEVELS_INFO_FIELDS(X) X(invite) X(kick) X(ban) X(redact) X(events_default) \
  X(state_default) X(users_default) X(users) X(events)
#define TOVREN_MESSAGE_PERMISSIONS_FIELDS(X) X(edit) X(redact_own) X(redact_other) X(pin)
// The readers of `MemberSummary`, `RoomPowerLevelsInfo`, `ThreadInfo` and `ChatMessage` are
// written by hand further down; a change to one of these lists has to be repeated there, in the
// same position.
#define TOVREN_MEMBER_SUMMARY_FIELDS(X) X(membership) X(user_id) X(name) X(avatar_url) X(presence) X(power_level)
// Both directions are generated from this list with exact counts. A member added here makes every
// earlier array form too short, and makes an earlier object fail as missing a field unless the new
// member is optional.
#define TOVREN_ROOM_SUMMARY_FIELDS(X) X(id) X(name) X(topic) X(kind) X(avatar_url) X(canonical_alias) \
  X(direct_user_id) X(encrypted) X(room_version) X(membership) X(join_rule) X(restricted_allow) \
  X(history_visibility) X(addresses) X(own_power_level) X(power_levels) X(message_permissions) X(pinned_events) \
  X(predecessor_room_id) X(tombstone_replacement_room_id) X(unread) X(notifications) X(highlights) X(marked_unread) \
  X(notification_mode) X(notification_default) X(notification_inherited) X(latest_activity) X(latest_event_id) \
  X(participants) X(participant_names) X(participant_ids) X(members) X(children) X(parents) \
  X(can_manage_space_children) X(call_id) X(call_focus) X(invite_sender) X(invite_sender_name) X(invite_is_space) \
  X(invite_is_direct)
#define TOVREN_SPACE_ROOM_SUMMARY_FIELDS(X) X(room_id) X(parent_id) X(name) X(topic) X(avatar_url) X(kind) X(via) \
  X(joined_members) X(join_rule)
#define TOVREN_ATTACHMENT_INFO_FIELDS(X) X(mime_type) X(duration_ms) X(size) X(thumbnail)
#define TOVREN_LINK_PREVIEW_FIELDS(X) X(matched_url) X(title) X(description) X(image_source)
#define TOVREN_CHAT_REACTION_FIELDS(X) X(key) X(event_ids) X(senders)
#define TOVREN_THREAD_INFO_FIELDS(X) X(root) X(reply_count) X(participated) X(latest_event) X(latest_sender) \
  X(latest_timestamp) X(participants)
#define TOVREN_CHAT_MESSAGE_FIELDS(X) X(event_id) X(sender) X(sender_display_name) X(sender_avatar_url) X(body) \
  X(timestamp) X(formatted_body) X(event_type) X(media_url) X(media_encrypted) X(media_kind) X(media_source) \
  X(media_filename) X(media_dimensions) X(attachment_info) X(link_previews) X(reply_to) X(thread) X(edited) \
  X(redacted) X(reactions) X(pending) X(transaction_id)
// Members added after files of the record were first written: read when present, written when set.
#define TOVREN_CHAT_MESSAGE_LATER_FIELDS(X) X(unencrypted) X(sender_device_warning) X(sender_identity_changed)
#define TOVREN_DOCUMENT_FIELDS(X) X(event_id) X(sender) X(sender_name) X(body) X(timestamp)

// `X(kty)` becomes `.get("kty", r.kty)`, so a list expands into one chain of calls on the reader.
#define TOVREN_READ_FIELD(name) .get(#name, r.name)
#define TOVREN_PUT_FIELD(name) .put(#name, r.name)
#define TOVREN_PUT_LATER_FIELD(name) .put_unless_default(#name, r.name)
// Stands in as the later-member list of records that have none and expands to nothing.
#define TOVREN_NO_FIELDS(X)
// Each member adds "+1" after a leading 0, so the five members of `JsonWebKey` give 0 +1 +1 +1 +1
// +1 = 5 at compile time, and the count cannot drift from the list.
#define TOVREN_COUNT_FIELD(name) +1
// Expands to a single chain: the declared members through `put`, then the later ones through
// `put_unless_default`, so later keys come last in the text.
#define TOVREN_RECORD_WRITER(Type, FIELDS, LATER) \
  ojson to_value(const Type& r) { return Object() FIELDS(TOVREN_PUT_FIELD) LATER(TOVREN_PUT_LATER_FIELD).take(); }
// Makes the reader and the writer of a record from one list. The member count is passed as both
// bounds, so the array form has to hold exactly that many values.
#define TOVREN_RECORD_FORM(Type, FIELDS)                                                                           \
  Status read_into(const json& v, const JsonPath& path, Type& r) {                                                 \
    constexpr std::size_t declared = 0 FIELDS(TOVREN_COUNT_FIELD);                                                 \
    return Fields(v, path, #Type, declared, declared) FIELDS(TOVREN_READ_FIELD).status();                          \
  }                                                                                                                \
  TOVREN_RECORD_WRITER(Type, FIELDS, TOVREN_NO_FIELDS)

// Records whose reader has defaults or accepts shorter arrays get their writer alone here, since a
// generated reader would refuse the files they have to accept.
TOVREN_RECORD_FORM(JsonWebKey, TOVREN_JSON_WEB_KEY_FIELDS)
TOVREN_RECORD_FORM(EncryptedFile, TOVREN_ENCRYPTED_FILE_FIELDS)
TOVREN_RECORD_WRITER(RoomPowerLevelsInfo, TOVREN_ROOM_POWER_LEVELS_INFO_FIELDS, TOVREN_NO_FIELDS)
TOVREN_RECORD_FORM(MessagePermissions, TOVREN_MESSAGE_PERMISSIONS_FIELDS)
TOVREN_RECORD_WRITER(MemberSummary, TOVREN_MEMBER_SUMMARY_FIELDS, TOVREN_NO_FIELDS)

// Files may leave out the per-event-type levels (none) and a member's membership (joined).
Status read_into(const json& v, const JsonPath& path, RoomPowerLevelsInfo& r) {
  // Eight or nine values: an array may stop after `users`, and `events` then finds nothing and
  // becomes an empty map. A default for an earlier member would work in the object form only.
  return Fields(v, path, "RoomPowerLevelsInfo", 8, 9)
      .get("invite", r.invite)
      .get("kick", r.kick)
      .get("ban", r.ban)
      .get("redact", r.redact)
      .get("events_default", r.events_default)
      .get("state_default", r.state_default)
      .get("users_default", r.users_default)
      .get("users", r.users)
      .get_or("events", r.events, {})
      .status();
}
Status read_into(const json& v, const JsonPath& path, MemberSummary& r) {
  // The array form needs all six values. `membership` comes first, so an array without it would
  // shift every later value by one; leaving it out is possible in the object form alone.
  return Fields(v, path, "MemberSummary", 6, 6)
      .get_or("membership", r.membership, MemberMembership::Joined)
      .get("user_id", r.user_id)
      .get("name", r.name)
      .get("avatar_url", r.avatar_url)
      .get("presence", r.presence)
      .get("power_level", r.power_level)
      .status();
}
TOVREN_RECORD_FORM(RoomSummary, TOVREN_ROOM_SUMMARY_FIELDS)
TOVREN_RECORD_FORM(SpaceRoomSummary, TOVREN_SPACE_ROOM_SUMMARY_FIELDS)
TOVREN_RECORD_FORM(AttachmentInfo, TOVREN_ATTACHMENT_INFO_FIELDS)
TOVREN_RECORD_FORM(LinkPreview, TOVREN_LINK_PREVIEW_FIELDS)
TOVREN_RECORD_FORM(ChatReaction, TOVREN_CHAT_REACTION_FIELDS)
TOVREN_RECORD_WRITER(ThreadInfo, TOVREN_THREAD_INFO_FIELDS, TOVREN_NO_FIELDS)
TOVREN_RECORD_WRITER(ChatMessage, TOVREN_CHAT_MESSAGE_FIELDS, TOVREN_CHAT_MESSAGE_LATER_FIELDS)

// A summary may leave out its participants (none); its array form may end after `latest_event`.
Status read_into(const json& v, const JsonPath& path, ThreadInfo& r) {
  // With four values the array runs out after `latest_event`. `participants` then takes its empty
  // fallback, while the two members before it go through `get`, which accepts absence only for an
  // optional.
  return Fields(v, path, "ThreadInfo", 4, 7)
      .get("root", r.root)
      .get("reply_count", r.reply_count)
      .get("participated", r.participated)
      .get("latest_event", r.latest_event)
      .get("latest_sender", r.latest_sender)
      .get("latest_timestamp", r.latest_timestamp)
      .get_or("participants", r.participants, {})
      .status();
}

// A message may leave out its attachment details and thread summary (both empty, but never null)
// and `redacted` (false). The array form holds exactly the 23 declared values; `unencrypted`,
// `sender_device_warning` and `sender_identity_changed` are read from the object form only.
Status read_into(const json& v, const JsonPath& path, ChatMessage& r) {
  // An array holds all 23 values, so the three `get_or` fallbacks take effect in the object form
  // alone. The `get_if_present` calls have to stay last: in an array they ask for positions 23 to
  // 25, find nothing and leave the defaults, while an earlier place would shift the members after
  // them.
  return Fields(v, path, "ChatMessage", 23, 23)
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
      .get_or("attachment_info", r.attachment_info, {})
      .get("link_previews", r.link_previews)
      .get("reply_to", r.reply_to)
      .get_or("thread", r.thread, {})
      .get("edited", r.edited)
      .get_or("redacted", r.redacted, false)
      .get("reactions", r.reactions)
      .get("pending", r.pending)
      .get("transaction_id", r.transaction_id)
      .get_if_present("unencrypted", r.unencrypted)
      .get_if_present("sender_device_warning", r.sender_device_warning)
      .get_if_present("sender_identity_changed", r.sender_identity_changed)
      .status();
}
TOVREN_RECORD_FORM(Document, TOVREN_DOCUMENT_FIELDS)

#undef TOVREN_RECORD_FORM
#undef TOVREN_RECORD_WRITER
#undef TOVREN_COUNT_FIELD
#undef TOVREN_NO_FIELDS
#undef TOVREN_PUT_LATER_FIELD
#undef TOVREN_PUT_FIELD
#undef TOVREN_READ_FIELD

void append_compact(const ojson& value, std::string& out) {
  // Invalid UTF-8 in a text is replaced rather than failing the write.
  out += value.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// Tracks the enclosing keys while parsing, to refuse a key given twice in one object.
struct DuplicateKeyCheck {
  // One open container. `label` is how its parent reaches it, a key or an index such as "[2]", and
  // is empty for the root; `last_key` and `count` serve to label the children of an object and of
  // an array.
  struct Frame {
    bool is_object = false;
    std::string label;
    std::set<std::string> keys;
    std::string last_key;
    std::size_t count = 0;
  };
  // Innermost container last.
  std::vector<Frame> frames;
  // The first refusal; once set, later events are ignored so that it is the one reported.
  std::optional<Error> error;

  // The dotted name of `leaf` in the innermost container. Starts at 1 because the root has no
  // label. A second "name" in the first object of the list `rooms` gives "rooms", then "rooms[0]",
  // then "rooms[0].name".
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

  // Labels the container about to open and, inside an array, uses up its index. It reads the
  // parent as the top frame, so it has to run before the new frame is pushed.
  std::string child_label() {
    if (frames.empty()) return {};
    Frame& top = frames.back();
    if (top.is_object) return top.last_key;
    return "[" + std::to_string(top.count++) + "]";
  }

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    // Returning false drops a value but does not stop the parser, which goes on calling for the
    // rest of the text; without this test a later event would work on frames that no longer match
    // it.
    if (error) return false;
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // `depth` counts the containers already open, not the one starting.
        if (depth >= kMaxJsonDepth) {
          error = Error("JSON nested too deeply");
          return false;
        }
        // The frame, and with it `child_label()`, is built before `push_back` adds it, so the
        // label still comes from the parent.
        frames.push_back(Frame{event == json::parse_event_t::object_start, child_label(), {}, {}, 0});
        return true;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        return true;
      case json::parse_event_t::key: {
        // A key arrives inside an object whose start pushed a frame, so there is a top frame here.
        Frame& top = frames.back();
        // Kept even when the key turns out to be repeated, as a container that follows takes its
        // label from it. The exemption below goes by that label, so it covers an object directly
        // under a key `events` at whatever level.
        top.last_key = parsed.get<std::string>();
        // The per-event-type power levels are a map: a type given twice keeps its later level.
        if (!top.keys.insert(top.last_key).second && top.label != "events") {
          error = Error("duplicate field \"" + path(top.last_key) + "\"");
          return false;
        }
        return true;
      }
      case json::parse_event_t::value:
        // Scalars use up an index as well: in [1, {}] the object is labelled "[1]", which
        // `child_label` alone would call "[0]".
        if (!frames.empty() && !frames.back().is_object) ++frames.back().count;
        return true;
    }
    return true;
  }
};

// The same refusals without keeping any name: each object's keys are counted, and an object that
// ends with fewer members than keys had one of them twice. The error text comes from
// DuplicateKeyCheck, run again on a refused text.
struct KeyCountCheck {
  std::vector<std::size_t> keys;  // per open object or array
  bool refused = false;

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    // As in the naming check, the parser keeps calling after a refusal, and the counts are no
    // longer kept up from there.
    if (refused) return false;
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (depth >= kMaxJsonDepth) {
          refused = true;
          return false;
        }
        // Arrays push a count they do not use, so that the last entry belongs to the innermost
        // container and each end pops its own.
        keys.push_back(0);
        return true;
      case json::parse_event_t::key:
        if (!keys.empty()) ++keys.back();
        return true;
      case json::parse_event_t::object_end:
        // `parsed` is the finished object, in which a repeated key has overwritten its first
        // value: {"a":1,"a":2} counts two keys but holds one member. This relies on no member
        // having been dropped before the object ends.
        if (keys.empty() || keys.back() != parsed.size()) {
          refused = true;
          return false;
        }
        keys.pop_back();
        return true;
      case json::parse_event_t::array_end:
        if (!keys.empty()) keys.pop_back();
        return true;
      case json::parse_event_t::value:
        return true;
    }
    return true;
  }
};

// Reads a top-level array's elements into records one at a time: each element is read as it closes
// and then dropped from the tree, so a long list never has its whole tree in memory. Refuses what
// KeyCountCheck refuses; the first element that does not read is kept as the failure.
template <typename T>
struct ListReader {
  // Sees each event before the reader acts on it, since its comparison needs the finished object
  // and not a dropped one.
  KeyCountCheck keys;
  bool top_is_array = false;
  // Index of the next element, for the path in its error: a bad `name` in the third is reported at
  // "[2].name".
  std::size_t next = 0;
  std::vector<T> records;
  std::optional<Error> failure;

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    // After a refusal nothing more is read into records; the caller starts over from the text.
    if (!keys(depth, event, parsed)) return false;
    if (depth == 0 && event == json::parse_event_t::array_start) top_is_array = true;
    // Depth 1 is an element of the root array: an end event carries the depth of the container it
    // closes, and a scalar the number of containers around it. Deeper values have to be kept, as
    // they are parts of an element not yet read.
    const bool element_done = event == json::parse_event_t::object_end || event == json::parse_event_t::array_end ||
                              event == json::parse_event_t::value;
    if (!top_is_array || depth != 1 || !element_done) return true;
    const std::size_t index = next++;
    // Once an element has failed, the rest are no longer read into records, but they are still
    // parsed and checked, because a syntax error or repeated key further on takes precedence.
    if (!failure) {
      const JsonPath root;
      T record{};
      if (auto s = read_into(parsed, root.element(index), record); !s) {
        failure = s.error();
      } else {
        records.push_back(std::move(record));
      }
    }
    // False removes the finished element from the root array, so at most one element is in the
    // tree at a time.
    return false;
  }
};

// Reads a list from a complete tree, with the same paths in its errors as `ListReader` gives.
// `parse_record_list` needs it for a text that the quick check refused.
template <typename T>
Result<std::vector<T>> read_record_list(const json& value) {
  if (!value.is_array()) return type_error(JsonPath(), "array", value);
  std::vector<T> records;
  records.reserve(value.size());
  const JsonPath root;
  for (std::size_t i = 0; i < value.size(); ++i) {
    T record{};
    if (auto s = read_into(value[i], root.element(i), record); !s) return std::unexpected(s.error());
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

// `at` checks the index, so a value cast from a number outside the enumeration throws
// `std::out_of_range` and does not read past the table.
std::string_view enum_name(RoomKind value) { return kRoomKindNames.at(std::size_t(value)); }
std::string_view enum_name(MemberMembership value) { return kMembershipNames.at(std::size_t(value)); }
std::string_view enum_name(MemberPresence value) { return kPresenceNames.at(std::size_t(value)); }
std::string_view enum_name(SenderDeviceWarning value) { return kSenderDeviceWarningNames.at(std::size_t(value)); }
std::string_view enum_name(NotificationLevel value) { return kNotificationNames.at(std::size_t(value)); }

// The quick pass can accept a text but not finally refuse it. Its counts know no exemption, so a
// type given twice under `events` fails there, passes the naming pass, and is returned from that
// one. Text after the JSON value is a syntax error.
Result<nlohmann::json> parse_json_strict(std::string_view text) {
  // Most texts are sound: one pass without names first, the naming pass only for a refused text.
  KeyCountCheck quick;
  try {
    json value = json::parse(
        text.begin(), text.end(), [&quick](int depth, json::parse_event_t event, json& parsed) { return quick(depth, event, parsed); },
        /*allow_exceptions=*/true, /*ignore_comments=*/false);
    if (!quick.refused) return value;
  } catch (const json::parse_error&) {
  }
  // Also reached after a syntax error, which the quick pass swallows: this pass meets it again and
  // has the position to report.
  DuplicateKeyCheck check;
  json value;
  try {
    value = json::parse(
        text.begin(), text.end(),
        [&check](int depth, json::parse_event_t event, json& parsed) { return check(depth, event, parsed); },
        /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const json::parse_error& e) {
    // A repeated key or excessive nesting found before the syntax error is reported in its place,
    // as it comes first in the text.
    if (check.error) return std::unexpected(*check.error);
    return fail("invalid JSON at byte " + std::to_string(e.byte));
  }
  // The parse ends normally even when the callback refused something, so the refusal has to be
  // looked up before the tree is used.
  if (check.error) return std::unexpected(*check.error);
  return value;
}

template <typename T>
nlohmann::ordered_json record_to_json(const T& record) {
  return to_value(record);
}

// Appends to `out` without clearing it, which lets the list writer put its records one after
// another into the same string.
template <typename T>
void write_record(const T& record, std::string& out) {
  append_compact(to_value(record), out);
}

// Builds and dumps the tree of one record at a time, so a long list costs memory for its text but
// not for a tree of the whole. An empty span gives "[]".
template <typename T>
void write_record_list(std::span<const T> records, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    write_record(records[i], out);
  }
  out += ']';
}

// The record starts out value-initialized, which `get_if_present` relies on for members it leaves
// alone. Repeated keys cannot be noticed here: a tree holds one value per key.
template <typename T>
Result<T> record_from_json(const nlohmann::json& value) {
  T record{};
  if (auto s = read_into(value, JsonPath(), record); !s) return std::unexpected(s.error());
  return record;
}

// The strict parse comes first, so a syntax error or repeated key is reported before a wrong type,
// even when the wrong type stands earlier in the text.
template <typename T>
Result<T> parse_record(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value) return std::unexpected(value.error());
  return record_from_json<T>(*value);
}

// Gives the records or the error that a strict parse followed by reading the whole tree would
// give, without holding that tree for a text that passes the quick check.
template <typename T>
Result<std::vector<T>> parse_record_list(std::string_view text) {
  ListReader<T> reader;
  json value;
  try {
    value = json::parse(
        text.begin(), text.end(), [&reader](int depth, json::parse_event_t event, json& parsed) { return reader(depth, event, parsed); },
        /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const json::parse_error&) {
    // A syntax error is treated as a refusal, so one fallback below produces the message for both.
    // Records read so far are discarded with the reader.
    reader.keys.refused = true;
  }
  if (reader.keys.refused) {
    // A refused text is read whole again, for the exact error of the strict parse.
    auto strict = parse_json_strict(text);
    // Success is possible here: a list whose only repeated keys are under `events` passes the
    // strict parse, so its records have to be read from that tree.
    if (!strict) return std::unexpected(strict.error());
    return read_record_list<T>(*strict);
  }
  // Syntax and duplicate keys were checked over the whole text before any element's failure counts.
  if (!reader.top_is_array) return type_error(JsonPath(), "array", value);
  // Tested after the refusal and the root's type, so the failure of an element counts only for a
  // text that is otherwise sound.
  if (reader.failure) return std::unexpected(*reader.failure);
  // A member of a local is not moved implicitly on return; without `std::move` the whole list
  // would be copied.
  return std::move(reader.records);
}

// The templates are defined in this source file, so other sources can link only against the types
// instantiated here. A new record needs a line below besides its reader and writer.
#define TOVREN_RECORD_JSON(T)                                                  \
  template nlohmann::ordered_json record_to_json<T>(const T&);                 \
  template void write_record<T>(const T&, std::string&);                       \
  template void write_record_list<T>(std::span<const T>, std::string&);        \
  template Result<T> record_from_json<T>(const nlohmann::json&);               \
  template Result<T> parse_record<T>(std::string_view);                        \
  template Result<std::vector<T>> parse_record_list<T>(std::string_view);

// Enumerations in the list can be read and written on their own: a `RoomKind` alone is the text
// "Voice" with its quotes.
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
