/*
 * Checks how CToneRecog measures tones already placed in the tone table. setToneTableOTAmpl reads
 * the spectrum at the partials of a cell's pitch and writes the cell's level code, its overtone
 * structure or both; calcToneAttr then condenses the cells of a tone into the mean structure, mean
 * level and peak level of its note. AttribProject supplies the shared state: spectra, a carpet
 * with one loud cell, and a table that the tests fill through insertTone. The expected codes are
 * computed with the same encoding helpers, so rounding to codes does not disturb the comparison.
 */
#include "recognition/ToneRecog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "audio/PitchMath.h"
#include "framework/FastMath.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

constexpr double kPitch = 57.0;  // 220 Hz
// Placed in the second channel's level code to reveal a write to a channel that was not asked for.
constexpr uint8_t kSentinel = 200;

// A project of four samples whose carpet holds, in sample 0, one loud cell
// at kPitch with all sixteen overtones, so that the wave-tone profile of a
// line at kPitch passes the source's harmonics unchanged.
struct AttribProject : CarpetProject {
  explicit AttribProject(bool stereo) {
    left = makeFFTSpectrum(4);
    // Without this spectrum the project is mono, and naming channel 1 is an error.
    if (stereo) right = makeFFTSpectrum(4);
    bind();
    CToneCarpetCell cell;
    cell.level[0] = cell.level[1] = 254;
    cell.onsetLevel[0] = cell.onsetLevel[1] = 254;
    COTStructure all;
    all.fill(1.0);
    cell.otCode.encode(all);
    cell.pitchIndex = static_cast<int16_t>(fineCellOf(kPitch));
    carpet.getSample(0).getCells() = {cell};
  }
  // Sets the partial n of kPitch in sample 0 of a channel to a level code.
  void setPartial(CWaveSpectrum& spec, int n, uint8_t code) {
    // Partial 1 is the fundamental. The code goes to the bin that getFrqIndex returns for the
    // partial's frequency.
    spec.getSample(0)[spec.getFrqIndex(n * pitchToFrq(440.0, kPitch))].amplCode = code;
  }
  // A tone of the given levels (codes) in profile k at kPitch, from sample 0.
  int insertTone(const std::vector<uint8_t>& levels, int k = 0) {
    // One cell per level in consecutive samples, all with the same note and pitch. Level code 0
    // means the line is absent in that cell, while 127 means present but silent. The result is the
    // cell index within sample 0; later cells are reached through next.
    CToneNote* note = table.addNote();
    note->hasWave[k] = 1;
    std::vector<CTableTone> cells(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      cells[i].note = note;
      cells[i].levelCodes[k][0] = levels[i];
      cells[i].levelCodes[k][1] = kSentinel;
      cells[i].pitchCodes[k] = encodeRange16(3, kPitch);
    }
    int first = -1;
    table.insertTone(cells, 0, &first);
    return first;
  }
};

COTStructure decoded(const COTStructureCode& code) {
  COTStructure s;
  code.decode(s);
  return s;
}

TEST(ToneAmplitude, MonoCellGetsTheNormAndShapeOfItsOvertones) {
  AttribProject p(false);
  const uint8_t a1 = encodeLevel(0.5), a2 = encodeLevel(0.25), a3 = encodeLevel(0.1);
  p.setPartial(*p.left, 1, a1);
  p.setPartial(*p.left, 2, a2);
  p.setPartial(*p.left, 3, a3);
  const int c = p.insertTone({127, 127});
  // A copy, because the call changes the cell in place.
  CTableTone before = p.table.getCell(0, c);
  // The first two arguments are the first and last channel, followed by sample, cell and profile.
  // The last two choose whether levels and structure are written.
  p.recog.setToneTableOTAmpl(0, 0, 0, c, 0, 1, 1);
  const CTableTone& cell = p.table.getCell(0, c);

  COTStructure ot;
  ot.clear();
  ot[0] = decodeLevel(a1);
  ot[1] = decodeLevel(a2);
  ot[2] = decodeLevel(a3);
  EXPECT_EQ(cell.levelCodes[0][0], encodeLevel(ot.getNorm()));
  COTStructureCode expected;
  expected.encode(COTStructure::normalizeNorm(ot));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(cell.otCodes[0][k], expected[k]) << k;
  // Everything else of the cell stays.
  EXPECT_EQ(cell.pitchCodes[0], before.pitchCodes[0]);
  EXPECT_EQ(cell.next, before.next);
  EXPECT_EQ(cell.active, before.active);
  EXPECT_EQ(cell.levelCodes[0][1], kSentinel);

  // Levels only: the structure stays; structure only: the level stays.
  p.table.getCell(0, c).otCodes[0] = COTStructureCode();
  p.recog.setToneTableOTAmpl(0, 0, 0, c, 0, 1, 0);
  EXPECT_EQ(p.table.getCell(0, c).otCodes[0][1], COTStructureCode()[1]);
  p.table.getCell(0, c).levelCodes[0][0] = 127;
  p.recog.setToneTableOTAmpl(0, 0, 0, c, 0, 0, 1);
  EXPECT_EQ(p.table.getCell(0, c).levelCodes[0][0], 127);
  EXPECT_EQ(p.table.getCell(0, c).otCodes[0][1], expected[1]);
}

