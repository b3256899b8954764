// The allow-list sanitiser for received message HTML: the HTML is parsed into a tree (gumbo) and
// written out again with only the elements and attributes that Matrix allows in formatted bodies.
// Elements outside the list are dropped but keep their text; script-like elements and the rich-reply
// fallback ("mx-reply") are dropped with everything inside them.
//
// A sender can make a body that costs the parser, and later the rich-text layout, far more than a
// frame. The output is bounded: HTML past `max_html_bytes` is cut off (a "…" marks the cut),
// elements nested deeper than `max_element_depth` give up their tags but keep their text, and table
// cells past `max_table_cells` are written as plain lines of text after the table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovren::matrix {

inline constexpr std::size_t max_html_bytes = 65536;
inline constexpr int max_element_depth = 32;
inline constexpr int max_table_cells = 200;

std::string sanitize_message_html(std::string_view html);

}  // namespace tovren::matrix
