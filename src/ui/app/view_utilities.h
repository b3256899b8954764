// Small rules several views share while they draw or react to keys: the own message the Up key may
// edit, the member record of an invitation's sender and the links the desktop may open. Pure, UI
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "records/records.h"

namespace tovren::ui {

// The newest own "m.room.message" that is not redacted, and whether the editor may open on it:
// only with edit permission, and only when it has a usable event id or, still pending or without
// one, a transaction id. Older messages are never considered.
struct EditableMessage {
  bool editable = false;
  std::optional<std::size_t> index;
  bool operator==(const EditableMessage&) const = default;
};
EditableMessage find_newest_own_editable_message(const std::vector<ChatMessage>& messages,
                                                 const std::string& own_user_id, bool may_edit);

// The sender of the room's invitation as a member record (none without an invitation sender).
std::optional<MemberSummary> invite_sender_member(const RoomSummary& room);

// A link from a message or card as the desktop's opener may take it: an http or https link with
// a host, or a mailto link; none for any other scheme (file:, smb:, custom handlers).
std::optional<QUrl> desktop_link(const std::string& text);

// The Matrix permalink of a user, with the id percent-encoded.
std::string user_permalink(const std::string& user_id);

}  // namespace tovren::ui
