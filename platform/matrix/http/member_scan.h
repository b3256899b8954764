// The top-level string members of a JSON object answer, read from its bytes as they come, nothing
// else of them kept: what an answer too large to keep still says of itself (where a page of
// history ends).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mx::http {

class TopLevelStrings {
 public:
  explicit TopLevelStrings(std::vector<std::string> names) : names_(std::move(names)) {}
  // The answer's next bytes.
  void feed(std::string_view bytes);
  // The members named that came as strings, by name, decoded (a later copy of a name replaces an earlier).
  [[nodiscard]] const std::map<std::string, std::string>& found() const { return found_; }

 private:
  void string_ended();

  std::vector<std::string> names_;
  std::map<std::string, std::string> found_;
  int depth_ = 0;
  bool top_object_ = false;  // the answer is an object
  bool in_string_ = false;
  bool escaped_ = false;
  bool expect_key_ = false;   // in the top object, the next string is a member's name
  bool reading_key_ = false;  // the string read now is a member's name of the top object
  bool wanted_ = false;       // the member whose value comes next is one of names_
  bool keeping_ = false;      // the string read now is kept (a name, or a wanted value)
  bool overlong_ = false;     // the string kept passed the most a kept one may take
  std::string key_;
  std::string text_;
};

}  // namespace mx::http
