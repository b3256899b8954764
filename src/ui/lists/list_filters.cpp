/*
 * Decides by substring whether a member or room stays in a searched list, lower-casing the
 * record's text but taking the query as it comes.
 */
#include "ui/lists/list_filters.h"

#include <QString>

namespace tovren::ui {

std::string unicode_lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }
bool contains_text(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool member_matches_query(const MemberSummary& member, const std::string& lowered_query) {
  if (lowered_query.empty()) return true;
  return contains_text(unicode_lower(member.name), lowered_query) || contains_text(unicode_lower(member.user_id), lowered_query);
}

bool keep_contact_suggestion(const MemberSummary& member, const std::string& own_user_id, const std::string& query,
                             std::set<std::string>& seen) {
  if (member.user_id == own_user_id) return false;
  if (!member_matches_query(member, query)) return false;
  // Recorded last, so a record that fails the query does not use up its user id: if "Bob" fails
  // for one room's record, the same user's record named "Robert" can still pass for the query
  // "rob".
  return seen.insert(member.user_id).second;
}

bool room_matches_scope_query(const RoomSummary& room, const std::string& display_name, const std::string& query) {
  if (query.empty()) return true;
  return contains_text(unicode_lower(display_name), query) || contains_text(unicode_lower(room.id), query);
}

}  // namespace tovren::ui
