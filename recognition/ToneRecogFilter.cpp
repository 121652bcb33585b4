/*
 * Cuts one source spectrum down to the part that chosen pitches of the tone carpet account for.
 * The carpet filter turns each selected cell into claims on frequency bins, one per overtone, adds
 * up the claims on a bin and caps the sum at the source amplitude. The table-tone reader derives a
 * pitch range from a cell and its linked neighbours in time and hands that range to the carpet
 * filter. The comb variant works from a pitch alone, without the carpet. A separate query returns
 * the pitch of the loudest selected cell.
 */
#include "recognition/ToneRecog.h"

#include <algorithm>
#include <array>
#include <cfloat>

#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"

namespace {

// One row per frequency bin, one column per overtone: the largest claim of
// any carpet cell on that bin for that overtone.
struct CFilterScratch {
  std::vector<std::array<double, COTStructure::count>> rows;
};

CThreadObjectCache<CFilterScratch>& filterScratchPool() {
  static CThreadObjectCache<CFilterScratch> pool(60);
  return pool;
}

// Built at static initialisation, so the pool outlives every caller.
[[maybe_unused]] CThreadObjectCache<CFilterScratch>& filterScratchPoolAtStart =
    filterScratchPool();

// A mask replaces the range entirely: when one is given, loPitch and hiPitch are ignored. The mask
// is indexed without a test, so callers check p against the scale first.
bool pitchSelected(int p, int loPitch, int hiPitch, const std::vector<int32_t>* mask) {
  if (mask) return (*mask)[p] != 0;
  return p >= loPitch && p <= hiPitch;
}

// The real frequency of bin b of a source sample.
double realFrq(const CWaveSpectrum& spec, const CSpecSample& src, int b) {
  return spec.getFrq(b) + decodeRange16(1, src[b].frqOffsetCode);
}

}  // namespace

// Claims are gathered for all cells before anything is summed, so the order of the cells does not
// affect the result. Cells must lie strictly above minLevel, so a limit of 0.0 drops silent ones.
void CToneRecog::getCarpetFilterSampleAmpl(int channel, int s, int loPitch, int hiPitch,
                                           const CSpecSample& src, std::vector<double>& out,
                                           double minLevel, const std::vector<int32_t>* pitchMask,
                                           const std::vector<double>* srcAmpl) const {
  requireInit("CToneRecog::getCarpetFilterSampleAmpl - Not init");
  if (channel >= m_numChan)
    fatalError("CToneRecog::getCarpetFilterSampleAmpl - R-channel not available");
  if (s < 0 || s >= m_numSamples)
    fatalError("CToneRecog::getCarpetFilterSampleAmpl - Invalid sample index");
  if (src.getSize() != m_numFrqs)
    fatalError("CToneRecog::getCarpetFilterSampleAmpl - Invalid src-sample size");
  const int numPitches = m_numFinePitches;
  if (!pitchMask && !(loPitch >= 0 && loPitch <= hiPitch && hiPitch < numPitches))
    fatalError("CToneRecog::getCarpetFilterSampleAmpl - Invalid pitch indices");
  if (pitchMask && static_cast<int>(pitchMask->size()) != numPitches)
    fatalError("CToneRecog::getCarpetFilterSampleAmpl - Invalid pitch-mask size");
  if (srcAmpl && static_cast<int>(srcAmpl->size()) != m_numFrqs)
    fatalError("CToneRecog::getCarpetFilterSampleAmpl - Invalid src-ampl size");

  const int n = m_numFrqs;
  // This clears out before srcAmpl is read at the end, so the two must not be the same vector.
  out.assign(n, 0.0);

  CThreadObjectCache<CFilterScratch>::Lease scratch(filterScratchPool());
  auto& rows = scratch->rows;
  if (static_cast<int>(rows.size()) != n) rows.resize(n);
  // Rows come from a pooled object and may still hold the claims of an earlier call; since claims
  // are merged by maximum, a leftover would survive into this result.
  for (auto& row : rows) row.fill(0.0);

  const CWaveSpectrum& spec = *m_spectra[0];
  const CRecogPitchTables& tables = getPitchTables(false);
  const CToneCarpetSample& sample = m_carpet->getSample(s);
  const int shift = m_stdPitchShiftTenths;
  const int zeroFlag = m_zeroFrq;

  for (int j = 0; j < sample.getNumPitches(); ++j) {
    const int p = sample.getCellPitch(j, shift);
    if (p < 0 || p >= numPitches || !pitchSelected(p, loPitch, hiPitch, pitchMask)) continue;
    const double level = decodeLevel(sample.getCellCodes(channel, j));
    if (!(level > minLevel)) continue;
    COTStructure o = sample.getCellStructure(j);
    o.scale(level);
    // Selection uses p, which includes the standard pitch shift, while the harmonic tables are
    // indexed by the stored pitch. With a shift of -2, a cell stored at 392 is selected as 390 but
    // reads table row 392.
    const int q = p - shift;
    // A stored index outside the 440 Hz tables (a damaged carpet) has no bands.
    if (q < 0 || q >= numPitches) continue;
    for (int k = 0; k < COTStructure::count; ++k) {
      if (!(o[k] > 0.0)) continue;
      const int b0 = tables.harmBins[q][k];
      if (b0 >= n) continue;
      // The band reaches up to, but not onto, the bins of the neighbouring pitches. With neighbour
      // bins 40 and 47 around b0 = 43 it runs from 41 to 46. Where neighbours share the bin, as
      // low overtones can, min and max keep b0 itself in the band.
      int lo = b0;
      int hi = b0;
      if (q > 0) lo = std::min(b0, tables.harmBins[q - 1][k] + 1);
      if (q < numPitches - 1)
        hi = std::min(std::max(tables.harmBins[q + 1][k] - 1, b0), n - 1);
      // The band then grows over adjoining bins whose real frequency still lies within the
      // neighbouring pitches' harmonics. Growth stops at the first bin that fails, and never goes
      // down past m_zeroFrq.
      if (q > 0) {
        const double fLow = tables.harmFrqs[q - 1][k];
        while (lo > zeroFlag && realFrq(spec, src, lo - 1) >= fLow) --lo;
      }
      if (q < numPitches - 1) {
        const double fHigh = tables.harmFrqs[q + 1][k];
        while (hi < n - 1 && realFrq(spec, src, hi + 1) <= fHigh) ++hi;
      }
      // Nearby cells often claim the same bin for the same overtone; the maximum keeps that energy
      // from being counted once per cell.
      for (int b = std::max(lo, 0); b <= hi; ++b) rows[b][k] = std::max(rows[b][k], o[k]);
    }
  }

  for (int b = 0; b < n; ++b) {
    // Different overtones do add up. Claims of 0.5 and 0.2 on one bin give 0.7, which a source
    // amplitude of 0.6 cuts to 0.6.
    double sum = 0.0;
    for (double v : rows[b]) sum += v;
    const double ceiling = srcAmpl ? (*srcAmpl)[b] : decodeLevel(src[b].amplCode);
    out[b] = std::min(sum, ceiling);
  }
}

