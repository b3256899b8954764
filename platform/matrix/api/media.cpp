/*
 * Builds the requests that move media bytes and reads the URI an upload is answered with. Both
 * fetching requests choose their path and their authenticated flag from the same argument, so the
 * two cannot disagree, and each sets its own time limit and body cap.
 */
#include "mx/api/media.h"

#include "mx/base/ids.h"

namespace mx::api {

http::Request upload_request(QByteArray bytes, const std::string& content_type, const std::string& filename) {
  http::Request r;
  r.method = "POST";
  r.path = "/_matrix/media/v3/upload";
  r.raw_body = std::move(bytes);
  r.content_type = content_type.empty() ? "application/octet-stream" : content_type;
  if (!filename.empty()) r.query.emplace_back("filename", filename);
  r.timeout = std::chrono::seconds(300);
  return r;
}

http::Request download_request(const std::string& server, const std::string& media_id, bool authenticated_endpoint) {
  http::Request r;
  // The older path is spelled out because client_v1_path would add the client prefix; http::path
  // encodes server and ID either way.
  r.path = authenticated_endpoint ? client_v1_path({"media", "download", server, media_id})
                                  : "/_matrix/media/v3/download" + http::path({server, media_id});
  r.authenticated = authenticated_endpoint;
  r.timeout = std::chrono::seconds(300);
  // 268,435,456 bytes, four times the default cap of a thumbnail.
  r.max_body_bytes = 256LL * 1024 * 1024;
  return r;
}

http::Request thumbnail_request(const std::string& server, const std::string& media_id, int width, int height,
                                bool authenticated_endpoint, qint64 max_bytes) {
  http::Request r;
  r.path = authenticated_endpoint ? client_v1_path({"media", "thumbnail", server, media_id})
                                  : "/_matrix/media/v3/thumbnail" + http::path({server, media_id});
  r.query = {{"width", std::to_string(width)}, {"height", std::to_string(height)}, {"method", "scale"}};
  r.authenticated = authenticated_endpoint;
  r.timeout = std::chrono::seconds(120);
  r.max_body_bytes = max_bytes;
  return r;
}

Result<std::string> parse_upload(const json& answer) {
  auto uri = optional_string(answer, "content_uri");
  // optional_string gives nothing for a missing, empty or non-string URI, so those fail here like
  // one that does not parse.
  if (!uri || !parse_content_uri(*uri)) return fail(ErrorKind::parse, "the upload answer has no valid content URI");
  return *uri;
}

}  // namespace mx::api
