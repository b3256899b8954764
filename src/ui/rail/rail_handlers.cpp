/*
 * Translates the rail's events into navigation, page openings and effects on the root state. Most
 * handlers pass straight to the module that owns the page; only the tooltip is changed here.
 */
#include "ui/rail/rail_handlers.h"

#include "base/short_texts.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/directory/directory_handlers.h"
#include "ui/panes/mentions_inbox.h"
#include "ui/app/root_update.h"

namespace tovren::ui::rail {

void select_scope(RootUpdate& u, const std::string& scope) {
  // Home is the default scope, so "home" needs no branch. Any other text except "direct" is taken
  // as a space id without a lookup.
  NavigationScope next;
  if (scope == "direct") next = {NavigationScope::Kind::Direct, {}};
  else if (scope != "home") next = {NavigationScope::Kind::Space, scope};
  navigation::navigate_to_room(u, std::move(next), std::nullopt);
}

void open_direct_message(RootUpdate& u, const std::string& room_id) {
  navigation::navigate_to_room(u, {NavigationScope::Kind::Direct, {}}, room_id);
}

void open_mentions(RootUpdate& u) { panes::show_mentions_inbox(u); }

void open_add_space_menu(RootUpdate& u) { u.request(effect::OpenAddSpaceMenu{}); }

// Does nothing unless the space dialog is open, so a menu that did not appear leaves the label in
// place.
void cover_tooltip_with_space_menu(RootUpdate& u) {
  // The menu covers the rail: its floating label would stay above the menu's dimmed window.
  if (u.state.layers.space_dialog_mode) u.state.rail.tooltip.reset();
}

void open_room_directory(RootUpdate& u) { directory::open_discover_page(u); }

void hover_item(RootUpdate& u, const std::string& item_id, const std::string& label, float y, bool hovered) {
  auto& tip = u.state.rail.tooltip;
  // Entering replaces whatever label is there, so moving from one item to the next needs no leave
  // in between.
  if (hovered) tip = RailTooltip{item_id, label, y};
  else if (tip && tip->item_id == item_id) tip.reset();
}

}  // namespace tovren::ui::rail
