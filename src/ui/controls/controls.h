// The rules behind the shared control building blocks: the deleted-message card, tooltip
// placement, the overlay entrance animation and the raised centre column.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui::controls {

// The reason of a deleted message's body ("Message deleted: <reason>"), trimmed; none when the
// body has no reason (or only white space after the colon).
std::optional<std::string> deleted_message_reason(const std::string& body);

// The overlay entrance at linear progress t (0..1): opacity and top inset.
struct LayerFrame {
  double opacity = 1;
  double top = 0;
};
LayerFrame layer_entrance_frame(double t, bool closing, double base_offset);
// The animation id: the name, "-", and "true" or "false".
std::string layer_animation_id(const std::string& name, bool closing);

// Space above a dialog in the raised centre column (45% of the free height).
double raised_column_space_above(double inner_height, double content_height);

}  // namespace tovren::ui::controls
