/*
 * Runs serve.mjs under node as a child process and takes the service's addresses from its "ready"
 * report. Both constructors go through start(), which blocks until the child reports ready or an
 * error, and throws if it is not ready. One secret is handed to the child and also signs the
 * tokens of access_token(), which is why the SFU accepts them. The certificate path and the focus
 * URL are set only when a homeserver is given, so trust_certificate_in_qt() and advertise_on()
 * need that constructor.
 */
#include "call_focus.h"

#include <QSslConfiguration>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "mx/primitives/primitives.h"
#include "network_namespace.h"

namespace tovren::testing {
namespace {

using mx::crypto::base64url_encode;
using mx::crypto::to_bytes;

std::string random_hex(std::size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first: 0xA7 becomes "a7", and 32 bytes make 64
  // characters.
  for (std::uint8_t b : mx::crypto::random_bytes(bytes)) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

std::string sfu_script(const std::string& name) {
  if (const char* dir = std::getenv("TOVREN_SOURCE_DIR")) {
    auto p = std::filesystem::path(dir) / "tests" / "sfu" / name;
    // The source folder wins only if the script is really there; otherwise the path fixed at build
    // time is used.
    if (std::filesystem::exists(p)) return p.string();
  }
  return std::string(TOVREN_SFU_DIR) + "/" + name;
}

std::string node_program() { return TOVREN_NODE_PROGRAM; }

CallFocus::CallFocus() { start(nullptr); }
CallFocus::CallFocus(const TestHomeserver& homeserver) { start(&homeserver); }

CallFocus::~CallFocus() {
  // The process object goes first, because the folder holds the certificate and key given to the
  // child.
  process_.reset();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

void CallFocus::start(const TestHomeserver* homeserver) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tovren-focus-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a folder for the call focus");
  dir_ = tmpl;
  secret_ = random_hex(32);
  std::vector<std::string> argv = {node_program(), sfu_script("serve.mjs"), "--host", media_host, "--api-key", api_key_};
  if (homeserver) {
    cert_path_ = dir_ + "/focus-cert.pem";
    const std::string key_path = dir_ + "/focus-key.pem";
    std::string output;
    // Clients connect by IP address, so the address has to be in subjectAltName; the common name
    // alone would not match. -nodes leaves the key without a passphrase, so nothing prompts for
    // one.
    int status = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=tovren-test-focus", "-addext", std::string("subjectAltName=IP:") + media_host,
                              "-keyout", key_path, "-out", cert_path_},
                             output);
    if (status != 0) throw std::runtime_error("openssl could not make the focus certificate: " + output);
    argv.insert(argv.end(), {"--homeserver", homeserver->base_url(), "--server-name", homeserver->server_name(), "--cert",
                             cert_path_, "--key", key_path});
  }
  process_ = std::make_unique<ReportingProcess>(argv, std::map<std::string, std::string>{{"TOVREN_SFU_API_SECRET", secret_}});
  // Waiting for "error" as well ends the wait as soon as the child reports a failed start, not at
  // the time limit.
  auto ready = process_->wait_for([](const nlohmann::json& r) { return r.value("event", "") == "ready" || r.value("event", "") == "error"; });
  if (!ready || ready->value("event", "") != "ready") {
    throw std::runtime_error("the call focus did not start: " + (ready ? ready->dump() : std::string("no answer")));
  }
  sfu_url_ = ready->value("sfu_url", "");
  if (homeserver) focus_url_ = ready->value("focus_url", "");
}

void CallFocus::trust_certificate_in_qt() const {
  // This is a copy, so it has to be set again below. The certificate is added to the existing
  // ones, and the change is process-wide and outlasts this object.
  auto config = QSslConfiguration::defaultConfiguration();
  if (!config.addCaCertificates(QString::fromStdString(cert_path_))) throw std::runtime_error("cannot read " + cert_path_);
  QSslConfiguration::setDefaultConfiguration(config);
}

void CallFocus::advertise_on(TestHomeserver& homeserver) const {
  // The innermost extra braces make the foci a list holding one object.
  nlohmann::json well_known = {{"m.homeserver", {{"base_url", homeserver.base_url()}}},
                               {"org.matrix.msc4143.rtc_foci", {{{"type", "livekit"}, {"livekit_service_url", focus_url_}}}}};
  homeserver.set_config({{"well_known", well_known}});
}

std::string CallFocus::forwarded_codec(const std::string& track_sid, std::chrono::milliseconds limit) {
  const auto published = process_->wait_for(
      [&](const nlohmann::json& r) { return r.value("event", "") == "track_published" && r.value("track", "") == track_sid; }, limit);
  return published ? published->value("codec", "") : std::string();
}

std::string CallFocus::access_token(const std::string& identity, const std::string& room) const {
  // Token times are Unix seconds, hence the system clock: with now = 1000 the token expires at
  // 4600.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  nlohmann::json claims = {{"iss", api_key_}, {"sub", identity}, {"nbf", now}, {"exp", now + 3600},
                           {"video", {{"room", room}, {"roomJoin", true}, {"canPublish", true}, {"canSubscribe", true}}}};
  const std::string signing_input =
      base64url_encode(to_bytes(R"({"alg":"HS256","typ":"JWT"})")) + "." + base64url_encode(to_bytes(claims.dump()));
  // The signature covers the two encoded parts and the dot between them exactly as sent, so the
  // claims must not be serialized a second time.
  return signing_input + "." + base64url_encode(mx::crypto::hmac_sha256(to_bytes(secret_), to_bytes(signing_input)));
}

}  // namespace tovren::testing
