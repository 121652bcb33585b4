
/*
 * Turns tone profiles into overtone structures, 16 values per pitch, by repeating two steps: a
 * linear filter over the structures, then a mapping of the profile guided by the filtered result.
 * These rounds run on the coarser carpet scale; a last one maps to fine pitches and ends in
 * cleanCarpetOTStructures. calcCarpet does this for the tone and the onset profile of one sample
 * and swaps the cells into m_carpet, while getCarpetOnlineSample does it for a spectrum handed in
 * and leaves the carpet alone. Working vectors come from a pool, so the caller's lock is held just
 * for the swap.
 */
#include <algorithm>
#include <cmath>

#include "audio/FFT.h"
#include "audio/SpecSample.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "recognition/OTStructureLanes.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"

namespace {

// Filter and map rounds in total. Mono spends 9 on the carpet scale and 1 in finalMapping; stereo
// spends kMonoIterations = 8 on the mono mix, then 1 per channel and 1 in finalMapping, which
// again makes 10. Change the two constants together to keep the totals equal.
constexpr int kMapIterations = 10;
constexpr int kMonoIterations = 8;
constexpr int kStrategyShare = 1;
// finalMapping turns the two pitches into indices of the fine scale and hands them over with the
// factor; the carpet rounds run without a boost.
constexpr double kBoostFactor = 5.0;
constexpr double kBoostLoPitch = 48.0;
constexpr double kBoostHiPitch = 60.0;
// Positions of the fifth, ninth and thirteenth overtone, shown as red, green
// and blue in colour mode 1.
constexpr int kColorOT[3] = {4, 8, 12};

// A falling series, centred and of length 1: a tone's overtones fall.
const COTStructure& rampTemplate() {
  static const COTStructure ramp = [] {
    COTStructure r;
    // The values run from 1.0 down to 0.0625 with mean 0.53125, so after centring they run from
    // 0.46875 to -0.46875. Because the length is then 1, the dot product with another centred
    // vector, divided by that vector's norm, is their correlation.
    for (int k = 0; k < COTStructure::count; ++k) r[k] = 1.0 - k * 0.0625;
    const double mean = r.getMean();
    for (int k = 0; k < COTStructure::count; ++k) r[k] -= mean;
    r.divide(r.getNorm());
    return r;
  }();
  return ramp;
}

// Changes the profile in place, so callers pass their own copy and not a cached one.
void smoothFine(std::vector<double>& f) { smoothToneProfile(f, 2, 1, 2.0); }

// The overtone filter is linear: out = M in, with m[j][i] = M[i][j]. Both
// versions sum over j in order with a multiply and an add per term (no fused
// multiply-add), so they give the same bits. The matrix is finite.
void applyFilterMatrixPlain(const double (*m)[COTStructure::count], const COTStructure* in,
                            COTStructure* out, size_t count) {
  constexpr int n = COTStructure::count;
  for (size_t s = 0; s < count; ++s) {
    // The sums go to a local array, and out is written after x has been read in full, so a
    // structure may be filtered onto itself.
    double acc[n] = {};
    const double* x = in[s].m_values;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) acc[i] += m[j][i] * x[j];
    for (int i = 0; i < n; ++i) out[s].m_values[i] = acc[i];
  }
}

