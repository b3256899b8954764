#include "ui/members/members_view.h"

#include "ui/members/members_handlers.h"
#include "ui/root/root_update.h"

#include <algorithm>

#include "ui/avatar/avatar_items.h"

namespace tovren::ui::member_list {

namespace {
bool is_online(const MemberRow& row) {
  return row.presence == MemberPresence::Online || row.presence == MemberPresence::Unavailable;
}
}  // namespace

MemberList::MemberList(QObject* parent)
    : RegionView(parent),
      rows_([](const MemberRow& r) { return r.user_id; },
            {{"userId", [](const MemberRow& r) { return QVariant(qstr(r.user_id)); }},
             {"name", [](const MemberRow& r) { return QVariant(qstr(r.name.empty() ? r.user_id : r.name)); }},
             {"avatar", [](const MemberRow& r) { return avatar::avatar_variant(r.avatar); }},
             {"online", [](const MemberRow& r) { return QVariant(is_online(r)); }},
             {"away", [](const MemberRow& r) { return QVariant(r.presence == MemberPresence::Unavailable); }},
             {"typing", [](const MemberRow& r) { return QVariant(r.typing); }},
             {"powerLevel", [](const MemberRow& r) { return QVariant(static_cast<qlonglong>(r.power_level)); }},
             {"section", [](const MemberRow& r) { return QVariant(is_online(r) ? QStringLiteral("Online") : QStringLiteral("Offline")); }}}) {}

bool MemberList::set_snapshot(MemberListSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const MemberListSnapshot&) {
    // Online members first, each group in the room's order.
    std::vector<MemberRow> ordered;
    ordered.reserve(snapshot_.rows.size());
    std::copy_if(snapshot_.rows.begin(), snapshot_.rows.end(), std::back_inserter(ordered), is_online);
    std::copy_if(snapshot_.rows.begin(), snapshot_.rows.end(), std::back_inserter(ordered),
                 [](const MemberRow& r) { return !is_online(r); });
    rows_.apply(std::move(ordered));
  });
}

void MemberList::closePanel() {
  run([](RootUpdate& u) { members::close_panel(u); });
}

void MemberList::openProfile(const QString& user_id, double x, double y) {
  const std::string id = user_id.toStdString();
  for (const MemberRow& row : snapshot_.rows) {
    if (row.user_id != id) continue;
    MemberSummary member;
    member.user_id = row.user_id;
    member.name = row.name;
    member.avatar_url = row.avatar_url;
    member.power_level = row.power_level;
    member.membership = row.membership;
    run([&](RootUpdate& u) { members::toggle_profile_popup(u, member, x, y); });
    return;
  }
}

void MemberList::requestAvatars() {
  QStringList sources;
  for (const MemberRow& row : snapshot_.rows)
    if (row.avatar_url && !row.avatar_url->empty()) sources << qstr(*row.avatar_url);
  if (!sources.isEmpty()) run([&](RootUpdate& u) { members::download_member_avatars(u, snapshot_.room_id, sources); });
}

}  // namespace tovren::ui::member_list
