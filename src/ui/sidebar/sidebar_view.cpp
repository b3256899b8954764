#include "ui/sidebar/sidebar_view.h"

#include <QStringList>
#include <QVariantList>

#include "ui/avatar/avatar_items.h"
#include "ui/app/root_update.h"
#include "ui/sidebar/row_item_order.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "ui/sidebar/sidebar_items.h"
#include "ui/navigation/conversation_navigation.h"

namespace tovren::ui {

namespace {
QVariant kind_name(RoomKind kind) {
  switch (kind) {
    case RoomKind::Text: return QStringLiteral("text");
    case RoomKind::Voice: return QStringLiteral("voice");
    case RoomKind::Space: return QStringLiteral("space");
    case RoomKind::Direct: return QStringLiteral("direct");
    case RoomKind::Invite: return QStringLiteral("invite");
  }
  return QStringLiteral("text");
}

QVariantList menu_items(const std::vector<MenuEntry>& entries) {
  QVariantList list;
  for (const MenuEntry& e : entries)
    list.append(QVariant::fromValue(SidebarMenuEntryItem{qstr(e.id), qstr(e.label), e.destructive, e.availability.enabled,
                                                         qstr(e.availability.tooltip)}));
  return list;
}
}  // namespace

QVariantList ChannelSidebar::quick_actions() const {
  QVariantList list;
  for (const SidebarAction& a : snapshot_.quick_actions)
    list.append(QVariant::fromValue(QuickActionItem{qstr(a.id), qstr(a.glyph), qstr(a.icon), qstr(a.label), a.availability.enabled,
                                                    qstr(a.availability.tooltip)}));
  return list;
}

QList<int> ChannelSidebar::voice_participant_counts() const {
  QList<int> counts;
  for (const ChannelRow& row : voice_rows_.rows()) counts.append(static_cast<int>(row.participant_names.size()));
  return counts;
}

QVariantList ChannelSidebar::scope_menu() const { return menu_items(snapshot_.scope_menu); }

QString ChannelSidebar::hierarchy_error() const {
  if (snapshot_.hierarchy_error.empty()) return {};
  return QStringLiteral("Couldn't finish loading channels: ") + qstr(snapshot_.hierarchy_error);
}

namespace {
std::vector<KeyedListModel<ChannelRow>::Role> row_roles() {
  return {
      {"roomId", [](const ChannelRow& r) { return QVariant(qstr(r.room_id)); }},
      {"roomIndex", [](const ChannelRow& r) { return QVariant(static_cast<int>(r.index)); }},
      {"elementId", [](const ChannelRow& r) { return QVariant(qstr(r.element_id)); }},
      {"joined", [](const ChannelRow& r) { return QVariant(r.joined); }},
      {"nested", [](const ChannelRow& r) { return QVariant(r.nested); }},
      {"showActions", [](const ChannelRow& r) { return QVariant(r.show_actions); }},
      {"openEnabled", [](const ChannelRow& r) { return QVariant(r.open.enabled); }},
      {"openTooltip", [](const ChannelRow& r) { return QVariant(qstr(r.open.tooltip)); }},
      {"name", [](const ChannelRow& r) { return QVariant(qstr(r.name)); }},
      {"kind", [](const ChannelRow& r) { return kind_name(r.kind); }},
      {"section", [](const ChannelRow& r) { return QVariant(qstr(r.section)); }},
      {"unread", [](const ChannelRow& r) { return QVariant(r.unread_flag); }},
      {"badge", [](const ChannelRow& r) { return QVariant(static_cast<double>(r.highlights)); }},
      {"selected", [](const ChannelRow& r) { return QVariant(r.selected); }},
      {"menuOpen", [](const ChannelRow& r) { return QVariant(r.menu_open); }},
      {"menu", [](const ChannelRow& r) { return QVariant(menu_items(r.menu)); }},
      {"participants", [](const ChannelRow& r) {
        QVariantList people;
        for (const VoiceParticipant& p : r.participants)
          people.append(QVariant::fromValue(
              VoiceParticipantItem{qstr(p.user_id), qstr(p.display_name), avatar::avatar_variant(p.avatar), p.speaking}));
        return QVariant(people);
       }},
      {"encryption", [](const ChannelRow& r) { return QVariant(static_cast<int>(r.encryption)); }},
      {"presence", [](const ChannelRow& r) { return QVariant(r.presence ? static_cast<int>(*r.presence) : -1); }},
      {"avatar", [](const ChannelRow& r) { return avatar::avatar_variant(r.avatar); }},
      {"avatarText", [](const ChannelRow& r) { return QVariant(qstr(r.avatar_text)); }},
      {"avatarSeed", [](const ChannelRow& r) { return QVariant(r.avatar_seed ? qstr(*r.avatar_seed) : QString()); }},
      {"avatarSize", [](const ChannelRow& r) { return QVariant(static_cast<double>(r.avatar_size)); }},
  };
}
std::string row_key(const ChannelRow& r) { return r.room_id; }
}  // namespace

ChannelSidebar::ChannelSidebar(QObject* parent)
    : RegionView(parent),
      text_rows_(row_key, row_roles()),
      hierarchy_text_rows_(row_key, row_roles()),
      voice_rows_(row_key, row_roles()),
      hierarchy_voice_rows_(row_key, row_roles()) {}

bool ChannelSidebar::set_snapshot(ChannelSidebarSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause,
                        [this](const ChannelSidebarSnapshot&) {
                          text_rows_.apply(snapshot_.text_rows);
                          hierarchy_text_rows_.apply(snapshot_.hierarchy_text_rows);
                          voice_rows_.apply(snapshot_.voice_rows);
                          hierarchy_voice_rows_.apply(snapshot_.hierarchy_voice_rows);
                        });
}

