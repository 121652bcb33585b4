// Filters that pass a two-dimensional kernel over the time x frequency
// plane: the mask (a weighted sum) and grey-scale morphology.
#include "audio/FilterKernel.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"

#include <algorithm>

namespace {

int maskFirstBin(const CWaveSpectrum& s) { return s.getFrqCount() > 0 && s.getFrq(0) == 0.0 ? 1 : 0; }

double levelAt(const CWaveSpectrum& spec, int s, int i) {
  return levelValues[spec.getSample(s)[i].amplCode];
}

// The mask value of point (s, i): the weighted sum of the kernel elements
// within samples from..to and bins first..n-1 over the kernel's value, not
// below 0.0, combined with own by mode.
double maskValue(const CWaveSpectrum& spec, int from, int to, int first, int s, int i,
                 const CFilterKernel& kernel, int mode, double own) {
  const auto& rows = kernel.rows();
  const int n = spec.getFrqCount();
  double sum = 0.0;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    // Row r of the kernel falls on sample s + r - row origin: with a row origin of 1, row 0 reads
    // sample s - 1 and row 2 reads s + 1. Columns map to bins in the same way.
    const int s2 = s + r - kernel.getRowOrigin();
    if (s2 < from || s2 > to) continue;
    for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
      const int i2 = i + c - kernel.getColumnOrigin();
      if (i2 < first || i2 >= n) continue;
      sum += rows[r][c] * levelAt(spec, s2, i2);
    }
  }
  // The divisor stays the same however many elements were skipped, so levels drop towards the
  // borders. For a 3 x 3 kernel of ones with value 9 over a constant level of 0.9, a corner point
  // keeps four elements and gets 3.6 / 9 = 0.4. Negative weights can push the sum below zero,
  // hence the lower bound.
  const double v = std::max(sum / kernel.getValue(), 0.0);
  // With v = 0.3 and own = 0.5, mode 0 replaces the level (0.3), mode 1 can only raise it (0.5)
  // and mode 2 can only lower it (0.3).
  return mode == 0 ? v : mode == 1 ? std::max(v, own) : std::min(v, own);
}

}  // namespace

// Both ends of from..to are included and index the samples directly, so the caller has to keep
// them in range. Only amplitudes change; phases and frequency offsets stay as they were.
void CWaveSpectrum::filterMask(int from, int to, const CFilterKernel& kernel, int mode,
                               const std::vector<double>* weights) {
  if (mode < 0 || mode > 2) fatalError("CWaveSpectrum::filterMask - Invalid mode");
  if (weights && static_cast<int>(weights->size()) != m_frqCount)
    fatalError("CWaveSpectrum::filterMask - Invalid weight tab size");
  if (to < from) return;
  const int first = maskFirstBin(*this);
  const int width = m_frqCount - first;
  if (width <= 0) return;
  // One code per point of the rectangle, row by row. The cast comes before the multiplication so
  // that the size is not computed in int.
  std::vector<uint8_t> codes(static_cast<size_t>(to - from + 1) * width);
  for (int s = from; s <= to; ++s)
    for (int i = first; i < m_frqCount; ++i)
      codes[static_cast<size_t>(s - from) * width + (i - first)] = encodeLevel(
          maskValue(*this, from, to, first, s, i, kernel, mode, levelAt(*this, s, i)));
  // Writing starts only after every code is known. Storing results in the first pass would let
  // later points read neighbours that are already filtered.
  for (int s = from; s <= to; ++s)
    for (int i = first; i < m_frqCount; ++i) {
      const uint8_t code = codes[static_cast<size_t>(s - from) * width + (i - first)];
      CSpecPoint& p = m_samples[s][i];
      if (weights) {
        // The weight fades between the old and the filtered level of a line: 0.25 with a filtered
        // 0.8 and an old 0.4 gives 0.2 + 0.3 = 0.5. Weight 0 keeps the old level.
        const double w = (*weights)[i];
        p.amplCode = encodeLevel(levelValues[code] * w + (1.0 - w) * levelValues[p.amplCode]);
      } else {
        p.amplCode = code;
      }
    }
}

void CWaveSpectrum::getFilterMaskSample(int from, int to, int s, const CFilterKernel& kernel,
                                        int mode, const std::vector<double>* weights,
                                        CSpecSample& out) const {
  if (mode < 0 || mode > 2) fatalError("CWaveSpectrum::getFilterMaskSample - Invalid mode");
  if (weights && static_cast<int>(weights->size()) != m_frqCount)
    fatalError("CWaveSpectrum::getFilterMaskSample - Invalid weight tab size");
  if (out.getSize() != m_frqCount) out.setSize(m_frqCount);
  // The copy must precede the loop, which reads each point's own level back from out. Neighbours
  // come from the spectrum itself, so overwriting out on the way does not disturb later bins.
  out.copyFrom(m_samples[s]);
  const int first = maskFirstBin(*this);
  for (int i = first; i < m_frqCount; ++i) {
    const double own = levelValues[out[i].amplCode];
    const double v = maskValue(*this, from, to, first, s, i, kernel, mode, own);
    out[i].amplCode = weights ? encodeLevel(v * (*weights)[i] + (1.0 - (*weights)[i]) * own)
                              : encodeLevel(v);
  }
}