// The target attribute emits AVX2 instructions whatever the build flags, so this may run only on a
// processor that has them; applyFilterMatrix asks CFFT::usesWideVectors first.
__attribute__((target("avx2"))) void applyFilterMatrixAvx2(
    const double (*m)[COTStructure::count], const COTStructure* in, COTStructure* out,
    size_t count) {
  // Four registers of four doubles and a 16-bit mask are written out by hand below, so another
  // count would need new code.
  static_assert(COTStructure::count == 16);
  const __m256d zero = _mm256_setzero_pd();
  for (size_t s = 0; s < count; ++s) {
    __m256d a0 = zero, a1 = a0, a2 = a0, a3 = a0;
    const double* x = in[s].m_values;
    // Terms of input values 0.0 (either sign) are left out: the sums start
    // at +0.0 and never become -0.0, so adding a zero product changes
    // nothing. Only the run from the first to the last other value is
    // summed; neighbouring structures have similar runs.
    unsigned other = 0;
    // Sets bit k when value k is not zero. The unordered compare also sets it for NaN, so a NaN
    // still reaches the sums as in the plain version.
    for (int q = 0; q < 4; ++q)
      other |= static_cast<unsigned>(_mm256_movemask_pd(
                   _mm256_cmp_pd(_mm256_loadu_pd(x + 4 * q), zero, _CMP_NEQ_UQ)))
               << (4 * q);
    // With values at 2 and 5 the mask is 36, which gives first = 2 and last = 5. The bit scans are
    // undefined for 0, so an all-zero structure gets 16 and -1: the loop is skipped and zeros are
    // stored.
    const int first = other ? __builtin_ctz(other) : 16;
    const int last = other ? 31 - __builtin_clz(other) : -1;
    for (int j = first; j <= last; ++j) {
      const __m256d c = _mm256_set1_pd(x[j]);
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(m[j] + 0), c));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(m[j] + 4), c));
      a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_loadu_pd(m[j] + 8), c));
      a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_loadu_pd(m[j] + 12), c));
    }
    double* y = out[s].m_values;
    _mm256_storeu_pd(y + 0, a0);
    _mm256_storeu_pd(y + 4, a1);
    _mm256_storeu_pd(y + 8, a2);
    _mm256_storeu_pd(y + 12, a3);
  }
}

void applyFilterMatrix(const double (*m)[COTStructure::count], const COTStructure* in,
                       COTStructure* out, size_t count) {
  // Both branches give the same bits, so results do not depend on the processor.
  if (CFFT::usesWideVectors())
    applyFilterMatrixAvx2(m, in, out, count);
  else
    applyFilterMatrixPlain(m, in, out, count);
}

}  // namespace

// The working vectors of one carpet calculation; one per thread.
struct CToneRecog::CCarpetScratch {
  // Profiles on the fine and on the carpet scale: the mono mix here, one per channel below. The
  // one-pass calculation works in the mono pair, and getCarpetOnlineSample also uses fine[0] for
  // its input.
  std::vector<double> fineMono, carpetMono;
  std::vector<double> fine[2], carpet[2];
  // (tone, left), (tone, right), (onset, left), (onset, right).
  std::vector<COTStructure> finalOT[4];
  // The current estimate on the carpet scale, read and rewritten by each round; the second is used
  // for stereo.
  std::vector<COTStructure> work[2];
  // Output of the filter and input of the mapping that follows, overwritten in each round.
  std::vector<COTStructure> filtered;
  // The new cells, made outside the document's lock.
  CToneCarpetSample cells;
};

// The static is constructed once, at the first call, even if several threads arrive together. A
// leased object may hold values from an earlier calculation, so every step has to fill a vector
// before reading it.
CThreadObjectCache<CToneRecog::CCarpetScratch>& CToneRecog::scratchPool() {
  static CThreadObjectCache<CCarpetScratch> pool(60);
  return pool;
}

// Adds up the fine values that share a carpet index: if ten entries of m_fineToCarpet hold 3,
// carpet[3] is the sum of those ten. Entries that point outside the carpet are dropped, and a fine
// profile longer than the table is cut.
void CToneRecog::sumToCarpetScale(const std::vector<double>& fine,
                                  std::vector<double>& carpet) const {
  carpet.assign(m_numExtCarpetPitches, 0.0);
  const int n = std::min(static_cast<int>(fine.size()), static_cast<int>(m_fineToCarpet.size()));
  for (int j = 0; j < n; ++j) {
    const int c = m_fineToCarpet[j];
    if (c >= 0 && c < m_numExtCarpetPitches) carpet[c] += fine[j];
  }
}

void CToneRecog::getPassProfile(int channel, int sampleIndex, bool onset,
                                std::vector<double>& out) {
  if (onset) {
    getOnsetProfile(channel, sampleIndex, false, out);
    return;
  }
  // The cached profile is copied and handed back at once, since the callers smooth their profile
  // in place and must not alter the cache.
  std::vector<double>* p = getToneProfileCacheSample(channel, sampleIndex, false);
  out = *p;
  unlockToneProfileCacheSample(p, channel, false);
}

void CToneRecog::filterOTProfile(const std::vector<COTStructure>& w,
                                 std::vector<COTStructure>& q) const {
  // The matrix is meaningful only once m_otFilter is initialised, hence the check before it is
  // used.
  if (!m_otFilter.isInit()) fatalError("CEffFilter::filter - Not init");
  q.resize(w.size());
  applyFilterMatrix(m_otFilterMatrix, w.data(), q.data(), w.size());
}

