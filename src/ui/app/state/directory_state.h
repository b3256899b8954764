// The discover page's slice of the root state: where the user browses (the servers, the selected
// one, the add-server form), what was asked (query, filter, page size, paging token), what came
// back (results, tokens, error) and the joins started from its cards.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/directory_records.h"

namespace tovren::ui {

// The public servers listed under "SERVERS" before the user adds any.
inline std::vector<std::string> default_directory_servers() { return {"matrix.org", "mozilla.org", "kde.org", "gitter.im"}; }

// The example public server name of the add-server form.
inline constexpr const char* example_directory_server = "matrix.org";
inline constexpr std::uint32_t default_directory_page_limit = 24;

struct DiscoverState {
  std::vector<std::string> servers = default_directory_servers();
  std::string query;                           // the submitted search text, trimmed
  std::optional<std::string> selected_server;  // none: the Featured page
  std::optional<std::string> since;            // paging token of the next request
  std::optional<std::string> next_batch;
  std::optional<std::string> prev_batch;
  std::optional<std::string> add_server_error;
  std::optional<std::string> join_error;
  std::uint32_t page_limit = default_directory_page_limit;  // 24, 48 or 96
  bool add_server_open = false;
  DirectoryFilter filter = DirectoryFilter::All;

  std::string pending_query;  // the live copy of the search input's text
  std::vector<DirectoryRoom> results;
  std::optional<std::string> directory_error;
  bool discover_loading = false;
  // Raised by every request (and the sign-out reset), so an older outcome is dropped.
  std::uint64_t discover_generation = 0;
  std::set<std::string> joining_rooms;  // join targets in flight
};

}  // namespace tovren::ui
