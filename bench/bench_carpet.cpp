// Tone carpet of 60 s of a piano piece (rendered with fluidsynth) on one
// thread and on all cores: carpet samples per second, the scaling from 1 to N
// threads and the recogniser's memory.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include "audio/MidiFile.h"
#include "audio/SpecSample.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "audio/tests/ExternalTool.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

namespace {

constexpr double kSeconds = 60.0;

// A minute of piano: a chord progression in broken chords over a bass, with
// a melody above, at 120 beats per minute.
bool writePianoPiece(const std::string& path) {
  constexpr int tpq = 96;
  CMidiFileTrack conductor, piano;
  conductor.addTempo(0, 500000);
  conductor.addTimeSignature(0, 4, 4);
  piano.addProgramChange(0, 0, 0);
  struct Event {
    int tick, key, velocity;
  };
  std::vector<Event> events;
  auto note = [&](int start, int length, int key, int velocity) {
    events.push_back({start, key, velocity});
    events.push_back({start + length, key, 0});
  };
  const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
  const int melody[16] = {72, 74, 76, 79, 77, 76, 74, 72, 69, 71, 72, 74, 76, 74, 71, 67};
  const int bars = static_cast<int>(kSeconds / 2.0);  // 2 s a bar
  for (int bar = 0; bar < bars; ++bar) {
    const int* c = chords[bar % 4];
    const int t0 = bar * 4 * tpq;
    note(t0, 4 * tpq - 8, c[0] - 12, 70);
    for (int e = 0; e < 8; ++e) note(t0 + e * tpq / 2, tpq / 2, c[e % 3] + 12 * (e / 3 % 2), 55 + e % 3 * 8);
    for (int q = 0; q < 4; ++q) note(t0 + q * tpq, tpq - 4, melody[(bar * 4 + q) % 16], 85);
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
  });
  for (const Event& e : events) piano.addNote(e.tick, 0, e.key, e.velocity);
  CMidiFile file;
  file.setDivision(tpq);
  file.addTrack(&conductor);
  file.addTrack(&piano);
  return file.write(path) == 1;
}

struct Project {
  std::unique_ptr<CWaveSpectrum> spectrum;
  CToneCarpet carpet;
  CToneTable table;
  CToneRecog recog;
  std::recursive_mutex documentLock;
  std::string error;
};

Project* project() {
  static std::unique_ptr<Project> p = [] {
    auto out = std::make_unique<Project>();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "qs_bench_carpet";
    std::filesystem::create_directories(dir);
    const std::string mid = (dir / "piece.mid").string();
    const std::string wav = (dir / "piece.wav").string();
    if (!std::filesystem::exists(kSoundFont)) {
      out->error = "no sound font";
      return out;
    }
    if (!std::filesystem::exists(wav)) {
      if (!writePianoPiece(mid) || !renderMidi(mid, wav)) {
        out->error = "fluidsynth failed";
        return out;
      }
    }
    CWavePool* left = nullptr;
    CWavePool* right = nullptr;
    if (!loadWaveFile(wav, 0, &left, &right, out->error, nullptr)) return out;
    std::unique_ptr<CWavePool> pool(left);
    delete right;
    const int last = std::min(pool->getSize(), static_cast<int>(kSeconds * 44100)) - 1;
    // A new project's recognition settings: Gauss window of 0.1 s, 100
    // samples a second, improved resolution, cut off above 10 kHz, then the
    // real frequencies.
    out->spectrum.reset(createSpectrumFromPools(pool.get(), nullptr, 1, 0, last,
                                                getNearestFFTSize(0.1, pool->getSampleRate()),
                                                100.0, 1, 2.0, 0, 1, 10000.0, &out->error,
                                                nullptr));
    if (!out->spectrum) return out;
    out->spectrum->calcAllFrqOffsets();
    const int n = out->spectrum->getSampleCount();
    out->carpet.setNumSamples(n);
    out->table.setNumSamples(n);
    out->recog.init(out->spectrum.get(), nullptr, &out->carpet, &out->table, 440.0, 0, 2, 1,
                    RGB(0, 128, 128), RGB(255, 128, 0), &out->error);
    return out;
  }();
  return p.get();
}

