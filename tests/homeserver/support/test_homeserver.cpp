/*
 * Runs a homeserver binary as a child process for the length of a test and talks to it over
 * loopback HTTP. The constructor creates a temporary data directory, forks, and waits for the
 * child's first output line, which carries the address; the destructor stops the child and then
 * removes the directory. The helpers build a path and body, pass them to request(), and let ok()
 * turn an answer other than 200 into an exception. Paths under /_tovren_test/ control the server
 * and read its counters and logs, while the rest use the Matrix client API.
 */
#include "test_homeserver.h"

#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tovren::testing {

namespace {

// TOVREN_BUILD_DIR wins when the binary exists below it; otherwise the path fixed at compile time
// is used, even if the variable is set.
std::string binary_path() {
  if (const char* dir = std::getenv("TOVREN_BUILD_DIR")) {
    std::string p = std::string(dir) + "/tests/homeserver/tovren-test-homeserver";
    if (std::filesystem::exists(p)) return p;
  }
  return TOVREN_TEST_HOMESERVER_BINARY;
}

std::atomic<int> txn_counter{0};

// A Matrix server treats a repeated transaction id as a resend and creates no second event. The
// process id separates test processes and the atomic counter separates threads.
std::string next_txn() {
  return "t" + std::to_string(::getpid()) + "." + std::to_string(++txn_counter) + "." +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

TestHomeserver::TestHomeserver(std::string server_name) : server_name_(std::move(server_name)) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tovren-hs-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the string must be writable and end with
  // them.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a data directory for the test homeserver");
  data_dir_ = tmpl;

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  // Worked out before the fork: in a child of a threaded process, allocating memory could block on
  // a lock that another thread held.
  std::string bin = binary_path();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server ends with the test process, even when that one crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Standard output now leads into the pipe, so both original descriptors can be closed.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Port 0 makes the system choose a free port, so several servers can run side by side. The
    // final null needs its cast because variadic arguments are not converted.
    execl(bin.c_str(), bin.c_str(), "--listen", "127.0.0.1:0", "--data", data_dir_.c_str(), "--server-name",
          server_name_.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output copied from
    // the parent; the pipe then closes and the parent reads an empty line.
    _exit(127);
  }
  // With its own write end open, the parent would wait forever for a child that died before
  // printing.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (line.rfind("http://", 0) != 0 || colon == std::string::npos) {
    // The destructor does not run when a constructor throws, so the child and the directory are
    // cleared up here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(data_dir_);
    throw std::runtime_error("test homeserver did not start (" + bin + ")");
  }
  base_url_ = line;
  port_ = std::atoi(line.c_str() + colon + 1);
}

TestHomeserver::~TestHomeserver() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Wait for a clean stop; a server that does not stop is killed.
    for (int i = 0; i < 500; ++i) {
      // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended.
      // 500 rounds of 10 ms allow about five seconds.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // Marks the child as collected; its pid may be reused, so it must not be signalled again.
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::error_code ec;
  // The error_code form does not throw on a failed removal, which would end the program if it left
  // a destructor.
  std::filesystem::remove_all(data_dir_, ec);
}

std::string TestHomeserver::encode(const std::string& segment) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned char keeps bytes above 127 valid for isalnum and for the table index. "!r:localhost"
  // becomes "%21r%3Alocalhost", and a '/' inside an id is escaped too, so it cannot split the
  // segment.
  for (unsigned char c : segment) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Opens a new client per call and does not throw for HTTP errors or a lost connection, so tests
