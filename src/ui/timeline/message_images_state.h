// The message pictures' part of the root state: the fetches running for the shown messages, and
// the pictures that arrived since the last coalesced refresh.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

class QImage;

namespace tovren::ui {

// A fetched picture waiting for the refresh that shows it: its cache file, or the decrypted picture.
struct ArrivedMessageImage {
  std::string path;
  std::shared_ptr<const QImage> picture;
};

struct MessageImagesState {
  const void* session = nullptr;            // the session the running fetches belong to
  std::unordered_set<std::string> running;  // event ids
  std::map<std::string, ArrivedMessageImage> arrived;  // by event id
};

}  // namespace tovren::ui
