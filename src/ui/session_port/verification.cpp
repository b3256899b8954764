/*
 * Carries device verification and identity changes between the window and the matrix layer. A flow
 * begun here starts with request_device_verification, whose result holds the user and flow ids
 * that run_verification_action and verification_progress take afterwards. Progress arrives as a
 * variant and leaves as one flat struct with a phase. The outcomes carry generation 0, except that
 * of the request, which returns its caller's.
 */
#include "ui/session_port/verification.h"

#include <utility>
#include <variant>

#include "matrix/session/device_verification.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

namespace {

// Fills only the fields that belong to the phase and leaves the others at their defaults, so
// comparing two results is not disturbed by remains of another phase. A flow taken by another
// device gives Cancelled with answered_elsewhere true and no symbols.
VerificationProgress progress_of(const matrix::VerificationProgress& p) {
  using M = matrix::VerificationProgress;
  using Phase = VerificationProgress::Phase;
  VerificationProgress out;
  // Inside the visitor decltype(v) is a const reference; the type tests match only because decay_t
  // strips it.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, M::Requested>) {
          out.phase = Phase::Requested;
          out.we_started = v.we_started;
        } else if constexpr (std::is_same_v<T, M::AwaitingStart>) {
          out.phase = Phase::AwaitingStart;
        } else if constexpr (std::is_same_v<T, M::SasStarted>) {
          out.phase = Phase::SasStarted;
        } else if constexpr (std::is_same_v<T, M::Done>) {
          out.phase = Phase::Done;
        } else if constexpr (std::is_same_v<T, M::Cancelled>) {
          out.phase = Phase::Cancelled;
          out.answered_elsewhere = v.answered_elsewhere;
          out.cancel_reason = v.reason;
        } else {
          // This branch takes whatever alternative is not named above and reads its entries. A new
          // alternative needs its own branch: without entries it would not compile here, and with
          // them it would show as Compare.
          out.phase = Phase::Compare;
          // The order is kept, since the user compares the symbols with those on the other device.
          for (const auto& e : v.entries) out.symbols.push_back({e.symbol, e.description});
        }
      },
      p.phase);
  return out;
}

}  // namespace

QCoro::Task<Outcome<Result<VerificationRequestSent>>> request_device_verification(SessionHandle session, std::string user_id,
                                                                                   std::string device_id,
                                                                                   std::uint64_t generation) {
  if (!session) co_return Outcome<Result<VerificationRequestSent>>{{}, generation, std::unexpected(Error("no session"))};
  // user_id is not moved, because the result below needs it after the await.
  auto sent = co_await matrix::request_device_verification(session, user_id, std::move(device_id));
  Result<VerificationRequestSent> value = sent ? Result<VerificationRequestSent>(VerificationRequestSent{user_id, std::move(*sent)})
                                               : Result<VerificationRequestSent>(std::unexpected(sent.error()));
  co_return Outcome<Result<VerificationRequestSent>>{std::move(session), generation, std::move(value)};
}

QCoro::Task<Outcome<Status>> run_verification_action(SessionHandle session, std::string user_id, std::string flow_id,
                                                     std::string action) {
  if (!session) co_return Outcome<Status>{{}, 0, std::unexpected(Error("no session"))};
  // The action word is not interpreted here; it reaches the matrix layer as given.
  auto done = co_await matrix::run_verification_action(session, std::move(user_id), std::move(flow_id), std::move(action));
  co_return Outcome<Status>{std::move(session), 0, std::move(done)};
}

QCoro::Task<Outcome<Result<VerificationProgress>>> verification_progress(SessionHandle session, std::string user_id,
                                                                          std::string flow_id) {
  if (!session) co_return Outcome<Result<VerificationProgress>>{{}, 0, std::unexpected(Error("no session"))};
  auto read = co_await matrix::verification_progress(session, std::move(user_id), std::move(flow_id));
  // progress_of runs only when the read succeeded; otherwise the error is passed on.
  Result<VerificationProgress> value = read ? Result<VerificationProgress>(progress_of(*read))
                                            : Result<VerificationProgress>(std::unexpected(read.error()));
  co_return Outcome<Result<VerificationProgress>>{std::move(session), 0, std::move(value)};
}

QCoro::Task<Outcome<Result<bool>>> load_identity_change(SessionHandle session, std::string user_id) {
  Result<bool> changed = co_await matrix::identity_changed(session, std::move(user_id));
  co_return Outcome<Result<bool>>{std::move(session), 0, std::move(changed)};
}

QCoro::Task<Outcome<Status>> acknowledge_identity_change(SessionHandle session, std::string user_id) {
  Status done = co_await matrix::acknowledge_identity_change(session, std::move(user_id));
  co_return Outcome<Status>{std::move(session), 0, std::move(done)};
}

// A plain function, not a coroutine: the answer is there when the call returns. Without a session
// no request can be waiting, so it is false.
bool verification_request_open(const SessionHandle& session, const std::string& sender, const std::string& flow_id) {
  if (!session) return false;
  return matrix::verification_request_awaits_answer(session, sender, flow_id);
}

}  // namespace tovren::ui::port
