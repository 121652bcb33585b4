#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/InstrDatabase.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "recognition/WaveInstrument.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/PoolFromSpectrum.h"
#include "views/spectrum/model/WaveToneSynth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A project of a few samples with voices 0 (overtone structure) and 1
// (instrument "Klavier"), tones added by the tests; the output grid has
// 10 Hz bins.
struct Project {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  CWaveSpectrum out;

  Project() {
    doc.toneTable()->setNumChan(1);
    doc.toneTable()->setNumSamples(6);
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 2; ++v) doc.m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
    doc.m_voices[1].soundKind = 2;
    doc.m_voices[1].instrument = "Klavier";
    model.setDocument(&doc);
    model.resetState();
    out.init(5, 2049);
    out.setFFTFrqs(40960, 4096);
    out.setFFT(1);
  }

  // A tone of the given exact pitch, level and overtone weights (profile 1 only).
  void addTone(int s0, int length, int midi, double exact, double level, int voice = 0,
               std::vector<double> ot = {1.0}) {
    CToneNote* note = doc.toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(midi);
    note->voice = static_cast<uint8_t>(voice);
    note->hasWave[1] = 1;
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) {
      c.note = note;
      c.levelCodes[1][0] = encodeLevel(level);
      c.pitchCodes[1] = encodeRange16(3, exact);
      COTStructure s;
      for (int k = 0; k < COTStructure::count; ++k) s[k] = k < static_cast<int>(ot.size()) ? ot[static_cast<size_t>(k)] : 0.0;
      c.otCodes[1].encode(s);
    }
    doc.toneTable()->insertTone(cells, s0, nullptr);
  }

  double at(int index, double frq, bool markedOnly = false, const CInstrDatabase* db = nullptr) {
    CSpecSample s;
    synthWaveToneSample(model, index, 1, 1, markedOnly, -1, s, out, db);
    return decodeLevel(s[out.getFrqIndex(frq)].amplCode);
  }
};

::testing::AssertionResult nearLevel(double got, double expected) {
  if (std::abs(got - expected) <= 0.03 * expected + 1e-9) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " for " << expected;
}

TEST(WaveToneSynth, OvertoneStructureSoundsOnlyForAudibleTones) {
  Project p;
  p.addTone(1, 3, 69, 69.0, 0.5, 0, {1.0, 0.0, 0.5});
  EXPECT_NEAR(p.at(2, 440.0), 0.5, 0.02);
  EXPECT_NEAR(p.at(2, 1320.0), 0.25, 0.02);
  EXPECT_EQ(p.at(2, 880.0), 0.0);
  EXPECT_EQ(p.at(0, 440.0), 0.0);  // before the tone
  // Another sound mode, profile or switched-off voice is silent.
  CSpecSample s;
  synthWaveToneSample(p.model, 2, 2, 1, false, -1, s, p.out, nullptr);
  EXPECT_EQ(decodeLevel(s[44].amplCode), 0.0);
  synthWaveToneSample(p.model, 2, 1, 2, false, -1, s, p.out, nullptr);
  EXPECT_EQ(decodeLevel(s[44].amplCode), 0.0);
  p.model.m_voiceViewFlags[0].soundOn = 0;
  EXPECT_EQ(p.at(2, 440.0), 0.0);
  p.model.m_voiceViewFlags[0].soundOn = 1;
  p.doc.m_voices[0].waveSoundOn = 0;
  EXPECT_EQ(p.at(2, 440.0), 0.0);
  p.doc.m_voices[0].waveSoundOn = 1;
  p.doc.m_voices[0].waveVolume = 0.5;
  EXPECT_NEAR(p.at(2, 440.0), 0.25, 0.02);
}

TEST(WaveToneSynth, ARecognitionPreviewSilencesItsVoicesAndTheOthersUnlessLetThrough) {
  Project p;
  p.addTone(1, 3, 69, 69.0, 0.5);
  p.model.m_cognPreviewItem = 1;
  p.model.m_cognPreview.voices = {0};
  EXPECT_EQ(p.at(2, 440.0), 0.0);  // voice 0 plays from the preview's notes only
  p.model.m_cognPreview.voices = {1};
  EXPECT_EQ(p.at(2, 440.0), 0.0);  // the other voices are silent ...
  p.model.m_cognPreview.playOthers = 1;
  EXPECT_NEAR(p.at(2, 440.0), 0.5, 0.02);  // ... unless the preview lets them sound
  p.model.m_cognPreviewItem = -1;
  p.model.m_cognPreview.playOthers = 0;
  EXPECT_NEAR(p.at(2, 440.0), 0.5, 0.02);
}

