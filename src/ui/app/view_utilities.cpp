/*
 * Works out four small answers for views from their arguments alone, keeping no state: the own
 * message to edit, an inviter's member record, an openable link and a user's permalink.
 */
#include "ui/app/view_utilities.h"

#include "ui/session_port/formatting.h"

namespace tovren::ui {

EditableMessage find_newest_own_editable_message(const std::vector<ChatMessage>& messages,
                                                 const std::string& own_user_id, bool may_edit) {
  // The decrement sits in the test so the unsigned index stops after 0 without wrapping; an empty
  // list skips the loop.
  for (std::size_t i = messages.size(); i-- > 0;) {
    const ChatMessage& m = messages[i];
    if (m.sender != own_user_id || m.redacted || m.event_type != "m.room.message") continue;
    // The first match ends the search even when it can't be edited, so its index is still reported
    // beside false.
    if (!may_edit) return {false, i};
    if (!m.pending && port::is_event_id(m.event_id)) return {true, i};
    return {m.transaction_id && !m.transaction_id->empty(), i};
  }
  return {};
}

std::optional<MemberSummary> invite_sender_member(const RoomSummary& room) {
  if (!room.invite_sender) return std::nullopt;
  const std::string& sender = *room.invite_sender;
  const MemberSummary* found = nullptr;
  for (const MemberSummary& m : room.members) {
    if (m.user_id == sender) {
      found = &m;
      break;
    }
  }
  MemberSummary out;
  out.user_id = sender;
  // The name given with the invitation comes first, then a non-empty name from the member list,
  // then the bare user id.
  out.name = room.invite_sender_name            ? *room.invite_sender_name
             : found && !found->name.empty() ? found->name
                                             : sender;
  out.avatar_url = found ? found->avatar_url : std::nullopt;
  out.presence = found ? found->presence : MemberPresence::Unknown;
  out.power_level = found ? found->power_level : 0;
  out.membership = MemberMembership::Joined;
  return out;
}

std::optional<QUrl> desktop_link(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  // Strict parsing accepts many schemes, so this list decides. A mailto link has no host; its
  // address is the path, which must not be empty.
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return url;
  if (scheme == QLatin1String("mailto") && !url.path().isEmpty()) return url;
  return std::nullopt;
}

std::string user_permalink(const std::string& user_id) {
  // "@" and ":" stay readable while the rest is encoded: "@a/b:example.org" ends as
  // "@a%2Fb:example.org".
  return "https://matrix.to/#/" + QUrl::toPercentEncoding(QString::fromStdString(user_id), "@:").toStdString();
}

}  // namespace tovren::ui
