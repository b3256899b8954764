// The one JSON form of each shared record: compact, keys in declaration order, every key present (absent
// values as null, empty lists as []), enumerations by value name. Readers are strict: a syntax error, a
// duplicate key, a missing key or a value of the wrong type fails with a text that names the field.
// Keys a reader does not know are skipped. The message records may leave keys out: a ChatMessage
// without `attachment_info`, `thread` or `redacted` reads them empty (false), a ThreadInfo without
// `participants` has none, and `link_previews` absent or null is none, apart from an empty list. Members added after a record's files were first written
// (ChatMessage's `unencrypted`, `sender_device_warning` and `sender_identity_changed`) are the exception: written only when they differ from their default,
// and read as that default when absent, so older files stay readable.
//
// Supported record types T: RoomSummary, RoomPowerLevelsInfo, MessagePermissions, MemberSummary,
// SpaceRoomSummary, ChatMessage, AttachmentInfo, LinkPreview, ChatReaction, ThreadInfo, Document,
// MediaSource, EncryptedFile, and the enumerations RoomKind, MemberMembership, MemberPresence,
// NotificationLevel.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/records.h"

namespace tovren {

// Parses JSON text; fails on a syntax error ("invalid JSON at byte N"), on an object that gives a key
// twice ("duplicate field \"a.b\"") and on nesting deeper than 256 levels.
Result<nlohmann::json> parse_json_strict(std::string_view text);

// The record as a JSON value whose objects keep the declaration order (for embedding in other files).
template <typename T>
nlohmann::ordered_json record_to_json(const T& record);

// Appends the record's compact JSON text to `out`.
template <typename T>
void write_record(const T& record, std::string& out);

// Appends "[", the records separated by ",", and "]".
template <typename T>
void write_record_list(std::span<const T> records, std::string& out);

template <typename T>
std::string record_list_text(std::span<const T> records) {
  std::string out;
  write_record_list(records, out);
  return out;
}

// Reads a record from an already parsed value (parse it with parse_json_strict to refuse duplicate keys).
template <typename T>
Result<T> record_from_json(const nlohmann::json& value);

// Parses and reads one record, or a JSON array of records.
template <typename T>
Result<T> parse_record(std::string_view text);
template <typename T>
Result<std::vector<T>> parse_record_list(std::string_view text);

// The written name of an enumeration value ("Text", "Mentions", ...).
std::string_view enum_name(RoomKind value);
std::string_view enum_name(MemberMembership value);
std::string_view enum_name(MemberPresence value);
std::string_view enum_name(SenderDeviceWarning value);
std::string_view enum_name(NotificationLevel value);

}  // namespace tovren
