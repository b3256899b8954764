// UTF-8 checks for the drafts file, whose texts must all be valid UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovren {

// Length of the valid UTF-8 sequence starting at byte `i` (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// At a byte where utf8_sequence_length gives 0: how many bytes make the broken sequence (its lead and
// the continuation bytes that still fitted), which one U+FFFD replaces.
std::size_t utf8_broken_sequence_length(std::string_view text, std::size_t i);

bool is_valid_utf8(std::string_view text);

}  // namespace tovren
