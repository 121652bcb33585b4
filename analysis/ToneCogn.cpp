/*
 * Prepares level data for each key and sample and offers the helpers that work on tones found in
 * it. init must come first; toneCogn_step1 then reads carpet samples through a source object and
 * fills arrays indexed by key and by sample minus nFirst. getStrongestNeighbour reads these
 * arrays, and the undo area starts from the sample range stored by the same step. The remaining
 * functions work on their arguments alone: they choose velocities, thin out or move lists of keys
 * with parallel values, and smooth a vector.
 */
#include "analysis/ToneCogn.h"

#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/PitchAreaConfig.h"
#include "analysis/ToneCognVoice.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "recognition/CarpetCacheSample.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <cmath>

namespace {

// Adapts the tone recogniser to the source interface by forwarding calls. The recogniser is not
// owned and has to outlive this object.
class CToneRecogSource : public CToneCognSource {
 public:
  explicit CToneRecogSource(CToneRecog* recog) : m_recog(recog) {}
  int getNumSamples() const override { return m_recog->getNumSamples(); }
  int getNumChan() const override { return m_recog->getNumChan(); }
  double getSamplePeriod() const override { return m_recog->getSamplePeriod(); }
  const CCarpetCacheSample* lockCarpetSample(int sample) override {
    return m_recog->getCarpetCacheSample(sample);
  }
  void unlockCarpetSample(const CCarpetCacheSample* sample) override {
    // The interface hands samples out as const, while the recogniser's unlock takes a non-const
    // pointer.
    m_recog->unlockCarpetCacheSample(const_cast<CCarpetCacheSample*>(sample));
  }
  double getFinePitch(int code) const override { return m_recog->getCellPitches()[code]; }
  CToneTable* getToneTable() const override { return m_recog->getToneTable(); }
  void measureOTAmpl(int s, int c) override {
    m_recog->setToneTableOTAmpl(0, m_recog->getNumChan() - 1, s, c, 0, 1, 1);
  }

 private:
  CToneRecog* m_recog;
};

// Absent carpet cells (codes below the silent level) count as silence.
inline float carpetLevel(uint8_t code) { return static_cast<float>(std::max(0.0, decodeLevel(code))); }

}  // namespace

std::unique_ptr<CToneCognSource> makeToneCognSource(CToneRecog* recog) {
  return std::make_unique<CToneRecogSource>(recog);
}

const CCarpetCacheSample* CCarpetSampleLocks::lock(int sample) {
  // Room first, so a lock once taken is always recorded for its unlock.
  m_samples.reserve(m_samples.size() + 1);
  const CCarpetCacheSample* s = m_source.lockCarpetSample(sample);
  m_samples.push_back(s);
  return s;
}

void CCarpetSampleLocks::unlockAll() {
  for (const CCarpetCacheSample* s : m_samples) m_source.unlockCarpetSample(s);
  // Emptying the list makes the next lock index 0 again, which the window loop in toneCogn_step1
  // relies on.
  m_samples.clear();
}

CToneCogn::CToneCogn() = default;
CToneCogn::~CToneCogn() = default;

void CToneCogn::init(const CMusicKey& k, const CTimeSignature& ts, CBeatList* beats,
                     std::vector<CChordSymbolEntry>* symbols, CChordList* list,
                     CToneRecog* recog) {
  if (!beats) fatalError("CToneCogn::init - No beat list specified");
  if (beats->getNumBeats() == 0) fatalError("CToneCogn::init - Beat list is empty");
  if (!symbols) fatalError("CToneCogn::init - No chord symbol list specified");
  if (!list) fatalError("CToneCogn::init - No chord list specified");
  if (!recog) fatalError("CToneCogn::init - No tone recog object specified");
  init(k, ts, beats, symbols, list, makeToneCognSource(recog));
  // Must follow the inner init, which resets toneRecog to null.
  toneRecog = recog;
}

