// The root's slice for navigation: the selection last made in each scope, the saved state waiting
// for the first room list, the writer, and the bookkeeping of the space hierarchy loads.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ui/app/main_view.h"
#include "ui/session_port/navigation_records.h"
#include "ui/session_port/navigation_store.h"

namespace tovren::matrix {
struct SessionHandle;
}

namespace tovren::ui {

// Cancels one running hierarchy load: once triggered, the load applies and writes nothing more.
struct HierarchyAbort {
  std::atomic<bool> triggered{false};
};

// What the main column shows, as far as a wait for a room looks at it.
struct ShownPlace {
  NavigationScope scope;
  NavigationSelection selection;
  MainView main_view = MainView::Home;
  bool operator==(const ShownPlace&) const = default;
};

// A room or space this window has just made or joined, which the room list does not hold where it
// belongs yet: the membership, the direct-chat record or the space's link to it comes with a later
// sync, not with the answer to the request.
struct AwaitedRoom {
  std::string room_id;
  bool space = false;  // opens as the scope
  // Where the room opens; none: wherever the joined room lives.
  std::optional<NavigationScope> scope;
  // What the window showed once the wait began (taken at the end of that step); another place
  // means the user went elsewhere, and the wait ends.
  std::optional<ShownPlace> place;
};

struct NavigationRootState {
  // The session the slice belongs to; another one starts both phases again.
  std::weak_ptr<matrix::SessionHandle> session;
  const matrix::SessionHandle* session_address = nullptr;
  std::map<NavigationScope, NavigationSelection> selections;
  bool restored = false;  // set by the first room list of the session
  std::optional<NavigationState> pending;  // read from the account's file, waiting for that list
  std::optional<NavigationWriter> writer;  // started by the first save
  // The place the update step saw last, so only a change is recorded and saved.
  std::optional<std::pair<NavigationScope, NavigationSelection>> last_seen;
  std::optional<AwaitedRoom> awaited;  // opens once the room list holds it

  // Space hierarchy loads, by space id.
  std::map<std::string, std::chrono::steady_clock::time_point> hierarchy_started;
  std::set<std::string> hierarchy_loading;
  std::map<std::string, std::shared_ptr<HierarchyAbort>> hierarchy_abort;
  std::map<std::string, std::string> hierarchy_errors;
};

}  // namespace tovren::ui