// A note whose line in the edit profile was stretched to twice its length
// sounds, at each position, what the original sounded at the corresponding one.
TEST(WaveToneSynth, AStretchedNoteMapsToTheOriginalsCorrespondingIndex) {
  CSpektrumDok doc;
  CToneTable& table = *doc.toneTable();
  table.setNumChan(1);
  table.setNumSamples(40);
  CToneNote* note = table.addNote();
  note->hasWave[0] = note->hasWave[1] = 1;
  std::vector<CTableTone> cells(20);  // samples 10..29
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].note = note;
    cells[i].levelCodes[1][0] = 200;
    cells[i].levelCodes[0][0] = i < 10 ? 200 : 0;  // the original: 10..19
  }
  int first = -1;
  table.insertTone(cells, 10, &first);
  struct Case {
    int index, expected;
  } cases[] = {{10, 10}, {29, 19}, {20, 15}, {19, 14}};
  for (const Case& c : cases) {
    const int cell = table.getCellAt(10, first, c.index);
    int srcIndex = -1, srcCell = -1;
    ASSERT_TRUE(mapToActualProfile(table, c.index, cell, 1, srcIndex, srcCell)) << c.index;
    EXPECT_EQ(srcIndex, c.expected) << c.index;
    EXPECT_EQ(srcCell, table.getCellAt(10, first, c.expected));
  }
  // A note without a line in profile 0 has nothing to sound like.
  note->hasWave[0] = 0;
  int srcIndex = 0, srcCell = 0;
  EXPECT_FALSE(mapToActualProfile(table, 12, table.getCellAt(10, first, 12), 1, srcIndex, srcCell));
}

TEST(WaveToneSynth, PitchSourceMarkedOnlyAndTwoTonesOnOneKey) {
  Project p;
  p.addTone(0, 4, 69, 69.5, 0.3);
  // The wave line's exact pitch, or the note's semitone.
  EXPECT_NEAR(p.at(1, pitchToFrq(440.0, 69.5)), 0.3, 0.02);
  p.doc.m_voices[0].pitchSource = 1;
  EXPECT_NEAR(p.at(1, 440.0), 0.3, 0.02);
  // The semitone sounds at the project's standard pitch.
  p.out.setFFTFrqs(4096, 4096);
  p.doc.m_dStdPitch = 442.0;
  EXPECT_NEAR(p.at(1, 442.0), 0.3, 0.02);
  EXPECT_EQ(p.at(1, 440.0), 0.0);
  p.doc.m_dStdPitch = 440.0;
  p.out.setFFTFrqs(40960, 4096);
  p.addTone(0, 4, 69, 69.0, 0.2);
  EXPECT_NEAR(p.at(1, 440.0), 0.5, 0.03);
  // Marked only with nothing marked: all sound; with one marked: only it.
  EXPECT_NEAR(p.at(1, 440.0, true), 0.5, 0.03);
  p.model.m_markedTones.push_back({0, 1, 3, 1});
  EXPECT_NEAR(p.at(2, 440.0, true), 0.2, 0.02);
}

TEST(WaveToneSynth, InstrumentVoicesAndTuning) {
  Project p;
  p.addTone(0, 2, 69, 69.0, 0.5, 1);
  CInstrDatabase db;
  EXPECT_EQ(p.at(0, 440.0, false, &db), 0.0);  // no such instrument
  ASSERT_TRUE(db.addInstrument("Klavier"));
  CWaveInstrument* piano = db.getInstrument("Klavier");
  EXPECT_EQ(p.at(0, 440.0, false, &db), 0.0);  // key not defined
  piano->setKeyValue(69 - 21, 1);
  CSpecSample& rec = piano->getKeyRecord(69 - 21);
  rec.resetPoints(1, 1, 1);
  const int bin = piano->getKeySpectrum().getFrqIndex(440.0);
  rec[bin].amplCode = encodeLevel(0.8);
  EXPECT_GT(p.at(0, 440.0, false, &db), 0.2);
  EXPECT_EQ(p.at(0, 440.0, false, nullptr), 0.0);
}

// The carpet of sample 2 holds one cell at A4 (fine index 480) of the
// given structure; the instrument's key A4 has its own structure and a
// sample with one line.
struct CarpetProject : Project {
  CInstrDatabase db;
  CWaveInstrument* piano = nullptr;
  int line = 0;

