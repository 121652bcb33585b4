#pragma once
// What the benchmarks of the main road share: the piano piece they run on
// and a reporter that keeps the runs for the summary printed after them.
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "audio/tests/ExternalTool.h"
#include "documents/ProjectRoad.h"

inline constexpr double kPieceSeconds = 60.0;

// A minute of piano at 120 beats a minute: a melody in quarters over broken
// chords in eighths and a bass in whole notes.
inline std::vector<TranscribedNote> pianoPiece() {
  std::vector<TranscribedNote> notes;
  const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
  const int melody[16] = {72, 74, 76, 79, 77, 76, 74, 72, 69, 71, 72, 74, 76, 74, 71, 67};
  for (int bar = 0; bar < static_cast<int>(kPieceSeconds / 2.0); ++bar) {
    const int* c = chords[bar % 4];
    const double t0 = bar * 2.0;
    notes.push_back({t0, t0 + 1.95, c[0] - 12, 70});
    for (int e = 0; e < 8; ++e)
      notes.push_back({t0 + e * 0.25, t0 + e * 0.25 + 0.24, c[e % 3] + 12 * (e / 3 % 2), 60});
    for (int q = 0; q < 4; ++q)
      notes.push_back({t0 + q * 0.5, t0 + q * 0.5 + 0.48, melody[(bar * 4 + q) % 16], 90});
  }
  return notes;
}

// The piece rendered with fluidsynth to a WAV file in the temporary folder,
// made once and kept for later runs; empty with the reason in error when it
// cannot be made.
inline const std::string& renderedPianoPiece(std::string& error) {
  static std::string path;
  static std::string failure;
  static bool done = false;
  if (!done) {
    done = true;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qs_bench_piano";
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "piece.wav").string();
    const std::string mid = (dir / ("piece-" + std::to_string(getpid()) + ".mid")).string();
    if (std::filesystem::exists(wav)) {
      path = wav;
    } else if (!canRenderMidi()) {
      failure = "fluidsynth or the sound font is missing";
    } else if (!writeNotesAsMidi(mid, pianoPiece(), failure)) {
    } else if (!renderMidi(mid, wav)) {
      failure = "fluidsynth failed";
    } else {
      path = wav;
    }
    std::error_code ec;
    std::filesystem::remove(mid, ec);
  }
  error = failure;
  return path;
}

// The console report plus the real time and counters of every run.
class RunRecorder : public benchmark::ConsoleReporter {
 public:
  struct Record {
    std::string function;
    double realTime = 0.0;  // in the benchmark's time unit
    std::map<std::string, double> counters;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With --benchmark_repetitions the median stands for the runs (the
      // machine may be shared); it comes after them, so find() sees it first.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Record r{run.run_name.function_name, run.GetAdjustedRealTime(), {}};
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
      m_records.push_back(std::move(r));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The last run of the function, with that value of the counter when one
  // is named; null when there is none.
  const Record* find(const std::string& function, const std::string& counter = {},
                     double value = 0.0) const {
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
      if (it->function != function) continue;
      if (counter.empty()) return &*it;
      auto c = it->counters.find(counter);
      if (c != it->counters.end() && c->second == value) return &*it;
    }
    return nullptr;
  }

 private:
  std::vector<Record> m_records;
};
