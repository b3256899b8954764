#include "ui/links/link_handlers.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <algorithm>

#include "ui/join/join_handlers.h"
#include "ui/links/matrix_link.h"
#include "ui/session_port/room_links.h"
#include "ui/regions/control_availability.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/root/room_rules.h"
#include "ui/root/text_inputs.h"
#include "ui/root/tovren.h"
#include "ui/root/view_utilities.h"
#include "ui/timeline/history_jump.h"

namespace tovren::ui::links {

namespace {

const RoomSummary* joined_room(const RootState& state, const std::string& target) {
  for (const RoomSummary& room : state.rooms) {
    if (room.membership != "join") continue;
    if (room.id == target || room.canonical_alias == target ||
        std::find(room.addresses.begin(), room.addresses.end(), target) != room.addresses.end())
      return &room;
  }
  return nullptr;
}

// A room of the list: a space without an event is shown as its scope; anything else in its scope.
void open_room(RootUpdate& u, const RoomSummary& room, const std::optional<std::string>& event_id) {
  const std::string id = room.id;
  if (room.kind == RoomKind::Space && !event_id) {
    navigation::navigate_to_room(u, {NavigationScope::Kind::Space, id}, std::nullopt);
    return;
  }
  navigation::navigate_to_room(u, link_scope(u.state, room), id);
  // Event links: the room opened, its message is brought into view and highlighted.
  if (event_id && u.state.selected_room_id == id) timeline::jump_to_event(u, *event_id);
}

// A room the account has not joined: the join dialog with the address filled in.
void offer_join(RootUpdate& u, const std::string& address) {
  join::open_join_dialog(u);
  if (!join::join_dialog_open(u.state)) return;
  u.state.text_mirrors[join::address_input] = address;
  u.effect([text = QString::fromStdString(address)](Tovren& t) {
    if (TextInputState* input = t.input(QString::fromLatin1(join::address_input))) input->replace_text(text);
  });
}

// An alias of no joined room: the homeserver names its room first.
void resolve_alias(RootUpdate& u, std::uint64_t generation, const MatrixLinkTarget& target) {
  if (!u.state.session) return;
  u.state.status_text = "Opening " + target.id + "…";
  u.start("resolve_room_alias",
          [session = u.state.session, generation, alias = target.id] { return port::resolve_room_alias(session, generation, alias); },
          [generation, shown = u.state.selected_room_id, alias = target.id, event = target.event_id](
              RootUpdate& next, Result<std::string>&& room_id, std::uint64_t) {
            apply_resolved_alias(next, generation, shown, alias, event, std::move(room_id));
          });
}

}  // namespace

NavigationScope link_scope(const RootState& state, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return {NavigationScope::Kind::Direct, {}};
  for (const RoomSummary& space : state.rooms) {
    if (space.kind != RoomKind::Space) continue;
    NavigationScope scope{NavigationScope::Kind::Space, space.id};
    if (room_in_scope(state, scope, room)) return scope;
  }
  return {};
}

void open_link(RootUpdate& u, const std::string& link, double /*x*/, double /*y*/) {
  std::optional<MatrixLinkTarget> target = parse_matrix_link(link);
  if (!target) {
    open_link_on_desktop(u, link);
    return;
  }
  if (target->kind == MatrixLinkTarget::Kind::User) {
    // The profile card is not drawn yet: say so rather than open a layer nobody sees.
    u.state.status_text = not_available_yet("The profile card").tooltip;
    return;
  }
  const std::uint64_t generation = ++u.state.link_generation;
  if (const RoomSummary* room = joined_room(u.state, target->id)) {
    open_room(u, *room, target->event_id);
    return;
  }
  if (target->id.starts_with('#')) {
    resolve_alias(u, generation, *target);
    return;
  }
  // A room id keeps the link's servers and event in the address.
  offer_join(u, link);
}

void apply_resolved_alias(RootUpdate& u, std::uint64_t generation, const std::optional<std::string>& shown_room,
                          const std::string& alias, const std::optional<std::string>& event_id, Result<std::string> room_id) {
  if (generation != u.state.link_generation || shown_room != u.state.selected_room_id) return;
  if (room_id)
    if (const RoomSummary* room = joined_room(u.state, *room_id)) {
      open_room(u, *room, event_id);
      return;
    }
  // The opening notice stays; the dialog says the rest.
  offer_join(u, alias);
}

void open_link_on_desktop(RootUpdate& u, const std::string& link) {
  std::optional<QUrl> url = desktop_link(link);
  if (!url) return;
  u.effect([url = *url](Tovren&) { QDesktopServices::openUrl(url); });
}

std::string link_menu_open_label(const std::string& link) {
  std::optional<MatrixLinkTarget> target = parse_matrix_link(link);
  if (!target) return "Open link";
  if (target->kind == MatrixLinkTarget::Kind::User) return "Open profile";
  return target->event_id ? "Go to message" : "Open room";
}

void copy_link(RootUpdate& u, const std::string& link) {
  u.effect([text = QString::fromStdString(link)](Tovren&) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(text);
  });
}

}  // namespace tovren::ui::links