// Each round filters w into q, then maps the profile c with q as guide and writes the result back
// to w. The profile c stays fixed, so the rounds refine w alone; 0 iterations leave w as it is.
void CToneRecog::carpetIterations(const std::vector<double>& c, std::vector<COTStructure>& w,
                                  std::vector<COTStructure>& q, int iterations) const {
  for (int r = 0; r < iterations; ++r) {
    filterOTProfile(w, q);
    getOTProfileFromToneProfileMapOT(m_carpetFormat, m_carpetFormat, m_otMapCarpet, c,
                                     kStrategyShare, q, w, nullptr);
  }
}

void CToneRecog::finalMapping(const std::vector<double>& f, std::vector<COTStructure>& w,
                              std::vector<COTStructure>& q,
                              std::vector<COTStructure>& out) const {
  // The filter still works on the carpet scale; the mapping then goes from there to the fine
  // scale, so out has fine pitches while w is left unchanged.
  COTFundBoost boost;
  boost.factor = kBoostFactor;
  boost.loIndex = m_formatT0.getIndex(kBoostLoPitch, true);
  boost.hiIndex = m_formatT0.getIndex(kBoostHiPitch, true);
  filterOTProfile(w, q);
  getOTProfileFromToneProfileMapOT(m_formatT0, m_carpetFormat, m_otMapFineToCarpet, f,
                                   kStrategyShare, q, out, &boost);
  cleanCarpetOTStructures(out);
}

void CToneRecog::computeOnePass(CCarpetScratch& s, const std::vector<double>* given,
                                int sampleIndex, bool onset, std::vector<COTStructure>& out) {
  std::vector<double>& f = s.fineMono;
  if (given)
    f = *given;
  else
    getPassProfile(0, sampleIndex, onset, f);
  smoothFine(f);
  sumToCarpetScale(f, s.carpetMono);
  getOTProfileFromToneProfile(m_carpetFormat, s.carpetMono, s.work[0]);
  // One round fewer than the total, because finalMapping filters and maps once more.
  carpetIterations(s.carpetMono, s.work[0], s.filtered, kMapIterations - 1);
  finalMapping(f, s.work[0], s.filtered, out);
}

void CToneRecog::computeTwoPass(CCarpetScratch& s, int sampleIndex, bool onset,
                                std::vector<COTStructure>& outL,
                                std::vector<COTStructure>& outR) {
  getPassProfile(0, sampleIndex, onset, s.fine[0]);
  getPassProfile(1, sampleIndex, onset, s.fine[1]);
  // The mix has to be made before the channels are smoothed, or the mono profile would be smoothed
  // twice.
  getMonoToneProfile(s.fine[0], s.fine[1], s.fineMono);
  smoothFine(s.fineMono);
  smoothFine(s.fine[0]);
  smoothFine(s.fine[1]);
  sumToCarpetScale(s.fineMono, s.carpetMono);
  sumToCarpetScale(s.fine[0], s.carpet[0]);
  sumToCarpetScale(s.fine[1], s.carpet[1]);

  getOTProfileFromToneProfile(m_carpetFormat, s.carpetMono, s.work[0]);
  carpetIterations(s.carpetMono, s.work[0], s.filtered, kMonoIterations);
  // Both channels start from the mono result and then need just one round with their own profile.
  // The copy must come before the loop, which overwrites work[0].
  s.work[1] = s.work[0];
  std::vector<COTStructure>* outs[2] = {&outL, &outR};
  for (int c = 0; c < 2; ++c) {
    carpetIterations(s.carpet[c], s.work[c], s.filtered, 1);
    finalMapping(s.fine[c], s.work[c], s.filtered, *outs[c]);
  }
}

