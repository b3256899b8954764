/*
 * Builds the preview object for the first web link of an outgoing text and puts it into the
 * message content. The link finder and the generator come from the shared LinkPreviewServices; the
 * generated metadata is copied into a JSON object, and the image is uploaded in the form the
 * room's encryption calls for. The result has three forms that callers must keep apart: absent for
 * no link, an empty list for a link without a preview, and a list of one object. Failures are
 * logged at debug level and reduce the result instead of being returned.
 */
#include "matrix/send/link_preview_bundle.h"

#include <QUrl>

#include "base/logging.h"
#include "mx/crypto/attachments.h"
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {
namespace {

auto log() { return log_target("tovren::link_preview"); }

std::string host_of(const std::string& link) {
  QUrl url(QString::fromStdString(link), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return "<unknown>";
  return url.host().toStdString();
}

const char* flag(bool b) { return b ? "true" : "false"; }

// 2^53 - 1 = 9007199254740991, the largest integer up to which a double holds every whole number
// exactly; Matrix's canonical JSON has the same upper bound.
constexpr std::uint64_t max_exact_size = (std::uint64_t(1) << 53) - 1;

}  // namespace

// Created on the first call and shared by the whole process. The reference is mutable, which is
// how the services get installed.
LinkPreviewServices& link_preview_services() {
  static LinkPreviewServices services;
  return services;
}

QCoro::Task<std::optional<std::vector<nlohmann::json>>> build_link_preview_bundle(std::string body, mx::Client& client,
                                                                                  std::string room_id) {
  // A copy, not a reference: this coroutine suspends several times, and services installed
  // meanwhile do not change a build already under way.
  const auto services = link_preview_services();
  std::optional<std::string> link = services.find_first_web_url ? services.find_first_web_url(body) : std::nullopt;
  if (!link) co_return std::nullopt;
  const std::string host = host_of(*link);
  log()->debug("link preview: preparing sender bundle host={}", host);
  if (!services.generate_link_preview) {
    log()->debug("link preview: sender generation failed host={} error=no link-preview generator", host);
    co_return std::vector<nlohmann::json>{};
  }
  auto generate = [gen = services.generate_link_preview, body]() { return gen(body); };
  auto bounded = within(link_preview_generation_limit, std::move(generate));
  auto generated = co_await std::move(bounded);
  if (!generated) {
    log()->debug("link preview: sender generation timed out host={}", host);
    co_return std::vector<nlohmann::json>{};
  }
  // The value has three layers: the outer one is empty on time-out, the next is the generator's
  // error, and the innermost optional is empty when the page had nothing usable. They must be
  // tested in this order before the triple dereference below.
  if (!*generated) {
    log()->debug("link preview: sender generation failed host={} error={}", host, generated->error().full_text());
    co_return std::vector<nlohmann::json>{};
  }
  if (!**generated) {
    log()->debug("link preview: sender bundle disabled because no usable metadata was found host={}", host);
    co_return std::vector<nlohmann::json>{};
  }
  const GeneratedLinkPreview& preview = ***generated;
  // Optional fields are left out when absent, not written as null, so an object may hold nothing
  // but the matched link.
  nlohmann::json object = {{"matched_url", preview.matched_url}};
  if (preview.canonical_url) object["og:url"] = *preview.canonical_url;
  if (preview.title) object["og:title"] = *preview.title;
  if (preview.description) object["og:description"] = *preview.description;

  if (preview.image) {
    const GeneratedPreviewImage& image = *preview.image;
    std::optional<std::pair<std::string, nlohmann::json>> source;
    // Three states: true, false, and unset when the room's state could not be read. Unset uploads
    // nothing, because sending the image in the clear could expose a picture from an encrypted
    // room.
    std::optional<bool> encrypted;
    if (auto state = co_await client.room_is_encrypted(room_id)) {
      encrypted = *state;
    } else {
      log()->debug("link preview: image upload skipped because room encryption state is unavailable host={} error={}", host,
                   state.error().text());
    }
    if (encrypted && *encrypted) {
      log()->debug("link preview: uploading encrypted preview image host={} bytes={}", host, image.bytes.size());
      mx::crypto::Bytes plain(image.bytes.begin(), image.bytes.end());
      // What goes up is the ciphertext, under a generic type and an empty name, so the upload call
      // does not reveal the image's real type. The file record gets the uploaded address and
      // travels in the event.
      auto sealed = mx::crypto::encrypt_attachment(plain);
      QByteArray cipher(reinterpret_cast<const char*>(sealed.ciphertext.data()), static_cast<qsizetype>(sealed.ciphertext.size()));
      auto uri = co_await client.upload(cipher, "application/octet-stream", "");
      if (uri) {
        sealed.file["url"] = *uri;
        source = std::pair(std::string("beeper:image:encryption"), sealed.file);
      } else {
        log()->debug("link preview: encrypted image upload failed host={} error={}", host, uri.error().text());
      }
    } else if (encrypted) {
      // A type without a slash, such as "png", is refused before the upload, since here it is
      // handed to the upload as the content type.
      if (image.mime_type.find('/') == std::string::npos) {
        log()->debug("link preview: image MIME type is invalid host={} error=no subtype", host);
      } else {
        log()->debug("link preview: uploading preview image host={} bytes={}", host, image.bytes.size());
        auto uri = co_await client.upload(image.bytes, image.mime_type, "");
        if (uri) {
          source = std::pair(std::string("og:image"), nlohmann::json(*uri));
        } else {
          log()->debug("link preview: image upload failed host={} error={}", host, uri.error().text());
        }
      }
    }
    if (encrypted) {
      // The size, dimensions and type are written together with the image source or not at all. A
      // failed upload therefore leaves a preview of text alone, with no dimensions pointing at a
      // missing image.
      if (source) {
        object[source->first] = source->second;
        if (static_cast<std::uint64_t>(image.bytes.size()) <= max_exact_size) object["matrix:image:size"] = image.bytes.size();
        object["og:image:width"] = image.width;
        object["og:image:height"] = image.height;
        object["og:image:type"] = image.mime_type;
      }
      log()->debug("link preview: Matrix image upload completed host={} attached={}", host, flag(source.has_value()));
    }
  }
  log()->debug("link preview: sender bundle ready host={} title={} description={} image={}", host, flag(preview.title.has_value()),
               flag(preview.description.has_value()), flag(object.contains("og:image") || object.contains("beeper:image:encryption")));
  co_return std::vector<nlohmann::json>{std::move(object)};
}

void attach_link_preview_bundle(nlohmann::json& content, std::vector<nlohmann::json> previews) {
  // An empty list passes this check and is stored as an empty array, which keeps "a link, but no
  // preview" distinct from a content without the key.
  if (mx::json_string(content, "msgtype") != "m.text") return;
  log()->debug("link preview: attaching sender bundle previews={} explicitly_disabled={}", previews.size(), flag(previews.empty()));
  content["com.beeper.linkpreviews"] = std::move(previews);
}

}  // namespace tovren::matrix
