/*
 * Reads the machine's load and turns repeated measurements into short printable text. A list of
 * values is reduced to a Spread, whose figures are then formatted and joined into one line. The
 * print functions flush standard output after each line.
 */
#include "bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace tovren::bench {

std::string load_line() {
  std::ifstream loadavg("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(loadavg >> one >> five >> fifteen)) return "load unknown";
  char line[128];
  std::snprintf(line, sizeof line, "load %.2f %.2f %.2f (1, 5, 15 min) on %ld cores", one, five, fifteen,
                ::sysconf(_SC_NPROCESSORS_ONLN));
  return line;
}

double one_minute_load() {
  std::ifstream loadavg("/proc/loadavg");
  double one = 0;
  // When the file cannot be opened, the extraction leaves `one` untouched, so its initial 0 is
  // returned.
  loadavg >> one;
  return one;
}

void print_load(std::string_view when) {
  std::printf("load %.*s: %s\n", static_cast<int>(when.size()), when.data(), load_line().c_str());
  std::fflush(stdout);
}

Spread spread_of(std::vector<double> values) {
  Spread s;
  s.runs = values.size();
  // Returns before front() and back(), which are undefined on an empty vector.
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.least = values.front();
  s.most = values.back();
  // For the sorted values 1, 2, 4, 9 the median is (2 + 4) / 2 = 3.
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

std::string number_text(double value) {
  const double size = value < 0 ? -value : value;
  // Decimals shrink as the size grows: 12.34 gets one and prints 12.3. They stop at four, so
  // 0.00123 prints 0.0012.
  const int decimals = size >= 100 || size == 0 ? 0 : size >= 10 ? 1 : size >= 1 ? 2 : size >= 0.1 ? 3 : 4;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string spread_text(const Spread& s, std::string_view unit) {
  std::string text = "min " + number_text(s.least) + " / median " + number_text(s.median) + " / max " + number_text(s.most);
  if (!unit.empty()) text.append(" ").append(unit);
  return text + " over " + std::to_string(s.runs) + (s.runs == 1 ? " run" : " runs");
}

void print_spread(std::string_view what, const std::vector<double>& values, std::string_view unit) {
  std::printf("%.*s: %s\n", static_cast<int>(what.size()), what.data(), spread_text(spread_of(values), unit).c_str());
  std::fflush(stdout);
}

}  // namespace tovren::bench
