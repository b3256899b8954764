// What a benchmark prints so that its figures can be read on any machine: the load the machine was
// under when they were taken, and the spread of several runs rather than one run's figure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::bench {

// How many runs a benchmark makes unless told otherwise: the spread of fewer says little.
inline constexpr int runs = 5;

// The machine's load averages over 1, 5 and 15 minutes (/proc/loadavg) and its processor count, as
// "load 1.23 2.34 3.45 (1, 5, 15 min) on 8 cores"; "load unknown" where the file cannot be read.
std::string load_line();
// The one-minute load average alone; 0 where the file cannot be read.
double one_minute_load();
// Prints "load <when>: ..." on its own line and flushes it.
void print_load(std::string_view when);

struct Spread {
  double least = 0;
  double median = 0;
  double most = 0;
  std::size_t runs = 0;
};
// The least, median (the mean of the middle two of an even count) and most of `values`; all zero
// for none.
Spread spread_of(std::vector<double> values);
// "<what>: min 1.20 / median 1.50 / max 2.10 <unit> over 5 runs" on its own line.
void print_spread(std::string_view what, const std::vector<double>& values, std::string_view unit);
std::string spread_text(const Spread& s, std::string_view unit);
// A figure with three significant digits, without an exponent: 0.0123, 1.23, 12.3, 1234.
std::string number_text(double value);

// Google Benchmark, after benchmark::Initialize: every benchmark the command line selects, the load
// printed before and after, and for each benchmark run more than once the spread of its time and of
// each counter over its repetitions. Benchmarks ask for their runs with
// ->Repetitions(tovren::bench::runs). Returns the number of benchmarks run.
std::size_t run_benchmarks();
// Initialize, run_benchmarks and Shutdown, for a program that only runs benchmarks.
int benchmark_main(int argc, char** argv);

}  // namespace tovren::bench
