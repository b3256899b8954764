// A loopback web server for the link-preview tests and the network that reaches it: the names the
// test gives resolve to public addresses (so they pass the address rule), and connections to those
// addresses go to the loopback server. Every request the server sees is counted.
#pragma once

#include <QCoreApplication>
#include <QHostAddress>
#include <qcoro/qcorotask.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link_preview/preview_fetch.h"

namespace tovren::link_preview::testing {

inline void ensure_app() {
  static int argc = 1;
  static char name[] = "link_preview_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class PreviewServer {
 public:
  PreviewServer() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard guard(lock_);
      paths_.push_back(req.path);
      hosts_.push_back(req.get_header_value("Host"));
      agents_.push_back(req.get_header_value("User-Agent"));
      accepts_.push_back(req.get_header_value("Accept"));
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_keep_alive_max_count(1);  // each answer closes its connection: no waiting at the end
    port_ = server_.bind_to_any_port("127.0.0.1");
  }
  void start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PreviewServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::Server& http() { return server_; }
  int port() const { return port_; }
  std::vector<std::string> paths() {
    std::lock_guard guard(lock_);
    return paths_;
  }
  std::vector<std::string> hosts() {
    std::lock_guard guard(lock_);
    return hosts_;
  }
  std::vector<std::string> agents() {
    std::lock_guard guard(lock_);
    return agents_;
  }
  std::vector<std::string> accepts() {
    std::lock_guard guard(lock_);
    return accepts_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> paths_, hosts_, agents_, accepts_;
};

// Names to addresses, as the test's resolver answers them; connections to public addresses in
// `to_loopback` go to 127.0.0.1 (the port stays the URL's).
inline PreviewNetwork test_network(std::map<QString, std::vector<QHostAddress>> names, std::vector<QHostAddress> to_loopback) {
  PreviewNetwork network;
  network.resolve = [names](QString host) -> QCoro::Task<Result<std::vector<QHostAddress>>> {
    auto found = names.find(host);
    if (found == names.end()) co_return std::unexpected(Error("could not resolve preview host", {"Host not found"}));
    co_return found->second;
  };
  network.connect_to = [to_loopback](const QHostAddress& tested) {
    for (const QHostAddress& a : to_loopback)
      if (a == tested) return QHostAddress(QHostAddress::LocalHost);
    return tested;
  };
  return network;
}

inline const QHostAddress page_address{QStringLiteral("93.184.216.34")};

}  // namespace tovren::link_preview::testing
