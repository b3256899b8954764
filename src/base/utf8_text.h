// UTF-8 checks, and the quoted strings of the files we write (the drafts' JSON, the settings' TOML),
// whose texts must all be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovren {

// Length of the valid UTF-8 sequence starting at byte `i` (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// At a byte where utf8_sequence_length gives 0: how many bytes make the broken sequence (its lead and
// the continuation bytes that still fitted), which one U+FFFD replaces.
std::size_t utf8_broken_sequence_length(std::string_view text, std::size_t i);

bool is_valid_utf8(std::string_view text);

// Appends `text` as a quoted string that reads as JSON and as a TOML basic string: quotation mark and
// backslash escaped, the short escapes for \b \t \n \f \r, \u00xx for the other control characters
// (and for U+007F with `escape_delete`, which TOML asks for), everything else unchanged; bytes that are
// not valid UTF-8 become U+FFFD, one for each broken sequence.
void append_quoted_text(std::string& out, std::string_view text, bool escape_delete);

}  // namespace tovren
