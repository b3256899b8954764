// Root states for the handler tests: a session the code under test only checks for presence (it
// is never called, so no real session is made).
#pragma once

#include <memory>

#include "ui/navigation/navigation_root.h"
#include "ui/root/root_state.h"

namespace tovren::ui {

inline SessionHandle placeholder_session() {
  return std::shared_ptr<matrix::SessionHandle>(reinterpret_cast<matrix::SessionHandle*>(8), [](auto*) {});
}

// A root state that holds a session, with the navigation store of that session adopted.
struct SignedInRoot {
  int marker = 0;
  RootState state;
  SignedInRoot() {
    state.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
    adopt_navigation_session(state);
  }
};

}  // namespace tovren::ui
