// Short texts that lists, cards and viewers show: a text cut to its first characters and the clock
// time of a message.
#pragma once

#include <cstddef>
#include <string>

namespace tovren::ui {

// The first `limit` characters of a text, cut between characters.
std::string first_characters(const std::string& text, std::size_t limit);

// "HH:mm" in local time of a decimal millisecond timestamp; empty when it is not one.
std::string message_time_text(const std::string& timestamp);
// The same in the local time zone as last read (tzset): a list reads the zone once per build, not
// per row (reading it looks the zone file up on disk every time).
std::string local_time_text(const std::string& timestamp);

}  // namespace tovren::ui
