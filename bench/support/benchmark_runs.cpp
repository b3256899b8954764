// The Google Benchmark side of the support: a console report that also keeps every repetition's
// figures and prints their spread at the end, with the load before and after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace tovren::bench {

namespace {

// Passes each report on to the console reporter and gathers figures by benchmark name across
// calls, so that Finalize can print the spreads once the runs are over.
class SpreadReporter : public benchmark::ConsoleReporter {
 public:
  SpreadReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      // Aggregate rows such as mean and stddev are computed from the repetitions; counting them,
      // or a run that ended in an error, would distort the spread.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      // The current size is the position the push_back below fills; for a name already present
      // try_emplace leaves the stored position as it was.
      auto [it, added] = index_.try_emplace(name, figures_.size());
      if (added) figures_.push_back({name, benchmark::GetTimeUnitString(run.time_unit), {}, {}});
      Figures& f = figures_[it->second];
      f.time.push_back(run.GetAdjustedRealTime());
      for (const auto& [counter, value] : run.counters) {
        // A linear search keeps the counters in the order they were first seen.
        auto at = std::find_if(f.counters.begin(), f.counters.end(), [&](const auto& c) { return c.first == counter; });
        if (at == f.counters.end()) at = f.counters.insert(f.counters.end(), {counter, {}});
        at->second.push_back(value.value);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    bool heading = false;
    for (const Figures& f : figures_) {
      // One run has no spread; the heading waits for the first benchmark with two or more, so it
      // is left out when there is none.
      if (f.time.size() < 2) continue;
      if (!heading) std::printf("\nspread over the runs of each benchmark:\n");
      heading = true;
      std::printf("%s\n", f.name.c_str());
      std::printf("  time: %s\n", spread_text(spread_of(f.time), f.unit).c_str());
      for (const auto& [counter, values] : f.counters)
        std::printf("  %s: %s\n", counter.c_str(), spread_text(spread_of(values), "").c_str());
    }
    std::fflush(stdout);
  }

  std::size_t benchmarks() const { return figures_.size(); }

 private:
  struct Figures {
    std::string name;
    std::string unit;
    std::vector<double> time;
    std::vector<std::pair<std::string, std::vector<double>>> counters;
  };
  std::vector<Figures> figures_;
  // Holds positions in figures_ rather than pointers, which would dangle when the vector grows.
  std::map<std::string, std::size_t> index_;
};

}  // namespace

std::size_t run_benchmarks() {
  print_load("before the runs");
  SpreadReporter reporter;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  print_load("after the runs");
  return ran;
}

int benchmark_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever remains is reported and ends
  // the program with 1 before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  run_benchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tovren::bench
