#include "ui/rail/rail_handlers.h"

#include "short_texts.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/root/room_rules.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_handlers.h"

namespace tovren::ui::rail {

void select_scope(RootUpdate& u, const std::string& scope) {
  RootState& state = u.state;
  if (scope == "home") state.scope = {NavigationScope::Kind::Home, {}};
  else if (scope == "direct") state.scope = {NavigationScope::Kind::Direct, {}};
  else state.scope = {NavigationScope::Kind::Space, scope};
  if (state.scope.kind == NavigationScope::Kind::Space) refresh_space_hierarchy(u, scope, false);
  ScopeIndex index(state);
  for (std::size_t i = 0; i < state.rooms.size(); ++i) {
    if (index.in_scope(state.scope, state.rooms[i])) {
      sidebar::select_room_at(u, i);
      return;
    }
  }
  state.main_view = MainView::Home;
  state.selected_room_id.reset();
}

void open_direct_message(RootUpdate& u, const std::string& room_id) {
  u.state.scope = {NavigationScope::Kind::Direct, {}};
  sidebar::open_room(u, room_id);
}

void open_mentions(RootUpdate& u) { u.state.main_view = MainView::Mentions; }

void open_room_directory(RootUpdate& u) {
  u.state.main_view = MainView::Directory;
  start_directory_search(u);
}

void start_directory_search(RootUpdate& u) {
  DirectoryState& directory = u.state.directory;
  directory.active_term = trimmed(u.state.text_mirrors["directory_search"]);
  directory.room_results.clear();
  directory.space_results.clear();
  directory.server_results.clear();
  directory.searching = true;
  ++directory.generation;
  u.effect([term = QString::fromStdString(directory.active_term), server = QString::fromStdString(directory.server),
            generation = directory.generation](Tovren& t) { emit t.directorySearchRequested(term, server, generation); });
}

void hover_item(RootUpdate& u, const std::string& item_id, const std::string& label, float y, bool hovered) {
  auto& tip = u.state.rail.tooltip;
  if (hovered) tip = RailTooltip{item_id, label, y};
  else if (tip && tip->item_id == item_id) tip.reset();
}

void space_menu(RootUpdate& u, const std::string& space_id, double x, double y, bool open) {
  auto& menu = u.state.rail.open_space_menu;
  if (open) menu = OpenSpaceMenu{space_id, x, y};
  else if (menu && menu->space_id == space_id) menu.reset();
}

}  // namespace tovren::ui::rail
