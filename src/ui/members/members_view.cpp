/*
 * Presents the latest `MemberListSnapshot` to the interface and turns the interface's calls into
 * root updates. `set_snapshot` stores the snapshot, signals menus that changed, and passes the
 * rows to the row model, either at once or after a hold of about one frame. Choices and clicks are
 * looked up in the stored snapshot where needed and go through `run` to the handlers; nothing here
 * edits the snapshot itself, so their effect shows when a new one is set.
 */
#include "ui/members/members_view.h"

#include "ui/members/members_builder.h"
#include "ui/members/members_handlers.h"
#include "ui/panels/panel_labels.h"
#include "ui/members/member_sort_picker.h"
#include "ui/pickers/menu_entry_item.h"
#include "ui/app/root_update.h"

#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "ui/avatar/avatar_items.h"

namespace tovren::ui::member_list {

namespace {
// Should no frame come after a hold (the window hidden meanwhile), the rows land all the same.
constexpr std::chrono::milliseconds held_rows_deadline{100};

QVariant control_state(const ControlAvailability& c) { return QVariant::fromValue(ControlState::of(c)); }

MemberList::Presence presence_of(MemberPresence presence) {
  switch (presence) {
    case MemberPresence::Online: return MemberList::Presence::Online;
    case MemberPresence::Unavailable: return MemberList::Presence::Away;
    case MemberPresence::Offline: return MemberList::Presence::Offline;
    case MemberPresence::Unknown: break;
  }
  return MemberList::Presence::Unknown;
}

// Away members count as online, in line with `member_group`, which puts both in the "Online"
// section. Such a row therefore has both "online" and "away" true.
bool is_online(const MemberRow& row) {
  return row.presence == MemberPresence::Online || row.presence == MemberPresence::Unavailable;
}
}  // namespace

// The first function gives a row's key, the user id; each pair after it names a value and tells
// how to get it from the row. "name" carries `drawn_name`, not the bare name, so members with
// colliding names stay distinct.
MemberList::MemberList(QObject* parent)
    : RegionView(parent),
      rows_([](const MemberRow& r) { return r.user_id; },
            {{"userId", [](const MemberRow& r) { return QVariant(qstr(r.user_id)); }},
             {"name", [](const MemberRow& r) { return QVariant(qstr(r.drawn_name)); }},
             {"shownName", [](const MemberRow& r) { return QVariant(qstr(r.shown_name)); }},
             // What pressing the row does, for a screen reader.
             {"profileLabel", [](const MemberRow& r) { return QVariant(QStringLiteral("Open profile for ") + qstr(r.drawn_name)); }},
             {"shownUserId", [](const MemberRow& r) { return QVariant(qstr(r.shown_user_id)); }},
             {"avatar", [](const MemberRow& r) { return avatar::avatar_variant(r.avatar); }},
             {"online", [](const MemberRow& r) { return QVariant(is_online(r)); }},
             {"away", [](const MemberRow& r) { return QVariant(r.presence == MemberPresence::Unavailable); }},
             {"typing", [](const MemberRow& r) { return QVariant(r.typing); }},
             {"powerLevel", [](const MemberRow& r) { return QVariant(static_cast<qlonglong>(r.power_level)); }},
             {"section", [](const MemberRow& r) { return QVariant(qstr(r.section)); }},
             {"presence", [](const MemberRow& r) { return QVariant(static_cast<int>(presence_of(r.presence))); }},
             {"roleBadge", [](const MemberRow& r) { return QVariant(qstr(r.role_badge)); }},
             {"own", [](const MemberRow& r) { return QVariant(r.own); }},
             {"banned", [](const MemberRow& r) { return QVariant(r.banned); }},
             {"kick", [](const MemberRow& r) { return control_state(r.kick); }},
             {"ban", [](const MemberRow& r) { return control_state(r.ban); }},
             {"unban", [](const MemberRow& r) { return control_state(r.unban); }}}) {}

bool MemberList::set_snapshot(MemberListSnapshot next, RenderCause cause) {
  // When the callback runs, `snapshot_` is already the new one and `previous` the one it replaced.
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const MemberListSnapshot& previous) {
    if (previous.filter_menu != snapshot_.filter_menu) emit filterEntriesChanged();
    if (previous.sort_menu != snapshot_.sort_menu) emit sortEntriesChanged();
    // Held rows land with the snapshot of their frame, whatever came in meanwhile.
    if (holding_rows_) return;
    // Rows are held only if the room and the scope switch number both changed and there are rows
    // to show; any other change applies them at once. If no hold can start, the call returns false
    // and the rows land right here too.
    if (previous.room_id != snapshot_.room_id && previous.scope_switch != snapshot_.scope_switch &&
        !snapshot_.rows.empty() && hold_rows_for_a_frame())
      return;
    rows_.apply(snapshot_.rows);
  });
}