  CarpetProject(const COTStructure& carpet, const COTStructure& key) {
    doc.m_nNumChan = 1;
    doc.m_pSpectrum[0]->setSampleCount(6);
    doc.m_pToneCarpet->setNumChan(1);
    doc.m_pToneCarpet->setNumSamples(6);
    std::vector<COTStructure> x(880), y(880);
    for (COTStructure& st : x) st.clear();
    for (COTStructure& st : y) st.clear();
    x[480] = carpet;
    const std::vector<COTStructure>* xs[2] = {&x, nullptr};
    const std::vector<COTStructure>* ys[2] = {&y, nullptr};
    doc.m_pToneCarpet->getSample(2).setFromProfiles(xs, ys);
    db.addInstrument("Klavier");
    piano = db.getInstrument("Klavier");
    model.m_carpetSound.instrumentNames = {"Orgel", "Klavier"};
    piano->setKeyValue(48, 1);
    CSpecSample& rec = piano->getKeyRecord(48);
    rec.resetPoints(1, 1, 1);
    line = piano->getKeySpectrum().getFrqIndex(440.0);
    rec[line].amplCode = encodeLevel(0.5);
    piano->getKeyOTStructure(48) = key;
    out.copyFormat(piano->getKeySpectrum());
  }

  double carpetAt(int index) {
    CSpecSample s;
    synthWaveToneSample(model, index, 5, 1, false, -1, s, out, &db);
    return decodeLevel(s[line].amplCode);
  }
};

COTStructure structureOf(std::vector<double> v) {
  COTStructure s;
  for (int k = 0; k < COTStructure::count; ++k) s[k] = k < static_cast<int>(v.size()) ? v[static_cast<size_t>(k)] : 0.0;
  return s;
}

TEST(WaveToneSynth, CarpetSoundPicksTheMatchingInstrumentAboveTheThreshold) {
  const COTStructure tone = structureOf({0.8, 0.4, 0.2});
  CarpetProject match(tone, tone);
  ASSERT_EQ(match.doc.m_pToneCarpet->getSample(2).getNumPitches(), 1);
  const CToneCarpetSample& cs = match.doc.m_pToneCarpet->getSample(2);
  COTStructure key = cs.getCellStructure(0);
  key.scale(decodeLevel(cs.getCellCodes(-1, 0)));
  // A perfect match sounds with (1.0 - 0.2) x 0.5 = 0.4 times the key's norm.
  EXPECT_TRUE(nearLevel(match.carpetAt(2), 0.4 * key.getNorm() * decodeLevel(encodeLevel(0.5))));
  EXPECT_EQ(match.carpetAt(1), 0.0);  // no carpet cells
  match.piano->setKeyValue(48, 0);
  EXPECT_EQ(match.carpetAt(2), 0.0);  // key not defined

  // The mirrored structure correlates with -1.
  COTStructure mirrored = tone;
  for (int k = 0; k < COTStructure::count; ++k) mirrored[k] = 1.0 - tone[k];
  CarpetProject other(tone, mirrored);
  EXPECT_EQ(other.carpetAt(2), 0.0);
  // Without any listed instrument nothing sounds.
  CarpetProject unlisted(tone, tone);
  unlisted.model.m_carpetSound.instrumentNames = {"Orgel"};
  EXPECT_EQ(unlisted.carpetAt(2), 0.0);
}

double energy(const CWavePool& pool) {
  double e = 0.0;
  for (int i = 0; i < pool.getSize(); ++i) e += double(pool[i]) * pool[i];
  return e;
}

TEST(WaveToneSynth, PoolFromTheTonesHoldsOnlyAudibleVoices) {
  Project p;
  p.addTone(0, 6, 69, 69.0, 0.5);
  p.model.m_toneSampleRate = 22050;
  CPoolWorkParam param;
  param.doc = &p.doc;
  param.view = &p.model;
  param.first = 0;
  param.last = 5;
  param.options.profile = 1;
  ASSERT_EQ(createPoolTones_backgr(&param, nullptr), 1) << param.error;
  ASSERT_TRUE(param.pools[0]);
  EXPECT_FALSE(param.pools[1]);
  EXPECT_EQ(param.pools[0]->getSampleRate(), 22050);
  // Five hops of 10 ms on the wave grid, plus one frame of 2048.
  EXPECT_EQ(param.pools[0]->getSize(), 1103 + 2048);
  EXPECT_GT(energy(*param.pools[0]), 1.0);
  for (int i = 0; i < param.pools[0]->getSize(); ++i) ASSERT_LE(std::abs((*param.pools[0])[i]), 1.0f);

  p.model.m_voiceViewFlags[0].soundOn = 0;
  ASSERT_EQ(createPoolTones_backgr(&param, nullptr), 1);
  EXPECT_EQ(energy(*param.pools[0]), 0.0);
}

}  // namespace
