#include "program/telemetry.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <pthread.h>

#include <cstdio>
#include <random>
#include <tovren/build_config.h>

namespace tovren {

UsageReportConfig default_usage_report_config() {
  UsageReportConfig config;
  config.service_url = build::usage_report_url;
  config.app_key = build::usage_report_key;
  config.app_version = build::version;
  config.build_number = build::build_id;
  return config;
}

namespace {

std::string random_session_id() {
  std::random_device rd;
  std::uint64_t a = (std::uint64_t(rd()) << 32) | rd();
  std::uint64_t b = (std::uint64_t(rd()) << 32) | rd();
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

}  // namespace

AptabaseClient::AptabaseClient(UsageReportConfig config)
    : config_(std::move(config)), session_id_(random_session_id()) {
  while (!config_.service_url.empty() && config_.service_url.back() == '/') config_.service_url.pop_back();
}

Status AptabaseClient::track_event(std::string name, nlohmann::json props) {
  if (name.empty()) return fail("the event has no name");
  if (!props.is_object()) return fail("event properties must be a JSON object");
  std::string timestamp =
      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  std::lock_guard lock(mutex_);
  queue_.push_back({std::move(name), std::move(props), std::move(timestamp)});
  return {};
}

QCoro::Task<void> AptabaseClient::flush() {
  std::vector<Event> events;
  {
    std::lock_guard lock(mutex_);
    events.swap(queue_);
  }
  if (events.empty()) co_return;
  nlohmann::ordered_json body = nlohmann::ordered_json::array();
  for (const auto& e : events) {
    nlohmann::ordered_json system = {
        {"isDebug", false},
        {"locale", QLocale::system().name().replace('_', '-').toStdString()},
        {"osName", "Linux"},
        {"osVersion", QSysInfo::kernelVersion().toStdString()},
        {"appVersion", config_.app_version},
        {"appBuildNumber", config_.build_number},
        {"sdkVersion", "tovren-aptabase@1"},
    };
    body.push_back({{"timestamp", e.timestamp},
                    {"sessionId", session_id_},
                    {"eventName", e.name},
                    {"systemProps", std::move(system)},
                    {"props", e.props}});
  }
  QNetworkAccessManager manager;
  QNetworkRequest request(QUrl(QString::fromStdString(config_.service_url + "/api/v0/events")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("App-Key", QByteArray::fromStdString(config_.app_key));
  request.setTransferTimeout(static_cast<int>(config_.send_timeout.count()));
  QByteArray payload = QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  QNetworkReply* reply = manager.post(request, payload);
  co_await qCoro(reply).waitForFinished(config_.send_timeout + std::chrono::seconds(5));
  reply->abort();
  delete reply;
}

std::optional<UsageReportHandle> make_usage_report_handle(const UsageReportConfig& config,
                                                          std::chrono::steady_clock::time_point start) {
  if (config.service_url.empty() || config.app_key.empty()) return std::nullopt;
  return UsageReportHandle{std::make_shared<AptabaseClient>(config), start};
}

void track_app_stopped(const UsageReportHandle& handle) {
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - handle.start);
  std::uint64_t seconds = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
  if (auto queued = handle.client->track_event("app_stopped", {{"duration_seconds", seconds}}); !queued)
    std::fprintf(stderr, "tovren: could not queue Aptabase event `app_stopped`: %s\n", queued.error().text.c_str());
}

QFuture<void> start_usage_report_thread(const UsageReportHandle& handle) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  QThread* thread = QThread::create([client = handle.client, done]() mutable {
    pthread_setname_np(pthread_self(), "aptabase-flush");
    {
      // This thread's own event loop runs the flush, independent of the UI thread.
      QEventLoop loop;
      QCoro::Task<void> flushing = client->flush();
      flushing.then([&loop] { loop.quit(); });
      if (!flushing.isReady()) loop.exec();
    }
    done->finish();
    client.reset();
  });
  if (!thread) {
    done->finish();
    return future;
  }
  thread->setObjectName(QStringLiteral("aptabase-flush"));
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return future;
}

QFuture<void> report_app_stopped(std::optional<UsageReportHandle>& slot) {
  std::optional<UsageReportHandle> handle = std::exchange(slot, std::nullopt);
  if (!handle) {
    QPromise<void> none;
    none.start();
    none.finish();
    return none.future();
  }
  track_app_stopped(*handle);
  return start_usage_report_thread(*handle);
}

}  // namespace tovren
