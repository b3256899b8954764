// JSON read with simdjson's on-demand parser into nlohmann values the way nlohmann/json parses
// text: a repeated key keeps its last value, a number without a sign is unsigned, integers past 64
// bits become doubles. A value read here is the value nlohmann/json's parse of the same text gives,
// several times faster.
#pragma once

#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mx::api {

#define MX_JSON_TRY(expr)                        \
  do {                                           \
    if (simdjson::error_code e_ = (expr); e_ != simdjson::SUCCESS) { \
      return e_;                                 \
    }                                            \
  } while (false)

// Runs `f(key, value)` for each field of `object` in order; the first error ends the walk.
template <typename F>
simdjson::error_code each_field(simdjson::ondemand::object object, F&& f) {
  for (auto field : object) {
    std::string_view key;
    MX_JSON_TRY(field.unescaped_key().get(key));
    simdjson::ondemand::value v;
    MX_JSON_TRY(field.value().get(v));
    MX_JSON_TRY(f(key, v));
  }
  return simdjson::SUCCESS;
}

// Reads `v` whole, so that every part of it is checked, and builds it into `out` when given.
// Recursive: check the text's nesting before parsing it.
simdjson::error_code read_json_value(simdjson::ondemand::value v, nlohmann::json* out);

// The text as one JSON object, as nlohmann/json parses it; nothing when it is no valid JSON, not an
// object, has more than white space after it, or nests deeper than max_json_nesting.
std::optional<nlohmann::json> parse_json_object(std::string_view text);

}  // namespace mx::api
