/*
 * Turns the root state into the discover page's snapshot; it only reads, and starts no request.
 * build_discover_snapshot fills the sidebar rows, then the main area, and has build_directory_card
 * make a card for each result, or for the placeholder when Featured has none. Whether a card joins
 * or opens is worked out from the room list and joining_rooms on every build, not stored, so it
 * follows those two. The helpers for text, colours and columns depend on their arguments alone.
 */
#include "ui/directory/directory_builder.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "records/display_names.h"
#include "ui/app/room_rules.h"
#include "ui/session_port/accounts.h"
#include "ui/user_widget/user_widget_builder.h"

namespace tovren::ui::directory {

namespace {

constexpr std::uint32_t palette[] = {0x5865F2, 0x99AAB5, 0x57F287, 0xED4245, 0xEB459E, 0xFEE75C, 0x3498DB};

// Undoes the sRGB curve for a channel from 0 to 1, since the weights in luminance hold for linear
// light only.
double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t rgb) {
  const double r = linear(((rgb >> 16) & 0xFF) / 255.0), g = linear(((rgb >> 8) & 0xFF) / 255.0), b = linear((rgb & 0xFF) / 255.0);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

DiscoverNavRow nav_row(const RootState& root, std::string label, std::optional<std::string> key, const char* icon) {
  DiscoverNavRow row;
  // element_id is built before label is moved from, and selected is compared before key is. Two
  // empty optionals compare equal, which marks Featured as selected while no server is.
  row.element_id = "discover-nav-" + label;
  row.label = std::move(label);
  row.selected = key == root.discover.selected_server;
  row.key = std::move(key);
  row.icon = icon;
  return row;
}

bool joined_room(const RoomSummary& room) { return room.kind != RoomKind::Invite; }

}  // namespace

DirectoryRoom featured_placeholder() {
  DirectoryRoom room;
  room.room_id = featured_space_alias;
  room.canonical_alias = featured_space_alias;
  room.name = "Tovren";
  room.is_space = true;
  return room;
}

std::optional<std::string> discover_homeserver_name(const RootState& root) {
  if (!root.session) return std::nullopt;
  auto server = port::user_id_server(root.own_user_id);
  if (!server || !*server) return std::nullopt;
  return **server;
}

std::string format_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: for 1234567 at i = 1 (6 left) and i =
    // 4 (3 left). The i > 0 test keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string directory_initial(const std::string& name) {
  const QString text = QString::fromStdString(name);
  if (text.isEmpty()) return "#";
  // A character outside the BMP takes two UTF-16 units; cutting after one would leave half a pair.
  const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
  return text.left(length).toUpper().toStdString();
}

std::pair<std::uint32_t, std::uint32_t> directory_avatar_colours(const std::string& key) {
  std::size_t index = 2;
  if (!key.empty()) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
      hash ^= c;
      hash *= 0x100000001b3ull;
    }
    // The 7 must stay equal to the palette's length; an empty key skips the hash and keeps index
    // 2.
    index = static_cast<std::size_t>(hash % 7);
  }
  const std::uint32_t background = palette[index];
  const double lum = luminance(background);
  // White has luminance 1.0. For 0x5865F2 (about 0.178) the dark text reaches about 4.1 and white
  // about 4.6, so the text is white.
  const bool dark_text = contrast(lum, luminance(0x111214)) > contrast(lum, 1.0);
  return {background, dark_text ? 0x111214u : 0xFFFFFFu};
}

std::string one_line(const std::string& text) {
  std::string out;
  bool space = false;
  for (unsigned char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A run is only noted here and written before the next visible byte, so " a \n b " gives "a
      // b" and a trailing run vanishes.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(c);
  }
  return out;
}

int discover_columns(double window_width, int text_percent) {
  const double t = text_percent / 100.0;
  // n cards have n - 1 gaps, so one gap of 16 is added before dividing by card plus gap. A width
  // of 1280 at 100% gives 886 / 256 = 3.46, so 3 columns; at 150% it gives 886 / 376, so 2. The
  // clamp turns zero or negative fits into 1.
  const double fit = std::floor((window_width - 70 - 280 - 48 - 12 + 16) / (240 * t + 16));
  return static_cast<int>(std::clamp(fit, 1.0, 4.0));
}

