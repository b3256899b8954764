// The one way the link-preview feature reads the network. The address comes from a message or a web
// page, so it is treated as hostile: HTTP or HTTPS only, no credentials, no local names, every address
// the host stands for must be public (after resolution and again after each redirect), and the
// connection goes only to the addresses that passed. Redirects (at most 3) are followed here, only
// status 200 succeeds, and the body is read under the caller's cap, within 3 s to connect and 8 s in all.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tovren::link_preview {

inline constexpr const char* preview_user_agent = "Tovren/0.1 link-preview";
inline constexpr int preview_redirects_followed = 3;
inline constexpr std::chrono::seconds preview_connect_timeout{3};
inline constexpr std::chrono::seconds preview_total_timeout{8};

// Kinds ("preview", "JSON", "image") choose the Accept header; any other label gets the page's.
const char* preview_accept_header(const std::string& kind);

struct FetchedResource {
  QUrl final_url;
  QByteArray body;
  std::optional<std::string> content_type;  // only when every byte is visible ASCII or a tab
};

// `url` is absolute; `kind` goes into the Accept header, log lines and error texts.
QCoro::Task<Result<FetchedResource>> fetch_preview_url(QUrl url, std::string kind, std::uint64_t max_bytes);

// How host names become addresses and where a connection to a tested address goes. The program
// uses the system resolver and connects to the tested address itself; a test may put its own
// resolver here (and send a tested public address to its loopback server). Whatever the resolver
// answers still has to pass the public address rule.
struct PreviewNetwork {
  std::function<QCoro::Task<Result<std::vector<QHostAddress>>>(QString host)> resolve;
  std::function<QHostAddress(const QHostAddress& tested)> connect_to;
};
// The system's resolver and direct connections.
PreviewNetwork system_preview_network();

// "404 Not Found"; "599 <unknown status code>".
std::string http_status_text(int status);

}  // namespace tovren::link_preview
