#include "mx/api/json_values.h"

#include <clocale>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "mx/base/json_read.h"

namespace mx::api {

using json = nlohmann::json;
namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text of `token` as a double, as strtod reads it in the C locale (nlohmann/json's reading):
// correctly rounded, underflow to zero, overflow to infinity.
double to_double(std::string_view token) {
  double d = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
  if (ec == std::errc()) return d;
  // Out of range: strtod tells an overflow (infinity) from an underflow (zero), and the locale
  // of the process (which may write the decimal point as a comma) must not count.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(token);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// A number token read from its text: checked against the JSON grammar and converted as
// nlohmann/json converts it (a number without a sign, fraction or exponent is unsigned, one with a
// sign signed, either past 64 bits a double; a double out of range is refused). simdjson's own
// number readers are not used: they give 0 for numbers with more than 19 digits and misround some.
// The token is left for the parser to step past (it skips a scalar as one token).
error_code read_json_number(od::value v, json* out) {
  std::string_view token = v.raw_json_token();
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) token.remove_suffix(1);
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool minus = p != end && *p == '-';
  if (minus) ++p;
  if (p == end) return simdjson::NUMBER_ERROR;
  if (*p == '0') {
    ++p;
  } else if (is_digit(*p)) {
    while (p != end && is_digit(*p)) ++p;
  } else {
    return simdjson::NUMBER_ERROR;
  }
  bool integer = true;
  if (p != end && *p == '.') {
    integer = false;
    ++p;
    if (p == end || !is_digit(*p)) return simdjson::NUMBER_ERROR;
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) return simdjson::NUMBER_ERROR;
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end) return simdjson::NUMBER_ERROR;
  if (integer) {
    if (!minus) {
      std::uint64_t u = 0;
      if (std::from_chars(token.data(), end, u).ec == std::errc()) {
        if (out) *out = u;
        return SUCCESS;
      }
    } else {
      // "-0" is a signed integer zero to nlohmann/json.
      std::int64_t i = 0;
      if (std::from_chars(token.data(), end, i).ec == std::errc()) {
        if (out) *out = i;
        return SUCCESS;
      }
    }
    // An integer past 64 bits: a double, as nlohmann/json reads it.
  }
  const double d = to_double(token);
  // nlohmann/json refuses a number too large for a double.
  if (!std::isfinite(d)) return simdjson::NUMBER_ERROR;
  if (out) *out = d;
  return SUCCESS;
}

}  // namespace

error_code read_json_value(od::value v, json* out) {
  od::json_type type;
  MX_JSON_TRY(v.type().get(type));
  switch (type) {
    case od::json_type::object: {
      od::object object;
      MX_JSON_TRY(v.get_object().get(object));
      if (out) *out = json::object();
      return each_field(object, [&](std::string_view key, od::value child) {
        return read_json_value(child, out ? &(*out)[std::string(key)] : nullptr);
      });
    }
    case od::json_type::array: {
      od::array array;
      MX_JSON_TRY(v.get_array().get(array));
      if (out) *out = json::array();
      for (auto element : array) {
        od::value child;
        MX_JSON_TRY(element.get(child));
        MX_JSON_TRY(read_json_value(child, out ? &out->emplace_back() : nullptr));
      }
      return SUCCESS;
    }
    case od::json_type::string: {
      std::string_view s;
      MX_JSON_TRY(v.get_string().get(s));
      if (out) *out = std::string(s);
      return SUCCESS;
    }
    case od::json_type::number: return read_json_number(v, out);
    case od::json_type::boolean: {
      bool b = false;
      MX_JSON_TRY(v.get_bool().get(b));
      if (out) *out = b;
      return SUCCESS;
    }
    case od::json_type::null: {
      bool null = false;
      MX_JSON_TRY(v.is_null().get(null));
      if (!null) return simdjson::INCORRECT_TYPE;
      if (out) *out = nullptr;
      return SUCCESS;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

std::optional<json> parse_json_object(std::string_view text) {
  if (json_too_deep(text)) return std::nullopt;
  // nlohmann/json passes over a byte order mark at the start.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  thread_local od::parser parser;
  const simdjson::padded_string padded(text);
  od::document doc;
  od::object object;
  if (parser.iterate(padded).get(doc) != SUCCESS || doc.get_object().get(object) != SUCCESS) return std::nullopt;
  json out = json::object();
  auto read = each_field(object, [&](std::string_view key, od::value child) { return read_json_value(child, &out[std::string(key)]); });
  if (read != SUCCESS) return std::nullopt;
  // Anything but white space after the object.
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == SUCCESS) return std::nullopt;
  return out;
}

}  // namespace mx::api