double CToneRecog::getCarpetMaxAmplPitch(int channel, int s, int loPitch, int hiPitch,
                                         const std::vector<int32_t>* pitchMask) const {
  requireInit("CToneRecog::getCarpetMaxAmplPitch - Not init");
  if (channel >= m_numChan)
    fatalError("CToneRecog::getCarpetMaxAmplPitch - R-channel not available");
  if (s < 0 || s >= m_numSamples)
    fatalError("CToneRecog::getCarpetMaxAmplPitch - Invalid sample index");
  const int numPitches = m_numFinePitches;
  if (!pitchMask && !(loPitch >= 0 && loPitch <= hiPitch && hiPitch < numPitches))
    fatalError("CToneRecog::getCarpetMaxAmplPitch - Invalid pitch indices");
  if (pitchMask && static_cast<int>(pitchMask->size()) != numPitches)
    fatalError("CToneRecog::getCarpetMaxAmplPitch - Invalid pitch-mask size");

  const CToneCarpetSample& sample = m_carpet->getSample(s);
  const int shift = m_stdPitchShiftTenths;
  // Starting below zero lets a cell of level 0 win when nothing louder is selected. Of equal
  // levels the first cell stays.
  double best = -1.0;
  int bestIndex = -1;
  for (int j = 0; j < sample.getNumPitches(); ++j) {
    const int p = sample.getCellPitch(j, shift);
    if (p < 0 || p >= numPitches || !pitchSelected(p, loPitch, hiPitch, pitchMask)) continue;
    const double level = decodeLevel(sample.getCellCodes(channel, j));
    if (level > best) {
      best = level;
      bestIndex = p - shift;
    }
  }
  // -DBL_MAX tells the caller that no usable cell was found. Otherwise the stored pitch is
  // converted to the current standard pitch.
  if (bestIndex < 0 || bestIndex >= static_cast<int>(m_cellPitches.size())) return -DBL_MAX;
  return m_cellPitches[bestIndex] - m_stdPitchShift;
}

