// What tests replace or read of the window's services and caches; the program itself never calls
// these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "ui/regions/render_cause.h"

namespace tovren {
enum class Density;
}

namespace tovren::ui {

struct RootState;
struct Surface;

// Every view the window draws, each made from a demo root (to load each view's QML on its own).
const std::vector<Surface>& surfaces();

// What this thread keeps of member lists (the bound of max_kept_member_list_bytes).
std::size_t kept_member_list_bytes();
std::size_t kept_member_lists();

// What this thread's converted rows hold (the timeline's and the thread pane's, each within
// ConvertedRows::max_bytes).
std::size_t converted_row_bytes();

// The density last published for the drawing code.
Density global_density();

// How long the window waits idle after a room switch before it trims the heap (a benchmark shortens it).
void set_heap_trim_idle_delay(std::chrono::milliseconds delay);
// The idle trims finished so far on this thread's window, and what they took on their worker; the
// script heap's collections before them, and what those took on the window's thread.
struct HeapTrimReadings {
  std::uint64_t trims = 0;
  double total_ms = 0;
  double longest_ms = 0;
  std::uint64_t collections = 0;
  double collection_total_ms = 0;
  double collection_longest_ms = 0;
};
HeapTrimReadings heap_trim_readings();

// Where profiling lines go instead of standard error (none: standard error again).
using ProfileSink = std::function<void(std::string_view line)>;
void set_profile_sink(ProfileSink sink);
// Forces the profiling switch and threshold the process would read from its environment (none:
// read them again).
void override_profile_settings(std::optional<ProfileSettings> settings);

namespace draft_ui {
// Shows `row` (with a transaction id) in its room as waiting for its echo, without an outbox entry
// behind it: the merge tests place rows at chosen times and in chosen threads.
void add_pending_row(RootState& state, const std::string& room_id, ChatMessage row);
}  // namespace draft_ui

}  // namespace tovren::ui

namespace tovren::ui::port {

// True while a restore started at process start waits to be taken.
bool early_restore_started();
// Takes the credential store as a save or a sign-out in progress holds it; a restore started
// meanwhile waits until the returned hold is dropped (how a test meets a restore that takes time).
std::shared_ptr<void> hold_credential_store();

}  // namespace tovren::ui::port
