#pragma once
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <stdlib.h>
#include <thread>
#include <string>
#include <vector>

// The console report plus the time of every run, so that a benchmark program
// can print ratios of pairs (ours against the reference) at the end. With
// --benchmark_repetitions the median of the repetitions counts (the machine
// may be shared), otherwise the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      if (median || !m_fromMedian.count(name)) {
        m_times[name] = run.GetAdjustedRealTime();
        m_cpuTimes[name] = run.GetAdjustedCPUTime();
        for (const auto& [key, counter] : run.counters) m_counters[name + "/" + key] = counter.value;
        if (median) m_fromMedian[name] = true;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time of ours / time of the reference; negative when one did not run.
  double ratio(const std::string& ours, const std::string& reference) const {
    const double a = time(ours), b = time(reference);
    return a < 0.0 || b <= 0.0 ? -1.0 : a / b;
  }
  // The same on the CPU time of the benchmark's own thread: steadier than
  // the wall clock on a loaded machine, for single-threaded work.
  double cpuRatio(const std::string& ours, const std::string& reference) const {
    const double a = cpuTime(ours), b = cpuTime(reference);
    return a < 0.0 || b <= 0.0 ? -1.0 : a / b;
  }
  double time(const std::string& name) const { return find(m_times, name); }
  // A user counter of a run; negative when it did not run.
  double counter(const std::string& name, const std::string& key) const { return find(m_counters, name + "/" + key); }
  double cpuTime(const std::string& name) const { return find(m_cpuTimes, name); }

 private:
  static double find(const std::map<std::string, double>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> m_times, m_cpuTimes, m_counters;
  std::map<std::string, bool> m_fromMedian;
};

// One line of the goal table: the figure, its goal, and whether it is met.
inline void printGoal(const std::string& what, double value, const char* relation, double goal) {
  if (value < 0.0) {
    fmt::print("  {:<52} {:>7} (goal {} {:.2f})  not run\n", what, "-", relation, goal);
    return;
  }
  const bool met = std::string(relation) == "<=" ? value <= goal : value >= goal;
  fmt::print("  {:<52} {:7.2f} (goal {} {:.2f})  {}\n", what, value, relation, goal,
             met ? "met" : "MISSED");
}

// The machine's load average, printed under a goal table: on a shared
// machine the all-core figures depend on it.
inline void printLoad() {
  double load[3] = {-1.0, -1.0, -1.0};
  if (getloadavg(load, 3) < 3) return;
  fmt::print("  load average at the end: {:.1f} (1 min), {:.1f} (5 min) on {} processors\n", load[0],
             load[1], std::thread::hardware_concurrency());
}
