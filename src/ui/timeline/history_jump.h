// Jumping to a message of the open conversation: a loaded one is brought to the top of the list and
// highlighted for three seconds; one further back is fetched with the messages around it, which
// the conversation then shows in place of its live end (a history window) until the user returns
// to the present. Within the window the list pages newer messages in below its last row, and older
// ones above its first, from the homeserver. Handlers on the update step; tests call them on a
// plain RootState and read the queued tasks and effects.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/history_window.h"
#include "ui/session_port/message_context.h"

namespace tovren::ui::timeline {

inline constexpr std::chrono::milliseconds highlight_duration{3000};
inline constexpr const char* load_newer_label = "Load newer messages";
inline constexpr const char* loading_newer_label = "Loading messages…";
inline constexpr const char* jump_failed_prefix = "Could not open the original message: ";
inline constexpr const char* newer_failed_prefix = "Could not load newer messages: ";

// Marks the loaded message with this event id, asks the list to put its row at the top, and starts
// the timer that takes the mark off again. False (and nothing changed) when it is not loaded.
bool highlight_message(RootUpdate& u, const std::string& event_id);
// The highlight timer of highlight number `number` ran out: the mark goes unless a later highlight
// took its place.
void end_highlight(RootUpdate& u, std::uint64_t number);

// The message with this event id in the open conversation: highlighted when loaded, else the page
// around it fetched under a new jump number. Nothing without a session or an open conversation, or
// while a thread is open.
void jump_to_event(RootUpdate& u, const std::string& event_id);
void apply_event_window(RootUpdate& u, const JumpFetch& fetch, Result<WindowPage> outcome);
// Shows a context page of the open conversation (`room_id` must be the selected room) as a history
// window that pages on through the homeserver's context pages. The index of `event_id` among the
// shown messages, or none (nothing changed) when the page does not hold it.
std::optional<std::size_t> show_message_context(RootUpdate& u, const std::string& room_id, const std::string& event_id,
                                                port::ContextPage page);
// A click on a row's reply quote, named by the row's key: the replied-to message.
void open_reply_preview(RootUpdate& u, const std::string& row_key);

// "Load newer messages", or the wheel turned down / a press with the list at its end: the page
// after the window's newest message. Nothing outside a window, at the live end or while one loads.
void load_newer_messages(RootUpdate& u);
void apply_newer_page(RootUpdate& u, const std::string& room_id, const std::string& token, Result<WindowPage> outcome);
// The page before the window's oldest message (the window's own paging of older history).
void load_older_window_page(RootUpdate& u, const OlderPageFetch& fetch);

// A sync refresh's newest messages of the open conversation, over a message context that reached
// the present: the ones after the window's last row are added below it. A refresh that does not
// hold that row leaves a gap: nothing is added and the window pages newer messages from its last
// row again.
void append_live_context_messages(RootUpdate& u, const std::vector<ChatMessage>& messages);

// Back to the present from a window: the conversation is opened again at its live end.
void return_to_live_timeline(RootUpdate& u);

// A left-button press in the list: the read mark is looked at again, then newer messages are asked
// for when the list is at its end, and older ones when its first row shows.
void list_pressed(RootUpdate& u, bool at_end, bool first_row_shown);

// Whether the open conversation shows a history window.
bool in_history_window(const RootState& state);

}  // namespace tovren::ui::timeline
