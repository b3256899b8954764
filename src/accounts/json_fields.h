// Strict readers for the small JSON records of the account layer: a record is an object (unknown keys
// skipped) or an array of its values in key order; every failure names the key or position.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tovren::account_json {

class RecordReader {
 public:
  // `path` names the record in messages ("" for the document, "accounts[2]" for an element).
  static Result<RecordReader> open(const nlohmann::json& value, std::string path, std::size_t field_count);

  // The field `name` at position `index`; nullptr when an object lacks it.
  const nlohmann::json* find(std::string_view name, std::size_t index) const;

  Result<std::string> string(std::string_view name, std::size_t index) const;
  Result<std::optional<std::string>> optional_string(std::string_view name, std::size_t index) const;
  Result<bool> boolean(std::string_view name, std::size_t index) const;
  Result<std::uint64_t> unsigned_integer(std::string_view name, std::size_t index, std::uint64_t max) const;
  Result<const nlohmann::json*> array(std::string_view name, std::size_t index) const;
  Result<const nlohmann::json*> required(std::string_view name, std::size_t index) const;

  std::string field_path(std::string_view name) const;

 private:
  RecordReader(const nlohmann::json& value, std::string path) : value_(&value), path_(std::move(path)) {}
  const nlohmann::json* value_;
  std::string path_;
};

}  // namespace tovren::account_json
