// The optional media details a media event carries under "content" / "info".
#pragma once

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace tovren {

// MIME type, duration, size and thumbnail from the event's "content"."info"; never fails: anything
// missing or malformed leaves that value absent. A thumbnail with a malformed "thumbnail_url" or
// "thumbnail_file" is absent as a whole; a valid encrypted "thumbnail_file" wins over "thumbnail_url".
AttachmentInfo media_details_from_content(const nlohmann::json& event);

}  // namespace tovren
