/*
 * Turns rail snapshots into what QML reads, and QML calls into events. set_snapshot passes the new
 * snapshot to apply_snapshot, which stores it, lets the lambda refill both keyed models and then
 * signals `rendered`. The role tables given to the models in the constructor fix which fields a
 * delegate can see.
 */
#include "ui/rail/server_rail.h"

#include "ui/avatar/avatar_items.h"

namespace tovren::ui {

namespace {
// 99 gives "99" and 100 gives "99+". Zero gives "0", so a caller that wants no badge has to test
// for it first, as the `highlights` role does.
QString badge_text(std::uint64_t count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }
}  // namespace

// The first lambda of each model gives the key by which apply recognises a row across refreshes;
// the names in the table are what delegates bind to. For a space in OwnCall both `ownCall` and
// `callActive` are true, so a delegate must look at `ownCall` first to tell the two apart.
ServerRail::ServerRail(QObject* parent)
    : RegionView(parent),
      direct_([](const DirectRailItem& i) { return i.room_id; },
              {{"roomId", [](const DirectRailItem& i) { return QVariant(qstr(i.room_id)); }},
               {"elementId", [](const DirectRailItem& i) { return QVariant(qstr(i.element_id)); }},
               {"name", [](const DirectRailItem& i) { return QVariant(qstr(i.name)); }},
               {"avatarFor", [](const DirectRailItem& i) { return QVariant(qstr(i.avatar_for)); }},
               {"avatar", [](const DirectRailItem& i) { return avatar::avatar_variant(i.avatar); }},
               {"badge", [](const DirectRailItem& i) { return QVariant(badge_text(i.badge)); }},
               {"selected", [](const DirectRailItem& i) { return QVariant(i.selected); }}}),
      spaces_([](const SpaceRailItem& i) { return i.room_id; },
              {{"roomId", [](const SpaceRailItem& i) { return QVariant(qstr(i.room_id)); }},
               {"elementId", [](const SpaceRailItem& i) { return QVariant(qstr(i.element_id)); }},
               {"name", [](const SpaceRailItem& i) { return QVariant(qstr(i.name)); }},
               {"avatar", [](const SpaceRailItem& i) { return avatar::avatar_variant(i.avatar); }},
               {"highlights", [](const SpaceRailItem& i) { return QVariant(i.highlights ? badge_text(i.highlights) : QString()); }},
               {"unread", [](const SpaceRailItem& i) { return QVariant(i.unread); }},
               {"current", [](const SpaceRailItem& i) { return QVariant(i.current); }},
               {"ownCall", [](const SpaceRailItem& i) { return QVariant(i.call == SpaceCallState::OwnCall); }},
               {"callActive", [](const SpaceRailItem& i) { return QVariant(i.call != SpaceCallState::None); }}}) {}

bool ServerRail::set_snapshot(ServerRailSnapshot next, RenderCause cause) {
  // snapshot_ already holds the new value here; the unnamed argument is the previous one.
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const ServerRailSnapshot&) {
    std::vector<DirectRailItem> shown;
    // Items are copied, not moved: snapshot_ must stay whole for the next equality test. An item
    // that stops being shown becomes a row removal, and the other rows keep their delegates.
    for (const auto& item : snapshot_.direct_items)
      if (item.shown) shown.push_back(item);
    direct_.apply(std::move(shown));
    // Passes a copy, because apply moves rows out of its argument.
    spaces_.apply(snapshot_.space_items);
  });
}

void ServerRail::selectScope(const QString& scope) {
  emit event({ServerRailEvent::Kind::SelectScope, scope.toStdString()});
}
void ServerRail::openDirectMessage(const QString& room_id) {
  emit event({ServerRailEvent::Kind::OpenDirectMessage, room_id.toStdString()});
}
void ServerRail::openAddSpaceMenu() { emit event({ServerRailEvent::Kind::OpenAddSpaceMenu, {}}); }
void ServerRail::openRoomDirectory() { emit event({ServerRailEvent::Kind::OpenRoomDirectory, {}}); }
void ServerRail::openMentions() { emit event({ServerRailEvent::Kind::OpenMentions, {}}); }
void ServerRail::openSettings() { emit event({ServerRailEvent::Kind::OpenSettings, {}}); }
void ServerRail::spaceMenu(const QString& space_id, double x, double y, bool open) {
  emit event({ServerRailEvent::Kind::SpaceMenu, space_id.toStdString(), x, y, open});
}

void ServerRail::set_open_space_menu(std::optional<std::string> space_id) {
  if (space_id == open_space_menu_) return;
  open_space_menu_ = std::move(space_id);
  rerender();
}

}  // namespace tovren::ui
