// The join preview's slice of the root state: the previewed rooms whose join runs, and the last
// failed join of each room, kept until its next attempt.
#pragma once

#include <map>
#include <set>
#include <string>

namespace tovren::ui {

struct JoinPreviewState {
  std::set<std::string> joining;
  std::map<std::string, std::string> errors;  // room id -> the failure's text
};

}  // namespace tovren::ui
