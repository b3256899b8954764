// The one way from the window to the Matrix session. Every request the UI makes is one function
// of this folder: it copies the session handle, runs its body on the session runtime, bounds it by
// its time-out text, and returns an Outcome that carries the session it ran for (and, where a
// request needs one, its generation). The root's update step drops an outcome whose session is no
// longer the root's, in one place, so no handler repeats that check.
#pragma once

#include <cstdint>
#include <memory>

namespace tovren::matrix {
struct SessionHandle;
}

namespace tovren::ui {

// The signed-in session as the window holds it. Sessions compare by identity; an empty handle
// means no session is signed in. Only the session port looks inside.
using SessionHandle = std::shared_ptr<matrix::SessionHandle>;

// What a session-port request hands back to the update step.
template <class T>
struct Outcome {
  SessionHandle session;         // the session the request ran for (empty before any sign-in)
  std::uint64_t generation = 0;  // the request's generation, where its handler keeps one
  T value;
};

}  // namespace tovren::ui