// Computes and stores the cells of one sample. Without a lock the caller must make sure that
// nobody else uses this carpet sample during the swap.
void CToneRecog::calcCarpet(int sampleIndex, std::recursive_mutex* lock) {
  requireInit("CToneRecog::calcCarpet - Not init");
  if (sampleIndex < 0 || sampleIndex >= m_numSamples)
    fatalError("CToneRecog::calcCarpet - Invalid sample index");

  CThreadObjectCache<CCarpetScratch>::Lease lease(scratchPool());
  CCarpetScratch& s = *lease;
  const bool stereo = m_numChan == 2;
  if (stereo) {
    computeTwoPass(s, sampleIndex, false, s.finalOT[0], s.finalOT[1]);
    computeTwoPass(s, sampleIndex, true, s.finalOT[2], s.finalOT[3]);
  } else {
    computeOnePass(s, nullptr, sampleIndex, false, s.finalOT[0]);
    computeOnePass(s, nullptr, sampleIndex, true, s.finalOT[2]);
  }
  // x holds the tone structures and y the onset structures, by channel; a null second entry stands
  // for mono.
  const std::vector<COTStructure>* const x[2] = {&s.finalOT[0], stereo ? &s.finalOT[1] : nullptr};
  const std::vector<COTStructure>* const y[2] = {&s.finalOT[2], stereo ? &s.finalOT[3] : nullptr};
  // The cells are built outside the lock; under it they are only swapped in.
  s.cells.setFromProfiles(x, y);
  if (lock) {
    std::lock_guard<std::recursive_mutex> guard(*lock);
    // The swap leaves the old cells in the scratch object, so they are not freed while the lock is
    // held.
    m_carpet->getSample(sampleIndex).getCells().swap(s.cells.getCells());
  } else {
    m_carpet->getSample(sampleIndex).getCells().swap(s.cells.getCells());
  }
}

void CToneRecog::getCarpetOnlineSample(const CSpecSample& sample, std::vector<COTStructure>& out) {
  requireInit("CToneRecog::getCarpetOnlineSample - Not init");
  if (sample.getSize() != m_numFrqs)
    fatalError("CToneRecog::getCarpetOnlineSample - Invalid sample size");

  CThreadObjectCache<CCarpetScratch>::Lease lease(scratchPool());
  CCarpetScratch& s = *lease;
  // The profile goes to fine[0], because computeOnePass copies its input to fineMono and smooths
  // it there.
  getToneProfileFromSpectrum(m_spectra[0], sample, m_formatT0, s.fine[0]);
  computeOnePass(s, &s.fine[0], 0, false, out);

  const int n = static_cast<int>(out.size());
  const int shift = m_stdPitchShiftTenths;
  // Here the pitch shift moves the structures themselves, whereas stored cells stay unshifted and
  // getCarpetShPitchInd applies the shift on reading. A shift of n or more leaves nothing in range
  // and would break the index limits of the loops below.
  if (shift >= n || -shift >= n) {
    for (COTStructure& st : out) st.clear();
  } else if (shift > 0) {
    // Runs downwards so that no source is overwritten before it is read. With shift 3, out[3]
    // takes out[0], and out[0] to out[2] are cleared.
    for (int j = n - 1; j >= shift; --j) out[j] = out[j - shift];
    for (int j = 0; j < shift; ++j) out[j].clear();
  } else if (shift < 0) {
    // The sources lie above, so this runs upwards. With shift -2, out[0] takes out[2] and the last
    // two are cleared.
    for (int j = 0; j < n + shift; ++j) out[j] = out[j - shift];
    for (int j = n + shift; j < n; ++j) out[j].clear();
  }
}

int CToneRecog::getCarpetShPitchInd(int sampleIndex, int cellIndex, bool check) const {
  requireInit("CToneRecog::getCarpetShPitchInd - Not init");
  if (sampleIndex < 0 || sampleIndex >= m_carpet->getNumSamples())
    fatalError("CToneRecog::getCarpetShPitchInd - Invalid sample index");
  const CToneCarpetSample& cs = m_carpet->getSample(sampleIndex);
  if (cellIndex < 0 || cellIndex >= cs.getNumPitches())
    fatalError("CToneRecog::getCarpetShPitchInd - Invalid cell index");
  const int p = cs.getCellPitch(cellIndex, m_stdPitchShiftTenths);
  // With check set, a pitch shifted off the fine scale gives -1. Without it the raw index is
  // returned, which may be negative or too large, and the caller must test it.
  if (check && (p < 0 || p >= m_numFinePitches)) return -1;
  return p;
}

