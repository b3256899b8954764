// The buttons of an attachment preview outside the timeline rows: each names its message by event
// id and finds it where previews are drawn (the delete confirmation, the pinned cards, the loaded
// conversation).
#pragma once

#include <string>

#include "records/records.h"
#include "ui/app/root_update.h"

namespace tovren::ui::attachment_preview {

// The message a preview of `event_id` shows; none when no surface holds it any more.
const ChatMessage* find_preview_message(const RootState& state, const std::string& event_id);

// A click on the shown picture: the image viewer opens on it.
void open_picture(RootUpdate& u, const std::string& event_id);
// "Retry preview": the failure is forgotten, so the picture is fetched again after this update and
// the preview shows its loading text until that fetch ends.
void retry_picture(RootUpdate& u, const std::string& event_id);
// The tile's play button and its save control (ignored while the video is still being sent).
void play_video(RootUpdate& u, const std::string& event_id);
void save_video(RootUpdate& u, const std::string& event_id);
// "Download attachment": the save prompt, then the file written where the user chose.
void save_attachment(RootUpdate& u, const std::string& event_id);

}  // namespace tovren::ui::attachment_preview