void CToneRecog::getWaveToneSampleProf0(int channel, int s, int c, int k,
                                        const CSpecSample& src, std::vector<double>& out,
                                        const double* otWeights) const {
  requireInit("CToneRecog::getWaveToneSampleProf0 - Not init");
  if (channel >= m_numChan)
    fatalError("CToneRecog::getWaveToneSampleProf0 - R-channel not available");
  if (s < 0 || s >= m_numSamples)
    fatalError("CToneRecog::getWaveToneSampleProf0 - Invalid sample index");
  const CToneTable& table = *m_toneTable;
  if (c < 0 || c >= table.getSample(s).getNumTones())
    fatalError("CToneRecog::getWaveToneSampleProf0 - Invalid tone index");
  if (k < 0 || k >= CToneNote::numProfiles)
    fatalError("CToneRecog::getWaveToneSampleProf0 - Invalid profile");
  if (src.getSize() != m_numFrqs)
    fatalError("CToneRecog::getWaveToneSampleProf0 - Invalid src-sample size");

  const int n = m_numFrqs;
  out.assign(n, 0.0);
  const CTableTone& cell = table.getCell(s, c);
  // Without a note, a wave for this profile or a valid level, the result is the all-zero vector
  // assigned above.
  if (!cell.note || !cell.note->hasWave[k] || decodeLevel(cell.levelCodes[k][0]) < 0.0) return;

  double pMin = decodeRange16(3, cell.pitchCodes[k]);
  double pMax = pMin;
  // Widening the range over neighbouring samples keeps a gliding or wavering tone inside the
  // filter.
  auto widen = [&](const CTableTone& t) {
    const double pitch = decodeRange16(3, t.pitchCodes[k]);
    pMin = std::min(pMin, pitch);
    pMax = std::max(pMax, pitch);
  };
  {
    int ws = s;
    int wc = cell.prev;
    // Each link is a tone index in the adjacent sample, so ws and wc must move together. At most
    // three samples are followed, and the walk ends early at a negative link, the table's edge or
    // a negative level.
    for (int i = 0; i < 3 && wc >= 0 && ws - 1 >= 0; ++i) {
      --ws;
      const CTableTone& t = table.getCell(ws, wc);
      if (decodeLevel(t.levelCodes[k][0]) < 0.0) break;
      widen(t);
      wc = t.prev;
    }
  }
  {
    int ws = s;
    int wc = cell.next;
    for (int i = 0; i < 3 && wc >= 0 && ws + 1 < table.getNumSamples(); ++i) {
      ++ws;
      const CTableTone& t = table.getCell(ws, wc);
      if (decodeLevel(t.levelCodes[k][0]) < 0.0) break;
      widen(t);
      wc = t.next;
    }
  }

  const int numPitches = m_numFinePitches;
  // Five fine steps of margin are added on both sides: indices 390 and 393 give the range 385 to
  // 398.
  int lo = m_formatT0.getIndex(pMin, false) - 5;
  int hi = m_formatT0.getIndex(pMax, false) + 5;
  if (hi < 0 || lo >= numPitches) return;
  // The filter treats indices off the scale as a fatal error, so a range that only partly overlaps
  // it is clamped.
  lo = std::max(lo, 0);
  hi = std::min(hi, numPitches - 1);
  getCarpetFilterSampleAmpl(channel, s, lo, hi, src, out, 0.0, nullptr, nullptr);

  if (!otWeights) return;
  const double f0 = pitchToFrq(m_stdPitchFrq, decodeRange16(3, cell.pitchCodes[k]));
  const CWaveSpectrum& spec = *m_spectra[0];
  for (int b = m_zeroFrq; b < n; ++b) {
    if (out[b] == 0.0) continue;
    // The bin belongs to the nearest multiple of f0: at f0 = 200, a bin at 610 gives 3.05, rounds
    // to 3 and takes weight 2. Bins outside the weighted overtones keep their value. The weights
    // act after the cap, so one above 1 can exceed the source amplitude.
    const int ot = roundToInt(realFrq(spec, src, b) / f0) - 1;
    if (ot >= 0 && ot < COTStructure::count) out[b] *= otWeights[ot];
  }
}

void CToneRecog::getWaveToneSampleProf0Compl(double pitch, const CSpecSample& src,
                                             std::vector<double>& out) const {
  requireInit("CToneRecog::getWaveToneSampleProf0Compl - Not init");
  if (src.getSize() != m_numFrqs)
    fatalError("CToneRecog::getWaveToneSampleProf0Compl - Invalid src-sample size");
  // Multiplies the source amplitudes by a comb around the first 100 multiples of f0. Bins beyond
  // the end of the comb stay zero.
  const double f0 = pitchToFrq(m_stdPitchFrq, pitch);
  std::vector<double> harmonics(100);
  for (int i = 0; i < 100; ++i) harmonics[i] = (i + 1) * f0;
  std::vector<double> comb;
  m_spectra[0]->createFrqCombTab(harmonics, 0.15, WINDOW_GAUSS, 2.0, comb);
  out.assign(m_numFrqs, 0.0);
  for (int b = 0; b < m_numFrqs && b < static_cast<int>(comb.size()); ++b)
    out[b] = decodeLevel(src[b].amplCode) * comb[b];
}
