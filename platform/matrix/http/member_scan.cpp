/*
 * Scans JSON one character at a time, with all state in members, so the input may be split
 * anywhere, even inside an escape. Finishing a key decides whether the value after it is wanted;
 * finishing a wanted string stores it. The JSON itself is not validated.
 */
#include "mx/http/member_scan.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace mx::http {

namespace {
// A member's name or a token is short; a longer string is not kept.
constexpr std::size_t max_kept_string = 64 * 1024;
}  // namespace

void TopLevelStrings::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
        string_ended();
        continue;
      }
      // Strings that are not kept are still followed to their end, so brackets and commas inside
      // them do not disturb the depth.
      if (keeping_) {
        if (text_.size() < max_kept_string) text_.push_back(c);
        else overlong_ = true;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string_ = true;
        reading_key_ = depth_ == 1 && top_object_ && expect_key_;
        keeping_ = reading_key_ || (depth_ == 1 && wanted_);
        overlong_ = false;
        text_.clear();
        break;
      case '{':
      case '[':
        if (++depth_ == 1) {
          top_object_ = c == '{';
          expect_key_ = top_object_;
        }
        if (depth_ == 2) wanted_ = false;  // the value is no string
        break;
      case '}':
      case ']':
        --depth_;
        break;
      case ':':
        if (depth_ == 1) expect_key_ = false;
        break;
      case ',':
        if (depth_ == 1) {
          expect_key_ = top_object_;
          wanted_ = false;
        }
        break;
      default:
        break;
    }
  }
}

void TopLevelStrings::string_ended() {
  if (!keeping_) return;
  keeping_ = false;
  if (reading_key_) {
    reading_key_ = false;
    key_ = text_;
    // A key over the limit was cut short, so it is not compared.
    wanted_ = !overlong_ && std::find(names_.begin(), names_.end(), key_) != names_.end();
    return;
  }
  wanted_ = false;
  if (overlong_) return;
  auto value = nlohmann::json::parse("\"" + text_ + "\"", nullptr, false);
  if (value.is_string()) found_[key_] = value.get<std::string>();
}

}  // namespace mx::http