bool MemberList::hold_rows_for_a_frame() {
  UpdateRunner* root = owning_root();
  QQuickWindow* window = root ? root->window() : nullptr;
  // A hold ends with a drawn frame, so it is refused for a window that is not showing; the caller
  // then applies the rows directly.
  if (!window || !window->isVisible() || !window->isExposed()) return false;
  holding_rows_ = true;
  // Ties the frame callback and the timer to this hold. If hold 1 lands by its frame and hold 2
  // starts before the first timer fires, that timer brings 1, finds 2 and leaves the second hold
  // alone.
  const std::uint64_t hold = ++hold_number_;
  // No member of the room left behind shows under the new room's header.
  rows_.apply({});
  // `afterFrameEnd` can be emitted on the render thread; the queued connection runs the landing on
  // this object's thread, where the model may be changed.
  hold_frame_ = connect(window, &QQuickWindow::afterFrameEnd, this, [this, hold] { land_held_rows(hold); }, Qt::QueuedConnection);
  // Asks for a frame, as an idle window may otherwise draw none and leave only the timer to end
  // the hold.
  window->update();
  QTimer::singleShot(held_rows_deadline, this, [this, hold] { land_held_rows(hold); });
  return true;
}

void MemberList::land_held_rows(std::uint64_t hold) {
  // Whichever of the frame and the timer comes first lands the rows; the other finds no hold, or a
  // newer number, and does nothing.
  if (!holding_rows_ || hold != hold_number_) return;
  holding_rows_ = false;
  disconnect(hold_frame_);
  // Uses the snapshot as it is now, so updates that came in during the hold are included.
  rows_.apply(snapshot_.rows);
}

QString MemberList::title() const { return qstr(snapshot_.title); }
QString MemberList::close_label() const {
  const std::string_view label = panels::close_button_label("close-members");
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}
QString MemberList::filter_label() const { return qstr(pickers::checked_label(snapshot_.filter_menu)); }
QString MemberList::sort_label() const {
  return qstr(pickers::member_sort_trigger_label(pickers::checked_value(snapshot_.sort_menu)));
}
QVariantList MemberList::filter_entries() const { return menu_entry_items(snapshot_.filter_menu); }
QVariantList MemberList::sort_entries() const { return menu_entry_items(snapshot_.sort_menu); }

ControlState MemberList::invite_control() const { return ControlState::of(snapshot_.invite); }

QString MemberList::sectionIcon(const QString& section) const {
  return QString::fromLatin1(members::member_section_icon(section.toStdString()));
}

// `index` is a position in the snapshot's menu, and one outside it is ignored. The value is read
// here, so the update carries the choice itself and not a position.
void MemberList::chooseFilter(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.filter_menu.size()) return;
  const MemberMembership filter = snapshot_.filter_menu[static_cast<std::size_t>(index)].value;
  run([filter](RootUpdate& u) { members::set_member_filter(u, filter); });
}

void MemberList::chooseSort(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.sort_menu.size()) return;
  const pickers::MemberSort sort = snapshot_.sort_menu[static_cast<std::size_t>(index)].value;
  run([sort](RootUpdate& u) { pickers::choose_member_sort(u, sort); });
}

void MemberList::closePanel() {
  run([](RootUpdate& u) { members::close_panel(u); });
}

// The member is rebuilt from the row with that id, and an id with no row does nothing. The bare
// `name` is used, since `drawn_name` may have the user id added.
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
    run([&](RootUpdate& u) { u.request(effect::OpenUserProfile{member, x, y, snapshot_.room_id}); });
    return;
  }
}

// Limits the downloads to the rows named by `user_ids`: of 3 ids, one without an avatar, 2 sources
// are asked for. With no source left no update is run.
void MemberList::requestAvatars(const QStringList& user_ids) {
  std::unordered_set<std::string> laid_out;
  for (const QString& id : user_ids) laid_out.insert(id.toStdString());
  QStringList sources;
  for (const MemberRow& row : snapshot_.rows)
    if (row.avatar_url && !row.avatar_url->empty() && laid_out.contains(row.user_id)) sources << qstr(*row.avatar_url);
  if (!sources.isEmpty()) run([&](RootUpdate& u) { members::download_member_avatars(u, snapshot_.room_id, sources); });
}

// The read clears the error and sets the loading flag as it starts, so the failure sentence gives
// way to the loading one and the retry control goes.
void MemberList::retryBanned() {
  run([](RootUpdate& u) { members::load_banned_members(u); });
}
// Only opens the confirmation; the kick starts in `confirmModeration`.
void MemberList::askKick(const QString& user_id) {
  run([id = user_id.toStdString()](RootUpdate& u) { members::ask_kick(u, id); });
}
void MemberList::askBan(const QString& user_id) {
  run([id = user_id.toStdString()](RootUpdate& u) { members::ask_ban(u, id); });
}
// Acts at once, with no confirmation in between.
void MemberList::unban(const QString& user_id) {
  run([id = user_id.toStdString()](RootUpdate& u) { members::unban_member(u, id); });
}
// Takes no argument because the handler reads the typed ID from the root state.
void MemberList::invite() {
  run([](RootUpdate& u) { members::invite_member(u); });
}
// The target is not passed: the pending confirmation in the root state holds the kind, room and
// user.
void MemberList::confirmModeration() {
  run([](RootUpdate& u) { members::confirm_moderation(u); });
}
void MemberList::cancelModeration() {
  run([](RootUpdate& u) { members::cancel_moderation(u); });
}

}  // namespace tovren::ui::member_list