void BM_Carpet(benchmark::State& state) {
  Project* p = project();
  if (!p->recog.isInit()) {
    state.SkipWithError(p->error.c_str());
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  const int n = p->recog.getNumSamples();
  for (auto _ : state) {
    // Every run computes the tone profiles anew, as after a new spectrum.
    p->recog.clearToneProfileCache();
    CCarpetWorkers::calcRange(&p->recog, 0, n - 1, threads, &p->documentLock);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["threads"] = threads;
}

// The console report plus the real time of each thread count.
class CarpetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("threads");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end())
        m_times[static_cast<int>(it->second.value)] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Milliseconds a run took on that many threads; negative when not run.
  double time(int threads) const {
    auto it = m_times.find(threads);
    return it == m_times.end() ? -1.0 : it->second;
  }

 private:
  std::map<int, double> m_times;
};

// The system's one-minute load average: other work on the machine lowers
// the scaling.
std::string loadAverage() {
  std::string text;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, f)) text = buf;
    std::fclose(f);
  }
  const size_t space = text.find(' ');
  return space == std::string::npos ? "unknown" : text.substr(0, space);
}

int coreCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::string mib(size_t bytes) { return fmt::format("{:.2f} MiB", bytes / 1048576.0); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::set<int> counts = {1, 2, 4, coreCount()};
  for (int t : counts) {
    benchmark::RegisterBenchmark("BM_Carpet", BM_Carpet)
        ->Arg(t)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
  }
  CarpetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  Project* p = project();
  if (!p->recog.isInit()) {
    fmt::print("\nno carpet computed: {}\n", p->error);
    benchmark::Shutdown();
    return 0;
  }
  const int n = p->recog.getNumSamples();
  const double t1 = reporter.time(1);
  fmt::print("\nTone carpet of {:.0f} s of piano ({} samples, {} bins; load average {})\n",
             kSeconds, n, p->recog.getNumFrqs(), loadAverage());
  if (t1 > 0) fmt::print("  1 thread: {:.0f} samples/s\n", n / (t1 / 1000.0));
  for (int t : counts) {
    if (t == 1) continue;
    const double tn = reporter.time(t);
    if (t1 > 0 && tn > 0)
      fmt::print("  {} threads: {:.0f} samples/s, scaling {:.2f} = {:.2f} x N (target 0.8 x N)\n",
                 t, n / (tn / 1000.0), t1 / tn, t1 / tn / t);
  }

  // Memory of the recogniser once everything it builds exists.
  CSpecSample sample = p->spectrum->getSample(n / 2);
  p->recog.getRealSample(0, sample);
  fmt::print("\nRecogniser memory\n");
  fmt::print("  tables (level ratios, pitch and bin tables, overtone maps): {}\n",
             mib(p->recog.getTableMemSize()));
  fmt::print("  real-value tables (built on first use): {}\n",
             mib(p->recog.getRealValuesMemSize()));
  fmt::print("  tone-profile caches with their onset maxima ({} profiles held): {}\n",
             p->recog.getProfileCacheCount(),
             mib(p->recog.getProfileCacheMemSize()));
  for (int i = 0; i < n; ++i) p->recog.unlockCarpetCacheSample(p->recog.getCarpetCacheSample(i));
  fmt::print("  carpet-sample cache ({} samples held): {}\n", p->recog.getCarpetCacheCount(),
             mib(p->recog.getCarpetCacheMemSize()));
  fmt::print("  per-thread scratch of the carpet calculation: {} each\n",
             mib(p->recog.getScratchMemSize()));
  size_t cells = 0;
  for (int i = 0; i < n; ++i) cells += p->carpet.getSample(i).getNumPitches();
  fmt::print("  (the carpet itself: {} cells, {})\n", cells, mib(cells * sizeof(CToneCarpetCell)));
  benchmark::Shutdown();
  return 0;
}
