// Keeps the shown messages' previews coming: the pictures of the senders' previews (downloaded from
// the homeserver, normalised and kept in the account's cache) and the previews this device makes
// itself, for messages without a sender bundle and for GIF links (outside encrypted rooms). Each key is worked on once per
// session; results land in the root's maps, and the next snapshot push shows the cards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "records/records.h"
#include "ui/media_cache/link_preview_cache.h"

namespace tovren::ui {
class RootUpdate;
struct RootState;
}  // namespace tovren::ui

namespace tovren::ui::link_previews {

// "link:<url>".
std::string preview_work_key(const std::string& url);

// The link of a message that needs a preview made here: none for a pending message or one
// without a link; a message with a sender bundle (even empty) only for a GIF link.
std::optional<std::string> preview_url_for_message(const ChatMessage& message);

// After each update: starts the missing sender pictures and local previews (nothing without a session;
// no local preview in an encrypted room, or while the open room is not known).
void schedule_link_preview_work(RootUpdate& u);

// At start, before the timeline asks for any: the previews the account's cache holds, so the cards
// of fresh records show without fetching their pages again.
void load_cached_link_previews(RootUpdate& u);
// What the start-up read found; a preview loaded meanwhile is newer and stays.
void apply_cached_link_previews(RootUpdate& u, LoadedPreviews cached);

void apply_link_preview_result(RootUpdate& u, const std::string& key, const std::string& url,
                               Result<std::optional<LoadedPreview>> outcome);
void apply_preview_image_result(RootUpdate& u, const std::string& key, Result<std::filesystem::path> outcome);

}  // namespace tovren::ui::link_previews
