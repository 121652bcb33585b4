/*
 * Measures tones that the tone table already holds. One method works on a single cell: it filters
 * the spectrum sample down to the tone, reads off the overtone amplitudes and stores them in the
 * cell as coded levels and a coded structure. The other condenses the wave line of a whole note,
 * read back from the table, into the note's attributes and leaves those already computed as they
 * are.
 */
#include "recognition/ToneRecog.h"

#include <algorithm>
#include <cfloat>

#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "recognition/ToneTable.h"

namespace {

COTStructure toStructure(const std::vector<double>& v) {
  COTStructure s;
  s.clear();
  for (int i = 0; i < COTStructure::count && i < static_cast<int>(v.size()); ++i) s[i] = v[i];
  return s;
}

}  // namespace

void CToneRecog::setToneTableOTAmpl(int chFirst, int chLast, int s, int c, int k, int setLevels,
                                    int setStructure) {
  requireInit("CToneRecog::setToneTableOTAmpl - Not init");
  if (chLast >= 1 && m_numChan < 2)
    fatalError("CToneRecog::setToneTableOTAmpl - R-channel not available");
  if (s < 0 || s >= m_numSamples)
    fatalError("CToneRecog::setToneTableOTAmpl - Invalid sample index");
  CToneTable& table = *m_toneTable;
  if (c < 0 || c >= table.getSample(s).getNumTones())
    fatalError("CToneRecog::setToneTableOTAmpl - Invalid tone index");
  if (k < 0 || k >= CToneNote::numProfiles)
    fatalError("CToneRecog::setToneTableOTAmpl - Invalid profile");
  if (!table.getCell(s, c).note || !table.getCell(s, c).note->hasWave[k])
    fatalError("CToneRecog::setToneTableOTAmpl - Tone has not the desired profile");
  // Channels outside the recogniser's would read a spectrum that is not there.
  chFirst = std::max(chFirst, 0);
  chLast = std::min(chLast, m_numChan - 1);

  // A structure is the sum over the channels, so it needs them all measured, even when levels are
  // wanted for fewer. With two channels, chFirst = chLast = 1 and setStructure on, both are
  // measured but only the level of channel 1 is written.
  const int measFirst = setStructure ? 0 : chFirst;
  const int measLast = setStructure ? m_numChan - 1 : chLast;
  const double f0 =
      pitchToFrq(m_stdPitchFrq, decodeRange16(3, table.getCell(s, c).pitchCodes[0]));

  COTStructure ot[2];
  CSpecSample work;
  std::vector<double> profile;
  std::vector<double> ampl;
  for (int ch = measFirst; ch <= measLast; ++ch) {
    work.setSize(m_numFrqs);
    work.copyFrom(m_spectra[ch]->getSample(s));
    getWaveToneSampleProf0(ch, s, c, k, work, profile, nullptr);
    // work is first the source of the filter and then carries the filtered amplitudes, so it is
    // filled afresh for each channel.
    work.setAmpl(profile);
    m_spectra[0]->calcOTAmpl(&work, f0, COTStructure::count, ampl, nullptr);
    ot[ch] = toStructure(ampl);
  }

  CTableTone& cell = table.getCell(s, c);
  if (setLevels) {
    for (int ch = chFirst; ch <= chLast; ++ch) cell.levelCodes[k][ch] = encodeLevel(ot[ch].getNorm());
  }
  if (setStructure) {
    const COTStructure sum = m_numChan == 1 ? ot[0] : addOTStructures(ot[0], ot[1]);
    // Normalised before encoding, so the strength of the tone is left to levelCodes.
    cell.otCodes[k].encode(COTStructure::normalizeNorm(sum));
  }
}

void CToneRecog::calcToneAttr(int s, int c) {
  requireInit("CToneRecog::calcToneAttr - Not init");
  CToneTable& table = *m_toneTable;
  CToneNote* note = table.getCell(s, c).note;
  if (!note) return;

  COTStructure mean;
  note->meanOTCode.decode(mean);
  // Unset attributes are recognised by their values: an all-zero structure, or -FLT_MAX for a
  // level.
  const bool needStructure = mean.getMax() == 0.0;
  const bool needMean = note->meanLevel == -FLT_MAX;
  const bool needPeak = note->peakLevel == -FLT_MAX;
  if (!needStructure && !needMean && !needPeak) return;

  // Without a wave line in profile 0 there is nothing to measure. The fillers differ from the
  // unset marks, so the next call returns early.
  if (!note->hasWave[0]) {
    if (needStructure) {
      COTStructure all;
      all.fill(1.0);
      note->meanOTCode.encode(all);
    }
    if (needMean) note->meanLevel = FLT_MAX;
    if (needPeak) note->peakLevel = FLT_MAX;
    return;
  }

  // Stays at the given cell when the walk finds no start of the line.
  CToneRange area{s, c, s, c};
  table.getNoteProfileArea(s, c, 0, area);
  std::vector<double> a;
  table.getWaveAmplCurve(area[0], area[1], area[2], 0, -1, a);
  if (needStructure) {
    std::vector<COTStructure> g;
    table.getWaveOTStructures(area[0], area[1], area[2], 0, g);
    COTStructure sum;
    sum.clear();
    // Weighted by amplitude: a sample of amplitude 2 counts twice as much as one of amplitude 1.
    for (size_t i = 0; i < g.size() && i < a.size(); ++i) sum.add(scaleOTStructure(a[i], g[i]));
    note->meanOTCode.encode(COTStructure::normalizeNorm(sum));
  }
  // Quartiles keep a short peak from dominating: amplitudes 1, 2, 3, 4 give the elements 2 and 4,
  // hence 3.
  if (needMean) note->meanLevel = static_cast<float>(getQuartileMean(a));
  if (needPeak) note->peakLevel = static_cast<float>(getQuantile90(a));
}
