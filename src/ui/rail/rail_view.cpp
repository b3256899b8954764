/*
 * Presents the rail's snapshot to QML and sends its events back. Direct chats and spaces each have
 * a keyed list model, refilled whenever a snapshot is applied, while the snapshot itself keeps the
 * direct chats that are not drawn. The invokable methods convert Qt strings to UTF-8 and run a
 * rail or settings handler as a step on the root state; the release page is the exception and goes
 * directly to the desktop.
 */
#include "ui/settings/settings_window_handlers.h"
#include "ui/rail/rail_view.h"

#include <QDesktopServices>
#include <QUrl>

#include <tovren/build_config.h>

#include "ui/avatar/avatar_items.h"
#include "ui/rail/rail_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

namespace {
// A badge count as QML reads it; the badge's text comes from the count ("99+" from 100 on).
QVariant badge_count(std::uint64_t count) { return QVariant(static_cast<double>(count)); }
}  // namespace

// The full sentence for a space's voice mark; empty when there is no call, as is the shorter
// tooltip text below.
QString space_voice_label(SpaceCallState call) {
  switch (call) {
    case SpaceCallState::OwnCall: return QStringLiteral("Your voice channel is in this space");
    case SpaceCallState::CallActive: return QStringLiteral("Voice active in this space");
    case SpaceCallState::None: break;
  }
  return {};
}

// Takes the same cases as space_voice_label, so a new call state needs a text in both.
QString space_voice_tooltip(SpaceCallState call) {
  switch (call) {
    case SpaceCallState::OwnCall: return QStringLiteral("Your voice channel");
    case SpaceCallState::CallActive: return QStringLiteral("Voice active");
    case SpaceCallState::None: break;
  }
  return {};
}

// Both models are keyed by room id, so a row stands for the same chat or space even when its
// position changes. callActive is also true for the user's own call: OwnCall sets both ownCall and
// callActive, CallActive only the second. Counts travel as doubles, the number type of QML, which
// is exact up to 2^53. tooltipY is the item's y from the builder, so label and item move together.
ServerRail::ServerRail(QObject* parent)
    : RegionView(parent),
      direct_([](const DirectRailItem& i) { return i.room_id; },
              {{"roomId", [](const DirectRailItem& i) { return QVariant(qstr(i.room_id)); }},
               {"elementId", [](const DirectRailItem& i) { return QVariant(qstr(i.element_id)); }},
               {"name", [](const DirectRailItem& i) { return QVariant(qstr(i.name)); }},
               {"avatarFor", [](const DirectRailItem& i) { return QVariant(qstr(i.avatar_for)); }},
               {"avatar", [](const DirectRailItem& i) { return avatar::avatar_variant(i.avatar); }},
               {"badgeCount", [](const DirectRailItem& i) { return badge_count(i.badge); }},
               {"selected", [](const DirectRailItem& i) { return QVariant(i.selected); }},
               {"pointerOn", [](const DirectRailItem& i) { return QVariant(i.hovered); }},
               {"tooltipY", [](const DirectRailItem& i) { return QVariant(static_cast<double>(i.y)); }}}),
      spaces_([](const SpaceRailItem& i) { return i.room_id; },
              {{"roomId", [](const SpaceRailItem& i) { return QVariant(qstr(i.room_id)); }},
               {"elementId", [](const SpaceRailItem& i) { return QVariant(qstr(i.element_id)); }},
               {"name", [](const SpaceRailItem& i) { return QVariant(qstr(i.name)); }},
               {"avatar", [](const SpaceRailItem& i) { return avatar::avatar_variant(i.avatar); }},
               {"highlights", [](const SpaceRailItem& i) { return badge_count(i.highlights); }},
               {"unread", [](const SpaceRailItem& i) { return QVariant(i.unread); }},
               {"current", [](const SpaceRailItem& i) { return QVariant(i.current); }},
               {"ownCall", [](const SpaceRailItem& i) { return QVariant(i.call == SpaceCallState::OwnCall); }},
               {"callActive", [](const SpaceRailItem& i) { return QVariant(i.call != SpaceCallState::None); }},
               {"voiceLabel", [](const SpaceRailItem& i) { return QVariant(space_voice_label(i.call)); }},
               {"voiceTooltip", [](const SpaceRailItem& i) { return QVariant(space_voice_tooltip(i.call)); }},
               {"pointerOn", [](const SpaceRailItem& i) { return QVariant(i.hovered); }},
               {"tooltipY", [](const SpaceRailItem& i) { return QVariant(static_cast<double>(i.y)); }}}) {}

bool ServerRail::set_snapshot(ServerRailSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const ServerRailSnapshot&) {
    // Only chats with a slot reach the model. With three direct chats of which one is shown, QML
    // sees one row, while the snapshot still holds all three.
    std::vector<DirectRailItem> shown;
    for (const auto& item : snapshot_.direct_items)
      if (item.shown) shown.push_back(item);
    direct_.apply(std::move(shown));
    spaces_.apply(snapshot_.space_items);
  });
}

// The step captures the argument by reference, so it is valid only while this call lasts; run has
// to execute it before returning. The same holds for openDirectMessage and hoverItem.
void ServerRail::selectScope(const QString& scope) {
  run([&](RootUpdate& u) { rail::select_scope(u, scope.toStdString()); });
}
void ServerRail::openDirectMessage(const QString& room_id) {
  run([&](RootUpdate& u) { rail::open_direct_message(u, room_id.toStdString()); });
}
void ServerRail::openRoomDirectory() {
  run([](RootUpdate& u) { rail::open_room_directory(u); });
}
void ServerRail::openAddSpaceMenu() {
  run([](RootUpdate& u) { rail::open_add_space_menu(u); });
}
// Settings belong to their own module, so this step bypasses the rail's handlers.
void ServerRail::openSettings() {
  run([](RootUpdate& u) { settings::open_media_settings(u); });
}
void ServerRail::openMentions() {
  run([](RootUpdate& u) { rail::open_mentions(u); });
}
// QML sends both enter and leave through here, told apart by the last argument. The position is
// narrowed to float, the type the tooltip and the snapshot use.
void ServerRail::hoverItem(const QString& item_id, const QString& label, qreal y, bool hovered) {
  run([&](RootUpdate& u) { rail::hover_item(u, item_id.toStdString(), label.toStdString(), static_cast<float>(y), hovered); });
}
// No step is run, since the root state does not change. The address is a build-time constant read
// as Latin-1, which suffices for an ASCII URL.
void ServerRail::openReleasePage() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(build::website_url))); }

}  // namespace tovren::ui