// can examine failures themselves.
HttpResult TestHomeserver::request(const std::string& method, const std::string& path, const nlohmann::json& body,
                                   const std::string& access_token) const {
  httplib::Client cli("127.0.0.1", port_);
  // A sync may be held open by the server, so its timeout_ms has to stay below these 120 seconds.
  cli.set_read_timeout(120, 0);
  httplib::Headers headers;
  if (!access_token.empty()) headers.emplace("Authorization", "Bearer " + access_token);
  // A null body sends no content, whereas an empty object sends "{}".
  std::string payload = body.is_null() ? std::string() : body.dump();
  auto send = [&]() -> httplib::Result {
    if (method == "GET") return cli.Get(path, headers);
    if (method == "POST") return cli.Post(path, headers, payload, "application/json");
    if (method == "PUT") return cli.Put(path, headers, payload, "application/json");
    if (method == "DELETE")
      return body.is_null() ? cli.Delete(path, headers) : cli.Delete(path, headers, payload, "application/json");
    throw std::runtime_error("unsupported method " + method);
  };
  httplib::Result res = send();
  HttpResult out;
  // No answer at all leaves status at 0.
  if (!res) return out;
  out.status = res->status;
  out.raw = res->body;
  out.body = nlohmann::json::parse(res->body, nullptr, false);
  // An answer that is not JSON gives a null body; its text is still available in raw.
  if (out.body.is_discarded()) out.body = nullptr;
  return out;
}

// Other success codes such as 201 count as failures too. The raw answer goes into the message.
nlohmann::json TestHomeserver::ok(const HttpResult& r, const std::string& what) const {
  if (r.status != 200) throw std::runtime_error(what + " failed: " + std::to_string(r.status) + " " + r.raw);
  return r.body;
}

// The first request carries no auth, and a 401 brings the session and the flows. Each stage then
// resends the whole body with its own auth object; another 401 means that more stages follow, and
// a different status ends the loop. The final check covers both a direct success and the last
// stage.
TestUser TestHomeserver::register_user(const std::string& localpart, const std::string& password) {
  nlohmann::json body = {{"username", localpart}, {"password", password}};
  auto first = request("POST", "/_matrix/client/v3/register", body);
  if (first.status == 401 && first.body.is_object()) {
    // Complete each stage of the first flow; terms and dummy need nothing more, a token is
    // taken from the server's settings.
    std::string session = first.body.value("session", "");
    auto cfg = request("GET", "/_tovren_test/config").body;
    for (const auto& stage : first.body["flows"][0]["stages"]) {
      nlohmann::json auth = {{"type", stage}, {"session", session}};
      if (stage == "m.login.registration_token" && !cfg["registration_tokens"].empty())
        auth["token"] = cfg["registration_tokens"][0];
      body["auth"] = auth;
      first = request("POST", "/_matrix/client/v3/register", body);
      if (first.status != 401) break;
    }
  }
  auto j = ok(first, "register " + localpart);
  return TestUser{j["user_id"], j["access_token"], j["device_id"]};
}

TestUser TestHomeserver::login(const std::string& localpart, const std::string& password, const std::string& device_id) {
  nlohmann::json body = {{"type", "m.login.password"},
                         {"identifier", {{"type", "m.id.user"}, {"user", localpart}}},
                         {"password", password}};
  // Left out when empty; the device id is read from the answer in either case.
  if (!device_id.empty()) body["device_id"] = device_id;
  auto j = ok(request("POST", "/_matrix/client/v3/login", body), "login " + localpart);
  return TestUser{j["user_id"], j["access_token"], j["device_id"]};
}

std::string TestHomeserver::create_room(const TestUser& user, const nlohmann::json& body) {
  return ok(request("POST", "/_matrix/client/v3/createRoom", body, user.access_token), "createRoom")["room_id"];
}

void TestHomeserver::join_room(const TestUser& user, const std::string& room) {
  // Escaping matters for aliases, since a bare '#' would begin a URL fragment. The empty object is
  // sent as "{}", because a null would send no body.
  ok(request("POST", "/_matrix/client/v3/join/" + encode(room), nlohmann::json::object(), user.access_token), "join");
}

void TestHomeserver::invite(const TestUser& user, const std::string& room_id, const std::string& target) {
  ok(request("POST", "/_matrix/client/v3/rooms/" + encode(room_id) + "/invite", {{"user_id", target}},
             user.access_token),
     "invite");
}

