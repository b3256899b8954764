#include "ui/keyboard/quick_switch_toggle.h"

#include "ui/quick_switch/quick_switch_handlers.h"
#include "ui/app/root_update.h"
#include "ui/search/search_handlers.h"

namespace tovren::ui {

QuickSwitchToggle toggle_quick_switch(RootUpdate& u, const QuickSwitchWindow& window) {
  RootState& state = u.state;
  const LayerStates& layers = state.layers;
  // The message search panel makes way first, whether the switcher then opens or not.
  search::close_search_panel(u);
  // Layers that hold the window keep the switcher as it is, open or closed.
  if (layers.share_source_picker || layers.user_profile_popup || window.incoming_call) return QuickSwitchToggle::Refused;
  if (layers.quick_switcher) {
    quick_switch::dismiss_quick_switch(u);  // the layer stack gives the focus back
    return QuickSwitchToggle::Closed;
  }
  if (!state.session) return QuickSwitchToggle::Refused;
  if (window.kit_dialog_open || layers.verification || layers.space_dialog_mode || layers.room_settings)
    return QuickSwitchToggle::Refused;
  quick_switch::open_quick_switch(u);
  return QuickSwitchToggle::Opened;
}

}  // namespace tovren::ui