void CToneRecog::getToneCarpetColor(int channel, int sampleIndex, int cellIndex, int mode,
                                    int* red, int* green, int* blue) const {
  requireInit("CToneRecog::getToneCarpetColor - Not init");
  if (sampleIndex < 0 || sampleIndex >= m_numSamples)
    fatalError("CToneRecog::getToneCarpetColor - Invalid sample index");
  const CToneCarpetSample& cs = m_carpet->getSample(sampleIndex);
  if (cellIndex < 0 || cellIndex >= cs.getNumPitches())
    fatalError("CToneRecog::getToneCarpetColor - Invalid cell index");
  // Other channel numbers become -1, which stands for no particular channel.
  const int ch = channel == 0 || channel == 1 ? channel : -1;

  *red = *green = *blue = 0;
  switch (mode) {
    case 0:
      return;
    case 1: {
      const COTStructure s = cs.getCellStructure(cellIndex);
      const double m = std::max({s[kColorOT[0]], s[kColorOT[1]], s[kColorOT[2]]});
      // Without a positive value there is nothing to divide by, and the cell stays black.
      // Otherwise each colour falls as its overtone grows: values 2, 1 and 0 give m = 2, red 255 -
      // 255 = 0, green 200 - 100 = 100 and blue 255.
      if (!(m > 0.0)) return;
      *red = std::max(0, 255 - static_cast<int>(255.5 * s[kColorOT[0]] / m));
      *green = std::max(0, 200 - static_cast<int>(200.5 * s[kColorOT[1]] / m));
      *blue = std::max(0, 255 - static_cast<int>(255.5 * s[kColorOT[2]] / m));
      return;
    }
    case 2:
      *red = m_levelRatio[cs.getCellCodesR(ch, cellIndex)][cs.getCellCodes(ch, cellIndex)];
      return;
    case 3:
      *red = 255;
      return;
    case 4:
      // Mono cells stay black in this mode; stereo cells get a channel colour below.
      if (m_numChan == 1) return;
      break;
    default:
      break;
  }
  int c = ch;
  // With no channel chosen, the louder one gives the colour; equal levels go to channel 1.
  if (c < 0)
    c = decodeLevel(cs.getCellCodes(1, cellIndex)) < decodeLevel(cs.getCellCodes(0, cellIndex)) ? 0
                                                                                               : 1;
  getChannelColor(c, red, green, blue);
}

namespace {

// For each structure s: the norm of d = s - mean(s) and the dot product of
// the ramp with d, as getMean, getNorm and dot form them.
void centredNormsPlain(const COTStructure* s, size_t first, size_t count, const COTStructure& ramp,
                       double* norms, double* dots) {
  // Starts at first, so it can finish what the AVX2 version leaves over or do the whole range from
  // 0.
  for (size_t i = first; i < count; ++i) {
    COTStructure d = s[i];
    const double mean = s[i].getMean();
    for (int k = 0; k < COTStructure::count; ++k) d[k] -= mean;
    norms[i] = d.getNorm();
    dots[i] = ramp.dot(d);
  }
}

// The same four structures at a time, each lane one structure with its
// sums in index order (no fused multiply-add: the same bits); returns the
// first structure left.
__attribute__((target("avx2"))) size_t centredNormsAvx2(const COTStructure* s, size_t count,
                                                        const COTStructure& ramp, double* norms,
                                                        double* dots) {
  size_t i = 0;
  // Takes full groups of four only: for 10 structures it handles 0 to 7 and returns 8, and the
  // plain version does 8 and 9.
  for (; i + 4 <= count; i += 4) {
    // Values k of the four structures side by side.
    __m256d v[COTStructure::count];
    for (int k = 0; k < COTStructure::count; k += 4) {
      loadOTValuesByLane(s + i, k, v + k);
    }
    __m256d sum = _mm256_setzero_pd();
    for (int k = 0; k < COTStructure::count; ++k) sum = _mm256_add_pd(sum, v[k]);
    // 0.0625 is 1/16, a power of two, so multiplying rounds exactly like dividing by 16.
    const __m256d mean = _mm256_mul_pd(sum, _mm256_set1_pd(0.0625));
    __m256d sq = _mm256_setzero_pd();
    __m256d dot = _mm256_setzero_pd();
    for (int k = 0; k < COTStructure::count; ++k) {
      const __m256d d = _mm256_sub_pd(v[k], mean);
      sq = _mm256_add_pd(sq, _mm256_mul_pd(d, d));
      dot = _mm256_add_pd(dot, _mm256_mul_pd(_mm256_set1_pd(ramp[k]), d));
    }
    _mm256_storeu_pd(norms + i, _mm256_sqrt_pd(sq));
    _mm256_storeu_pd(dots + i, dot);
  }
  return i;
}

}  // namespace

