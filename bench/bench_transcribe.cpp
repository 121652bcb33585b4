// The program's main road on 60 s of rendered piano, stage by stage: import,
// spectrum, tone carpet, tone-by-tone recognition, and the whole road; each
// reported as seconds of computing per second of audio.
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "audio/tests/ExternalTool.h"
#include "bench/TranscribeRoad.h"

namespace {

constexpr double kSeconds = 60.0;

// A minute of piano at 120 beats a minute: a melody in quarters over broken
// chords in eighths and a bass in whole notes.
std::vector<TranscribedNote> pianoPiece() {
  std::vector<TranscribedNote> notes;
  const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
  const int melody[16] = {72, 74, 76, 79, 77, 76, 74, 72, 69, 71, 72, 74, 76, 74, 71, 67};
  for (int bar = 0; bar < static_cast<int>(kSeconds / 2.0); ++bar) {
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

// The rendered piece, made once.
const std::string& soundFile(std::string& error) {
  static std::string path;
  static std::string failure;
  static bool done = false;
  if (!done) {
    done = true;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "qs_bench_transcribe";
    std::filesystem::create_directories(dir);
    const std::string mid = (dir / "piece.mid").string();
    const std::string wav = (dir / "piece.wav").string();
    if (!std::filesystem::exists(kSoundFont)) {
      failure = "no sound font";
    } else if (!writeNotesAsMidi(mid, pianoPiece(), failure)) {
    } else if (!renderMidi(mid, wav)) {
      failure = "fluidsynth failed";
    } else {
      path = wav;
    }
  }
  error = failure;
  return path;
}

// A road advanced up to (not including) the given stage, made once.
enum Stage { kImport, kSpectrum, kCarpet, kRecognition };

TranscribeRoad* roadBefore(Stage stage, std::string& error) {
  static std::unique_ptr<TranscribeRoad> road;
  static int reached = -1;
  const std::string& file = soundFile(error);
  if (file.empty()) return nullptr;
  if (!road) road = std::make_unique<TranscribeRoad>();
  if (reached < kSpectrum && stage >= kSpectrum) {
    if (!road->importSound(file, error)) return nullptr;
    reached = kSpectrum;
  }
  if (reached < kCarpet && stage >= kCarpet) {
    if (!road->createSpectrum(0, error)) return nullptr;
    reached = kCarpet;
  }
  if (reached < kRecognition && stage >= kRecognition) {
    if (!road->computeCarpet(0, error)) return nullptr;
    reached = kRecognition;
  }
  return road.get();
}

void report(benchmark::State& state, double audioSeconds) {
  state.counters["audio_s"] = audioSeconds;
  state.counters["s_per_audio_s"] = benchmark::Counter(
      audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Import(benchmark::State& state) {
  std::string error;
  const std::string& file = soundFile(error);
  if (file.empty()) return state.SkipWithError(error.c_str());
  double audio = 0.0;
  for (auto _ : state) {
    TranscribeRoad road;
    if (!road.importSound(file, error)) return state.SkipWithError(error.c_str());
    audio = road.audioSeconds();
  }
  report(state, audio);
}

void BM_Spectrum(benchmark::State& state) {
  std::string error;
  TranscribeRoad* road = roadBefore(kSpectrum, error);
  if (!road) return state.SkipWithError(error.c_str());
  for (auto _ : state)
    if (!road->createSpectrum(0, error)) return state.SkipWithError(error.c_str());
  report(state, road->audioSeconds());
}

void BM_Carpet(benchmark::State& state) {
  std::string error;
  TranscribeRoad* road = roadBefore(kCarpet, error);
  if (!road) return state.SkipWithError(error.c_str());
  for (auto _ : state)
    if (!road->computeCarpet(0, error)) return state.SkipWithError(error.c_str());
  report(state, road->audioSeconds());
}

void BM_Recognition(benchmark::State& state) {
  std::string error;
  TranscribeRoad* road = roadBefore(kRecognition, error);
  if (!road) return state.SkipWithError(error.c_str());
  for (auto _ : state) road->recognise();
  state.counters["notes"] = static_cast<double>(road->notes.size());
  report(state, road->audioSeconds());
}

void BM_WholeRoad(benchmark::State& state) {
  std::string error;
  const std::string& file = soundFile(error);
  if (file.empty()) return state.SkipWithError(error.c_str());
  double audio = 0.0;
  for (auto _ : state) {
    TranscribeRoad road;
    if (!road.importSound(file, error) || !road.createSpectrum(0, error) ||
        !road.computeCarpet(0, error))
      return state.SkipWithError(error.c_str());
    road.recognise();
    audio = road.audioSeconds();
  }
  report(state, audio);
}

// Notes of the same pitch with onsets within 50 ms, each found note used once.
int matchedNotes(const std::vector<TranscribedNote>& reference,
                 const std::vector<TranscribedNote>& found) {
  std::vector<bool> used(found.size(), false);
  int matched = 0;
  for (const TranscribedNote& r : reference) {
    int best = -1;
    for (size_t j = 0; j < found.size(); ++j) {
      if (used[j] || found[j].pitch != r.pitch || std::fabs(found[j].onset - r.onset) > 0.05)
        continue;
      if (best < 0 || std::fabs(found[j].onset - r.onset) < std::fabs(found[best].onset - r.onset))
        best = static_cast<int>(j);
    }
    if (best >= 0) {
      used[best] = true;
      ++matched;
    }
  }
  return matched;
}

// The console report plus each stage's seconds per second of audio.
class StageReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("audio_s");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end() &&
          it->second.value > 0.0)
        m_perAudioSecond[run.run_name.function_name] =
            run.GetAdjustedRealTime() * 1e-3 / it->second.value;  // milliseconds to seconds
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& perAudioSecond() const { return m_perAudioSecond; }

 private:
  std::map<std::string, double> m_perAudioSecond;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Fn = void (*)(benchmark::State&);
  const std::pair<const char*, Fn> benchmarks[] = {{"BM_Import", BM_Import},
                                               {"BM_Spectrum", BM_Spectrum},
                                               {"BM_Carpet", BM_Carpet},
                                               {"BM_Recognition", BM_Recognition},
                                               {"BM_WholeRoad", BM_WholeRoad}};
  for (const auto& [name, fn] : benchmarks)
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  StageReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  fmt::print("\nseconds of computing per second of audio (real time, all cores):\n");
  double stages = 0.0;
  for (const char* name : {"BM_Import", "BM_Spectrum", "BM_Carpet", "BM_Recognition"}) {
    auto it = reporter.perAudioSecond().find(name);
    if (it == reporter.perAudioSecond().end()) continue;
    stages += it->second;
    fmt::print("  {:<16}{:.4f}\n", name + 3, it->second);
  }
  auto whole = reporter.perAudioSecond().find("BM_WholeRoad");
  if (whole != reporter.perAudioSecond().end())
    fmt::print("  {:<16}{:.4f} (stages summed: {:.4f})\n", "WholeRoad", whole->second, stages);

  std::string error;
  if (TranscribeRoad* road = roadBefore(kRecognition, error)) {
    road->recognise();
    const std::vector<TranscribedNote> reference = pianoPiece();
    const int matched = matchedNotes(reference, road->notes);
    const double p = road->notes.empty() ? 0.0 : double(matched) / road->notes.size();
    const double r = double(matched) / reference.size();
    fmt::print("notes of the piece: {} played, {} found, {} matched: P {:.3f} R {:.3f} F {:.3f}\n",
               reference.size(), road->notes.size(), matched, p, r,
               p + r > 0.0 ? 2 * p * r / (p + r) : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
