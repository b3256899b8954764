/*
 * Computes what the two media layers draw from the root state, which it leaves unchanged. Without
 * a viewer, or without a picture in the editor, the default snapshot with open false comes back.
 * The editor part lays the picture out behind a fixed crop window and takes its side from the same
 * crop_geometry that sets the handlers' preview_side, so drawing and dragging agree on scale.
 */
#include <algorithm>
#include <cmath>

#include "ui/layers/layer_dismissal.h"
#include "ui/media/media_snapshot.h"
#include "ui/media/picture_editor_handlers.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"
#include "ui/labels/member_names.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui {

namespace {

// "@ann:host" gives "ann"; an id without the sign or the colon loses nothing for that part.
std::string localpart_of(const std::string& user_id) {
  std::string out = user_id.starts_with('@') ? user_id.substr(1) : user_id;
  if (auto colon = out.find(':'); colon != std::string::npos) out.resize(colon);
  return out;
}

// Tries the message's own display name, then the selected room's member list, then the local part
// of the id. An empty name counts as missing.
std::string sender_name(const RootState& root, const ChatMessage& m) {
  const RoomSummary* room = root.selected_room();
  const std::shared_ptr<const RoomNames> names = room_names_of(room ? std::span(room->members) : std::span<const MemberSummary>());
  if (m.sender_display_name && !m.sender_display_name->empty()) return names->drawn(m.sender, *m.sender_display_name);
  if (room)
    for (const MemberSummary& member : room->members)
      if (member.user_id == m.sender && !member.name.empty()) return names->drawn(m.sender, member.name);
  return drawn_name(localpart_of(m.sender));
}

}  // namespace

ImageViewerSnapshot build_image_viewer_snapshot(const RootState& root) {
  ImageViewerSnapshot s;
  const auto& viewer = root.media.image_viewer;
  if (!viewer) return s;
  s.open = true;
  s.closing = is_layer_closing(root, "image-viewer");
  s.zoomed = viewer->zoomed;
  s.file = viewer->file;
  s.picture = viewer->picture;
  s.sender_name = sender_name(root, viewer->message);
  s.sender_id = viewer->message.sender;
  s.time_text = message_time_text(viewer->message.timestamp);
  s.avatar = loaded_image(root, viewer->message.sender_avatar_url);
  // A viewport of 1000 by 700 gives a box of 960 by 600 and a zoomed width of 1920; the floor of
  // 40 keeps the sizes positive in a tiny viewport.
  s.max_width = std::max(root.media.viewport_width - 40, 40.0);
  s.max_height = std::max(root.media.viewport_height - 100, 40.0);
  s.zoomed_width = 2 * s.max_width;
  s.offset_x = viewer->scroll.offset.x;
  s.offset_y = viewer->scroll.offset.y;
  return s;
}

PictureEditorSnapshot build_picture_editor_snapshot(const RootState& root) {
  PictureEditorSnapshot s;
  const auto& editor = root.media.picture_editor;
  if (!editor || !editor->picture) return s;
  s.open = true;
  s.busy = editor->busy;
  s.preview = editor->preview;
  const media::CropGeometry geometry = media::crop_geometry(editor->viewport_width, editor->viewport_height);
  s.card_width = geometry.card_width;
  s.side = geometry.side;
  const PictureCrop& crop = editor->crop;
  // Screen pixels per image pixel, the inverse of crop_scale. For 800 by 600 at zoom 2 and side
  // 240 it is 240 * 2 / 600 = 0.8. The 1.0 floor prevents a division by zero.
  const double k = s.side * crop.zoom / std::max(1.0, std::min(crop.width, crop.height));
  s.crop_x = (s.card_width - s.side) / 2;
  s.crop_y = 40;
  // Places the crop centre in the middle of the crop window. With a card width of 430 in that
  // example, crop_x is 95 and a centre x of 400 gives 95 + 120 - 320 = -105.
  s.picture_x = s.crop_x + s.side / 2 - crop.center.x * k;
  s.picture_y = s.crop_y + s.side / 2 - crop.center.y * k;
  s.picture_width = crop.width * k;
  s.picture_height = crop.height * k;
  const RoomSummary* room = editor->target_room_id ? root.room_by_id(*editor->target_room_id) : nullptr;
  s.corner_radius = room && room->kind == RoomKind::Space ? 0.2 * s.side : 9999;
  s.zoom = crop.zoom;
  s.percent = std::to_string(static_cast<long long>(std::lround(crop.zoom * 100))) + "%";
  s.error = editor->error.value_or("");
  s.apply_label = editor->busy ? "Uploading…" : "Apply";
  return s;
}

}  // namespace tovren::ui
