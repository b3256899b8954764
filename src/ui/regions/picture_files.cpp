/*
 * Stores a path or an error in its own map of the image cache, then trims that map with hold_to.
 */
#include "ui/regions/picture_files.h"

#include <map>

namespace tovren::ui {

// Without the marker, find gives npos and substr keeps the whole key. The result views the
// caller's string and must not outlive it.
std::string_view picture_key_event_id(std::string_view key) { return key.substr(0, key.find(":link-preview:")); }

namespace {

// Holds `kept` to `bound` entries: those whose key `shown` does not tell go first, then the others;
// `key` stays.
void hold_to(std::map<std::string, std::string>& kept, std::size_t bound, const std::string& key,
             const std::function<bool(const std::string& key)>& shown) {
  // The first pass drops entries not shown, the second shown ones if still over the bound. Within
  // a pass they go in key order, not by age.
  for (const bool going_shown : {false, true}) {
    for (auto it = kept.begin(); it != kept.end() && kept.size() > bound;) {
      if (it->first != key && shown(it->first) == going_shown) it = kept.erase(it);
      else ++it;
    }
  }
}

}  // namespace

void keep_picture_file(ImageCache& cache, const std::string& key, std::string path,
                       const std::function<bool(const std::string& key)>& shown) {
  cache.files.insert_or_assign(key, std::move(path));
  hold_to(cache.files, max_picture_files, key, shown);
}

void keep_picture_failure(ImageCache& cache, const std::string& key, std::string error,
                          const std::function<bool(const std::string& key)>& shown) {
  cache.failed.insert_or_assign(key, std::move(error));
  hold_to(cache.failed, max_picture_failures, key, shown);
}

}  // namespace tovren::ui
