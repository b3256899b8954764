/*
 * Turns sidebar snapshots into what QML shows and QML calls into event signals. A new snapshot
 * goes through apply_snapshot, and the channel rows are then passed to a list model keyed by room
 * id. The invokable methods change no state here; they only emit a request.
 */
#include "ui/sidebar/channel_sidebar.h"

#include <QVariantList>

#include "ui/avatar/avatar_items.h"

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
  // Reached only by a value outside the listed kinds, which is then named as a text room.
  return QStringLiteral("text");
}
}  // namespace

// The first function gives each row's key, the room id; the table maps the role names QML uses to
// values read from a row.
ChannelSidebar::ChannelSidebar(QObject* parent)
    : RegionView(parent),
      rows_([](const ChannelRow& r) { return r.room_id; },
            {{"roomId", [](const ChannelRow& r) { return QVariant(qstr(r.room_id)); }},
             {"name", [](const ChannelRow& r) { return QVariant(qstr(r.name)); }},
             {"kind", [](const ChannelRow& r) { return kind_name(r.kind); }},
             {"section", [](const ChannelRow& r) { return QVariant(qstr(r.section)); }},
             {"unread", [](const ChannelRow& r) { return QVariant(r.unread_flag); }},
             {"badge", [](const ChannelRow& r) {
                // No highlights give an empty badge and larger counts stop at 99: 7 shows "7", 250
                // shows "99".
                return QVariant(r.highlights ? QString::number(std::min<std::uint64_t>(r.highlights, 99)) : QString());
              }},
             {"selected", [](const ChannelRow& r) { return QVariant(r.selected); }},
             {"menuOpen", [](const ChannelRow& r) { return QVariant(r.menu_open); }},
             {"participants", [](const ChannelRow& r) {
                QVariantList names;
                for (const auto& n : r.participant_names) names.append(qstr(n));
                return QVariant(names);
              }},
             {"avatar", [](const ChannelRow& r) { return avatar::avatar_variant(r.avatar); }}}) {}

bool ChannelSidebar::set_snapshot(ChannelSidebarSnapshot next, RenderCause cause) {
  // The callback reads snapshot_ and not its argument, so it relies on the new snapshot being
  // stored before it runs.
  return apply_snapshot(snapshot_, std::move(next), cause,
                        [this](const ChannelSidebarSnapshot&) { rows_.apply(snapshot_.rows); });
}

void ChannelSidebar::openRoom(const QString& room_id) {
  emit event({ChannelSidebarEvent::Kind::OpenRoomById, room_id.toStdString(), {}});
}
void ChannelSidebar::toggleHeaderMenu() { emit event({ChannelSidebarEvent::Kind::ToggleHeaderMenu, {}, {}}); }
void ChannelSidebar::toggleRoomMenu(const QString& room_id) {
  emit event({ChannelSidebarEvent::Kind::ToggleRoomMenu, room_id.toStdString(), {}});
}
void ChannelSidebar::openQuickSwitcher() { emit event({ChannelSidebarEvent::Kind::QuickSwitcher, {}, {}}); }

bool UserWidget::set_snapshot(UserWidgetSnapshot next, RenderCause cause) {
  // There is no list model to update, so the callback is empty.
  return apply_snapshot(snapshot_, std::move(next), cause, [](const UserWidgetSnapshot&) {});
}

QVariant UserWidget::avatar() const { return avatar::avatar_variant(snapshot_.avatar); }

}  // namespace tovren::ui
