// Media: uploads and downloads (the authenticated endpoint, and the older one for servers
// without it).
#pragma once

#include <QByteArray>
#include <string>

#include "mx/api/request.h"

namespace mx::api {

http::Request upload_request(QByteArray bytes, const std::string& content_type, const std::string& filename);
http::Request download_request(const std::string& server, const std::string& media_id, bool authenticated_endpoint);
// A picture's thumbnail scaled by the homeserver to fit within width × height; an answer larger
// than `max_bytes` is cut off and fails.
inline constexpr qint64 default_thumbnail_max_bytes = 64LL * 1024 * 1024;
http::Request thumbnail_request(const std::string& server, const std::string& media_id, int width, int height,
                                bool authenticated_endpoint, qint64 max_bytes = default_thumbnail_max_bytes);

// The "mxc://" URI of an upload answer; fails with kind parse unless it is a valid content URI.
Result<std::string> parse_upload(const json& answer);

}  // namespace mx::api
