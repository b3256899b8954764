// The gate every link preview generated for display passes: one pool of 4 permits for the whole
// process (all accounts and sessions), first come, first served, and 12 seconds per generation
// (time spent waiting for a permit does not count).
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "matrix/session/channel.h"
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {

inline constexpr std::size_t link_preview_permit_count = 4;
inline constexpr const char* link_preview_timed_out_text = "link preview timed out";

// LINK_PREVIEW_PERMITS: full when the program starts.
AsyncSemaphore& link_preview_permits();

// Waits for a permit, runs `generate(link)` (a QCoro::Task<Result<T>>) against the time-out and gives
// the permit back, in every case; a generation that loses against the timer is dropped.
template <typename Generate>
auto generate_link_preview_gated(std::string link, Generate generate) -> std::invoke_result_t<Generate&, std::string> {
  using R = typename detail::task_value<std::invoke_result_t<Generate&, std::string>>::type;
  auto waiting = link_preview_permits().acquire();
  auto permit = co_await std::move(waiting);
  auto run = [generate, link]() mutable { return generate(link); };
  auto outcome = co_await within(matrix_timeouts().link_preview, std::move(run));
  if (!outcome) co_return R(std::unexpected(Error(link_preview_timed_out_text)));
  co_return std::move(*outcome);
}

}  // namespace tovren::matrix
