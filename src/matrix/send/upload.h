// A media upload that reports its progress and is bounded by a lack of progress instead of by a
// fixed overall time, so a large file on a slow but working connection still goes through.
#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"

namespace tovren::matrix {

// Bytes sent so far and the total.
using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

inline constexpr std::chrono::seconds upload_stall_limit{60};

// The content URI of the upload. When no byte moves for `stall_limit` the upload is abandoned and
// fails with `stall_text`. Runs on the client's thread.
QCoro::Task<Result<std::string>> upload_with_progress(mx::Client& client, QByteArray bytes, std::string content_type,
                                                      std::string filename, UploadProgress progress,
                                                      std::chrono::milliseconds stall_limit, std::string stall_text);

}  // namespace tovren::matrix
