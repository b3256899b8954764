/*
 * Builds what the quick switcher draws from the root state. The results arrive already filtered,
 * ordered and cut to the list limit; here each one gets its texts, selection mark and icon. The
 * icon is a loaded picture where there is one, otherwise a coloured initial or a symbol.
 */
#include "ui/avatar/generated_avatar.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/window_avatars/quick_switch_avatar.h"
#include "ui/quick_switch/quick_switch_candidates.h"
#include "ui/quick_switch/quick_switch_handlers.h"
#include "ui/quick_switch/quick_switch_snapshot.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

namespace {

QuickSwitchRowIcon row_icon(const RootState& root, const QuickSwitchAvatar& a) {
  QuickSwitchRowIcon icon;
  icon.square = a.kind == RoomKind::Space;
  // A picture that isn't loaded gives an empty handle, and the row falls through to an initial or
  // symbol.
  if (AvatarHandle picture = loaded_image(root, a.image_source)) {
    icon.form = QuickSwitchRowIcon::Form::Picture;
    icon.picture = std::move(picture);
  } else if (a.kind == RoomKind::Space || a.kind == RoomKind::Direct) {
    icon.form = QuickSwitchRowIcon::Form::Initial;
    icon.initial = a.initial;
    const avatar::AvatarColours colours = avatar::build_generated_avatar_colours(a.colour_seed);
    icon.tile_colour = colours.background;
    icon.letter_colour = colours.foreground;
  } else {
    icon.form = QuickSwitchRowIcon::Form::Symbol;
    icon.symbol = a.kind == RoomKind::Voice ? "speaker" : "hash";
  }
  return icon;
}

}  // namespace

std::string quick_switch_footer(std::size_t match_count) {
  // Exactly the limit still shows the key hints, since nothing is left out; one match more
  // switches to the counts.
  if (match_count <= quick_switch_list_limit) return "↑ ↓ to select · Enter to open · Esc to close";
  return "Showing " + std::to_string(quick_switch_list_limit) + " of " + std::to_string(match_count) +
         " matches · Keep typing to narrow the list";
}

QuickSwitchSnapshot build_quick_switch_snapshot(const RootState& root) {
  QuickSwitchSnapshot s;
  s.open = root.layers.quick_switcher;
  // A closed switcher yields an otherwise default snapshot, without building any rows.
  if (!s.open) return s;
  const QuickSwitchState& q = root.quick_switch;
  s.closing = is_layer_closing(root, quick_switch::layer_id);
  s.highlighted = q.highlighted;
  // `total` counts the matches before the cut, so it can exceed the number of rows.
  s.footer = quick_switch_footer(q.total);
  s.rows.reserve(q.results.size());
  for (std::size_t i = 0; i < q.results.size(); ++i) {
    const QuickSwitchCandidate& c = q.results[i];
    QuickSwitchRow row;
    // The id follows the position, not the room, so after a new query the same id can stand for
    // another room.
    row.element_id = "quick-switch-" + std::to_string(i);
    row.room_id = c.room_id;
    row.title = c.title;
    row.subtitle = c.subtitle;
    row.accessible_label = c.title + " — " + c.subtitle;
    row.selected = i == q.highlighted;
    row.icon = row_icon(root, quick_switch_entry_avatar(root, c));
    s.rows.push_back(std::move(row));
  }
  return s;
}

}  // namespace tovren::ui
