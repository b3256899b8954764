/*
 * Fetches one resource for a link preview, following redirects by hand so that each hop passes the
 * same tests. A hop checks the URL, finds the host's addresses, refuses the host if one of them is
 * not public, and then connects to a tested address directly instead of looking the name up again.
 * Signal handlers gather the outcome of each request in a shared record, which the fetch loop
 * turns into a redirect, a failure or the finished resource. The resolver and the connection
 * target come from a replaceable network guarded by a mutex.
 */
#include "link_preview/preview_fetch.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "link_preview/preview_log.h"
#include "link_preview/address_rules.h"
#include "link_preview/test_seams.h"

namespace tovren::link_preview {
namespace {

bool visible_ascii(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u <= 0x7e);
  });
}

std::string host_text(const QUrl& url) { return url.host().isEmpty() ? "<unknown>" : url.host().toStdString(); }

// An unsigned decimal with an optional "+" in front; anything else does not count.
std::optional<std::uint64_t> content_length(const QByteArray& raw) {
  // The test for empty input must come first, as `front()` below needs a character.
  if (raw.isEmpty() || !visible_ascii(raw)) return std::nullopt;
  std::string_view text(raw.constData(), static_cast<std::size_t>(raw.size()));
  if (text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text and fit 64 bits: "+120" gives 120, while "12a", "-5", a
  // lone "+" and an overflowing number give none.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::mutex network_lock;
// Callers hold `network_lock` while they use the reference. The system network is installed on the
// first call.
PreviewNetwork& installed_network() {
  static PreviewNetwork network = system_preview_network();
  return network;
}
// Returns a copy, so a fetch keeps one network to its end even if another is installed meanwhile.
PreviewNetwork current_network() {
  std::lock_guard guard(network_lock);
  return installed_network();
}

QCoro::Task<Result<std::vector<QHostAddress>>> system_resolve(QString host) {
  // `fromName` blocks until the lookup ends, so it runs on a pool thread while the coroutine
  // waits.
  QFuture<QHostInfo> lookup = QtConcurrent::run([host] { return QHostInfo::fromName(host); });
  QHostInfo info = co_await lookup;
  if (info.error() != QHostInfo::NoError) co_return std::unexpected(Error("could not resolve preview host", {info.errorString().toStdString()}));
  const QList<QHostAddress> found = info.addresses();
  co_return std::vector<QHostAddress>(found.begin(), found.end());
}

// The URL tests of each attempt, in order; the first that applies is the failure.
Status check_url(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme != "http" && scheme != "https") return fail("preview URL must use HTTP or HTTPS");
  // The search for "@" also refuses user information whose name and password both read as empty.
  if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority(QUrl::FullyEncoded).contains('@'))
    return fail("preview URL cannot contain credentials");
  const QString host = url.host();
  if (host.isEmpty()) return fail("preview URL has no host");
  if (host == "localhost" || (host.size() >= 10 && host.endsWith(".localhost"))) return fail("local preview hosts are blocked");
  // A URL without a port gets its scheme's default here, so only an explicit port of 0 fails.
  if (url.port(scheme == "https" ? 443 : 80) <= 0) return fail("preview URL has no usable port");
  return {};
}

QCoro::Task<Result<std::vector<QHostAddress>>> addresses_of(const QUrl& url, const PreviewNetwork& network) {
  QHostAddress literal;
  // A host that is already an IP address skips the resolver, but the caller still tests it like a
  // resolved one.
  if (literal.setAddress(url.host())) co_return std::vector<QHostAddress>{literal};
  auto resolved = co_await network.resolve(url.host());
  if (!resolved) co_return std::unexpected(resolved.error());
  // An empty list would pass the caller's address test and leave it nothing to connect to.
  if (resolved->empty()) co_return fail("preview host resolved to no addresses");
  co_return std::move(*resolved);
}

// Ends the exchange once the reply's own signal handling is over (an abort inside its signals makes
// it report a second error).
void stop_later(QNetworkReply* reply) {
  // The reply is the context of the queued call, so the call is dropped if the reply is destroyed
  // first. It may also finish before the call runs, hence the test.
  QMetaObject::invokeMethod(reply, [reply] { if (!reply->isFinished()) reply->abort(); }, Qt::QueuedConnection);
}

