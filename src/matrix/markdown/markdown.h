// Markdown of outgoing messages: CommonMark with the table and strikethrough extensions, soft line
// breaks rendered as hard ones. A body that is one plain paragraph (its text reproduced exactly,
// line breaks included) has no formatted form, so plain messages go out without HTML.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::matrix {

// The HTML rendering of `text`, or nothing when the text holds no Markdown beyond plain paragraph
// text and line breaks. A single paragraph renders without its own <p> and </p>.
std::optional<std::string> markdown_html(std::string_view text);

// The text message content of `text`: "msgtype" "m.text", "body" the text unchanged, and "format"
// "org.matrix.custom.html" with "formatted_body" when markdown_html gives a rendering.
nlohmann::json markdown_body(std::string_view text);

}  // namespace tovren::matrix
