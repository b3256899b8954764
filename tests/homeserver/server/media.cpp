// Media: upload, authenticated and legacy download, thumbnails (the original image), config.
#include "homeserver.h"

namespace ths {

namespace {

// Checks the prefix only: rfind with start 0 can match nowhere but at the front, so
// "image/svg+xml" passes and "text/image/" doesn't.
bool is_image(const std::string& type) { return type.rfind("image/", 0) == 0; }

// Types a browser could run as a page are served as attachments.
bool inline_safe(const std::string& type) {
  // The type is compared as a whole string, so a type with parameters such as "text/plain;
  // charset=utf-8" isn't in the set and goes out as an attachment.
  static const std::set<std::string> safe = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/avif",
                                             "audio/ogg", "audio/mpeg", "audio/mp4", "video/mp4", "video/webm",
                                             "text/plain", "application/octet-stream"};
  return safe.count(type) > 0;
}

// Answers the download and thumbnail routes alike. The route puts the server name in params[0],
// the media id in params[1] and, on the longer download route, a file name in params[2]. Each
// failure leaves by exception, so the lines after a check can rely on it.
Response serve(Homeserver& hs, Request& req, bool thumbnail) {
  const std::string server = req.params[0], media_id = req.params[1];
  if (server != hs.server_name) not_found("Remote media is not available");
  auto row = hs.db.one("SELECT content_type, filename, bytes FROM media WHERE media_id=?", media_id);
  if (!row) not_found("Media not found");
  std::string type = row->is_null(0) ? "application/octet-stream" : row->text(0);
  if (thumbnail && !is_image(type)) fail(400, "M_UNKNOWN", "Cannot generate a thumbnail for this media");
  Response out;
  out.raw = row->text(2);
  out.content_type = type;
  // A file name given in the path wins over the one stored at upload. With neither, the name is
  // empty and the header carries just the disposition.
  std::string name = req.params.size() > 2 ? req.params[2] : (row->is_null(1) ? "" : row->text(1));
  std::string disposition = inline_safe(type) ? "inline" : "attachment";
  if (!name.empty()) {
    std::string encoded;
    static const char hex[] = "0123456789ABCDEF";
    // The loop variable must be unsigned: with a signed char, a byte above 127 would give a
    // negative index into hex. A space (0x20) becomes "%20", and the two UTF-8 bytes C3 A9 become
    // "%C3%A9".
    for (unsigned char c : name) {
      if (std::isalnum(c) || c == '.' || c == '-' || c == '_') encoded += static_cast<char>(c);
      else {
        encoded += '%';
        encoded += hex[c >> 4];
        encoded += hex[c & 15];
      }
    }
    disposition += "; filename*=utf-8''" + encoded;
  }
  out.headers["Content-Disposition"] = disposition;
  out.headers["Content-Security-Policy"] =
      "sandbox; default-src 'none'; script-src 'none'; plugin-types application/pdf; style-src 'unsafe-inline'; "
      "media-src 'self'; object-src 'self';";
  out.headers["Cross-Origin-Resource-Policy"] = "cross-origin";
  return out;
}

}  // namespace

void register_media(Homeserver& hs, Router& r) {
  auto config = [&hs](Request&) -> Response { return json{{"m.upload.size", hs.config["max_upload_size"]}}; };
  r.add("GET", "/_matrix/client/v1/media/config", Auth::required, config);
  r.add("GET", "/_matrix/media/v3/config", Auth::required, config);

  r.add("POST", "/_matrix/media/v3/upload", Auth::required, [&hs](Request& req) -> Response {
    // Without a configured limit, 50 MiB (52428800 bytes) applies. A body of exactly the limit is
    // accepted.
    int64_t max = hs.config.value("max_upload_size", int64_t{50 * 1024 * 1024});
    if (static_cast<int64_t>(req.http.body.size()) > max) fail(413, "M_TOO_LARGE", "Cannot upload files larger than the limit");
    std::string type = req.header("Content-Type");
    if (type.empty()) type = "application/octet-stream";
    std::string media_id = hs.new_media_id();
    hs.db.run("INSERT INTO media (media_id, content_type, filename, uploader, bytes, created_ts) VALUES (?,?,?,?,?,?)",
              media_id, type, req.query("filename"), req.user(), Blob{req.http.body}, Homeserver::now_ms());
    return json{{"content_uri", "mxc://" + hs.server_name + "/" + media_id}};
  });

  for (const std::string base : {"/_matrix/client/v1/media", "/_matrix/media/v3"}) {
    // The older base path takes downloads without a token, while the newer one requires it. Both
    // run the same serve().
    Auth auth = base == "/_matrix/media/v3" ? Auth::none : Auth::required;
    r.add("GET", base + "/download/{}/{}", auth, [&hs](Request& req) { return serve(hs, req, false); });
    r.add("GET", base + "/download/{}/{}/{}", auth, [&hs](Request& req) { return serve(hs, req, false); });
    r.add("GET", base + "/thumbnail/{}/{}", auth, [&hs](Request& req) { return serve(hs, req, true); });
  }
}

}  // namespace ths
