// Names in gumbo's parse trees, as the HTML readers (the message sanitiser, the timeline's rich text,
// the link finder of previews) compare them: ASCII lower case, also for elements gumbo does not know.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

namespace tovren {

// `name` with A-Z in lower case; every other byte unchanged.
std::string html_lower(std::string_view name);

// The lower-case tag name of `element`, also for elements gumbo does not know (such as "mx-reply").
std::string html_tag_name(const GumboElement& element);

}  // namespace tovren