bool ChannelSidebar::apply_row_patches(const SidebarRowPatches& patches, RenderCause cause) {
  bool changed = false;
  if (snapshot_.invite_count != patches.invite_count || snapshot_.mention_count != patches.mention_count) {
    snapshot_.invite_count = patches.invite_count;
    snapshot_.mention_count = patches.mention_count;
    changed = true;
  }
  // A joined room's row carries the room's place in the list, which a patch keeps: the places are
  // compared first, so the rows of a large space are passed over without comparing their ids.
  auto patch_for = [&](const ChannelRow& shown) -> const ChannelRow* {
    for (const ChannelRow& row : patches.rows)
      if (row.index == shown.index && row.room_id == shown.room_id) return &row;
    return nullptr;
  };
  struct Replaced {
    KeyedListModel<ChannelRow>* model;
    const ChannelRow* row;
    std::size_t at;
  };
  std::vector<Replaced> replaced;
  auto patch_list = [&](std::vector<ChannelRow>& rows, KeyedListModel<ChannelRow>& model) {
    if (patches.rows.empty()) return;
    for (std::size_t at = 0; at < rows.size(); ++at) {
      ChannelRow& shown = rows[at];
      const ChannelRow* patch = patch_for(shown);
      if (!patch) continue;
      ChannelRow row = *patch;
      row.element_id = shown.element_id;
      row.section = shown.section;
      row.nested = shown.nested;
      if (row == shown) continue;
      shown = std::move(row);
      replaced.push_back({&model, &shown, at});
      changed = true;
    }
  };
  patch_list(snapshot_.text_rows, text_rows_);
  patch_list(snapshot_.hierarchy_text_rows, hierarchy_text_rows_);
  patch_list(snapshot_.voice_rows, voice_rows_);
  patch_list(snapshot_.hierarchy_voice_rows, hierarchy_voice_rows_);
  if (!changed) return false;
  // As a changed snapshot's lists are applied: every list counts this render's changes alone.
  for (auto* model : {&text_rows_, &hierarchy_text_rows_, &voice_rows_, &hierarchy_voice_rows_}) model->clear_changes();
  for (const auto& [model, row, at] : replaced) {
    // The model holds the snapshot's rows in their order (unless a key repeated: then it is
    // searched), so the row is replaced where it is rather than found among every key.
    const auto& held = model->rows();
    if (at < held.size() && held[at].room_id == row->room_id)
      model->replace_at(at, *row);
    else
      model->replace(row_key(*row), *row);
  }
  rerender(cause);
  return true;
}

void ChannelSidebar::openRoom(const QString& room_id) {
  run([&](RootUpdate& u) { sidebar::open_room_by_id(u, room_id.toStdString()); });
}
void ChannelSidebar::openHierarchyRoom(const QString& room_id) {
  run([&](RootUpdate& u) { sidebar::open_hierarchy_room(u, room_id.toStdString()); });
}
void ChannelSidebar::chooseQuickAction(const QString& action_id) {
  run([&](RootUpdate& u) { sidebar::choose_quick_action(u, action_id.toStdString()); });
}
void ChannelSidebar::findConversation() {
  // The same way in as Ctrl+K, which also asks the window what holds it.
  run([](RootUpdate& u) { u.request(effect::DispatchAction{QStringLiteral("tovren::QuickSwitch")}); });
}
void ChannelSidebar::toggleHeaderMenu() {
  run([](RootUpdate& u) { sidebar::toggle_header_menu(u); });
}
void ChannelSidebar::toggleRoomMenu(const QString& room_id) {
  run([&](RootUpdate& u) { sidebar::toggle_room_menu(u, room_id.toStdString()); });
}

void ChannelSidebar::chooseRoomMenuEntry(const QString& room_id, const QString& entry_id) {
  run([&](RootUpdate& u) { sidebar::choose_room_menu_entry(u, room_id.toStdString(), entry_id.toStdString()); });
}
void ChannelSidebar::chooseScopeMenuEntry(const QString& entry_id) {
  run([&](RootUpdate& u) { sidebar::choose_scope_menu_entry(u, entry_id.toStdString()); });
}

void ChannelSidebar::leaveRoom(const QString& room_id) {
  run([&](RootUpdate& u) { sidebar::leave_room(u, room_id.toStdString()); });
}
void ChannelSidebar::showInvites() {
  run([](RootUpdate& u) { sidebar::show_invitations(u); });
}
void ChannelSidebar::showMentions() {
  run([](RootUpdate& u) { sidebar::show_mentions(u); });
}
void ChannelSidebar::retrySpaceHierarchy(const QString& space_id) {
  run([&](RootUpdate& u) { sidebar::refresh_space(u, space_id.toStdString()); });
}
void ChannelSidebar::keepRowsInOrder(QQuickItem* list_content) { sidebar::stack_rows_in_order(list_content); }
void ChannelSidebar::retryRoomList() {
  run([](RootUpdate& u) { sidebar::reload_rooms(u); });
}

}  // namespace tovren::ui
