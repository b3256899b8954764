/*
 * Checks at intervals whether the release server lists a newer build for this platform. Each round
 * fetches a small JSON record under a deadline, tests its status and size, parses it and compares
 * its commit and time with those of this build. Errors travel up as results to the loop, which
 * waits for the next round. The loop lives as long as its `root` object, which it tests again
 * after each wait.
 */
#include "program/release.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <ctime>
#include <limits>
#include <tovren/build_config.h>

#include "accounts/json_fields.h"
#include "program/licence_page.h"
#include "records/record_json.h"

namespace tovren {

UpdateCheckConfig default_update_check_config() {
  UpdateCheckConfig config;
  config.base_url = build::release_base_url;
  while (!config.base_url.empty() && config.base_url.back() == '/') config.base_url.pop_back();
  config.own_revision = build::source_revision;
  // An unreadable build time becomes 0, and then a valid record with another commit counts as
  // newer whenever its timestamp is above 0.
  config.own_build_time = build_time_seconds(build::build_time);
  return config;
}

std::uint64_t build_time_seconds(std::string_view text) {
  // Expects eight date digits, "T" at index 8, six time digits and "Z" at index 15. This length
  // check also keeps the reads of `number` inside the text.
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return 0;
  auto number = [&](std::size_t at, std::size_t length, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      // Digits are tested one by one, so signs and spaces are refused.
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  std::tm tm{};
  int year = 0, month = 0;
  if (!number(0, 4, year) || !number(4, 2, month) || !number(6, 2, tm.tm_mday) || !number(9, 2, tm.tm_hour) ||
      !number(11, 2, tm.tm_min) || !number(13, 2, tm.tm_sec))
    return 0;
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  // timegm reads the fields as UTC, as the "Z" demands; mktime would apply the local time zone.
  std::time_t t = ::timegm(&tm);
  return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

Result<Release> parse_release(std::string_view body) {
  auto parsed = parse_json_strict(body);
  if (!parsed) return std::unexpected(parsed.error());
  auto record = account_json::RecordReader::open(*parsed, "", 3);
  if (!record) return std::unexpected(record.error());
  auto platform = record->string("platform", 0);
  if (!platform) return std::unexpected(platform.error());
  auto timestamp = record->unsigned_integer("timestamp", 1, std::numeric_limits<std::uint64_t>::max());
  if (!timestamp) return std::unexpected(timestamp.error());
  auto commit = record->string("commit", 2);
  if (!commit) return std::unexpected(commit.error());
  return Release{std::move(*platform), *timestamp, std::move(*commit)};
}

Result<bool> release_is_update(const Release& release, std::string_view platform, const UpdateCheckConfig& config) {
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (release.platform != platform || release.commit.size() != 40 ||
      !std::all_of(release.commit.begin(), release.commit.end(), is_hex))
    return fail("Invalid release metadata");
  // The same commit is no update, even when its record has a later timestamp.
  if (release.commit == config.own_revision) return false;
  // Strictly later: with an own build time of 100, a timestamp of 101 is an update and 100 is not.
  return release.timestamp > config.own_build_time;
}

namespace {

// The request's answer, or nothing when `deadline` passed first (the request is then cancelled).
QCoro::Task<std::optional<Result<HttpResponse>>> fetch_release(std::shared_ptr<ImageHttpClient> client, QString url,
                                                              std::optional<std::chrono::milliseconds> deadline) {
  // One byte over the limit is read, so that a longer body is told apart from one at the limit. The
  // deadline below bounds the whole request by cancelling it.
  HttpGetOptions options{release_metadata_max_bytes + 1, std::nullopt};
  QFuture<Result<HttpResponse>> request = client->http_get(url, true, options);

  // Settled by whichever comes first, the answer or the timer. Both handlers test for a finished
  // future, so the later one does nothing, and the coroutine has a single thing to await.
  auto settled = std::make_shared<QPromise<void>>();
  settled->start();
  auto timed_out = std::make_shared<bool>(false);
  QFutureWatcher<Result<HttpResponse>> watcher;
  // Connected before setFuture, as a request that has already finished could otherwise signal
  // before anyone listens.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, [settled] {
    if (!settled->future().isFinished()) settled->finish();
  });
  watcher.setFuture(request);
  QTimer timer;
  timer.setSingleShot(true);
  if (deadline) {
    QObject::connect(&timer, &QTimer::timeout, [settled, timed_out] {
      if (settled->future().isFinished()) return;
      *timed_out = true;
      settled->finish();
    });
    timer.start(*deadline);
  }
  QFuture<void> done = settled->future();
  co_await done;
  if (*timed_out) {
    request.cancel();
    co_return std::nullopt;
  }
  // result() needs a stored result, so a request that ended without one is turned into an error
  // first.
  if (request.isCanceled() || request.resultCount() == 0) co_return Result<HttpResponse>(fail("request cancelled"));
  co_return request.result();
}

}  // namespace

QCoro::Task<Result<bool>> check_for_update(std::string platform, std::shared_ptr<ImageHttpClient> client, UpdateCheckConfig config,
                                           std::optional<std::chrono::milliseconds> deadline) {
  QString url = QString::fromStdString(config.base_url + "/latest-" + platform + ".json");
  auto fetching = fetch_release(client, url, deadline);
  auto answer = co_await fetching;
  // The outer optional is empty only for a passed deadline; a failed request is an error in the
  // inner result.
  if (!answer) co_return fail("Release check timed out");
  if (!*answer) {
    // The HTTP client refuses a body over its cap; that is an oversized record, not a transport failure.
    if ((*answer).error().text == "response body larger than " + std::to_string(release_metadata_max_bytes + 1) + " bytes")
      co_return fail("Release metadata too large");
    co_return std::unexpected((*answer).error());
  }
  const HttpResponse& response = **answer;
  if (response.status < 200 || response.status > 299) co_return fail("Release metadata unavailable");
  // The client's cap is one byte above the limit, so a body of exactly limit + 1 bytes gets
  // through it and is caught here.
  if (static_cast<std::size_t>(response.body.size()) > release_metadata_max_bytes)
    co_return fail("Release metadata too large");
  auto release = parse_release(std::string_view(response.body.constData(), static_cast<std::size_t>(response.body.size())));
  if (!release) co_return std::unexpected(release.error());
  co_return release_is_update(*release, platform, config);
}

QCoro::Task<Result<bool>> update_check_with_timeout(std::string platform, std::shared_ptr<ImageHttpClient> client,
                                                    UpdateCheckConfig config) {
  auto checking = check_for_update(platform, client, config, config.timeout);
  co_return co_await checking;
}

QCoro::Task<void> run_update_checks(QPointer<QObject> root, std::shared_ptr<ImageHttpClient> client,
                                    std::function<void(bool)> apply_answer, UpdateCheckConfig config) {
  while (root) {
    auto checking = update_check_with_timeout(release_platform(), client, config);
    auto answer = co_await checking;
    // `root` may have been destroyed during the await, and the answer must not be applied then.
    if (!root) co_return;
    if (answer) apply_answer(*answer);  // errors are dropped: the flag keeps its value
    // apply_answer may itself end `root`; testing here avoids sleeping a whole interval first.
    if (!root) co_return;
    // The interval starts after a check has ended, so the checks of one loop do not overlap.
    auto waiting = QCoro::sleepFor(config.interval);
    co_await waiting;
  }
}

}  // namespace tovren
