// The pictures of the shown messages: which image and sticker messages still need their picture,
// the fetches (through the session port, a few at a time, newest message first) and their results
// in the image cache that the rows draw from, by event id: a plain picture's cache file, an
// encrypted one's decrypted picture.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/app/state/timeline_state.h"
#include "ui/regions/snapshots.h"
#include "ui/session_port/message_images.h"

namespace tovren::ui {

struct RootState;
class RootUpdate;

// Fetches at once; the next start when one ends.
inline constexpr std::size_t message_image_fetches_at_once = 4;

struct MessageImageRequest {
  std::string event_id;
  MediaSource source;
  // A picture without the sender's thumbnail: the homeserver's thumbnail is drawn, not the media.
  bool server_thumbnail = false;
  bool operator==(const MessageImageRequest&) const = default;
};

// The source a message's picture is fetched from: the sender's thumbnail when it has one, else the
// media itself; a video's still picture is its thumbnail only. None for any other kind, or a
// message that is deleted or not yet sent.
std::optional<MediaSource> message_image_source(const ChatMessage& message);

// The pictures the open room's loaded messages and the thread pane's need, newest first, then
// those of the open pinned cards and of the delete confirmation; each once: neither loaded, nor
// failed, nor running.
std::vector<MessageImageRequest> gather_message_images(const RootState& root);

// After each update: starts fetches up to the limit (nothing without a session).
void schedule_message_images(RootUpdate& u);
// A fetch's result: the event id leaves the running set. A failure joins the image cache at once
// (so it is not asked again) and says so on the status line ("Image preview failed: " and the
// reason); a picture waits with the others that arrive within 50 ms for one refresh.
void apply_message_image(RootUpdate& u, const std::string& event_id, Result<port::MessageImageFetch> result);
// The coalesced refresh: the arrived pictures join the image cache (one new map for the views).
void show_arrived_message_images(RootState& root);

}  // namespace tovren::ui
