// The allow-list sanitiser for received message HTML: the HTML is parsed into a tree (gumbo) and
// written out again with only the elements and attributes that Matrix allows in formatted bodies.
// Elements outside the list are dropped but keep their text; script-like elements and the rich-reply
// fallback ("mx-reply") are dropped with everything inside them.
#pragma once

#include <string>
#include <string_view>

namespace tovren::matrix {

std::string sanitize_message_html(std::string_view html);

}  // namespace tovren::matrix