TEST(ToneAmplitude, StereoStructureMeasuresBothChannelsButWritesOnlyNamedLevels) {
  AttribProject p(true);
  const uint8_t a1 = encodeLevel(0.5), a2 = encodeLevel(0.3), a3 = encodeLevel(0.2);
  // The left channel has partials 1 and 3, the right only partial 2. A structure that contains all
  // three proves that both channels were measured although only the left one is named.
  p.setPartial(*p.left, 1, a1);
  p.setPartial(*p.left, 3, a3);
  p.setPartial(*p.right, 2, a2);
  const int c = p.insertTone({127});
  p.recog.setToneTableOTAmpl(0, 0, 0, c, 0, 1, 1);
  const CTableTone& cell = p.table.getCell(0, c);
  COTStructure l, r;
  l.clear();
  r.clear();
  l[0] = decodeLevel(a1);
  l[2] = decodeLevel(a3);
  r[1] = decodeLevel(a2);
  EXPECT_EQ(cell.levelCodes[0][0], encodeLevel(l.getNorm()));
  EXPECT_EQ(cell.levelCodes[0][1], kSentinel);
  COTStructureCode expected;
  expected.encode(COTStructure::normalizeNorm(addOTStructures(l, r)));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(cell.otCodes[0][k], expected[k]) << k;

  // Now only channel 1 is named, and the sentinel gives way to the right channel's own level.
  p.recog.setToneTableOTAmpl(1, 1, 0, c, 0, 1, 0);
  EXPECT_EQ(p.table.getCell(0, c).levelCodes[0][1], encodeLevel(r.getNorm()));
}

TEST(ToneAmplitude, CellWithoutItsLineIsPresentAndSilent) {
  AttribProject p(false);
  p.setPartial(*p.left, 1, encodeLevel(0.5));
  const int c = p.insertTone({0});  // the line is absent in this cell
  p.recog.setToneTableOTAmpl(0, 0, 0, c, 0, 1, 1);
  const CTableTone& cell = p.table.getCell(0, c);
  // The spectrum does sound at this pitch, but the absent line must not pick it up: the level
  // becomes the silent code 127 and the structure the fundamental alone.
  EXPECT_EQ(cell.levelCodes[0][0], 127);
  const COTStructure s = decoded(cell.otCodes[0]);
  EXPECT_DOUBLE_EQ(s[0], 1.0);
  for (int k = 1; k < 16; ++k) EXPECT_EQ(s[k], 0.0);
}

TEST(ToneAttributes, NoteWithoutLineGetsFullStructureAndNoLevels) {
  AttribProject p(false);
  CToneNote* note = p.table.addNote();
  CTableTone cell;
  cell.note = note;
  int c = -1;
  p.table.insertTone({cell, cell}, 1, &c);
  p.recog.calcToneAttr(1, c);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(note->meanOTCode[k], 254);
  // FLT_MAX marks a note whose attributes were computed but which has no line to take levels from.
  // It differs from the -FLT_MAX of a reset note, so the second call below finds nothing left to
  // compute.
  EXPECT_EQ(note->meanLevel, FLT_MAX);
  EXPECT_EQ(note->peakLevel, FLT_MAX);
  note->meanOTCode[3] = 200;
  p.recog.calcToneAttr(1, c);
  EXPECT_EQ(note->meanOTCode[3], 200);  // computed attributes stay
}

