/*
 * Reads typed fields out of a JSON record that may be an object or an array of its values. `open`
 * accepts one of the two shapes, and the getters then look a field up by name or by position,
 * check its type and return either the value or an error naming its path. Nothing is converted
 * between types: a field of the wrong type is an error.
 */
#include "accounts/json_fields.h"

namespace tovren::account_json {

using nlohmann::json;

namespace {

std::string_view type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::number_float: return "floating-point number";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    default: return "value";
  }
}

std::unexpected<Error> wrong_type(const std::string& path, std::string_view expected, const json& got) {
  // An empty path means the document itself and is shown as "$".
  return fail("invalid type at `" + (path.empty() ? std::string("$") : path) + "`: expected " +
              std::string(expected) + ", found " + std::string(type_name(got)));
}

}  // namespace

Result<RecordReader> RecordReader::open(const json& value, std::string path, std::size_t field_count) {
  if (value.is_object()) return RecordReader(value, std::move(path));
  if (value.is_array()) {
    // The exact length is checked once here, which is what lets `find` index an array without a
    // bounds check.
    if (value.size() != field_count)
      return fail("invalid length " + std::to_string(value.size()) + " at `" + (path.empty() ? "$" : path) +
                  "`: expected " + std::to_string(field_count) + " values");
    return RecordReader(value, std::move(path));
  }
  return wrong_type(path, "object", value);
}

// With path "accounts[2]" the field "id" is reported as "accounts[2].id"; at the top level it is
// just "id".
std::string RecordReader::field_path(std::string_view name) const {
  return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
}

// Returns null only for a key an object lacks. For an array the name is ignored, and `index` must
// be below the `field_count` given to `open`.
const json* RecordReader::find(std::string_view name, std::size_t index) const {
  if (value_->is_array()) return &(*value_)[index];
  auto it = value_->find(name);
  return it == value_->end() ? nullptr : &*it;
}

// Only absence fails here; a field that is present but null passes and is then refused by the
// caller's type check.
Result<const json*> RecordReader::required(std::string_view name, std::size_t index) const {
  const json* v = find(name, index);
  if (!v) return fail("missing field `" + field_path(name) + "`");
  return v;
}

Result<std::string> RecordReader::string(std::string_view name, std::size_t index) const {
  auto v = required(name, index);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_string()) return wrong_type(field_path(name), "string", **v);
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> RecordReader::optional_string(std::string_view name, std::size_t index) const {
  const json* v = find(name, index);
  // A missing key and an explicit null both give an empty optional; an empty string is a value and
  // is kept.
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return wrong_type(field_path(name), "string or null", *v);
  return std::optional<std::string>(v->get<std::string>());
}

Result<bool> RecordReader::boolean(std::string_view name, std::size_t index) const {
  auto v = required(name, index);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_boolean()) return wrong_type(field_path(name), "boolean", **v);
  return (*v)->get<bool>();
}

Result<std::uint64_t> RecordReader::unsigned_integer(std::string_view name, std::size_t index,
                                                     std::uint64_t max) const {
  auto v = required(name, index);
  if (!v) return std::unexpected(v.error());
  // The parser stores non-negative integers as unsigned, so 1 passes while -1 and 1.0 are refused
  // as the wrong type.
  if (!(*v)->is_number_unsigned()) return wrong_type(field_path(name), "unsigned integer", **v);
  auto n = (*v)->get<std::uint64_t>();
  // The limit itself is allowed: with `max` 4294967295 that number passes and 4294967296 fails.
  if (n > max) return fail("invalid value at `" + field_path(name) + "`: " + std::to_string(n) + " is too large");
  return n;
}

// The result points into the JSON value being read and is no copy, so it must not be used after
// that value is gone.
Result<const json*> RecordReader::array(std::string_view name, std::size_t index) const {
  auto v = required(name, index);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_array()) return wrong_type(field_path(name), "array", **v);
  return *v;
}

}  // namespace tovren::account_json
