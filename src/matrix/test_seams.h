// What tests read or reset of the Matrix layer's caches; the program itself never calls these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovren::matrix {

// How many events were converted (not taken from what was kept) since the process started.
std::uint64_t events_converted();
// What the kept conversions count now, in bytes.
std::size_t converted_events_bytes();
// Forgets every kept conversion (a test's fresh start).
void forget_converted_events();

}  // namespace tovren::matrix
