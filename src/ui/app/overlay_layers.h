// The overlay layers of the main window: their ids and accessible titles, which one is on top
// (and so owns the keyboard and Escape), and Tab kept inside it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

class QQuickItem;

namespace tovren::ui {

struct OverlayLayerTitle {
  std::string_view id;
  std::string_view title;
};

inline constexpr std::array<OverlayLayerTitle, 16> overlay_layer_titles{{
    {"add-space-menu-layer", "Create or join a community"},
    {"settings-overlay", "Settings"},
    {"room-settings-overlay", "Conversation settings"},
    {"space-dialog-overlay", "Community actions"},
    {"message-editor-overlay", "Message editor"},
    {"pins-overlay", "Pinned messages"},
    {"thread-browser-popover", "Threads"},
    {"quick-switch-backdrop", "Jump to a conversation"},
    {"incoming-call-layer", "Incoming call"},
    {"verification-layer", "Verify an encrypted session"},
    {"user-profile-popup-layer", "User profile"},
    {"share-source-picker", "Choose what to share"},
    {"image-viewer", "Image preview"},
    {"image-editor", "Edit image"},
    {"video-viewer", "Video preview"},
    {"room-details-overlay", "Conversation details"},
}};

// The accessible title of a layer; every layer id the program uses is in the table.
std::string_view overlay_layer_title(std::string_view layer_id);

// Which layer states are present (each layer's own state lives with its dialog).
struct LayerStates {
  bool image_editor = false;
  bool video_viewer = false;
  bool image_viewer = false;
  bool room_details = false;
  bool share_source_picker = false;
  bool user_profile_popup = false;
  bool verification = false;
  bool ringing_incoming_call = false;
  bool quick_switcher = false;
  bool message_editor_overlay = false;
  bool thread_browser = false;
  bool pins = false;
  bool room_settings = false;
  std::optional<int> space_dialog_mode;  // 0 is the add-space menu
  bool settings_view = false;            // the main view shows the settings page
};

// The layer that owns the keyboard, by the fixed stacking order; none when no layer is open.
std::optional<std::string_view> topmost_overlay_layer(const LayerStates& states);

// Moves focus one control forward or back inside the layer whose outermost item is `container`,
// wrapping at its ends through the container and its end sentinel. Returns the focused item.
QQuickItem* cycle_focus_in_layer(QQuickItem* container, QQuickItem* end_sentinel, bool backwards);

// Whether `item` lies inside `container`.
bool contains_item(const QQuickItem* container, const QQuickItem* item);

}  // namespace tovren::ui
