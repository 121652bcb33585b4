// Fixed bar lines and a time signature as a project file holds them, read
// and turned into beat lists with and without tracking.
#include "analysis/BeatList.h"
#include "analysis/model/TimeSignature.h"
#include "analysis/model/VectorArchive.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Length of the analysed stretch; the valid samples are 0 to 2999, and the last seed places a bar
// line on 2999.
constexpr int kSamples = 3000;

// Writes in the order and with the arguments used for reading below; if the two differ, the seeds
// no longer load as intended.
std::vector<uint8_t> archiveOf(CTimeSignature ts, std::vector<CFixedBarLine> lines) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  ts.serialize(ar, -1);
  serializeVector(ar, lines, 4);
  return f.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTimeSignature ts;
  std::vector<CFixedBarLine> lines;
  try {
    CMemFile f(std::vector<uint8_t>(data, data + size));
    CArchive ar(f, CArchive::load);
    ts.serialize(ar, -1);
    serializeVector(ar, lines, 4);
  } catch (const CArchiveException&) {
    // Refused input is a normal outcome; only CArchiveException is caught, so any other exception
    // still ends the run as a finding.
    return 0;
  }
  std::vector<double> onsets(kSamples);
  // A pulse every 40 samples over a small ripple of 0 to 0.06: sample 40 gets 1.05, sample 41 gets
  // 0.06.
  for (int i = 0; i < kSamples; ++i) onsets[i] = (i % 40 == 0 ? 1.0 : 0.0) + 0.01 * (i % 7);
  CBeatList even, tracked;
  even.calcFromBarLines(kSamples, ts, lines);
  tracked.calcBeats(kSamples, ts, lines, onsets, 1.1, &CBeatRecog::distFunc1, 1.1, 1.5, 80);
  for (const CBeatList* list : {&even, &tracked}) {
    // Fewer than two beats leave no interval to convert positions in.
    if (list->getNumBeats() < 2) continue;
    for (int s : {0, kSamples / 2, kSamples - 1}) {
      // The position goes straight back into the reverse conversion; the result is not compared.
      const double pos = list->getBeatPos(0, s, ts);
      (void)list->getSampleOfBeatPos(0, pos, ts);
    }
    std::vector<double> sub;
    // The guard above makes this at least 1, and the end never passes the last beat: 5 beats give
    // 4.
    list->getSubdivisionSamples(0, std::min(8, list->getNumBeats() - 1), ts, sub);
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const std::string base = std::string(dir) + "/beatlist-";
  const std::vector<std::vector<uint8_t>> seeds = {
      archiveOf({4, 4}, {{0, 0, 0}, {400, 0, 1}}),
      archiveOf({3, 4}, {{100, 2, 0}, {160, 0, 0}, {900, 1, 0}, {2500, 0, 1}}),
      archiveOf({6, 8}, {{0, 0, 0}, {90, 3, 0}, {2999, 0, 0}}),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    qsfuzz::writeFile(base + std::to_string(i), seeds[i]);
  }
}
