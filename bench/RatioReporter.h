#pragma once
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

// The console report plus the time of every run, so that a benchmark program
// can print ratios of pairs (ours against the reference) at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time of ours / time of the reference; negative when one did not run.
  double ratio(const std::string& ours, const std::string& reference) const {
    auto a = m_times.find(ours);
    auto b = m_times.find(reference);
    if (a == m_times.end() || b == m_times.end() || b->second <= 0.0) return -1.0;
    return a->second / b->second;
  }
  double time(const std::string& name) const {
    auto it = m_times.find(name);
    return it == m_times.end() ? -1.0 : it->second;
  }

 private:
  std::map<std::string, double> m_times;
};
