// The discover page's snapshot from the root state, and the rules of its cards: which button a
// card shows and what it acts on, its generated avatar, the member line and the grid's columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ui/directory/directory_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui::directory {

DiscoverSnapshot build_discover_snapshot(const RootState& root, bool in_call);
DirectoryCard build_directory_card(const RootState& root, const DirectoryRoom& entry);

// The card shown alone on the Featured page before (or instead of) its preview.
DirectoryRoom featured_placeholder();
// The server part of the signed-in user's id; none without a session or for an id that does not parse.
std::optional<std::string> discover_homeserver_name(const RootState& root);

// A comma before every group of three digits from the right: 1234567 -> "1,234,567".
std::string format_thousands(std::uint64_t n);
// The name's first character in upper case (all characters of its mapping); "#" for an empty name.
std::string directory_initial(const std::string& name);
// The generated avatar's background and text colours for a key (the entry's room id).
std::pair<std::uint32_t, std::uint32_t> directory_avatar_colours(const std::string& key);
// White space runs as single spaces, none at either end.
std::string one_line(const std::string& text);
// How many 240 px cards (scaled by the text size) fit the window's width: 1 to 4.
int discover_columns(double window_width, int text_percent);

}  // namespace tovren::ui::directory
