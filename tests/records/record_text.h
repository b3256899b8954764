// One record's JSON text, as the tests compare it.
#pragma once

#include <string>

#include "records/record_json.h"

namespace tovren {

template <typename T>
std::string record_text(const T& record) {
  std::string out;
  write_record(record, out);
  return out;
}

}  // namespace tovren
