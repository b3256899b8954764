#include "mx/api/json_values.h"

#include "mx/base/json_read.h"

namespace mx::api {

using json = nlohmann::json;
namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

namespace {

error_code read_json_number(od::value v, json* out) {
  // "-0" is a signed zero to nlohmann/json.
  const bool minus = v.raw_json_token().starts_with('-');
  od::number n;
  if (v.get_number().get(n) == SUCCESS) {
    if (!out) return SUCCESS;
    switch (n.get_number_type()) {
      case od::number_type::signed_integer:
        // nlohmann/json reads a number without a sign as unsigned.
        if (!minus) {
          *out = static_cast<std::uint64_t>(n.get_int64());
        } else {
          *out = n.get_int64();
        }
        break;
      case od::number_type::unsigned_integer: *out = n.get_uint64(); break;
      case od::number_type::floating_point_number: *out = n.get_double(); break;
    }
    return SUCCESS;
  }
  // An integer past 64 bits: a double, as nlohmann/json reads it.
  double d = 0;
  MX_JSON_TRY(v.get_double().get(d));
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
