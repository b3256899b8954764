// tovren-test-homeserver: a loopback Matrix homeserver for tests.
//   tovren-test-homeserver --listen 127.0.0.1:PORT --data DIR --server-name NAME
// Port 0 picks a free port; the first line on standard output is the address it listens on.
#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <thread>

#include "homeserver.h"

namespace {

using namespace ths;

std::string percent_decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && isxdigit(s[i + 1]) && isxdigit(s[i + 2])) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> path_segments(const httplib::Request& req) {
  std::string raw = req.target.empty() ? req.path : req.target;
  raw = raw.substr(0, raw.find('?'));
  std::vector<std::string> out;
  size_t start = 1;
  while (start <= raw.size()) {
    size_t end = raw.find('/', start);
    if (end == std::string::npos) end = raw.size();
    out.push_back(percent_decode(raw.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

json error_body(const MatrixError& e) {
  json body = e.extra.is_object() ? e.extra : json::object();
  if (!e.errcode.empty()) {
    body["errcode"] = e.errcode;
    body["error"] = e.error;
  }
  return body;
}

// Takes the answer apart: its text moves into the library's response, and a JSON tree is released
// as soon as its text is made, so a large answer is never held as a tree and two texts at once.
void write(httplib::Response& res, Response&& r) {
  res.status = r.status;
  for (auto& [k, v] : r.headers) res.set_header(k, v);
  std::string type = r.raw ? r.content_type : "application/json";
  res.body = r.raw ? std::move(*r.raw) : r.body.dump(-1, ' ', false, json::error_handler_t::replace);
  r = Response{};
  res.set_header("Content-Type", type);
}

// Closes the connection a request came on, so the client sees it dropped without an answer.
void drop_connection(const httplib::Request& req) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (auto* ent = readdir(dir)) {
    int fd = atoi(ent->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    auto* l = reinterpret_cast<sockaddr_in*>(&local);
    auto* p = reinterpret_cast<sockaddr_in*>(&peer);
    if (ntohs(l->sin_port) == req.local_port && ntohs(p->sin_port) == req.remote_port) {
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

void set_cors(httplib::Response& res) {
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "X-Requested-With, Content-Type, Authorization");
}

std::string lower_trimmed(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether an Accept-Encoding value takes gzip: named (or "*" when gzip is not named) with a quality
// above zero.
bool accepts_gzip(std::string_view accept_encoding) {
  std::optional<bool> named, any;
  while (!accept_encoding.empty()) {
    size_t comma = std::min(accept_encoding.find(','), accept_encoding.size());
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding.remove_prefix(std::min(comma + 1, accept_encoding.size()));
    size_t semi = std::min(item.find(';'), item.size());
    std::string coding = lower_trimmed(item.substr(0, semi));
    double quality = 1;
    for (std::string_view params = item.substr(semi); !params.empty();) {
      params.remove_prefix(1);  // the ';'
      size_t next = std::min(params.find(';'), params.size());
      std::string param = lower_trimmed(params.substr(0, next));
      if (param.rfind("q=", 0) == 0) quality = std::atof(param.c_str() + 2);
      params.remove_prefix(next);
    }
    if (coding == "gzip" || coding == "x-gzip") named = quality > 0;
    else if (coding == "*") any = quality > 0;
  }
  return named.value_or(any.value_or(false));
}

// cpp-httplib compresses with brotli whenever the client lists "br" (Qt does), at about 2 s per MB:
// a minute for a large sync that gzip sends in a few seconds. So the library is shown gzip alone
// when the client takes it, and no encoding otherwise, which it then sends uncompressed.
void offer_only_gzip(const httplib::Request& req) {
  bool gzip = accepts_gzip(req.get_header_value("Accept-Encoding"));
  // The request is the library's own non-const object, handed to handlers as const.
  auto& headers = const_cast<httplib::Request&>(req).headers;
  headers.erase("Accept-Encoding");
  if (gzip) headers.emplace("Accept-Encoding", "gzip");
}

std::string access_token(const httplib::Request& req) {
  std::string auth = req.get_header_value("Authorization");
  if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
  if (req.has_param("access_token")) return req.get_param_value("access_token");
  return {};
}

void handle(Homeserver& hs, const Router& router, const httplib::Request& http, httplib::Response& res) {
  set_cors(res);
  if (http.method == "OPTIONS") {
    res.status = 200;
    res.set_content("{}", "application/json");
    return;
  }
  auto segments = path_segments(http);
  bool admin = !segments.empty() && segments[0] == "_tovren_test";
  // PUT /_matrix/client/v3/rooms/{room}/send/{type}/{txn}
  if (http.method == "PUT" && segments.size() == 8 && segments[3] == "rooms" && segments[5] == "send") {
    const auto arrived = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    std::lock_guard g(hs.faults_mutex);
    hs.send_arrivals.push_back({{"room_id", segments[4]}, {"type", segments[6]}, {"txn_id", segments[7]},
                                {"arrived_ns", static_cast<int64_t>(arrived.count())}});
  }
  // The request's span, logged when it ends (whichever way it answers) while the log is on.
  struct LoggedSpan {
    Homeserver& hs;
    const httplib::Request& http;
    bool on = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ~LoggedSpan() {
      if (!on) return;
      auto ns = [](std::chrono::steady_clock::time_point t) {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
      };
      std::lock_guard g(hs.faults_mutex);
      hs.request_log.push_back(
          {{"method", http.method}, {"path", http.path}, {"started_ns", ns(started)}, {"ended_ns", ns(std::chrono::steady_clock::now())}});
    }
  } span{hs, http};
  if (!admin) {
    Faults f;
    {
      std::lock_guard g(hs.faults_mutex);
      f = hs.faults;
      const bool other_path = !f.fail_path.empty() && !http.path.ends_with(f.fail_path);
      const bool other_room =
          !f.fail_room.empty() && std::find(segments.begin(), segments.end(), f.fail_room) == segments.end();
      const bool armed = f.drop_count > 0 || f.fail_count > 0;
      if (other_path || other_room) f.drop_count = f.fail_count = 0;
      else if (armed && hs.faults.pass_count > 0) --hs.faults.pass_count, f.drop_count = f.fail_count = 0;
      else if (hs.faults.drop_count > 0) --hs.faults.drop_count;
      else if (hs.faults.fail_count > 0) --hs.faults.fail_count;
    }
    span.on = f.log_requests;
    if (f.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delay_ms));
    if (f.slow_ms > 0 && !f.slow_path.empty() && http.path.ends_with(f.slow_path))
      std::this_thread::sleep_for(std::chrono::milliseconds(f.slow_ms));
    if (f.drop_count > 0) {
      drop_connection(http);
      res.status = 500;
      return;
    }
    if (f.fail_count > 0) {
      MatrixError e{f.fail_status, f.fail_errcode, "Failure injected by the test fault switch"};
      Response r;
      if (f.fail_status == 429) {
        e.errcode = "M_LIMIT_EXCEEDED";
        e.error = "Too many requests";
        e.extra["retry_after_ms"] = f.retry_after_ms;
        r.headers["Retry-After"] = std::to_string((f.retry_after_ms + 999) / 1000);
      }
      r.status = e.status;
      r.body = error_body(e);
      write(res, std::move(r));
      return;
    }
  }

  std::vector<std::string> params;
  bool other_method = false;
  const Route* route = router.match(http.method, segments, params, other_method);
  if (!route) {
    Response r;
    r.status = other_method ? 405 : 404;
    r.body = {{"errcode", "M_UNRECOGNIZED"}, {"error", "Unrecognized request"}};
    write(res, std::move(r));
    return;
  }

  std::unique_lock guard(hs.lock);
  Request req(http, std::move(params), &guard);
  Response out;
  try {
    hs.begin();
    try {
      if (route->auth != Auth::none) {
        std::string token = access_token(http);
        if (!token.empty()) {
          bool expired = false;
          req.session = hs.session_for_token(token, expired);
          if (!req.session && !(expired && route->auth == Auth::allow_expired))
            fail(401, "M_UNKNOWN_TOKEN", expired ? "Access token has expired" : "Unrecognised access token",
                 {{"soft_logout", expired}});
        } else if (route->auth == Auth::required) {
          fail(401, "M_MISSING_TOKEN", "Missing access token");
        }
      }
      out = route->handler(req);
      hs.commit();
    } catch (...) {
      hs.rollback();
      throw;
    }
  } catch (const MatrixError& e) {
    out = Response{};
    out.status = e.status;
    out.body = error_body(e);
    if (e.status == 429) out.headers["Retry-After"] = "1";
  } catch (const json::exception& e) {
    out = Response{};
    out.status = 400;
    out.body = {{"errcode", "M_BAD_JSON"}, {"error", std::string("Bad JSON: ") + e.what()}};
  } catch (const std::exception& e) {
    std::cerr << "homeserver: " << http.method << " " << http.path << ": " << e.what() << std::endl;
    out = Response{};
    out.status = 500;
    out.body = {{"errcode", "M_UNKNOWN"}, {"error", "Internal server error"}};
  }
  guard.unlock();
  write(res, std::move(out));
}

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string data;
  std::string server_name = "localhost";
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "missing value for " << a << "\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--listen") {
      std::string v = next();
      auto colon = v.rfind(':');
      if (colon == std::string::npos) {
        std::cerr << "--listen wants HOST:PORT\n";
        std::exit(2);
      }
      o.host = v.substr(0, colon);
      o.port = std::atoi(v.c_str() + colon + 1);
    } else if (a == "--data") {
      o.data = next();
    } else if (a == "--server-name") {
      o.server_name = next();
    } else {
      std::cerr << "usage: tovren-test-homeserver --listen HOST:PORT --data DIR --server-name NAME\n";
      std::exit(2);
    }
  }
  if (o.data.empty()) {
    std::cerr << "--data DIR is required\n";
    std::exit(2);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse_options(argc, argv);
  // One malloc arena per worker thread would each keep the peak of the largest answer built on it.
  // The handlers run one at a time under the server lock, so two arenas lose nothing.
  mallopt(M_ARENA_MAX, 2);
  std::filesystem::create_directories(opt.data);

  // SIGTERM and SIGINT are taken by one thread with sigwait, so every other thread ignores them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Homeserver> hs;
  try {
    hs = std::make_unique<Homeserver>(opt.server_name, opt.data);
  } catch (const std::exception& e) {
    std::cerr << "tovren-test-homeserver: " << e.what() << "\n";
    return 1;
  }
  Router router;
  register_discovery(*hs, router);
  register_auth(*hs, router);
  register_sync(*hs, router);
  register_rooms(*hs, router);
  register_room_reads(*hs, router);
  register_users(*hs, router);
  register_push(*hs, router);
  register_search(*hs, router);
  register_media(*hs, router);
  register_keys(*hs, router);
  register_directory(*hs, router);
  register_admin(*hs, router);

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_payload_max_length(256u * 1024u * 1024u);
  server.set_keep_alive_max_count(1000);
  // Answers go out as soon as they are written, as a production homeserver's do: without it a
  // response written in two parts waits for the client's delayed acknowledgement (some 40 ms).
  server.set_tcp_nodelay(true);
  server.set_read_timeout(300);
  server.set_write_timeout(300);
  auto h = [&](const httplib::Request& req, httplib::Response& res) { handle(*hs, router, req, res); };
  server.Get(".*", h);
  server.Post(".*", h);
  server.Put(".*", h);
  server.Delete(".*", h);
  server.Options(".*", h);
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    offer_only_gzip(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Called once an answer is sent. Building a large sync frees over a hundred megabytes in small
  // pieces that malloc would keep in its arena; give them back to the system.
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (req.body.size() + res.body.size() >= 1024 * 1024) malloc_trim(0);
  });
  // Failures found before routing (a bad range, say) come here without passing the handler above.
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    offer_only_gzip(req);
    if (!res.body.empty()) return;
    json body;
    if (res.status == 413) body = {{"errcode", "M_TOO_LARGE"}, {"error", "Request too large"}};
    else if (res.status == 404 || res.status == 405) body = {{"errcode", "M_UNRECOGNIZED"}, {"error", "Unrecognized request"}};
    else body = {{"errcode", "M_UNKNOWN"}, {"error", "Request failed"}};
    set_cors(res);
    res.set_content(body.dump(), "application/json");
  });

  int port = opt.port;
  if (port == 0) {
    port = server.bind_to_any_port(opt.host);
  } else if (!server.bind_to_port(opt.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "tovren-test-homeserver: cannot listen on " << opt.host << ":" << opt.port << "\n";
    return 1;
  }
  std::cout << "http://" << opt.host << ":" << port << std::endl;

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    {
      std::lock_guard g(hs->lock);
      hs->stopping = true;
    }
    hs->changed.notify_all();
    server.stop();
  });
  server.listen_after_bind();
  if (!hs->stopping) kill(getpid(), SIGTERM);
  stopper.join();
  return 0;
}
