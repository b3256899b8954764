// An attachment preview as AttachmentPreview.qml reads it: an empty map for a message without
// media, else its parts ("picture", "video", "fileLine") and what each draws.
#pragma once

#include <QVariant>

#include <optional>

#include "ui/attachments/attachment_preview.h"

namespace tovren::ui {

QVariant attachment_preview_variant(const std::optional<AttachmentPreview>& preview);

}  // namespace tovren::ui
