#include "ui/members/members_view.h"

#include "ui/members/members_handlers.h"
#include "ui/profile_popup/profile_popup_handlers.h"
#include "ui/panels/panel_labels.h"
#include "ui/pickers/picker_handlers.h"
#include "ui/root/root_update.h"

#include <algorithm>

#include "ui/avatar/avatar_items.h"

namespace tovren::ui::member_list {

namespace {
bool is_online(const MemberRow& row) {
  return row.presence == MemberPresence::Online || row.presence == MemberPresence::Unavailable;
}
QString shown_name(const MemberRow& r) { return qstr(r.name.empty() ? r.user_id : r.name); }

template <class Value>
QVariantList menu_entries(const std::vector<pickers::MenuEntry<Value>>& menu) {
  QVariantList entries;
  for (const auto& e : menu) entries << QVariantMap{{"label", qstr(e.label)}, {"checked", e.checked}};
  return entries;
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
             {"section", [](const MemberRow& r) { return QVariant(qstr(r.section)); }}}) {}

bool MemberList::set_snapshot(MemberListSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const MemberListSnapshot& previous) {
    if (previous.filter_menu != snapshot_.filter_menu) emit filterEntriesChanged();
    if (previous.sort_menu != snapshot_.sort_menu) emit sortEntriesChanged();
    std::vector<MemberRow> ordered;
    ordered.reserve(snapshot_.rows.size());
    if (snapshot_.sort_menu.empty() || pickers::checked_value(snapshot_.sort_menu) == pickers::MemberSort::RoleAndPresence) {
      // Online members first, each group in the room's order.
      std::copy_if(snapshot_.rows.begin(), snapshot_.rows.end(), std::back_inserter(ordered), is_online);
      std::copy_if(snapshot_.rows.begin(), snapshot_.rows.end(), std::back_inserter(ordered),
                   [](const MemberRow& r) { return !is_online(r); });
      for (MemberRow& r : ordered) r.section = is_online(r) ? "Online" : "Offline";
    } else {
      ordered = snapshot_.rows;
      const bool descending = pickers::checked_value(snapshot_.sort_menu) == pickers::MemberSort::ZToA;
      std::stable_sort(ordered.begin(), ordered.end(), [descending](const MemberRow& a, const MemberRow& b) {
        const int order = shown_name(a).compare(shown_name(b), Qt::CaseInsensitive);
        return descending ? order > 0 : order < 0;
      });
    }
    rows_.apply(std::move(ordered));
  });
}

QString MemberList::title() const { return qstr(snapshot_.title); }
QString MemberList::close_label() const {
  const std::string_view label = panels::close_button_label("close-members");
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}
QString MemberList::filter_label() const { return qstr(pickers::checked_label(snapshot_.filter_menu)); }
QString MemberList::sort_label() const { return qstr(pickers::checked_label(snapshot_.sort_menu)); }
QVariantList MemberList::filter_entries() const { return menu_entries(snapshot_.filter_menu); }
QVariantList MemberList::sort_entries() const { return menu_entries(snapshot_.sort_menu); }

void MemberList::chooseFilter(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.filter_menu.size()) return;
  const MemberMembership filter = snapshot_.filter_menu[static_cast<std::size_t>(index)].value;
  run([filter](RootUpdate& u) { pickers::choose_member_filter(u, filter); });
}

void MemberList::chooseSort(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.sort_menu.size()) return;
  const pickers::MemberSort sort = snapshot_.sort_menu[static_cast<std::size_t>(index)].value;
  run([sort](RootUpdate& u) { pickers::choose_member_sort(u, sort); });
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
    run([&](RootUpdate& u) { profile_popup::open_user_profile(u, member, x, y, snapshot_.room_id); });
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