TEST(ToneAttributes, LineGivesLevelWeightedStructureAndQuantiles) {
  AttribProject p(false);
  const uint8_t l2 = encodeLevel(0.2), l6 = encodeLevel(0.6), l4 = encodeLevel(0.4);
  const int c = p.insertTone({l2, l6, l4, l4});
  COTStructure g0, g1;
  g0.clear();
  g0[0] = 1.0;
  g1.clear();
  g1[1] = 1.0;
  p.table.getCell(0, c).otCodes[0].encode(g0);
  // A cell's next is its index in the following sample, so the chain has to be followed sample by
  // sample.
  int cc = p.table.getCell(0, c).next;
  p.table.getCell(1, cc).otCodes[0].encode(g1);
  cc = p.table.getCell(1, cc).next;
  p.table.getCell(2, cc).otCodes[0].encode(g0);
  cc = p.table.getCell(2, cc).next;
  p.table.getCell(3, cc).otCodes[0].encode(g0);

  CToneNote* note = p.table.getCell(0, c).note;
  p.recog.calcToneAttr(0, c);
  const double a2 = decodeLevel(l2), a6 = decodeLevel(l6), a4 = decodeLevel(l4);
  COTStructure sum;
  sum.clear();
  // Each cell's structure counts with its level: 0.2 + 0.4 + 0.4 for the fundamental and 0.6 for
  // the octave.
  sum[0] = a2 + 2 * a4;
  sum[1] = a6;
  COTStructureCode expected;
  expected.encode(COTStructure::normalizeNorm(sum));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(note->meanOTCode[k], expected[k]) << k;
  // Sorted 0.2 0.4 0.4 0.6: quartiles at positions 1 and 3, 0.9 at 3.
  EXPECT_FLOAT_EQ(note->meanLevel, static_cast<float>((a4 + a6) / 2));
  EXPECT_FLOAT_EQ(note->peakLevel, static_cast<float>(a6));
}

TEST(ToneAttributes, SilentLineGivesFundamentalOnlyAndZeroLevels) {
  AttribProject p(false);
  const int c = p.insertTone({127, 127, 127});
  p.recog.calcToneAttr(0, c);
  CToneNote* note = p.table.getCell(0, c).note;
  COTStructureCode expected;  // the code of (1, 0, ..., 0)
  for (int k = 0; k < 16; ++k) EXPECT_EQ(note->meanOTCode[k], expected[k]) << k;
  // A silent line has levels of 0, unlike a missing line, which gives FLT_MAX. With every weight 0
  // the structure falls back to the fundamental.
  EXPECT_EQ(note->meanLevel, 0.0f);
  EXPECT_EQ(note->peakLevel, 0.0f);
}

TEST(ToneAmplitudeDeathTest, ArgumentFaultsEndTheProgram) {
  // In this style the child process runs the test again from its start instead of continuing from
  // a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* message;
    std::function<void(AttribProject&, int)> call;
  };
  // Each call has a single fault. Sample 4 is one past the four samples, c + 1 is past the only
  // tone, and profile 2 is a valid number that this tone does not have, while 6 is out of range.
  const Case cases[] = {
      {"setToneTableOTAmpl - R-channel not available",
       [](AttribProject& p, int c) { p.recog.setToneTableOTAmpl(0, 1, 0, c, 0, 1, 0); }},
      {"setToneTableOTAmpl - Invalid sample index",
       [](AttribProject& p, int c) { p.recog.setToneTableOTAmpl(0, 0, 4, c, 0, 1, 0); }},
      {"setToneTableOTAmpl - Invalid tone index",
       [](AttribProject& p, int c) { p.recog.setToneTableOTAmpl(0, 0, 0, c + 1, 0, 1, 0); }},
      {"setToneTableOTAmpl - Invalid profile",
       [](AttribProject& p, int c) { p.recog.setToneTableOTAmpl(0, 0, 0, c, 6, 1, 0); }},
      {"setToneTableOTAmpl - Tone has not the desired profile",
       [](AttribProject& p, int c) { p.recog.setToneTableOTAmpl(0, 0, 0, c, 2, 1, 0); }},
  };
  for (const Case& k : cases) {
    AttribProject p(false);
    const int c = p.insertTone({127});
    EXPECT_DEATH(k.call(p, c), k.message) << k.message;
  }
  // Never bound to a project, so both functions must stop at their first check, before they look
  // at the indices.
  CToneRecog unbound;
  EXPECT_DEATH(unbound.setToneTableOTAmpl(0, 0, 0, 0, 0, 1, 1), "setToneTableOTAmpl - Not init");
  EXPECT_DEATH(unbound.calcToneAttr(0, 0), "calcToneAttr - Not init");
}

}  // namespace
