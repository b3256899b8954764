// Saving a message's media to a file the user chooses: the save prompt proposes a name in the
// download folder; the cached copy is copied, or the media downloaded, and written in one atomic
// step; the outcome goes to the status line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/files.h"
#include "records/records.h"
#include "ui/app/root_update.h"

namespace tovren::ui::media {

// The file of the media cache that holds the message's media itself (a thumbnail's file is not
// the media); none when the cache has none.
std::optional<std::string> cached_media_file(const RootState& root, const ChatMessage& message);

// A file the user picked in the prompt that already exists may be replaced (the prompt asked);
// anything else is never replaced, also a file that appears there before the write ends.
ExistingFile replace_rule_for(const std::filesystem::path& chosen);

// "Download attachment", "Save Attachment…" and the viewer's download without a cached copy.
void save_message_media(RootUpdate& u, const ChatMessage& message);
// The viewer's download of its cached file: offered as "image.<extension>".
void save_viewed_image(RootUpdate& u, const std::string& cached_path);

}  // namespace tovren::ui::media
