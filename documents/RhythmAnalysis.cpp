/*
 * Computes three curves with one value per spectrum sample, which let automatic bar lines follow
 * the sound: the rise of key energies, the energy of the harmonic part and the change of the
 * recognised chord. The worker walks through the samples once and keeps key energies and chord
 * vectors in a ring that is filled ahead of the current sample. CSpektrumDok::analyzeRhythm runs
 * it as background work, stores the curves in the document and falls back to no adaptation when
 * the work fails.
 */
#include "analysis/ChordRecog.h"
#include "analysis/PitchAreaConfig.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/OutOfMemory.h"
#include "platform/MessageService.h"
#include "recognition/CarpetCacheSample.h"
#include "recognition/ToneRecog.h"

#include <algorithm>
#include <cmath>

namespace {

// Must exceed the span in use at one time: from t - 20 (kHarmWin) to t + 100 (kAhead) are 121
// samples. A smaller ring would overwrite entries that are still read.
constexpr int kRing = 201;
constexpr int kAhead = 100;
constexpr int kKeys = 88;
// Used twice: as the number of pitch codes per key and as the number of samples looked at from s
// on.
constexpr int kSteps = 10;
constexpr int kOnsetWin = 5;
constexpr int kHarmWin = 20;

struct RingEntry {
  float keys[kKeys] = {};
  double pcs[12] = {};
};

// Lets the worker read through an interface instead of the recogniser itself. It does not own the
// recogniser, and each fetch has to be paired with a release.
class CToneRecogCarpetSource : public CRhythmCarpetSource {
 public:
  explicit CToneRecogCarpetSource(CToneRecog* recog) : m_recog(recog) {}
  CCarpetCacheSample* fetch(int s) override { return m_recog->getCarpetCacheSample(s); }
  void release(CCarpetCacheSample* p) override { m_recog->unlockCarpetCacheSample(p); }

 private:
  CToneRecog* m_recog;
};

// Bundles the arguments, since the captureless worker function gets a single void pointer.
struct RhythmArgs {
  CSpektrumDok* doc;
  CRhythmCarpetSource* carpet;
  std::vector<std::vector<float>>* curves;
};

}  // namespace