// Draws a new transaction id per call, so sending the same content twice makes two events.
std::string TestHomeserver::send_event(const TestUser& user, const std::string& room_id, const std::string& type,
                                       const nlohmann::json& content) {
  return ok(request("PUT",
                    "/_matrix/client/v3/rooms/" + encode(room_id) + "/send/" + encode(type) + "/" + next_txn(),
                    content, user.access_token),
            "send " + type)["event_id"];
}

std::string TestHomeserver::send_message(const TestUser& user, const std::string& room_id, const std::string& text) {
  return send_event(user, room_id, "m.room.message", {{"msgtype", "m.text"}, {"body", text}});
}

// An empty state_key leaves the path ending in '/', which the server's split_path reads as an
// empty last segment.
std::string TestHomeserver::set_state(const TestUser& user, const std::string& room_id, const std::string& type,
                                      const std::string& state_key, const nlohmann::json& content) {
  return ok(request("PUT",
                    "/_matrix/client/v3/rooms/" + encode(room_id) + "/state/" + encode(type) + "/" + encode(state_key),
                    content, user.access_token),
            "state " + type)["event_id"];
}

// Without since this is an initial sync. The next_batch value of one answer is what the following
// call passes as since.
nlohmann::json TestHomeserver::sync(const TestUser& user, const std::string& since, int timeout_ms) {
  std::string path = "/_matrix/client/v3/sync?timeout=" + std::to_string(timeout_ms);
  if (!since.empty()) path += "&since=" + encode(since);
  return ok(request("GET", path, nullptr, user.access_token), "sync");
}

void TestHomeserver::set_fault(const nlohmann::json& faults) { ok(request("POST", "/_tovren_test/faults", faults), "set_fault"); }
void TestHomeserver::clear_faults() { ok(request("DELETE", "/_tovren_test/faults"), "clear_faults"); }
// Both counters come from the same address that sets the faults, and a missing one reads as 0.
int TestHomeserver::syncs_answered() { return ok(request("GET", "/_tovren_test/faults"), "syncs_answered").value("syncs_answered", 0); }
int TestHomeserver::password_logins() { return ok(request("GET", "/_tovren_test/faults"), "password_logins").value("password_logins", 0); }
void TestHomeserver::set_config(const nlohmann::json& config) { ok(request("POST", "/_tovren_test/config", config), "set_config"); }
// The display name prefix is sent only when given. The ids keep the order of the server's answer.
std::vector<std::string> TestHomeserver::bulk_join(const std::string& room_id, int count, const std::string& localpart_prefix,
                                                  const std::string& displayname_prefix) {
  nlohmann::json body = {{"room_id", room_id}, {"count", count}, {"localpart_prefix", localpart_prefix}};
  if (!displayname_prefix.empty()) body["displayname_prefix"] = displayname_prefix;
  auto answer = ok(request("POST", "/_tovren_test/bulk_join", body), "bulk_join");
  std::vector<std::string> ids;
  for (const auto& id : answer.value("user_ids", nlohmann::json::array())) ids.push_back(id.get<std::string>());
  return ids;
}
void TestHomeserver::expire_tokens(const std::string& user_id, bool refresh_tokens) {
  ok(request("POST", "/_tovren_test/expire_tokens", {{"user_id", user_id}, {"refresh_tokens", refresh_tokens}}),
     "expire_tokens");
}
// This and the log readers below return an empty array when the key is absent, so tests can loop
// over the result directly.
nlohmann::json TestHomeserver::send_arrivals() {
  return ok(request("GET", "/_tovren_test/send_arrivals"), "send_arrivals").value("arrivals", nlohmann::json::array());
}
nlohmann::json TestHomeserver::receipt_requests() {
  return ok(request("GET", "/_tovren_test/receipt_requests"), "receipt_requests").value("requests", nlohmann::json::array());
}

nlohmann::json TestHomeserver::request_log() {
  return ok(request("GET", "/_tovren_test/requests"), "request_log").value("requests", nlohmann::json::array());
}
nlohmann::json TestHomeserver::typing_notices() {
  return ok(request("GET", "/_tovren_test/typing_notices"), "typing_notices").value("notices", nlohmann::json::array());
}

}  // namespace tovren::testing