// Takes over the source but keeps only pointers to the beat list, symbols and chord list, so these
// must stay alive while the object is used.
void CToneCogn::init(const CMusicKey& k, const CTimeSignature& ts, CBeatList* beats,
                     std::vector<CChordSymbolEntry>* symbols, CChordList* list,
                     std::unique_ptr<CToneCognSource> source) {
  if (!beats) fatalError("CToneCogn::init - No beat list specified");
  if (beats->getNumBeats() == 0) fatalError("CToneCogn::init - Beat list is empty");
  if (!symbols) fatalError("CToneCogn::init - No chord symbol list specified");
  if (!list) fatalError("CToneCogn::init - No chord list specified");
  if (!source) fatalError("CToneCogn::init - No tone recog object specified");
  key = k;
  timeSig = ts;
  beatList = beats;
  chordSymbols = symbols;
  chordList = list;
  toneRecog = nullptr;
  m_source = std::move(source);
  chordRecog.init();
  nSustainWin = 10;
  nSustainRank = 2;
  bInit = 1;
}

// Returns 1 when done and 0 when progress asks to stop; the arrays are then filled only up to the
// sample reached.
int CToneCogn::toneCogn_step1(int channel, int first, int last, CBackgrWorkProt* progress) {
  if (!bInit) fatalError("CToneCogn::toneCogn_step1 - Not init");
  CToneCognSource& src = *m_source;
  const int numSamples = src.getNumSamples();
  if (first < 0 || last >= numSamples || last < first)
    fatalError("CToneCogn::toneCogn_step1 - Invalid sample indices");
  // -1 selects the common codes; with a single channel the argument is ignored.
  nChannel = src.getNumChan() == 1 ? -1 : channel;
  nFirst = first;
  nLast = last;
  const int n = last - first + 1;
  keyAmpl.assign(numKeys, std::vector<float>(n, 0.0f));
  keySustain.assign(numKeys, std::vector<float>(n, 0.0f));
  keyFine.assign(numKeys, std::vector<uint8_t>(n, 0));
  sampleNorm.assign(n, 0.0f);
  const int win = std::max(1, nSustainWin);
  const int rank = std::clamp(nSustainRank, 0, win - 1);
  std::vector<double> w(win);
  constexpr int numFine = numKeys * 10;
  // Window levels by step: level[j * numFine + q].
  std::vector<float> level(size_t(win) * numFine);

  CCarpetSampleLocks locks(src);
  for (int i = 0; i < n; ++i) {
    const int s = first + i;
    // The window looks ahead from s and may pass last, but not the end of the source, so k can be
    // smaller than win.
    for (int j = 0; j < win && s + j < numSamples; ++j) locks.lock(s + j);
    const int k = locks.size();
    for (int j = 0; j < k; ++j) {
      const CCarpetCacheSample* cs = locks[j];
      const std::vector<uint8_t>* codes = &cs->toneCodes;
      if (nChannel >= 0 && nChannel < int(cs->chanToneCodes.size()))
        codes = &cs->chanToneCodes[nChannel];
      // Rows are reused from sample to sample, so the part without codes must be cleared or old
      // levels would remain.
      const int avail = std::min<int>(numFine, int(codes->size()));
      float* row = &level[size_t(j) * numFine];
      for (int q = 0; q < avail; ++q) row[q] = carpetLevel((*codes)[q]);
      std::fill(row + avail, row + numFine, 0.0f);
    }
    float norm2 = 0.0f;
    for (int p = 0; p < numKeys; ++p) {
      float best = 0.0f;
      // A key without any level above 0 keeps 5, the middle of its ten fine steps.
      int bestFine = 5;
      for (int f = 0; f < 10; ++f) {
        const float v = level[10 * p + f];
        if (v > best) {
          best = v;
          bestFine = f;
        }
      }
      keyAmpl[p][i] = best;
      keyFine[p][i] = uint8_t(bestFine);
      norm2 += best * best;
    }
    sampleNorm[i] = std::sqrt(norm2);
    // Sustain is the mean over ten fine steps of the current level, capped by a low-ranked level
    // in the window. With win 10 and rank 2, counted from 0, a tone survives two silent samples
    // but not three. Steps past the source's end count as silence, so with seven samples left the
    // result is 0.
    for (int p = 0; p < numKeys; ++p) {
      double sum = 0.0;
      for (int f = 0; f < 10; ++f) {
        const int q = 10 * p + f;
        const double a = level[q];
        for (int j = 0; j < win; ++j) w[j] = j < k ? level[size_t(j) * numFine + q] : 0.0;
        const double m = vectorNthSmallest(w, rank);
        sum += std::min(a, m);
      }
      keySustain[p][i] = float(0.1 * sum);
    }
    // Released after each sample, so at most win locks are held at once and none remain when
    // progress stops the run.
    locks.unlockAll();
    if (progress && !progress->setProgress(double(i) / n)) return 0;
  }
  return 1;
}

