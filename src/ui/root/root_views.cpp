// The root's views made and their regions listed, each from its entry in root_views.h.
#include <type_traits>

#include "ui/composer/composer_builder.h"
#include "ui/dialogs/room_settings/room_settings_builder.h"
#include "ui/dialogs/space/space_dialog_builder.h"
#include "ui/dialogs/verification/verification_snapshot.h"
#include "ui/layers/layers_builder.h"
#include "ui/notifications/notification_popup_builder.h"
#include "ui/panes/mentions_pane.h"
#include "ui/preview/join_preview_builder.h"
#include "ui/profile_popup/profile_popup_builder.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/root/tovren.h"
#include "ui/search/search_builder.h"

namespace tovren::ui {

namespace {
// A view whose constructor takes its parent alone; any other is made by make_views itself.
template <typename View>
void make_alone(QPointer<View>& slot, QObject* parent) {
  if constexpr (std::is_constructible_v<View, QObject*>) slot = new View(parent);
}
}  // namespace

void Tovren::make_views() {
#define TOVREN_MAKE_VIEW(Type, qml_name, name, ...) make_alone(name##_, this);
  TOVREN_ROOT_VIEWS(TOVREN_MAKE_VIEW)
#undef TOVREN_MAKE_VIEW
  // Emoji: each list has its picker (the composer under the list opens it too), both on one search
  // box; the thread pane's timeline is a list of its own, whose picker serves the pane.
  emoji_picker_->set_search_input(input(InputName::EmojiSearch));
  thread_emoji_picker_->set_search_input(input(InputName::EmojiSearch));
  thread_emoji_picker_->set_serves_thread(true);
  thread_timeline_->serve_thread_pane();
  // The composers type into their own inputs, which their ":name" lists complete; the thread
  // pane's reply composer has the room composer's controls.
  composer_ = new ComposerView(input(InputName::Composer), this);
  thread_composer_ = new ComposerView(input(InputName::ThreadComposer), this);
  thread_composer_->serve_thread_pane();
  emoji_suggestions_->set_input(input(InputName::Composer));
  thread_emoji_suggestions_->set_input(input(InputName::ThreadComposer));

  // The inputs the other views draw.
  join_dialog_->set_address_input(input(InputName::SpaceAddress));
  room_settings_->set_inputs([this](InputName name) { return input(name); });
  member_list_->set_inputs(input(InputName::MemberSearch), input(InputName::MemberInvite));
  space_dialog_->set_inputs(input(InputName::SpaceName), input(InputName::SpaceTopic), input(InputName::SpaceAddress),
                            input(InputName::SpaceAlias), input(InputName::SpaceFounders));
  discover_->set_inputs(input(InputName::DirectorySearch), input(InputName::DirectoryServer));
  quick_switch_->set_query_input(input(InputName::QuickSwitch));
  threads_view_->set_inputs(input(InputName::ThreadFilter), input(InputName::ThreadComposer));
  settings_window_->set_display_name_input(input(InputName::DisplayName));
  settings_window_->set_security_inputs(input(InputName::AccountPassword), input(InputName::RecoverySecret));
  settings_window_->set_device_inputs(input(InputName::DeviceName), input(InputName::DevicePassword));

  // The call chat's toggle flips the root's flag; the room's column and the call bar follow it.
  connect(call_bar_, &CallBar::chatToggleRequested, this,
          [this] { update([this](RootUpdate&) { call_chat_hidden_ = !call_chat_hidden_; }); });
}

template <typename View, typename Push>
void Tovren::add_region(QPointer<View>& view, PushedIn pushed_in, Push push) {
  if constexpr (std::is_member_function_pointer_v<Push>) {
    region_pushes_.push_back({pushed_in, [this, push](const CallSnapshot& call, RenderCause cause) { (this->*push)(call, cause); }});
  } else {
    region_pushes_.push_back({pushed_in, [this, &view, push](const CallSnapshot& call, RenderCause cause) {
                                if constexpr (std::is_invocable_v<Push, const RootState&, const CallSnapshot&>)
                                  view->set_snapshot(push(state_, call), cause);
                                else
                                  view->set_snapshot(push(state_), cause);
                              }});
  }
}

void Tovren::list_regions() {
#define TOVREN_LIST_REGION(Type, qml_name, name, pushed_in, push, ...) add_region(name##_, PushedIn::pushed_in, push);
  TOVREN_ROOT_VIEWS(TOVREN_LIST_REGION)
#undef TOVREN_LIST_REGION
  // The pop-out call viewer's window, while one is open.
  region_pushes_.push_back({PushedIn::WholePushOnly, [this](const CallSnapshot&, RenderCause) { push_call_viewer_snapshot(); }});
  // Last: the focus follows the layers this push opened or closed.
  region_pushes_.push_back({PushedIn::EveryPush, [this](const CallSnapshot&, RenderCause) { track_layer_focus(*this); }});
}

}  // namespace tovren::ui