// What one request ended with, gathered from the reply's signals.
struct Exchange {
  int status = 0;
  // Set once a status has arrived. Until then the next address may be tried; afterwards this
  // address has given the answer.
  bool headers = false;
  bool too_big = false;
  // The limit on the whole exchange ran out; no further address is tried.
  bool timed_out = false;
  // The limit on connecting ran out; the next address still gets its turn.
  bool connect_timed_out = false;
  QByteArray body;
  QByteArray location;
  std::optional<std::string> content_type;
  std::optional<std::string> transport_error;
};

// `address` is where the connection goes, while `current` supplies the name, port and path. The
// result is never an error value: failures are recorded in the Exchange for the caller to rank.
QCoro::Task<Exchange> exchange(const QUrl& current, const QHostAddress& address, const std::string& kind, std::uint64_t max_bytes) {
  // A client of its own for each request: no proxy, no cookies kept, no cache, no redirects followed.
  // The reply resumes this coroutine from inside its own signals, so the manager, the reply and the
  // timers (all children of the manager) are released later, never in the middle of an emission.
  auto* manager = new QNetworkAccessManager;
  manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

  const bool https = current.scheme() == "https";
  const int port = current.port(https ? 443 : 80);
  QUrl pinned = current;
  // Putting the address into the URL prevents a second lookup, which could give an address that
  // was never tested.
  pinned.setHost(address.toString());
  QNetworkRequest request(pinned);
  // The name stays what the page asked for: in the Host header and for the certificate (and SNI).
  QByteArray host_header = QUrl::toAce(current.host());
  if (host_header.isEmpty()) host_header = current.host().toUtf8();
  QHostAddress literal;
  // An IPv6 host needs brackets in the header, or its colons could not be told from the one before
  // the port.
  if (literal.setAddress(current.host()) && literal.protocol() == QAbstractSocket::IPv6Protocol) host_header = "[" + host_header + "]";
  // Only a port other than the default is named: example.org with port 8443 gives
  // "example.org:8443", while 443 over https gives "example.org".
  if (current.port() != -1 && port != (https ? 443 : 80)) host_header += ":" + QByteArray::number(port);
  request.setRawHeader("Host", host_header);
  // Without this the certificate would be compared with the bare address in the pinned URL.
  request.setPeerVerifyName(current.host());
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(preview_user_agent));
  request.setRawHeader("Accept", preview_accept_header(kind));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

  // Each handler holds its own share of the record, so none of them refers to the coroutine's
  // frame.
  auto state = std::make_shared<Exchange>();
  QNetworkReply* r = manager->get(request);
  // Caps what the reply buffers by itself, so a large body reaches the size test below in pieces.
  r->setReadBufferSize(64 * 1024);

  auto* total = new QTimer(manager);
  total->setSingleShot(true);
  QObject::connect(total, &QTimer::timeout, r, [r, state] {
    // The flag is set before the abort because aborting can emit `finished` at once, which resumes
    // the coroutine and lets it read the record.
    state->timed_out = true;
    r->abort();
  });
  // Runs for this one request; every further address and redirect starts a new timer.
  total->start(preview_total_timeout);
  auto* connecting = new QTimer(manager);
  connecting->setSingleShot(true);
  QObject::connect(connecting, &QTimer::timeout, r, [r, state] {
    state->connect_timed_out = true;
    r->abort();
  });
  connecting->start(preview_connect_timeout);
  // Once the request is sent, only the total limit applies.
  QObject::connect(r, &QNetworkReply::requestSent, connecting, &QTimer::stop);
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, state, max_bytes] {
    // The signal can come more than once; the first one with a status settles the answer.
    if (state->headers) return;
    const QVariant code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) return;
    state->headers = true;
    state->status = code.toInt();
    // Other successes, such as 204 or 206, are refused here too.
    if (state->status != 200) {
      state->location = r->rawHeader("Location");
      if (!r->hasRawHeader("Location")) state->location.clear();
      stop_later(r);  // redirects and refused answers are never read
      return;
    }
    // A declared length over the limit ends the exchange early. A missing, unreadable or
    // understated one is no failure here, as the received bytes are counted as well.
    if (auto length = content_length(r->rawHeader("Content-Length")); length && *length > max_bytes) {
      state->too_big = true;
      stop_later(r);
      return;
    }
    if (r->hasRawHeader("Content-Type")) {
      const QByteArray type = r->rawHeader("Content-Type");
      // A type with other bytes stays unset and does not fail the fetch.
      if (visible_ascii(type)) state->content_type = type.toStdString();
    }
  });
  QObject::connect(r, &QNetworkReply::readyRead, r, [r, state, max_bytes] {
    if (!state->headers || state->status != 200 || state->too_big) return;
    const QByteArray chunk = r->readAll();
    const std::uint64_t have = static_cast<std::uint64_t>(state->body.size());
    const std::uint64_t more = static_cast<std::uint64_t>(chunk.size());
    // Comparing with the room left avoids a sum that could wrap, and the first test keeps the
    // subtraction from going below zero. With a limit of 100 and 60 bytes held, 40 more fit and 41
    // do not.
    if (have > max_bytes || more > max_bytes - have) {
      state->too_big = true;
      state->body.clear();
      stop_later(r);
      return;
    }
    state->body.append(chunk);
  });
  QObject::connect(r, &QNetworkReply::errorOccurred, r, [r, state](QNetworkReply::NetworkError) {
    // Keeps the first error, since a later abort may report its own. An abort from `stop_later`
    // can also land here, so the caller looks at the status and `too_big` before this text.
    if (!state->transport_error) state->transport_error = r->errorString().toStdString();
  });
  // A reply that has already finished emits no further signal, and waiting for one would never
  // end.
  if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
  if (state->headers && state->status == 200 && !state->too_big && !state->timed_out) {
    const QByteArray rest = r->readAll();  // what arrived with the end
    if (static_cast<std::uint64_t>(state->body.size()) + static_cast<std::uint64_t>(rest.size()) > max_bytes) {
      state->too_big = true;
      state->body.clear();
    } else {
      state->body.append(rest);
    }
  }
  if (r->error() == QNetworkReply::NoError) state->transport_error.reset();
  // The manager lives on until the event loop deletes it, so timers and handlers are silenced
  // first.
  total->stop();
  connecting->stop();
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  manager->deleteLater();
  co_return std::move(*state);
}

}  // namespace