// Widens the analysed range so that tones of the handled voices crossing an edge are covered
// whole: with nFirst 100 and a tone begun at 92, first becomes 92. Either pointer may be null.
void CToneCogn::toneCogn_step3_getUndoArea(int* first, int* last) {
  if (!bInit) fatalError("CToneCogn::toneCogn_step3_getUndoArea - Not init");
  int a = nFirst, b = nLast;
  const CToneTable* table = m_source->getToneTable();
  auto handled = [&](const CTableTone& cell) {
    return cell.note && std::find(voiceIds.begin(), voiceIds.end(), cell.note->voice) != voiceIds.end();
  };
  if (table && nFirst >= 0 && nFirst < table->getNumSamples()) {
    for (int c = 0; c < table->getSample(nFirst).getNumTones(); ++c) {
      if (!handled(table->getCell(nFirst, c))) continue;
      int s0 = 0, c0 = 0;
      table->findToneStart(nFirst, c, &s0, &c0);
      a = std::min(a, s0);
    }
  }
  if (table && nLast >= 0 && nLast < table->getNumSamples()) {
    for (int c = 0; c < table->getSample(nLast).getNumTones(); ++c) {
      if (!handled(table->getCell(nLast, c))) continue;
      int s1 = 0, c1 = 0;
      table->findToneEnd(nLast, c, &s1, &c1);
      b = std::max(b, s1);
    }
  }
  if (first) *first = a;
  if (last) *last = b;
}

// i is relative to nFirst, not an absolute sample. Only a strictly higher level replaces p, so p
// wins ties, and the lower neighbour wins against an equally strong upper one.
int CToneCogn::getStrongestNeighbour(int i, int p, double* level, int* code) const {
  int best = p;
  if (p > 0 && keyAmpl[p - 1][i] > keyAmpl[best][i]) best = p - 1;
  if (p < numKeys - 1 && keyAmpl[p + 1][i] > keyAmpl[best][i]) best = p + 1;
  if (level) *level = keyAmpl[best][i];
  if (code) *code = getFineCode(i, best);
  return best;
}

// A fixed velocity is returned unchanged. Otherwise the root of the level is scaled, cut off and
// kept within 1 to 127: level 64 with factor 10 gives 80, level 400 gives 127. Types other than
// accompaniment and bass use the melody section.
int CToneCogn::calcVelocity(const CToneCognVoice& voice, double level) {
  auto velocity = [level](const auto& section) {
    if (section._bVelVar == 0) return int(section._nVelFixed);
    const double x = std::trunc(std::sqrt(std::max(0.0, level)) * section._dVelVarF);
    return int(std::clamp(x, 1.0, 127.0));
  };
  switch (voice.nType) {
    case CToneCognVoice::accompaniment: return velocity(voice.accompSection);
    case CToneCognVoice::bass: return velocity(voice.bassSection);
    default: return velocity(voice.melodySection);
  }
}

// Needs ascending keys. The weaker of two adjacent semitones goes, the upper one on a tie, and i
// stays put so the survivor meets its next neighbour: 60, 61, 62 with values 3, 2, 3 leaves 60 and
// 62.
void CToneCogn::removeSemitoneNeighbours(std::vector<int>& keys, std::vector<double>& values) {
  for (size_t i = 0; i + 1 < keys.size();) {
    if (keys[i] + 1 != keys[i + 1]) {
      ++i;
      continue;
    }
    const size_t drop = values[i] >= values[i + 1] ? i + 1 : i;
    keys.erase(keys.begin() + drop);
    values.erase(values.begin() + drop);
  }
}

