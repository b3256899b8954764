/*
 * Gives sample types their names and tells which of them can be converted; the names cover every
 * enumerator, while acceptance follows dispatch_sample_type alone.
 */
#include "audio/sample_format.h"

namespace tovren::audio {

std::string_view sample_type_name(SampleType type) {
  switch (type) {
    case SampleType::I8: return "I8";
    case SampleType::I16: return "I16";
    case SampleType::I24: return "I24";
    case SampleType::I32: return "I32";
    case SampleType::I64: return "I64";
    case SampleType::U8: return "U8";
    case SampleType::U16: return "U16";
    case SampleType::U24: return "U24";
    case SampleType::U32: return "U32";
    case SampleType::U64: return "U64";
    case SampleType::F32: return "F32";
    case SampleType::F64: return "F64";
    case SampleType::DsdU8: return "DsdU8";
    case SampleType::DsdU16: return "DsdU16";
    case SampleType::DsdU32: return "DsdU32";
  }
  // Reached only by a value outside the enumeration, such as an integer cast to SampleType.
  return "unknown";
}

bool sample_type_accepted(SampleType type) {
  // The visitor is empty because only the dispatcher's return value matters here.
  return dispatch_sample_type(type, [](auto) {});
}

}  // namespace tovren::audio