// Weights each structure by how well it matches a falling series and clears those that cannot be a
// tone: flat or rising ones, and ones whose strong overtones start too high or are too few. Then
// it cuts single peaks and pairs that hold more than half of the sum. The vector keeps its size;
// rejected entries become zero.
void cleanCarpetOTStructures(std::vector<COTStructure>& profile) {
  const COTStructure& ramp = rampTemplate();
  constexpr int n = COTStructure::count;
  // Every structure's centred norm and ramp correlation first, where the
  // processor allows four at a time.
  thread_local std::vector<double> norms, dots;
  norms.resize(profile.size());
  dots.resize(profile.size());
  size_t first = 0;
  if (CFFT::usesWideVectors())
    first = centredNormsAvx2(profile.data(), profile.size(), ramp, norms.data(), dots.data());
  centredNormsPlain(profile.data(), first, profile.size(), ramp, norms.data(), dots.data());
  for (size_t i = 0; i < profile.size(); ++i) {
    COTStructure& s = profile[i];
    const double norm = norms[i];
    // A nearly flat structure has no shape to compare, and the division below would blow up
    // rounding noise.
    if (norm <= 0.0001) {
      s.clear();
      continue;
    }
    // The correlation with the ramp, at most 1 apart from rounding. A perfectly falling series
    // keeps its strength, a poorer match is scaled down, and one that does not fall on the whole
    // is cleared.
    const double c = dots[i] / norm;
    if (c <= 0.0) {
      s.clear();
      continue;
    }
    s.scale(c);

    const COTStructure r = COTStructure::normalizeSum(s);
    bool flag[n];
    int first = n;
    for (int k = 0; k < n; ++k) {
      // After normalising to sum 1, 1/16 is the average share, so a flag marks an overtone above
      // average.
      flag[k] = r[k] > 0.0625;
      if (flag[k] && first == n) first = k;
    }
    // Also catches the case without any flag, where first is still n.
    if (first > 3) {
      s.clear();
      continue;
    }
    if (first >= 1) {
      int flagged = 0;
      for (int k = first; k < n; ++k) flagged += flag[k] ? 1 : 0;
      // The later the first strong overtone, the more are needed: with first = 2, at least 4
      // flags. A structure whose fundamental is flagged is not tested.
      if (flagged < first + 2) {
        s.clear();
        continue;
      }
    }

    const double h = s.getSum() * 0.5;
    // Both loops decide on this copy, so a value cut earlier does not affect later tests.
    const COTStructure o = s;
    for (int k = 1; k < n; ++k) {
      if (h < o[k]) {
        // A value above half the sum falls to its smaller neighbour: for 1, 6, 2 the sum is 9, h
        // is 4.5, and the 6 becomes 1. Beyond the last overtone the neighbour counts as 0. The
        // fundamental is exempt because k starts at 1.
        const double m = k < n - 1 ? std::min(o[k - 1], o[k + 1]) : 0.0;
        s[k] = std::min(s[k], m);
      }
    }
    for (int k = 2; k < n - 1; ++k) {
      // The same for two adjacent values, cut to the smaller of their outer neighbours: in 3, 1,
      // 4, 3, 0 the sum is 11 and 4 + 3 exceeds 5.5, so both become 0. The minimum with s keeps
      // the deeper of two cuts.
      if (o[k] + o[k + 1] > h) {
        const double m = k < n - 2 ? std::min(o[k - 1], o[k + 2]) : 0.0;
        s[k] = std::min(s[k], m);
        s[k + 1] = std::min(s[k + 1], m);
      }
    }
    if (s.getNorm() <= 0.0001) s.clear();
  }
}

size_t CToneRecog::getScratchMemSize() const {
  const size_t fine = m_numExtFinePitches, carpet = m_numExtCarpetPitches;
  const size_t ot = m_numFinePitches, carpetOT = m_numCarpetPitches;
  const bool stereo = m_numChan == 2;
  // Counts the vectors of CCarpetScratch by scale and must follow it when they change. Mono has
  // two fine profiles, since getCarpetOnlineSample fills fine[0] beside fineMono. Heap memory of
  // the cells is not included.
  const size_t doubles = stereo ? 3 * fine + 3 * carpet : 2 * fine + carpet;
  const size_t structures = stereo ? 4 * ot + 3 * carpetOT : 2 * ot + 2 * carpetOT;
  return sizeof(CCarpetScratch) + doubles * sizeof(double) + structures * sizeof(COTStructure);
}