DirectoryCard build_directory_card(const RootState& root, const DirectoryRoom& entry) {
  DirectoryCard card;
  card.room_id = entry.room_id;
  card.title = shown_room_name(entry.name);
  card.address = entry.canonical_alias.value_or(entry.room_id);
  card.topic = one_line(shown_topic(entry.topic));
  card.members_text = format_thousands(entry.joined_members) + " members";
  card.is_space = entry.is_space;
  const std::string target = entry.canonical_alias.value_or(entry.room_id);
  // An entry counts as joined through its room id only: matched against each room's id and alias,
  // so the alias match serves the featured placeholder, whose id is the alias.
  const RoomSummary* by_alias = nullptr;
  bool joined = false;
  for (const RoomSummary& room : root.rooms) {
    if (!joined_room(room)) continue;
    const bool alias_match = room.canonical_alias && *room.canonical_alias == entry.room_id;
    if (alias_match && !by_alias) by_alias = &room;
    if (room.id == entry.room_id || alias_match) joined = true;
  }
  // joining_rooms holds the ids passed to join_directory_room. For a room not yet joined that is
  // action_id, which equals target, so this lookup must use the same value.
  const bool joining = root.discover.joining_rooms.contains(target);
  card.action_id = by_alias ? by_alias->id : joined ? entry.room_id : target;
  card.button_label = joining ? "Joining..." : joined ? "View" : "Join";
  card.button_primary = joining || !joined;
  card.button_enabled = !joining;
  card.initial = directory_initial(entry.name);
  std::tie(card.avatar_background, card.avatar_foreground) = directory_avatar_colours(entry.room_id);
  if (entry.avatar_url) card.avatar = loaded_image(root, entry.avatar_url);
  return card;
}

DiscoverSnapshot build_discover_snapshot(const RootState& root, bool in_call) {
  const DiscoverState& d = root.discover;
  DiscoverSnapshot s;
  s.shown = root.main_view == MainView::Directory;
  if (!s.shown) return s;  // nothing of it is drawn elsewhere
  s.featured_row = nav_row(root, "Featured", std::nullopt, "discover");
  const std::optional<std::string> homeserver = discover_homeserver_name(root);
  if (homeserver) s.homeserver_row = nav_row(root, *homeserver, *homeserver, "server");
  // The homeserver has its own row, so it is left out here even if the user added it; without a
  // homeserver every server keeps its row.
  for (const std::string& server : d.servers)
    if (server != homeserver) s.server_rows.push_back(nav_row(root, server, server, "server"));
  s.add_server_open = d.add_server_open;
  s.add_server_error = d.add_server_error.value_or("");
  s.footer_reserve = user_widget_footer_reserve(root.settings.appearance.text_percent, in_call);

  s.featured = !d.selected_server;
  s.server_title = d.selected_server.value_or("");
  s.heading = d.query.empty() ? "Popular communities" : "Results for \"" + d.query + "\"";
  s.loading = d.discover_loading;
  for (auto [label, value] : {std::pair{"All", DirectoryFilter::All}, std::pair{"Spaces", DirectoryFilter::Spaces},
                              std::pair{"Rooms", DirectoryFilter::Rooms}})
    s.filters.push_back({label, std::string("discover-filter-") + label, static_cast<int>(value), d.filter == value});
  s.page_limit = d.page_limit;
  s.page_limit_text = "Page limit: " + std::to_string(d.page_limit);
  s.error = d.directory_error.value_or("");
  s.join_error = d.join_error.value_or("");
  // Results are cleared when a request starts, so without this test the empty note would show
  // during loading.
  const bool settled = !s.featured && !d.discover_loading && !d.directory_error;
  s.show_empty = settled && d.results.empty();
  for (const DirectoryRoom& entry : d.results) s.cards.push_back(build_directory_card(root, entry));
  if (s.featured && d.results.empty()) s.cards.push_back(build_directory_card(root, featured_placeholder()));
  s.show_paging = settled && (d.next_batch || d.prev_batch);
  s.previous_enabled = d.prev_batch.has_value();
  s.next_enabled = d.next_batch.has_value();
  s.generation = d.discover_generation;
  return s;
}

}  // namespace tovren::ui::directory
