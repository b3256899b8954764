// Finding where a JSON string or container ends in an answer's text without parsing it, so that the
// sync and the history pages can measure (and leave out) one event at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace mx::api {

// From just after a string's opening quote, the index of its closing quote (npos: none).
std::size_t string_end(std::string_view text, std::size_t from);

// From just after an opening bracket at `from - 1`, the index just past its matching closing one
// (npos: none), and the deepest nesting within it, counting the bracket itself as `depth`.
// Brackets inside strings don't count.
std::size_t container_end(std::string_view text, std::size_t from, std::size_t depth, std::size_t& deepest);

}  // namespace mx::api
