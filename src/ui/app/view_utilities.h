// Small rules several views share while they draw or react to keys: the high-contrast remap of a
// foreground colour, the own message the Up key may edit, and the member record of an invitation's
// sender. Pure, UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "records/records.h"

namespace tovren::ui {

// A colour as 0xRRGGBB. With high contrast on, dark colours (relative luminance below 0.25) become
// #9A9A9A, the muted greys #D5D5D5 and the primary text #FFFFFF; any other colour stays.
std::uint32_t high_contrast_foreground(std::uint32_t rgb, bool high_contrast);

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
