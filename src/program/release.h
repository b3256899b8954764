// The update check: fetches the release record for this package kind from the release server and tells
// whether it describes a newer build than the running one. Runs at start and every 30 minutes.
#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http.h"

namespace tovren {

struct Release {
  std::string platform;
  std::uint64_t timestamp = 0;  // build time, seconds since the Unix epoch
  std::string commit;           // 40 hexadecimal digits

  bool operator==(const Release&) const = default;
};

inline constexpr std::size_t release_metadata_max_bytes = 8192;

// What the check compares against and where it asks; the defaults come from the build settings.
struct UpdateCheckConfig {
  std::string base_url;           // without a trailing slash
  std::string own_revision;       // 40 lower-case hexadecimal digits
  std::uint64_t own_build_time = 0;
  std::chrono::milliseconds timeout{15000};
  std::chrono::milliseconds interval{1800000};  // from the end of one cycle to the start of the next
};
UpdateCheckConfig default_update_check_config();

// The build time of the build settings ("YYYYMMDDTHHMMSSZ") in seconds since the epoch; 0 if malformed.
std::uint64_t build_time_seconds(std::string_view build_time);

// Strict: keys in any order or an array of the three values, unknown keys skipped; a duplicate or
// missing key, a wrong type or trailing content fails with the JSON reader's text.
Result<Release> parse_release(std::string_view body);

// True when `release` describes a newer build; "Invalid release metadata" when it is not for
// `platform` or its commit is not 40 hexadecimal digits.
Result<bool> release_is_update(const Release& release, std::string_view platform, const UpdateCheckConfig& config);

// One check: GET base_url + "/latest-" + platform + ".json", redirects followed. With a deadline,
// the request is cancelled once it has passed and the error is "Release check timed out".
QCoro::Task<Result<bool>> check_for_update(std::string platform, std::shared_ptr<ImageHttpClient> client,
                                           UpdateCheckConfig config, std::optional<std::chrono::milliseconds> deadline);

// check_for_update bounded by config.timeout.
QCoro::Task<Result<bool>> update_check_with_timeout(std::string platform, std::shared_ptr<ImageHttpClient> client,
                                                    UpdateCheckConfig config);

// The long-lived task of the root view: a check at once, then one per interval; each answer goes to
// `apply_answer` (errors are dropped). Ends once `root` is gone.
QCoro::Task<void> run_update_checks(QPointer<QObject> root, std::shared_ptr<ImageHttpClient> client,
                                    std::function<void(bool)> apply_answer,
                                    UpdateCheckConfig config = default_update_check_config());

}  // namespace tovren