// Returns 1 when done and 0 when aborted. The curves have full length and are zero from the start,
// so after an abort their rest is still zero. Without samples they are empty and the result is 1.
int analyzeRhythmWorker(CSpektrumDok* doc, CRhythmCarpetSource& carpet, std::vector<std::vector<float>>& curves,
                        CBackgrWorkProt* prot) {
  const int n = doc->getNumSamples();
  curves.assign(CSpektrumDok::kRhythmCurves, std::vector<float>(static_cast<size_t>(std::max(n, 0)), 0.0f));
  if (n <= 0) return 1;
  std::vector<RingEntry> ring(kRing);
  double keysBefore[kKeys] = {}, keysFrom[kKeys] = {};

  CChordRecog chordRecog;
  chordRecog.init();
  CPitchAreaConfig area1, area2;
  area1.set(43, 48, 72, 75);
  area2.set(21, 29, 48, 53);

  const CWaveSpectrum& spec0 = *doc->m_pSpectrum[0];
  CWaveSpectrum work;
  work.copyFormat(spec0);
  int frqCount = spec0.getFrqCount() > 0 ? spec0.getFrqIndex(12000.0) + 1 : 0;
  // At least ten frequencies, but no more than the spectrum has.
  frqCount = std::min(std::max(frqCount, 10), spec0.getFrqCount());
  work.setSampleCount(5);
  work.setFrqCount(frqCount);

  int prepared = -1;
  std::vector<double> levels(kSteps), keyAmpl(kKeys), pcv;
  CCarpetCacheSample* fetched[kSteps];
  const auto keyEnergies = [&](int s) -> const float* { return ring[static_cast<size_t>(s % kRing)].keys; };

  for (int t = 0; t < n; ++t) {
    // Read ahead into the ring.
    for (int s = prepared + 1; s <= t + kAhead && s < n; ++s) {
      RingEntry& e = ring[static_cast<size_t>(s % kRing)];
      const int count = std::min(kSteps, n - s);
      for (int i = 0; i < count; ++i) fetched[i] = carpet.fetch(s + i);
      for (int k = 0; k < kKeys; ++k) {
        double sum = 0.0;
        for (int p = 0; p < kSteps; ++p) {
          const int q = k * kSteps + p;
          for (int i = 0; i < kSteps; ++i) {
            const CCarpetCacheSample* cs = i < count ? fetched[i] : nullptr;
            levels[static_cast<size_t>(i)] =
                cs && q < cs->getNumPitches() ? decodeLevel(cs->toneCodes[static_cast<size_t>(q)]) : 0.0;
          }
          const double own = levels[0];
          // The own level is capped by one of the lowest of the ten, so a short peak counts
          // little. Samples past the end count as 0: from s = n - 7 on at least three are missing,
          // and the cap is at most 0.
          const double m = vectorNthSmallest(levels, 2);
          sum += std::min(own, m);
        }
        e.keys[k] = static_cast<float>(sum * 0.1);
        keyAmpl[static_cast<size_t>(k)] = e.keys[k];
      }
      for (int i = 0; i < count; ++i) carpet.release(fetched[i]);
      CChordSymbol chord;
      // The slot still holds the sample from 201 steps ago, which would remain if no chord is
      // recognised.
      std::fill(std::begin(e.pcs), std::end(e.pcs), 0.0);
      if (chordRecog.analyzeChord(21, keyAmpl, area1, area2, -1, chord)) {
        chord.getPitchClassVector(false, pcv);
        for (int i = 0; i < 12 && i < static_cast<int>(pcv.size()); ++i) e.pcs[i] = pcv[static_cast<size_t>(i)];
      }
      prepared = s;
    }

    // Onsets: the rise of the key energies over five samples.
    if (t == 0) {
      std::fill(std::begin(keysBefore), std::end(keysBefore), 0.0);
      std::fill(std::begin(keysFrom), std::end(keysFrom), 0.0);
      for (int s = 0; s < kOnsetWin && s < n; ++s)
        for (int k = 0; k < kKeys; ++k) keysFrom[k] += keyEnergies(s)[k];
    } else {
      // Both sums slide by one sample: keysBefore covers t - 5 to t - 1, keysFrom t to t + 4. For
      // t = 10, sample 9 changes sides, 4 drops out and 14 comes in. At the ends the windows are
      // shorter.
      const float* gained = keyEnergies(t - 1);
      const float* lost = t - 6 >= 0 ? keyEnergies(t - 6) : nullptr;
      const float* ahead = t + 4 < n ? keyEnergies(t + 4) : nullptr;
      for (int k = 0; k < kKeys; ++k) {
        if (lost) keysBefore[k] -= lost[k];
        keysBefore[k] += gained[k];
        keysFrom[k] -= gained[k];
        if (ahead) keysFrom[k] += ahead[k];
      }
    }
    double onset = 0.0;
    // 0.2 turns the sums of five into means. Falling keys count as 0 and do not cancel rising
    // ones.
    for (int k = 0; k < kKeys; ++k) onset += std::max(0.0, (keysFrom[k] - keysBefore[k]) * 0.2);
    curves[0][static_cast<size_t>(t)] = static_cast<float>(onset);

    // Energy of the harmonic part.
    CSpecSample& ws = work.getSample(0);
    const CSpecSample& a = spec0.getSample(t);
    for (int f = 0; f < frqCount && f < ws.getSize(); ++f) {
      if (doc->m_nNumChan == 2) {
        const CSpecSample& b = doc->m_pSpectrum[1]->getSample(t);
        const double mean = 0.5 * (decodeLevel(a[f].amplCode) + decodeLevel(b[f].amplCode));
        // The encoded value is only a start; the loops move it to the lowest code whose level
        // reaches the mean.
        uint8_t code = encodeLevel(mean);
        while (code < 254 && decodeLevel(code) < mean) ++code;
        while (code > 0 && decodeLevel(static_cast<uint8_t>(code - 1)) >= mean) --code;
        ws[f].amplCode = code;
      } else {
        ws[f].amplCode = a[f].amplCode;
      }
    }
    // Works on the copy in work, so the document's spectrum stays as it is.
    work.filterHarmNoiseMinMax(0, 0, 0.2, 1, 2.0, 1.1, false, false);
    double energy = 0.0;
    for (int f = 1; f < frqCount && f < ws.getSize(); ++f) {
      const double l = decodeLevel(ws[f].amplCode);
      energy += l * l;
    }
    curves[1][static_cast<size_t>(t)] = static_cast<float>(std::sqrt(energy));

    // Change of the recognised chord.
    double before[12] = {}, after[12] = {};
    for (int s = std::max(0, t - kHarmWin); s < t; ++s)
      for (int i = 0; i < 12; ++i) before[i] += ring[static_cast<size_t>(s % kRing)].pcs[i];
    for (int s = t; s < t + kHarmWin && s < n; ++s)
      for (int i = 0; i < 12; ++i) after[i] += ring[static_cast<size_t>(s % kRing)].pcs[i];
    // The base value, so the curve never falls below 120. Only gains are added: a pitch class with
    // weight 1 in all 20 samples after t and none before gives 140.
    double change = 120.0;
    for (int i = 0; i < 12; ++i) change += std::max(0.0, after[i] - before[i]);
    curves[2][static_cast<size_t>(t)] = static_cast<float>(change);

    if (prot && !prot->setProgress(static_cast<double>(t) / n)) return 0;
  }
  return 1;
}

