// The project's data as the window shows it: channels, preview, beats.
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cmath>

namespace {

// The highest level code the two searches below return; a value beyond the table's range ends up
// here.
constexpr int kTopLevel = 254;

// The first level whose amplitude is not below v.
int firstLevelNotBelow(double v) {
  for (int c = 0; c <= kTopLevel; ++c)
    if (levelValues[c] >= v) return c;
  return kTopLevel;
}

// The first level above v, the highest when none is.
int firstLevelAbove(double v) {
  for (int c = 0; c <= kTopLevel; ++c)
    if (levelValues[c] > v) return c;
  return kTopLevel;
}

}  // namespace

// Both ends are included. Equal ends tell getSpecSample that one channel is enough and nothing has
// to be mixed.
void CSpectrumViewModel::getChannelRange(int& first, int& last) const {
  first = last = 0;
  if (getNumChannels() != 2) return;
  switch (m_channelDisplay) {
    case 2: first = last = 0; break;
    case 3: first = last = 1; break;
    default: first = 0, last = 1;
  }
}

// Returns -1 when a two-channel project shows both channels together, so callers must not use the
// result as an index unchecked.
int CSpectrumViewModel::getSingleChannel() const {
  if (getNumChannels() != 2 || m_channelDisplay > 5) return 0;
  switch (m_channelDisplay) {
    case 2: return 0;
    case 3: return 1;
  }
  return -1;
}

void CSpectrumViewModel::channelSample(int channel, int index, bool usePreview, CSpecSample& out) const {
  const int frqs = getFrqCount();
  // Sized and reset before any check, so that each early return still leaves a sample with the
  // project's number of frequencies.
  out.setSize(frqs);
  out.resetPoints(1, 1, 1);
  if (!m_doc || channel < 0 || channel > 1) return;
  const CWaveSpectrum* spec = m_doc->m_pSpectrum[channel].get();
  if (!spec || index < 0 || index >= spec->getSampleCount()) return;
  if (usePreview && m_previewOn && m_previewDialog) {
    // The preview works on a copy, since the callback changes the sample and the document's
    // spectrum must keep its values.
    CSpecSample preview = spec->getSample(index);
    m_previewDialog(channel, index, preview);
    const int n = std::min(preview.getSize(), frqs);
    for (int i = 0; i < n; ++i) out[i] = preview[i];
    out.setTime(preview.getTime());
    return;
  }
  // A second channel saved with another format gives what both share.
  const CSpecSample& s = spec->getSample(index);
  const int n = std::min(s.getSize(), frqs);
  for (int i = 0; i < n; ++i) out[i] = s[i];
  out.setTime(s.getTime());
}

void CSpectrumViewModel::getSpecSample(int index, CSpecSample& out, bool usePreview) const {
  int first = 0, last = 0;
  getChannelRange(first, last);
  if (index < 0 || index >= getNumSamples()) {
    out.setSize(getFrqCount());
    out.resetPoints(1, 1, 1);
    return;
  }
  // With two channels asked for but no second spectrum, this falls back to channel 0.
  if (first == last || !m_doc || !m_doc->m_pSpectrum[1]) {
    channelSample(first, index, usePreview, out);
    return;
  }
  CSpecSample s0, s1;
  channelSample(0, index, usePreview, s0);
  channelSample(1, index, usePreview, s1);
  const CWaveSpectrum& spec = *m_doc->m_pSpectrum[0];
  out.setSize(getFrqCount());
  spec.getMonoSample(s0, s1, out);
  if (m_channelDisplay != 4 && m_channelDisplay != 5) return;
  const double lo = std::min(m_stereoFilterLo, m_stereoFilterHi);
  const double hi = std::max(m_stereoFilterLo, m_stereoFilterHi);
  // Without finite bounds the plain mono mix stays as the result.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  std::vector<uint8_t> weights;
  spec.getStereoFilterSample(s0, s1, std::clamp(m_stereoFilterKind, 0, 2), lo, hi, weights);
  const int n = std::min(out.getSize(), static_cast<int>(weights.size()));
  for (int i = 0; i < n; ++i) {
    // A weight of 254 counts as 1 and 127 as 0.5. Mode 4 keeps that share of the amplitude and
    // mode 5 the rest, and the amplitude is then turned back into a level code.
    const double w = weights[static_cast<size_t>(i)] / 254.0;
    const double a = levelValues[out[i].amplCode];
    out[i].amplCode = static_cast<uint8_t>(m_channelDisplay == 4 ? firstLevelNotBelow(a * w)
                                                                 : firstLevelAbove(a * (1.0 - w)));
  }
}

// Widens the sample range to whole bars and then by five bars on each side, cut at the ends of the
// beat list. With no document or no beats the result is 0 and -1, an empty range for a loop up to
// lastBeat.
void CSpectrumViewModel::getBeatRangeAround(int firstSample, int lastSample, int& firstBeat,
                                            int& lastBeat) const {
  firstBeat = 0;
  lastBeat = -1;
  if (!m_doc) return;
  const CBeatList& list = m_doc->m_beatList;
  const int n = list.getNumBeats();
  if (n == 0) return;
  const int perBar = std::max(1, static_cast<int>(m_doc->m_notationConfig.timeSignature.numerator));
  const auto& beats = list.beats;
  firstBeat = list.findBeat(firstSample);
  // A negative index from findBeat is replaced by the last beat, before the loop below indexes the
  // list.
  if (firstBeat < 0) firstBeat = n - 1;
  while (firstBeat > 0 && beats[static_cast<size_t>(firstBeat)].beat != 0) --firstBeat;
  // In 4/4 the margin is 20 beats: a bar starting at beat 32 gives 12, one starting at beat 8
  // gives 0.
  firstBeat = std::max(0, firstBeat - 5 * perBar);
  lastBeat = list.findBeat(lastSample + 1);
  if (lastBeat < 0) lastBeat = n - 1;
  while (lastBeat < n - 1 && beats[static_cast<size_t>(lastBeat)].beat != 0) ++lastBeat;
  lastBeat = std::min(n - 1, lastBeat + 5 * perBar);
}