// Each point takes the largest weighted level under the kernel, and with it the frequency offset
// of the point that supplied it. Neighbours count only inside the rectangle from..to, f0..f1.
// Phases are not touched.
void CWaveSpectrum::filterDilatation(int from, int to, int f0, int f1,
                                     const CFilterKernel& kernel) {
  if (to < from || f1 < f0) return;
  const auto& rows = kernel.rows();
  const int width = f1 - f0 + 1;
  std::vector<uint8_t> codes(static_cast<size_t>(to - from + 1) * width);
  std::vector<uint16_t> offsets(codes.size());
  for (int s = from; s <= to; ++s)
    for (int i = f0; i <= f1; ++i) {
      const size_t k = static_cast<size_t>(s - from) * width + (i - f0);
      double best = 0.0;
      // The point's own offset stands if no weighted level exceeds 0.0.
      uint16_t offset = m_samples[s][i].frqOffsetCode;
      if (m_frequencies[i] != 0.0)
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
          const int s2 = s + r - kernel.getRowOrigin();
          if (s2 < from || s2 > to) continue;
          for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            const int i2 = i + c - kernel.getColumnOrigin();
            if (rows[r][c] == 0.0 || i2 < f0 || i2 > f1) continue;
            const double v = levelAt(*this, s2, i2) * rows[r][c];
            // With weights 1 and 0.75, an own level of 0.5 loses to a neighbour of 0.8, which
            // counts as 0.6. The strict comparison lets the first of equal candidates win, in
            // kernel row order.
            if (v > best) {
              best = v;
              offset = m_samples[s2][i2].frqOffsetCode;
            }
          }
        }
      codes[k] = encodeLevel(best);
      offsets[k] = offset;
    }
  for (int s = from; s <= to; ++s)
    for (int i = f0; i <= f1; ++i) {
      if (m_frequencies[i] == 0.0) continue;
      const size_t k = static_cast<size_t>(s - from) * width + (i - f0);
      m_samples[s][i].amplCode = codes[k];
      m_samples[s][i].frqOffsetCode = offsets[k];
    }
}

// Unlike the dilatation, this reads neighbours from the whole spectrum, also beyond from..to and
// f0..f1, and writes only inside the rectangle. Frequency offsets keep their values.
void CWaveSpectrum::filterErosion(int from, int to, int f0, int f1, const CFilterKernel& kernel) {
  if (to < from || f1 < f0) return;
  const auto& rows = kernel.rows();
  const int first = maskFirstBin(*this);
  const int width = f1 - f0 + 1;
  std::vector<uint8_t> codes(static_cast<size_t>(to - from + 1) * width);
  // Each element's level and weight, gathered for the two passes over them.
  std::vector<std::pair<double, double>> hood;
  for (int s = from; s <= to; ++s)
    for (int i = f0; i <= f1; ++i) {
      if (m_frequencies[i] == 0.0) continue;
      hood.clear();
      double m = 0.0;
      for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const int s2 = s + r - kernel.getRowOrigin();
        if (s2 < 0 || s2 >= m_sampleCount) continue;
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
          const int i2 = i + c - kernel.getColumnOrigin();
          if (rows[r][c] == 0.0 || i2 < first || i2 >= m_frqCount) continue;
          const double a = levelAt(*this, s2, i2);
          hood.emplace_back(a, rows[r][c]);
          m = std::max(m, a);
        }
      }
      // A weight of 1 lets an element pull the result down to its own level, a smaller one only
      // part of the way from the peak m: with m = 0.8 and a = 0.2, weight 0.5 gives 0.5. Since m
      // must be known first, the elements are gathered before this pass. An empty hood leaves 0.0.
      double e = m;
      for (const auto& [a, w] : hood) e = std::min(e, m - (m - a) * w);
      codes[static_cast<size_t>(s - from) * width + (i - f0)] = encodeLevel(e);
    }
  for (int s = from; s <= to; ++s)
    for (int i = f0; i <= f1; ++i)
      if (m_frequencies[i] != 0.0)
        m_samples[s][i].amplCode = codes[static_cast<size_t>(s - from) * width + (i - f0)];
}

// All erosions run before the first dilatation, each pass working on the result of the one before.
// Peaks narrower than the kernel vanish in the erosions, and the dilatations widen again what
// survived. A count of zero or less changes nothing.
void CWaveSpectrum::filterOpening(int from, int to, int f0, int f1, const CFilterKernel& kernel,
                                  int count) {
  for (int k = 0; k < count; ++k) filterErosion(from, to, f0, f1, kernel);
  for (int k = 0; k < count; ++k) filterDilatation(from, to, f0, f1, kernel);
}

// The reverse order of filterOpening: the dilatations fill narrow gaps between peaks, then the
// erosions shrink the outlines back.
void CWaveSpectrum::filterClosing(int from, int to, int f0, int f1, const CFilterKernel& kernel,
                                  int count) {
  for (int k = 0; k < count; ++k) filterDilatation(from, to, f0, f1, kernel);
  for (int k = 0; k < count; ++k) filterErosion(from, to, f0, f1, kernel);
}