bool CSpektrumDok::analyzeRhythm(CToneRecog* recog, bool force, const CBarLineAutoConf& conf) {
  bool ok = true;
  // Existing curves are reused unless force is set; without adaptation nothing is computed and the
  // result is true.
  if (conf.adaptToSound == 1 && (m_rhythmCurves.empty() || m_rhythmCurves[0].empty() || force)) {
    CToneRecogCarpetSource source(recog);
    std::vector<std::vector<float>> curves;
    RhythmArgs args{this, &source, &curves};
    const COutOfMemoryBoxes memoryBoxes;
    ok = doBackgrWork(
        [](void* arg, CBackgrWorkProt* prot) {
          auto* a = static_cast<RhythmArgs*>(arg);
          return analyzeRhythmWorker(a->doc, *a->carpet, *a->curves, prot);
        },
        &args, "", "Rhythmusanalyse für automatische Taktstriche...", {}, {}, nullptr, nullptr, 100);
    if (!ok) {
      // After the memory box no second one.
      if (!memoryBoxes.shown())
        AfxMessageBox(
            "Die Rhythmusanalyse wurde abgebrochen. quintor sonolab ist daher im Moment nicht in der Lage, "
            "automatische Taktstriche zu setzen, die tempomäßig dem Klanginhalt folgen.\n\nSie können diese "
            "Funktion jederzeit über den Dialog 'Takt / Automatische Taktstriche' wieder aktivieren.",
            MB_ICONINFORMATION);
      // Drops partial results but keeps the number of curves. The empty first curve makes the next
      // call analyse again.
      curves.assign(std::max<size_t>(curves.size(), kRhythmCurves), {});
    }
    m_rhythmCurves = std::move(curves);
  }
  // Has to precede the reset below, which it would otherwise undo.
  m_barLineAutoConf = conf;
  // Without curves the automatic bar lines cannot follow the sound; the
  // message promises the even division, and a load would refuse the mix.
  if (!ok) m_barLineAutoConf.adaptToSound = 0;
  return ok;
}