namespace {
void sortByKey(std::vector<int>& keys, std::vector<double>& values) {
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indices lets both vectors move together; equal keys keep their order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<int> k2;
  std::vector<double> v2;
  for (size_t i : order) {
    k2.push_back(keys[i]);
    v2.push_back(values[i]);
  }
  keys.swap(k2);
  values.swap(v2);
}
}  // namespace

// Keys in range are taken first, so that moved keys see them as occupied. Others move by octaves
// to the first free place; if those in range are all taken, the value is shared among them: 36
// with value 4 adds 2 each to 48 and 60. A key with no octave in range is dropped. The outputs
// must not be the input vectors, as they are cleared first.
void CToneCogn::translateTonesPitchArea(const CPitchAreaConfig& area, const std::vector<int>& keys,
                                        const std::vector<double>& values,
                                        std::vector<int>& outKeys,
                                        std::vector<double>& outValues) {
  if (keys.size() != values.size())
    fatalError("CToneCogn::translateTonesPitchArea - Invalid vector sizes");
  outKeys.clear();
  outValues.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!area.isInNotationRange(keys[i])) continue;
    outKeys.push_back(keys[i]);
    outValues.push_back(values[i]);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const int k0 = keys[i];
    if (area.isInNotationRange(k0)) continue;
    const int step = k0 < area.lo ? 12 : -12;
    std::vector<size_t> taken;
    bool placed = false;
    for (int k = k0 + step; step > 0 ? k <= area.hi : k >= area.lo; k += step) {
      if (!area.isInNotationRange(k)) continue;
      const auto it = std::find(outKeys.begin(), outKeys.end(), k);
      if (it == outKeys.end()) {
        outKeys.push_back(k);
        outValues.push_back(values[i]);
        placed = true;
        break;
      }
      taken.push_back(size_t(it - outKeys.begin()));
    }
    if (!placed && !taken.empty())
      for (size_t t : taken) outValues[t] += values[i] / double(taken.size());
  }
  sortByKey(outKeys, outValues);
}

// Gives each group key, moved into range by octaves if needed, the sum of the values with its
// pitch class: 48 with 2 and 60 with 3 give 5 for group key 72. Two group keys of one pitch class
// both get the full sum.
void CToneCogn::combineGroupTones(const CPitchAreaConfig& area, const std::vector<int>& keys,
                                  const std::vector<double>& values,
                                  const std::vector<int>& groupKeys, std::vector<int>& outKeys,
                                  std::vector<double>& outValues) {
  if (keys.size() != values.size())
    fatalError("CToneCogn::combineGroupTones - Invalid vector sizes");
  outKeys.clear();
  outValues.clear();
  for (int g : groupKeys) {
    int k = g;
    if (!area.isInNotationRange(k)) {
      const int step = k < area.lo ? 12 : -12;
      do k += step;
      while (!area.isInNotationRange(k) && (step > 0 ? k <= area.hi : k >= area.lo));
      // The loop has run past the far edge, so no octave of this key fits.
      if (!area.isInNotationRange(k)) continue;
    }
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (modPositive(keys[i], 12) == modPositive(k, 12)) {
        sum += values[i];
        ++count;
      }
    if (count == 0) continue;
    outKeys.push_back(k);
    outValues.push_back(sum);
  }
  sortByKey(outKeys, outValues);
}

// A weighted mean around each element; the odd size gives the window a centre. Dividing by the
// weights actually used keeps the edges from sinking: window 1, 2, 1 on values 4, 8 gives (8 + 8)
// / 3 at index 0.
std::vector<double> filterVector(const std::vector<double>& values,
                                 const std::vector<double>& window) {
  if (window.size() % 2 == 0) fatalError("filterVector - Invalid window size: must be odd");
  const int n = int(values.size());
  const int h = int(window.size() - 1) / 2;
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0.0, wsum = 0.0, plain = 0.0;
    for (int j = -h; j <= h; ++j) {
      if (i + j < 0 || i + j >= n) continue;
      sum += window[j + h] * values[i + j];
      wsum += window[j + h];
      plain += values[i + j];
    }
    // Weights that add up to 0 cannot be divided by, so the unweighted sum is used there.
    out[i] = wsum != 0.0 ? sum / wsum : plain;
  }
  return out;
}
