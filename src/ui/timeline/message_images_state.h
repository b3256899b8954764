// The message pictures' part of the root state: the fetches running for the shown messages.
#pragma once

#include <string>
#include <unordered_set>

namespace tovren::ui {

struct MessageImagesState {
  const void* session = nullptr;            // the session the running fetches belong to
  std::unordered_set<std::string> running;  // event ids
};

}  // namespace tovren::ui
