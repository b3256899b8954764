// The thread browser and the thread pane: listing a room's threads a page at a time, opening a
// thread beside the conversation, loading its replies, replying in it, and following it. Each
// request carries its room and generation, so a result for a closed browser, another room or an
// earlier pane changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/threads.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace threads {

// The browser is open for the selected room.
bool thread_browser_shown(const RootState& state);
void toggle_thread_browser(RootUpdate& u);
void open_thread_browser(RootUpdate& u);
void close_thread_browser(RootState& state);
// Starts the first page (`more` false: the page replaces the list) or the next one.
void load_room_threads(RootUpdate& u, bool more);
void apply_thread_list_page(RootUpdate& u, Result<port::ThreadRootsPage> page, std::uint64_t generation,
                            const std::string& room_id, bool more);

// Opens the thread of `message` (its own thread when it is a reply) in the pane; the same thread
// again only closes the browser.
void open_thread_pane(RootUpdate& u, const ChatMessage& message);
// The thread of a row of the selected room's timeline; a row still sending opens nothing.
void open_thread_for_row(RootUpdate& u, const std::string& row_key);
void close_thread_pane(RootUpdate& u);

void load_thread_replies(RootUpdate& u, bool older);
void apply_thread_replies(RootUpdate& u, Result<RoomPage> page, std::uint64_t generation, const std::string& root_id,
                          bool older);
// After a sync round: the open thread reloads when its room had new events.
void reload_open_thread_after_sync(RootUpdate& u, const std::set<std::string>& rooms_with_activity);

void check_thread_subscription(RootUpdate& u);
void set_thread_subscription(RootUpdate& u, bool subscribe);
void apply_thread_subscription_check(RootUpdate& u, Result<bool> followed, std::uint64_t generation);
void apply_thread_subscription_change(RootUpdate& u, Status changed, std::uint64_t generation, bool subscribe);
// The pane's follow control: checks first while the state is not known, then follows or unfollows.
void toggle_thread_follow(RootUpdate& u);

}  // namespace threads
}  // namespace tovren::ui
