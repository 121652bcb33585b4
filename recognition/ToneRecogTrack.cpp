// Following one tone through the carpet by the shape of its overtone
// structure, and its overtone lines.
#include <algorithm>

#include "framework/Error.h"
#include "recognition/OTLine.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"

// Follows a tone from sample to sample by comparing smoothed overtone structures. A single step
// scans fine pitches near a hint in the same or a neighbouring sample and takes the one with the
// largest positive dot product against a reference. The line builder may first correct the start
// pitch with a harmonic series, then walks left and right, making each structure it finds the
// reference for the next step. The cell hint is passed from lookup to lookup, and both methods
// require an initialised recogniser.
int CToneRecog::doTrackStep(int channel, int s0, int s1, int p0, int pHint,
                            const COTStructure& reference, int cellHint, int* cellOut) const {
  requireInit("CToneRecog::doTrackStep - Not init");
  if (channel == 1 && m_numChan < 2)
    fatalError("CToneRecog::doTrackStep - R-channel not available");
  if (s0 < 0 || s0 >= m_numSamples) fatalError("CToneRecog::doTrackStep - Invalid sample-0 index");
  if (p0 < 0 || p0 >= m_numFinePitches)
    fatalError("CToneRecog::doTrackStep - Invalid pitch-0 index");
  if (s1 < 0 || s1 >= m_numSamples || s1 < s0 - 1 || s1 > s0 + 1)
    fatalError("CToneRecog::doTrackStep - Invalid sample-1 index");

  // With p0 = 100 and pHint = 108 the centre becomes 105 and the scan covers 100 to 110, so one
  // step moves the pitch by at most 10 fine pitches.
  const int centre = std::clamp(pHint, p0 - 5, p0 + 5);
  if (m_carpet->getSample(s1).getNumPitches() == 0) return p0;
  int best = -1;
  double bestDot = 0.0;
  int hint = cellHint;
  COTStructure s;
  for (int q = std::max(centre - 5, 0); q <= std::min(centre + 5, m_numFinePitches - 1); ++q) {
    getCarpetSmoothedOT(channel, s1, q, s, hint, &hint);
    const double d = s.dot(reference);
    // The strict comparison keeps the lowest pitch on a tie. Without a positive product, best
    // stays -1, p0 is returned and cellOut is left unchanged.
    if (d > bestDot) {
      bestDot = d;
      best = q;
      if (cellOut) *cellOut = hint;
    }
  }
  return best < 0 ? p0 : best;
}

void CToneRecog::buildOTLines(int s0, int sLeft, int sRight, int p0, bool track,
                              std::vector<std::vector<COTLine>>& lines, int pLeft, int pRight,
                              int cellHint) const {
  requireInit("CToneRecog::buildOTLines - Not init");
  if (s0 < 0 || s0 >= m_numSamples) fatalError("CToneRecog::buildOTLines - Invalid sample-0 index");
  if (p0 < 0 || p0 >= m_numFinePitches)
    fatalError("CToneRecog::buildOTLines - Invalid pitch-0 index");
  if (sLeft != -1 && (sLeft < 0 || sLeft > s0))
    fatalError("CToneRecog::buildOTLines - Invalid sample-l index");
  if (sRight != -1 && (sRight < s0 || sRight >= m_numSamples))
    fatalError("CToneRecog::buildOTLines - Invalid sample-r index");

  // Taken before tracking can move p0, so the stored offsets stay relative to the pitch the caller
  // asked for.
  const double refPitch = m_cellPitches[p0];
  lines.assign(m_numChan, std::vector<COTLine>(COTStructure::count));
  for (std::vector<COTLine>& channelLines : lines)
    for (COTLine& line : channelLines) {
      line.setLRSize(0, 0);
      line.refPitch = refPitch;
    }

  if (track) {
    COTStructure harmonic;
    harmonic.setHarmonicSeries();
    p0 = doTrackStep(-1, s0, s0, p0, p0, harmonic, cellHint, &cellHint);
  }

  // The structures of every channel at (s, p): the mean serves alone for
  // one channel.
  COTStructure channels[2];
  auto channelStructures = [&](int s, int p, const COTStructure& mean, int& hint) {
    if (m_numChan == 1) {
      channels[0] = mean;
      return;
    }
    for (int c = 0; c < 2; ++c) getCarpetSmoothedOT(c, s, p, channels[c], hint, &hint);
  };

  COTStructure start;
  getCarpetSmoothedOT(-1, s0, p0, start, cellHint, &cellHint);
  const double startNorm = start.getNorm();
  channelStructures(s0, p0, start, cellHint);
  for (int c = 0; c < m_numChan; ++c)
    for (int k = 0; k < COTStructure::count; ++k)
      lines[c][k].centre = {channels[c][k], m_cellPitches[p0] - refPitch};

  for (int d : {-1, 1}) {
    const bool limited = d < 0 ? sLeft >= 0 : sRight >= 0;
    const int hintPitch = d < 0 ? pLeft : pRight;
    COTStructure reference = start;
    int current = p0;
    int expected = hintPitch == noPitchHint ? p0 : hintPitch;
    int hint = cellHint;
    for (int s = s0 + d;; s += d) {
      if (s < 0 || s >= m_numSamples) break;
      if (d < 0 && s < sLeft) break;
      if (d > 0 && sRight >= 0 && s > sRight) break;
      const int q = doTrackStep(-1, s - d, s, current, expected, reference, hint, &hint);
      // Linear extrapolation: a move from 100 to 102 makes 104 the next hint. It needs the old
      // value of current, so it comes before the assignment.
      expected = 2 * q - current;
      current = q;
      getCarpetSmoothedOT(-1, s, q, reference, hint, &hint);
      channelStructures(s, q, reference, hint);
      for (int c = 0; c < m_numChan; ++c)
        for (int k = 0; k < COTStructure::count; ++k) {
          COTLine& line = lines[c][k];
          (d < 0 ? line.left : line.right).push_back({channels[c][k], m_cellPitches[q] - refPitch});
        }
      // A side without a given limit ends once the norm falls to a tenth of the start norm or
      // less. The faded cell has already been appended by then, hence the size one below the
      // count. A side with a limit runs through to it, however faint the tone gets.
      if (!limited && reference.getNorm() <= 0.1 * startNorm) {
        for (std::vector<COTLine>& channelLines : lines)
          for (COTLine& line : channelLines) {
            if (d < 0)
              line.setLSize(static_cast<int32_t>(line.left.size()) - 1);
            else
              line.setRSize(static_cast<int32_t>(line.right.size()) - 1);
          }
        break;
      }
    }
  }
}