// `kind` is compared exactly; anything but "image" and "JSON" gets the header for pages.
const char* preview_accept_header(const std::string& kind) {
  if (kind == "image") return "image/avif,image/webp,image/png,image/jpeg;q=0.9";
  if (kind == "JSON") return "application/json";
  return "text/html,application/xhtml+xml,image/*;q=0.9,*/*;q=0.8";
}

PreviewNetwork system_preview_network() {
  // The system network connects to the tested address itself. A replacement can return another
  // one, and that one is not tested again.
  return PreviewNetwork{system_resolve, [](const QHostAddress& tested) { return tested; }};
}

// Affects only fetches that start afterwards; running ones hold their copy.
void set_preview_network(PreviewNetwork network) {
  std::lock_guard guard(network_lock);
  installed_network() = std::move(network);
}

// 404 gives "404 Not Found"; a number missing from the table, such as 299, gives "299 <unknown
// status code>".
std::string http_status_text(int status) {
  static const std::map<int, const char*> phrases = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"}, {204, "No Content"},
      {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
      {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
      {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"}, {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  auto found = phrases.find(status);
  return std::to_string(status) + " " + (found != phrases.end() ? found->second : "<unknown status code>");
}

// Each pass of the loop is one hop and ends in a return or a redirect. `url` and `kind` are taken
// by value because the coroutine outlives the call that starts it.
QCoro::Task<Result<FetchedResource>> fetch_preview_url(QUrl url, std::string kind, std::uint64_t max_bytes) {
  const PreviewNetwork network = current_network();
  QUrl current = std::move(url);
  // The first request is not a redirect, hence `<=`: a limit of 3 would allow 4 requests.
  for (int attempt = 0; attempt <= preview_redirects_followed; ++attempt) {
    const std::string host = host_text(current);
    log()->debug("link preview: fetching resource kind={} host={} attempt={}", kind, host, attempt + 1);
    // Runs for redirect targets too, so a public page cannot lead to a refused scheme, host or
    // port.
    if (auto checked = check_url(current); !checked) co_return std::unexpected(checked.error());
    auto addresses = co_await addresses_of(current, network);
    if (!addresses) co_return std::unexpected(addresses.error());
    // One non-public address refuses the whole host, even when the others are public; they are not
    // filtered.
    for (const QHostAddress& a : *addresses)
      if (!is_public_address(a)) co_return fail("preview host resolved to a non-public address");
    // IPv4 goes first and the resolver's order is kept within each family: v6a, v4a, v6b, v4b
    // becomes v4a, v4b, v6a, v6b.
    std::stable_partition(addresses->begin(), addresses->end(),
                          [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    const auto ipv4 = std::count_if(addresses->begin(), addresses->end(),
                                    [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    log()->debug("link preview: host passed address checks host={} addresses={} ipv4={} ipv6={}", host, addresses->size(), ipv4,
                 static_cast<long>(addresses->size()) - ipv4);

    // The tested addresses in order; the next one only when the connection could not be made.
    Exchange answer;
    for (const QHostAddress& address : *addresses) {
      answer = co_await exchange(current, network.connect_to(address), kind, max_bytes);
      // A failed or timed-out connection moves on to the next address. An answer of any status
      // ends the search, and so does the total limit.
      if (answer.headers || answer.timed_out) break;
    }
    // `answer` is that of the last address tried, so the cause tells nothing of earlier ones.
    if (!answer.headers) {
      std::string cause = answer.timed_out || answer.connect_timed_out ? "operation timed out"
                                                                        : answer.transport_error.value_or("no answer");
      co_return std::unexpected(Error("could not fetch preview " + kind, {cause}));
    }
    if (answer.status >= 300 && answer.status <= 399) {
      // Tested before the location, so the last permitted request fails this way even if its
      // redirect is malformed.
      if (attempt == preview_redirects_followed) co_return fail("preview URL redirected too many times");
      if (answer.location.isEmpty()) co_return fail("preview redirect had no location");
      if (!visible_ascii(answer.location)) co_return fail("preview redirect location was invalid");
      const QUrl reference(QString::fromLatin1(answer.location), QUrl::StrictMode);
      if (!reference.isValid()) co_return std::unexpected(Error("preview redirect URL was invalid", {reference.errorString().toStdString()}));
      // `current` still has the host's name, not the pinned address, so a relative location keeps
      // the name: from "/x/y", "../z" leads to "/z" on the same host.
      const QUrl next = current.resolved(reference);
      if (!next.isValid()) co_return std::unexpected(Error("preview redirect URL was invalid", {next.errorString().toStdString()}));
      log()->debug("link preview: following redirect kind={} from_host={} to_host={}", kind, host, host_text(next));
      current = next;
      continue;
    }
    // The order of these tests matters: a refused status or an oversized body makes the reply
    // abort, and the transport error left by that must not hide the real reason.
    if (answer.status != 200) co_return fail("preview " + kind + " returned HTTP " + http_status_text(answer.status));
    if (answer.too_big) co_return fail("preview " + kind + " exceeds the byte limit");
    // Reached when the headers came in time but the body did not.
    if (answer.timed_out) co_return std::unexpected(Error("could not fetch preview " + kind, {"operation timed out"}));
    if (answer.transport_error) co_return std::unexpected(Error("could not read preview " + kind, {*answer.transport_error}));
    log()->debug("link preview: resource fetched kind={} host={} bytes={}", kind, host, answer.body.size());
    // The URL returned is that of the last hop, not the one first asked for.
    co_return FetchedResource{current, std::move(answer.body), std::move(answer.content_type)};
  }
  co_return fail("preview URL redirected too many times");
}

}  // namespace tovren::link_preview
