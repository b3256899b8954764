// The user widget's snapshot from the root state and the call, and the texts it draws.
#pragma once

#include <string>

#include "call/call_controller.h"
#include "ui/app/root_state.h"
#include "ui/labels/labels.h"
#include "ui/user_widget/user_widget_snapshot.h"

namespace tovren::ui {

UserWidgetSnapshot build_user_widget_snapshot(const RootState& root, const CallSnapshot& call);

// The height of the widget's box at a text size (80 to 160 percent): 58 px at 100 % without a
// call, 181 px with one (connecting counts); the rows grow with the text, never below their size.
float user_widget_frame_height(int text_percent, bool in_call);
// The height a column under the widget (the sidebar, the discover page's list) keeps free after its
// last row: the widget's frame at that text size and 16 px more.
float user_widget_footer_reserve(int text_percent, bool in_call);

// The line under the name: "In voice" during a call, else the presence.
std::string user_widget_status_text(const UserWidgetSnapshot& s);
// The voice panel's first line and encryption notice.
std::string voice_status_text(const UserWidgetSnapshot& s);
std::string media_encryption_text(std::optional<bool> encrypted);

// One audio control (the microphone's or the speaker's): ids, label, icons and whether its menu is open.
struct AudioControlLook {
  std::string group_id, toggle_id, chevron_id;
  std::string toggle_label, chevron_label;
  std::string icon;          // the toggle's icon name
  std::string chevron_icon;  // chevron-up while its menu is open
  bool active = false;
  bool menu_open = false;
};
AudioControlLook audio_control_look(const UserWidgetSnapshot& s, DeviceMenu kind);

}  // namespace tovren::ui
