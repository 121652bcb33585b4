#include "analysis/model/KeyRecog.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumUndo.h"
#include "recognition/OTProfileFormat.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/OutOfMemory.h"
#include "framework/UndoCache.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A window of a given client size whose scroll bars appear when the content
// is larger, as the widget's do.
class FakeHost : public CSpectrumViewHost {
 public:
  int cw = 100, ch = 100;
  int contentW = 0, contentH = 0;
  int x = 0, y = 0;
  int scrolls = 0;
  int amplY = 0, amplLimit = 0;
  std::string status;
  int timeSlider = 0, pitchSlider = 0;

  int clientWidth() const override { return cw; }
  int clientHeight() const override { return ch; }
  int scrollX() const override { return x; }
  int scrollY() const override { return y; }
  bool hasHorzScrollBar() const override { return contentW > cw; }
  bool hasVertScrollBar() const override { return contentH > ch; }
  int vertScrollLimit() const override { return hasVertScrollBar() ? contentH - ch : 0; }
  void setScrollSizes(int w, int h) override {
    contentW = w;
    contentH = h;
    x = std::clamp(x, 0, std::max(contentW - cw, 0));
    y = std::clamp(y, 0, std::max(contentH - ch, 0));
  }
  void scrollTo(int nx, int ny) override {
    ++scrolls;
    x = std::clamp(nx, 0, std::max(contentW - cw, 0));
    y = std::clamp(ny, 0, std::max(contentH - ch, 0));
  }
  int amplScrollY() const override { return amplY; }
  bool amplHasVertScrollBar() const override { return amplLimit > 0; }
  int amplVertScrollLimit() const override { return amplLimit; }
  void amplScrollToY(int v) override { amplY = std::clamp(v, 0, amplLimit); }
  void setStatusText(const std::string& t) override { status = t; }
  void setTimeSliderPos(int p) override { timeSlider = p; }
  void setPitchSliderPos(int p) override { pitchSlider = p; }
};

// A small stereo project: 12 samples of 5 frequency rows (row 0 the DC
// row), named voices 0 to 2 shown as MIDI notes, and tones added by tests.
struct Project {
  CSpektrumDok doc;
  FakeHost host;
  CSpectrumViewModel model;

  explicit Project(int samples = 12, int channels = 2) {
    modeltest::sizeProject(doc, samples, channels);
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 3; ++v) {
      doc.m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
      doc.m_voices[static_cast<size_t>(v)].displayMode = 2;
      doc.m_voices[static_cast<size_t>(v)].colour = 0x0000FF * (v + 1);
    }
    model.setDocument(&doc);
    model.setHost(&host);
    model.resetState();
    model.updateScrollSizes();
  }

  // A tone over samples s0 .. s0 + active.size() - 1; active[i] false makes
  // that cell inactive. Returns its first cell.
  int addTone(int s0, std::vector<bool> active, int pitch = 60, int voice = 0) {
    CToneNote* note = doc.toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->voice = static_cast<uint8_t>(voice);
    note->hasWave[1] = voice == 1;
    std::vector<CTableTone> cells(active.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      cells[i].note = note;
      cells[i].active = active[i] ? 1 : 0;
    }
    int first = -1;
    doc.toneTable()->insertTone(cells, s0, &first);
    return first;
  }
  int addTone(int s0, int length, int pitch = 60, int voice = 0) {
    return addTone(s0, std::vector<bool>(static_cast<size_t>(length), true), pitch, voice);
  }
  void setAmpl(int channel, int sample, std::vector<uint8_t> codes) {
    CSpecSample& s = doc.m_pSpectrum[channel]->getSample(sample);
    for (size_t i = 0; i < codes.size(); ++i) s[static_cast<int>(i)].amplCode = codes[i];
  }
};

std::vector<uint8_t> codesOf(const CSpecSample& s) {
  std::vector<uint8_t> v;
  for (int i = 0; i < s.getSize(); ++i) v.push_back(s[i].amplCode);
  return v;
}

}  // namespace

namespace {

class MarkerStep : public CUndoStep {
 public:
  explicit MarkerStep(const void* doc) : CUndoStep(doc, "Test") {}
  void store(CArchive&) override {}
  int getSizeKB() override { return 0; }

 private:
  void read(CArchive&) override {}
  void apply() override {}
};

}  // namespace

// ---- Services ----------------------------------------------------------

TEST(SpectrumViewServices, ReleaseRecoveryBinding) {
  Project p;
  CSpectrumViewModel& m = p.model;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // Without a binding there is nothing to give up or ask.
  EXPECT_FALSE(m.releaseRestoreFileBinding(true));
  EXPECT_TRUE(messages.shown().empty());

  p.doc.m_bContentOutside = 1;
  p.doc.SetModifiedFlag(false);
  ASSERT_TRUE(docUndoCache().pushStep(new MarkerStep(&p.doc), true));
  messages.answer(IDNO);
  EXPECT_FALSE(m.releaseRestoreFileBinding(true));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(messages.shown()[0].text.rfind("Die gewünschte Änderung erfordert das Aufheben der Bindung", 0), 0u);
  EXPECT_EQ(p.doc.m_bContentOutside, 1);
  EXPECT_EQ(docUndoCache().getStepCount(&p.doc), 1);
  EXPECT_FALSE(p.doc.IsModified());

  messages.answer(IDYES);
  EXPECT_TRUE(m.releaseRestoreFileBinding(true));
  EXPECT_EQ(p.doc.m_bContentOutside, 0);
  EXPECT_EQ(docUndoCache().getStepCount(&p.doc), 0);
  EXPECT_TRUE(p.doc.IsModified());

  // Without asking it goes at once.
  p.doc.m_bContentOutside = 1;
  EXPECT_TRUE(m.releaseRestoreFileBinding(false));
  EXPECT_EQ(messages.shown().size(), 2u);
  EXPECT_EQ(p.doc.m_bContentOutside, 0);

  EXPECT_EQ(CSpectrumViewModel::appendRecoveryDeletedNote("Time-Stretching", true),
            "Time-Stretching (Wiederherstellung bleibt gelöscht!)");
  EXPECT_EQ(CSpectrumViewModel::appendRecoveryDeletedNote("Time-Stretching", false), "Time-Stretching");
}

TEST(SpectrumViewServices, PlaySpectrumFollowsTheToneRate) {
  struct Case {
    int rate, waveRate, fftSize;
  };
  // A rate the options never hold plays at their default.
  for (const Case& c : {Case{44100, 44100, 4096}, Case{22050, 22050, 2048}, Case{11025, 11025, 1024},
                        Case{8000, 22050, 2048}}) {
    SCOPED_TRACE(c.rate);
    Project p;
    p.model.m_toneSampleRate = c.rate;
    p.model.initPlaySpectrum();
    const CWaveSpectrum& s = p.model.m_playSpectrum;
    EXPECT_EQ(s.getSampleCount(), 5);
    EXPECT_EQ(s.getFrqCount(), c.fftSize / 2 + 1);
    EXPECT_DOUBLE_EQ(s.getFrq(1), double(c.waveRate) / c.fftSize);
    EXPECT_EQ(s.getWaveSampleRate(), c.waveRate);
    EXPECT_EQ(s.getFFT(), 1);
    int type = 0;
    double param = 0.0;
    s.getWindow(type, param);
    EXPECT_EQ(type, 1);
    EXPECT_DOUBLE_EQ(param, 2.0);
    EXPECT_DOUBLE_EQ(s.getPhaseTimeOffset(), double(c.fftSize) / c.waveRate / 2.0);
  }
}

TEST(SpectrumViewServices, WorkSpectraTakeTheProjectsFormat) {
  Project p(12);
  p.model.initWorkSpectra();
  CWaveSpectrum other;
  std::array<CWaveSpectrum, 2> pair{};
  p.model.initWorkSpectra(&pair);
  for (const CWaveSpectrum* s : {&p.model.m_workSpectra[0], &p.model.m_workSpectra[1], &pair[0], &pair[1]}) {
    EXPECT_EQ(s->getSampleCount(), 5);
    EXPECT_EQ(s->getFrqCount(), 5);
    EXPECT_EQ(s->frequencies(), p.doc.m_pSpectrum[0]->frequencies());
    EXPECT_DOUBLE_EQ(s->getSampleRate(), 100.0);
  }
}

TEST(SpectrumViewServices, RecogniserAndCognitionFollowTheProject) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Project p(12, channels);
    p.doc.m_dStdPitch = 443.0;
    ASSERT_TRUE(p.model.initToneRecog());
    EXPECT_EQ(p.model.m_toneRecog.getNumChan(), channels);
    EXPECT_EQ(p.model.m_toneRecog.getNumSamples(), 12);
    EXPECT_DOUBLE_EQ(p.model.m_toneRecog.getStdPitchFrq(), 443.0);
    int r = 0, g = 0, b = 0;
    p.model.m_toneRecog.getChannelColor(1, &r, &g, &b);
    EXPECT_EQ(r * 65536 + g * 256 + b, 0xFF8000);
    // The cognition cannot work without beats and is left alone.
    p.doc.m_beatList.beats.clear();
    EXPECT_FALSE(p.model.initToneCogn());
    EXPECT_EQ(p.model.m_toneCogn.toneRecog, nullptr);
    p.doc.m_beatList.beats = {{0, 0, 0, 0}, {6, 1, 0, 0}};
    EXPECT_TRUE(p.model.initToneCogn());
    EXPECT_EQ(p.model.m_toneCogn.toneRecog, &p.model.m_toneRecog);
    EXPECT_EQ(p.model.m_toneCogn.beatList, &p.doc.m_beatList);
  }
  // Parts of different lengths from a file are refused, not fatal.
  Project shortCarpet(12, 2);
  shortCarpet.doc.m_pToneCarpet->setNumSamples(11);
  std::string reason;
  EXPECT_FALSE(shortCarpet.model.initToneRecog(&reason));
  EXPECT_NE(reason.find("passen nicht zueinander"), std::string::npos);
  // A document without samples is refused with a reason.
  CSpektrumDok empty;
  empty.m_pSpectrum[0]->init(0, 5);
  CSpectrumViewModel m;
  m.setDocument(&empty);
  std::string error;
  EXPECT_FALSE(m.initToneRecog(&error));
  EXPECT_FALSE(error.empty());
}

TEST(SpectrumViewServices, OvertoneLinesOfThePendingTone) {
  Project p(12, 2);
  CSpectrumViewModel& m = p.model;
  m.m_newToneAnchor = 4;
  m.m_newToneRow = 390;
  // Nothing is pending: nothing is built.
  m.updateOvertoneLines();
  EXPECT_TRUE(m.m_newToneLines.empty());
  m.m_newToneState = 0;
  // Bounds beyond the spectrum are brought back to it.
  m.m_newToneStart = 2;
  m.m_newToneEnd = 40;
  m.updateOvertoneLines();
  ASSERT_EQ(m.m_newToneLines.size(), 2u);
  EXPECT_EQ(m.m_newToneLines[0].size(), size_t(COTStructure::count));
  // An anchor the spectrum no longer holds leaves no lines.
  m.m_newToneAnchor = 12;
  m.updateOvertoneLines();
  EXPECT_TRUE(m.m_newToneLines.empty());
}

TEST(SpectrumViewServices, OtherWindowsRepaintForMarksInTheFrequencyView) {
  struct Case {
    int viewMode;
    bool showMarked, repaints;
  };
  for (const Case& c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}}) {
    Project p;
    p.model.m_viewMode = c.viewMode;
    p.model.m_showMarkedTonesFreq = c.showMarked;
    EXPECT_EQ(p.model.showsOtherWindowsMarks(), c.repaints) << c.viewMode << c.showMarked;
  }
}

TEST(SpectrumViewServices, OvertoneProfileColoursRowsAndKeys) {
  Project p(12, 2);
  CSpectrumViewModel& m = p.model;
  m.buildVoiceColorRamps();
  const auto& ramps = m.m_voiceColorRamps;
  std::vector<COTStructure> rows;
  std::vector<COLORREF> rowColours, keyColours;
  double visibility = 0.0;
  m.m_visibility = {50.0, 70.0, 0.9};
  // No sample: every row and key on the ramp of no voice, level 0; middle C
  // on the light-yellow background, black keys on the grey one.
  for (int kind : {1, 3, 7}) {
    SCOPED_TRACE(kind);
    m.getCurrentOTProfile(kind == 7 ? 3 : -1, kind, rows, visibility, rowColours, keyColours);
    EXPECT_DOUBLE_EQ(visibility, kind == 3 ? 70.0 : 50.0);
    ASSERT_EQ(rows.size(), 880u);
    ASSERT_EQ(rowColours.size(), 880u);
    ASSERT_EQ(keyColours.size(), 88u);
    EXPECT_DOUBLE_EQ(rows[400].getNorm(), 0.0);
    EXPECT_EQ(rowColours[400], ramps[14][3][0]);
    EXPECT_EQ(keyColours[60 - 21], ramps[14][2][0]);
    EXPECT_EQ(keyColours[61 - 21], ramps[14][1][0]);
    EXPECT_EQ(keyColours[62 - 21], ramps[14][0][0]);
  }
  EXPECT_NE(ramps[14][2][0], ramps[14][0][0]);

  // A loud point: the rows it feeds take their level on the white-to-red
  // ramp, their key the largest of its rows.
  m.m_channelDisplay = 2;
  p.setAmpl(0, 3, {0, 0, 254, 0, 0});
  m.getCurrentOTProfile(3, 1, rows, visibility, rowColours, keyColours);
  int fed = 0;
  std::vector<int> keyLevel(88, 0);
  for (int r = 0; r < 880; ++r) {
    const int level = std::min(255, static_cast<int>(rows[r].getNorm() * 255.5 * 50.0));
    keyLevel[r / 10] = std::max(keyLevel[r / 10], level);
    if (level > 0) ++fed;
    EXPECT_EQ(rowColours[r], ramps[14][3][level]) << r;
  }
  EXPECT_GT(fed, 0);
  for (int k = 0; k < 88; ++k) {
    const int midi = k + 21;
    const int index = midi == 60 ? 2 : (midi % 12 == 1 || midi % 12 == 3 || midi % 12 == 6 || midi % 12 == 8 ||
                                        midi % 12 == 10)
                                           ? 1
                                           : 0;
    EXPECT_EQ(keyColours[k], ramps[14][index][keyLevel[k]]) << k;
  }
}

TEST(SpectrumViewServices, OvertoneProfileOfTheToneTable) {
  Project p(12, 1);
  CSpectrumViewModel& m = p.model;
  m.buildVoiceColorRamps();
  const auto& ramps = m.m_voiceColorRamps;
  m.m_visibility = {50.0, 1.0, 0.9};
  m.m_editProfile = 1;
  const uint16_t pitchCode = encodeRange16(3, 60.02);
  COTProfileFormat scale;
  scale.initToneScala(21, 108, 10, 440.0);
  const int row = scale.getIndex(decodeRange16(3, pitchCode), true);
  ASSERT_GT(row, 0);
  // One cell at sample 3: a wave line in profile 1 of the given level and a
  // MIDI note of the given pitch.
  auto addCell = [&](int voice, double level, int midi, int velocity) {
    CToneNote* note = p.doc.toneTable()->addNote();
    note->voice = static_cast<uint8_t>(voice);
    note->hasWave[1] = 1;
    note->midiPitch = static_cast<uint8_t>(midi);
    note->velocity = static_cast<uint8_t>(velocity);
    CTableTone cell;
    cell.note = note;
    cell.levelCodes[1][0] = encodeLevel(level);
    cell.pitchCodes[1] = pitchCode;
    COTStructure ot;
    ot.clear();
    ot[0] = 1.0;
    ot[1] = level;
    cell.otCodes[1].encode(ot);
    int first = -1;
    p.doc.toneTable()->insertTone({cell}, 3, &first);
  };
  std::vector<COTStructure> rows;
  std::vector<COLORREF> rowColours, keyColours;
  double visibility = 0.0;
  auto level = [](double a, double l) { return std::min(255, static_cast<int>(a * l)); };
  const double a1 = decodeLevel(encodeLevel(0.5));
  const double a2 = decodeLevel(encodeLevel(0.8));

  // Voice 1 alone: its row and the two beside it, and its MIDI key.
  addCell(1, 0.5, 64, 80);
  m.getCurrentOTProfile(3, 3, rows, visibility, rowColours, keyColours);
  EXPECT_DOUBLE_EQ(visibility, 1.0);
  for (int r : {row - 1, row, row + 1}) {
    EXPECT_EQ(rowColours[r], ramps[1][3][level(a1, 255.5)]) << r;
    EXPECT_NEAR(rows[r][0], a1, 0.02) << r;
  }
  EXPECT_EQ(rowColours[row + 2], ramps[14][3][0]);
  EXPECT_EQ(keyColours[64 - 21], ramps[1][0][level(80 * 2 * 0.9, 1.0)]);

  // A louder tone of voice 0 never takes over voice 1; a louder one of
  // voice 2 does, a quieter one of voice 2 does not.
  addCell(0, 0.8, 64, 127);
  m.getCurrentOTProfile(3, 3, rows, visibility, rowColours, keyColours);
  EXPECT_EQ(rowColours[row], ramps[1][3][level(a1, 255.5)]);
  EXPECT_EQ(keyColours[64 - 21], ramps[1][0][level(80 * 2 * 0.9, 1.0)]);
  addCell(2, 0.3, 64, 10);
  m.getCurrentOTProfile(3, 3, rows, visibility, rowColours, keyColours);
  EXPECT_EQ(rowColours[row], ramps[1][3][level(a1, 255.5)]);
  addCell(2, 0.8, 64, 100);
  m.getCurrentOTProfile(3, 3, rows, visibility, rowColours, keyColours);
  EXPECT_EQ(rowColours[row], ramps[2][3][level(a2, 255.5)]);
  EXPECT_EQ(keyColours[64 - 21], ramps[2][0][level(100 * 2 * 0.9, 1.0)]);
  // The overtones keep the largest of all tones.
  EXPECT_NEAR(rows[row][1], a2 * a2, 0.02);

  // Hidden voices and MIDI-only voices: voice 0 comes forward, voice 2 keeps
  // its key but loses its rows.
  m.m_voiceViewFlags[1].shown = 0;
  p.doc.m_voices[2].displayMode = 1;
  m.getCurrentOTProfile(3, 3, rows, visibility, rowColours, keyColours);
  EXPECT_EQ(rowColours[row], ramps[0][3][level(a2, 255.5)]);
  EXPECT_EQ(keyColours[64 - 21], ramps[2][0][level(100 * 2 * 0.9, 1.0)]);

  // While tones are being entered the table is not read.
  CSpektrumDok::CEnteringTones entering(p.doc);
  m.getCurrentOTProfile(3, 3, rows, visibility, rowColours, keyColours);
  EXPECT_EQ(rowColours[row], ramps[14][3][0]);
  EXPECT_EQ(keyColours[64 - 21], ramps[14][0][0]);
}

// ---- Tuning and key ----------------------------------------------------

namespace {

// Carpet cells of MIDI pitches moved by deviation semitones, one chord per
// sample from sample 0 on.
void addCarpetChords(CSpektrumDok& doc, const std::vector<std::vector<int>>& chords, double deviation) {
  for (size_t s = 0; s < chords.size(); ++s)
    for (int midi : chords[s]) {
      CToneCarpetCell c;
      c.pitchIndex = static_cast<int16_t>(std::lround((midi + deviation - 20.5) / 0.1 - 0.5 + 1e-9));
      c.level[0] = encodeLevel(0.5);
      doc.m_pToneCarpet->getSample(static_cast<int>(s)).getCells().push_back(c);
    }
}

struct DetectionDialogs {
  int tuningShown = 0, keyShown = 0;
  bool takeTuning = true;
  int keyChoice = 0;
  std::vector<CKeyInfo> keys;
  DetectionDialogs() {
    spectrumViewHooks().confirmTuning = [this](double, double) {
      ++tuningShown;
      return takeTuning;
    };
    spectrumViewHooks().chooseKey = [this](const std::vector<CKeyInfo>& k) {
      ++keyShown;
      keys = k;
      return keyChoice;
    };
  }
  ~DetectionDialogs() { spectrumViewHooks() = {}; }
};

}  // namespace

TEST(SpectrumViewTuningKey, AnEmptyCarpetRangeChangesNothing) {
  Project p(12, 1);
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  DetectionDialogs dialogs;
  p.model.m_rangeStart = 2;
  p.model.m_rangeEnd = 8;
  const CNotationConfig before = p.doc.m_notationConfig;
  EXPECT_FALSE(p.model.detectTuning(true));
  EXPECT_FALSE(p.model.detectKey(true));
  EXPECT_FALSE(p.model.detectKey(false));
  ASSERT_EQ(messages.shown().size(), 3u);
  EXPECT_EQ(messages.shown()[0].text.rfind("Fehler: Die Stimmung kann nicht ermittelt werden", 0), 0u);
  EXPECT_EQ(messages.shown()[1].text.rfind("Fehler: Die Tonart kann nicht ermittelt werden", 0), 0u);
  EXPECT_EQ(messages.shown()[2].text, messages.shown()[1].text);
  EXPECT_EQ(messages.shown()[1].style, unsigned(MB_OK | MB_ICONERROR));
  EXPECT_EQ(dialogs.tuningShown + dialogs.keyShown, 0);
  EXPECT_EQ(p.doc.m_dStdPitch, 440.0);
  EXPECT_EQ(p.doc.m_notationConfig.key, before.key);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  EXPECT_FALSE(p.doc.IsModified());
}

TEST(SpectrumViewTuningKey, TuningIsRoundedAndUndone) {
  Project p(12, 1);
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  DetectionDialogs dialogs;
  p.model.applyTuning(441.23456);
  EXPECT_EQ(p.doc.m_dStdPitch, 441.235);
  EXPECT_TRUE(p.doc.IsModified());
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.doc.m_dStdPitch, 440.0);

  // Measured from the marked range: tones a quarter tone sharp. "Verwerfen"
  // keeps the tuning, "Übernehmen" takes it.
  addCarpetChords(p.doc, {{60, 64, 67}, {62, 65, 69}, {60, 64, 67}}, 0.25);
  p.model.m_rangeStart = 0;
  p.model.m_rangeEnd = 2;
  dialogs.takeTuning = false;
  EXPECT_FALSE(p.model.detectTuning(true));
  EXPECT_EQ(p.doc.m_dStdPitch, 440.0);
  dialogs.takeTuning = true;
  EXPECT_TRUE(p.model.detectTuning(true));
  EXPECT_EQ(dialogs.tuningShown, 2);
  const double expected = 440.0 * std::pow(2.0, 0.25 / 12.0);
  EXPECT_NEAR(p.doc.m_dStdPitch, expected, 440.0 * (std::pow(2.0, 0.06 / 12.0) - 1.0));
  EXPECT_EQ(p.doc.m_dStdPitch, roundToDecimals(p.doc.m_dStdPitch, 3));
  // Without the dialog the measured tuning is taken at once.
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.model.detectTuning(false));
  EXPECT_EQ(dialogs.tuningShown, 2);
  EXPECT_TRUE(messages.shown().empty());
  docUndoCache().clearDoc(&p.doc);
}

// Work that runs out of memory: the memory box, and no "Vorgang wurde
// abgebrochen." after it.
TEST(SpectrumViewTuningKey, ADetectionOutOfMemoryShowsOneBox) {
  Project p(12, 1);
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  DetectionDialogs dialogs;
  addCarpetChords(p.doc, {{60, 64, 67}, {62, 65, 69}, {60, 64, 67}}, 0.0);
  p.model.m_rangeStart = 0;
  p.model.m_rangeEnd = 2;
  struct OutOfMemoryWork : IBackgrWorkService {
    bool run(const BackgrWorkRequest&) override {
      BackgrWorkFailure failure;
      failure.cause = FailureCause::memory;
      reportBackgrWorkFailure(failure);
      return false;
    }
  } work;
  setBackgrWorkService(&work);
  EXPECT_FALSE(p.model.detectTuning(true));
  EXPECT_FALSE(p.model.detectKey(true));
  setBackgrWorkService(nullptr);
  const auto shown = messages.shown();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& box : shown) EXPECT_EQ(box.text, kOutOfMemoryText);
  EXPECT_EQ(p.doc.m_dStdPitch, 440.0);
  EXPECT_FALSE(p.doc.IsModified());
}

TEST(SpectrumViewTuningKey, KeyWithItsAlterationsIsUndoneTogether) {
  Project p(12, 1);
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  DetectionDialogs dialogs;
  // A project in D major with raised alterations.
  p.doc.m_notationConfig.key = CMusicKey(2, 0);
  p.doc.m_notationConfig.alterations.setAllRaised();
  const CNotationConfig before = p.doc.m_notationConfig;
  addCarpetChords(p.doc, {{57, 60, 64}, {64, 68, 71}, {62, 65, 69}, {57, 60, 64}, {69, 72, 76}}, 0.0);
  p.model.m_rangeStart = 0;
  p.model.m_rangeEnd = 4;

  dialogs.keyChoice = -1;
  EXPECT_FALSE(p.model.detectKey(true));
  EXPECT_TRUE(p.doc.m_notationConfig == before);
  ASSERT_EQ(dialogs.keys.size(), 3u);
  EXPECT_EQ(dialogs.keys[0], CKeyInfo(1, 0));  // a minor

  // The first candidate, a minor key: all alterations raised.
  dialogs.keyChoice = 0;
  ASSERT_TRUE(p.model.detectKey(true));
  EXPECT_EQ(p.doc.m_notationConfig.key, CMusicKey(0, 1));
  CAlterationSet raised;
  raised.setAllRaised();
  EXPECT_EQ(p.doc.m_notationConfig.alterations, raised);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.doc.m_notationConfig == before);

  // An alternative in major: the default alterations; undone together.
  const auto major = std::find_if(dialogs.keys.begin(), dialogs.keys.end(), [](const CKeyInfo& k) { return k.mode == 0; });
  ASSERT_NE(major, dialogs.keys.end());
  dialogs.keyChoice = static_cast<int>(major - dialogs.keys.begin());
  ASSERT_TRUE(p.model.detectKey(true));
  EXPECT_EQ(p.doc.m_notationConfig.key, major->toMusicKey());
  EXPECT_EQ(p.doc.m_notationConfig.alterations, CAlterationSet());
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.doc.m_notationConfig == before);
  EXPECT_TRUE(messages.shown().empty());
}

// ---- Geometry ----------------------------------------------------------

TEST(SpectrumViewGeometry, SamplesAndPitchesToPixels) {
  Project p;
  CSpectrumViewModel& m = p.model;
  m.m_samplesPerPixel = 3;
  EXPECT_EQ(m.samplesToPixels(7), 3);
  EXPECT_EQ(m.samplesToPixels(6), 2);
  EXPECT_EQ(m.samplesToPixels(0), 0);
  m.m_viewMode = 1;
  ASSERT_EQ(m.getToneKeyHeight(), 10);
  EXPECT_DOUBLE_EQ(m.pixelToPitch(0), 20.55);
  EXPECT_EQ(m.pixelsToPitch10(0), 0);
  EXPECT_EQ(m.pixelsToPitch10(879), 879);
  EXPECT_EQ(m.pitch10ToPixels(0), 0);
  EXPECT_EQ(m.pitch10ToPixels(879), 879);
  EXPECT_EQ(m.getPitchPixelY(69.0, true), 485);
  EXPECT_EQ(m.getPitchPixelY(110.0, true), -1);
  EXPECT_EQ(m.getPitchPixelY(110.0, false), 895);
  EXPECT_EQ(m.getPitchPixelY(20.0, true), -1);
  EXPECT_EQ(m.getDoubleKeyHeight(), 20);
  m.m_toneBackground = 1;
  EXPECT_EQ(m.getToneKeyHeight(), 6);
}

TEST(SpectrumViewGeometry, RectanglesOfSamplesRowsAndNotes) {
  Project p;
  CSpectrumViewModel& m = p.model;
  m.m_samplesPerPixel = 2;
  EXPECT_EQ(m.sampleRectToPixels(1, 2, CRect(3, 10, 8, 20)), CRect(0, 8, 3, 18));
  m.m_viewMode = 1;
  // The top tenth row and the bottom one of an 880-pixel keyboard.
  EXPECT_EQ(m.toneRectToPixels(0, 0, CRect(0, 0, 2, 1)), CRect(0, 0, 1, 1));
  EXPECT_EQ(m.toneRectToPixels(0, 0, CRect(0, 879, 2, 880)), CRect(0, 879, 1, 880));
  // Keyboard rows: E (64) and F above it are white keys, so the top moves
  // down one pixel; C (60) has a black key above it.
  EXPECT_EQ(m.getNoteRect(0, 0, 4, 9, 64, 0), CRect(2, 441, 5, 450));
  EXPECT_EQ(m.getNoteRect(0, 0, 4, 9, 60, 0), CRect(2, 480, 5, 490));
}

TEST(SpectrumViewGeometry, ZoomKeepsTheCentreAndClamps) {
  Project p(1000);
  CSpectrumViewModel& m = p.model;
  FakeHost& h = p.host;
  h.scrollTo(450, 0);  // centre sample 500
  m.setSamplesPerPixel(2, true);
  EXPECT_EQ(m.m_samplesPerPixel, 2);
  EXPECT_EQ(h.x, 200);  // 500 / 2 - 50
  EXPECT_EQ(h.timeSlider, -2);
  EXPECT_EQ(h.status, "Anzahl Samples pro Pixel: 2");
  EXPECT_TRUE(m.m_zoomSlidersShown);
  m.setSamplesPerPixel(21, false);
  EXPECT_EQ(m.m_samplesPerPixel, 20);
  EXPECT_EQ(h.contentW, 50);
  const int before = h.scrolls;
  m.setSamplesPerPixel(20, true);
  EXPECT_EQ(h.scrolls, before);  // only the sliders show
  EXPECT_EQ(h.status, "Anzahl Samples pro Pixel: 20");

  // The pitch at the vertical centre stays: 21 -> 20 rows of pixels.
  m.setViewMode(1, 0);
  m.setToneKeyHeight(21, true);
  EXPECT_EQ(m.m_keyHeightKeyboard, 20);
  h.scrollTo(0, 950);  // centre at 1000 pixels = 50 keys
  m.setToneKeyHeight(10, true);
  EXPECT_EQ(m.m_keyHeightKeyboard, 10);
  EXPECT_EQ(h.y, 450);
  EXPECT_EQ(h.pitchSlider, 10);
  EXPECT_EQ(h.status, "Höhe einer Tontaste: 10 Pixel");
  m.setViewMode(0, -1);
  m.setToneKeyHeight(5, false);  // only in the tone view
  EXPECT_EQ(m.m_keyHeightKeyboard, 10);
}

TEST(SpectrumViewGeometry, TransposeBoxHandles) {
  Project p;
  CSpectrumViewModel& m = p.model;
  m.m_viewMode = 1;
  std::vector<int> xs, ys, ys2;
  // Samples 0..40, tenth rows 400..500 from the top: pixels 0..41, 400..500.
  const CRect box(0, 400, 41, 500);
  EXPECT_EQ(m.getTransBoxHandles(0, 0, box, {2.0}, xs, ys, ys2), 4);
  EXPECT_EQ(xs, (std::vector<int>{20}));
  EXPECT_EQ(ys, (std::vector<int>{450}));
  EXPECT_EQ(ys2, (std::vector<int>{430}));
  m.getTransBoxHandles(0, 0, box, {2.0, -1.5}, xs, ys, ys2);
  EXPECT_EQ(xs, (std::vector<int>{7, 33}));
  EXPECT_EQ(ys2, (std::vector<int>{430, 465}));
  m.getTransBoxHandles(0, 0, CRect(0, 400, 10, 500), {2.0, -1.5}, xs, ys, ys2);
  EXPECT_EQ(xs, (std::vector<int>{5, 5}));
}

TEST(SpectrumViewGeometry, ScrollPositionsPerView) {
  Project p(1000);
  CSpectrumViewModel& m = p.model;
  FakeHost& h = p.host;
  // The frequency view has 5 rows in 100 pixels: no vertical bar.
  h.ch = 3;
  m.updateScrollSizes();
  m.restoreScrollPos();
  EXPECT_EQ(h.y, 2);  // -1: at the limit
  // A tone view never stored goes to half its limit.
  m.setViewMode(1, 0);
  EXPECT_EQ(h.y, (880 - 3) / 2);
  h.scrollTo(0, 100);
  m.setViewMode(1, 1);  // the staff keeps its own position
  EXPECT_EQ(h.y, (528 - 3) / 2);
  m.setViewMode(1, 0);
  EXPECT_EQ(h.y, 100);
  // Switching to the view shown touches nothing.
  const int before = h.scrolls;
  EXPECT_FALSE(m.setViewMode(1, -1));
  EXPECT_EQ(h.scrolls, before);
  // Back to the frequency view at its limit.
  m.setViewMode(0, -1);
  EXPECT_EQ(h.y, 2);
}

TEST(SpectrumViewGeometry, TempoCurveAndScale) {
  Project p;
  CSpectrumViewModel& m = p.model;
  // Bar lines at 0, 0 (closer than one sample) and 10 samples later; one
  // beat between.
  p.doc.m_beatList.beats = {{0, 0, 0, 0}, {0, 0, 0, 1}, {5, 1, 0, 1}, {10, 0, 0, 2}};
  std::vector<int> samples;
  std::vector<double> bpm;
  m.calcTempoCurve(samples, bpm);
  EXPECT_EQ(samples, (std::vector<int>{0, 0}));
  ASSERT_EQ(bpm.size(), 2u);
  EXPECT_DOUBLE_EQ(bpm[0], 60.0 / 0.01);  // one sample period
  EXPECT_DOUBLE_EQ(bpm[1], 2 * 60.0 / 0.1);
  int bottom = 0, top = 0;
  double lo = 0, hi = 0;
  m.getTempoCurveScale({100.0}, bottom, top, lo, hi);
  EXPECT_EQ(top, 50);
  EXPECT_EQ(lo, 20.0);
  EXPECT_EQ(hi, 180.0);
  m.getTempoCurveScale({10.0, 200.0}, bottom, top, lo, hi);
  EXPECT_EQ(lo, 10.0);
  EXPECT_EQ(hi, 200.0);
  EXPECT_EQ(bottom, 51);  // content of 5 rows
}

TEST(SpectrumViewGeometry, CursorIds) {
  using M = CSpectrumViewModel;
  const std::pair<int, int> border[] = {{1, M::cursorSizeAll}, {2, M::cursorSizeNS},   {16, M::cursorSizeNS},
                                        {4, M::cursorSizeWE},  {20, M::cursorSizeNWSE}, {40, M::cursorSizeNWSE},
                                        {24, M::cursorSizeNESW}, {36, M::cursorSizeNESW}, {12, M::cursorNone}};
  for (auto [hit, id] : border) EXPECT_EQ(M::getBorderCursorId(hit), id) << hit;
  EXPECT_EQ(M::getDragCursorId(5, false, false), M::cursorSizeWE);
  EXPECT_EQ(M::getDragCursorId(1, false, true), M::cursorArrow);
  EXPECT_EQ(M::getDragCursorId(4, true, false), M::cursorSizeNS);
  EXPECT_EQ(M::getDragCursorId(4, true, true), M::cursorSizeAll);
  EXPECT_EQ(M::getDragCursorId(7, true, true), M::cursorNone);
  int v = 0;
  COLORREF c = 0;
  M::getVelocityStyle(0, v, c);
  EXPECT_EQ(v, 50);
  M::getVelocityStyle(89, v, c);
  EXPECT_EQ(v, 200);
  EXPECT_EQ(c, 0x9C00C4u);
  M::getVelocityStyle(110, v, c);
  EXPECT_EQ(c, 0xFF0000u);
}

// ---- Staff layout ------------------------------------------------------

TEST(SpectrumViewStaff, TrebleMiddleLineAndKeyboardRow) {
  CStaffLayout L;
  CStaffLayoutInput in;
  in.keyHeight = 10;
  in.rows.resize(1);  // treble, no transposition
  calcStaffLayout(L, in);
  const double d = 120.0 / 7;
  EXPECT_NEAR(L.m_staffRefY[0], 490 - 6.5 * d, 1e-9);
  EXPECT_NEAR(L.getStaffRowY(0, 0.0), 378.571, 1e-3);
  EXPECT_DOUBLE_EQ(L.m_staffLineDist, 2 * d);
  // B4 (71) sits on the middle line; its keyboard row spans 370..380.
  EXPECT_EQ(L.m_keyStaffPos[1][71 - 21], 0);
  EXPECT_NEAR(L.getStaffPitchY(0, 71.0), 378.571, 1e-3);
  // Half a semitone off the key moves one diatonic step.
  EXPECT_NEAR(L.getStaffPitchY(0, 70.5), 378.571 + d, 1e-3);
  EXPECT_NEAR(L.getStaffPitchY(0, 71.4), 378.571 - 0.8 * d, 1e-3);
  // Below MIDI 21: key 21's place, moved by twice the distance.
  EXPECT_NEAR(L.getStaffPitchY(0, 19.0), L.getStaffRowY(0, L.m_keyStaffPos[1][0] - 4.0), 1e-9);
  // Spellings: C#/Db (61) as flat, as the project says (sharp) and sharp.
  EXPECT_EQ(L.m_keyAlteration[0][61 - 21], -1);
  EXPECT_EQ(L.m_keyAlteration[1][61 - 21], 1);
  EXPECT_EQ(L.m_keyAlteration[2][61 - 21], 1);
  EXPECT_EQ(L.m_keyStaffPos[0][61 - 21], L.m_keyStaffPos[0][62 - 21]);
  // High rows fall above the content: both tables hold the marker.
  EXPECT_EQ(L.m_rowBottomY[1][879], CStaffLayout::kNoRow);
  EXPECT_EQ(L.m_rowTopY[1][879], CStaffLayout::kNoRow);
  const int r71 = (71 - 21) * 10 + 5;
  EXPECT_EQ(L.m_rowBottomY[1][static_cast<size_t>(r71)], roundToInt(L.getStaffPitchY(0, 71.05)));
  EXPECT_LE(L.m_rowTopY[1][static_cast<size_t>(r71)], L.m_rowBottomY[1][static_cast<size_t>(r71)]);
  // Bands of 2 × 0.4629 steps: 15.9 pixels, 16 or 17 rows after rounding.
  EXPECT_GE(L.m_minBandHeight, 16);
  EXPECT_LE(L.m_minBandHeight, 17);
}

TEST(SpectrumViewStaff, KeysGoToTheUpperOfTwoEqualRowsAndEmptyRowsHoldNothing) {
  CStaffLayout L;
  CStaffLayoutInput in;
  in.keyHeight = 6;
  in.rows.resize(3);
  in.rows[2].clef = CMusicClef(CMusicClef::bass, 0);
  calcStaffLayout(L, in);
  // C4 is 6 steps below the treble's middle line and 6 above the bass's.
  EXPECT_EQ(L.m_keyStaff[1][60 - 21], 0);
  EXPECT_EQ(L.m_keyStaffPos[1][60 - 21], -6);
  EXPECT_EQ(L.m_keyStaff[1][59 - 21], 2);
  // The second treble staff equals the first and gets no key.
  EXPECT_EQ(L.m_staffPosMin[1], 0);
  EXPECT_EQ(L.m_staffPosMax[1], -1);
  EXPECT_TRUE(L.m_staffBandTop[1].empty());
  EXPECT_EQ(L.m_staffPosMax[0] - L.m_staffPosMin[0] + 1, static_cast<int>(L.m_staffBandTop[0].size()));
}

TEST(SpectrumViewStaff, OnlyTheToneViewComputesIt) {
  Project p;
  CSpectrumViewModel& m = p.model;
  m.calcStaffLayout();
  EXPECT_TRUE(m.m_staffLayout.m_staffRefY.empty());
  m.setViewMode(1, 1);
  EXPECT_EQ(m.m_staffLayout.m_staffRefY.size(), 2u);  // the project's two rows
  EXPECT_DOUBLE_EQ(m.m_staffLayout.m_staffStep, 6 * 12.0 / 7);
}

// ---- Marks -------------------------------------------------------------

TEST(SpectrumViewMarks, MarkingAndBounds) {
  Project p;
  CSpectrumViewModel& m = p.model;
  int first = -5, last = -5;
  m.getMarkedTonesBounds(first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 0);
  const int a = p.addTone(2, {false, true, true, false});
  const int b = p.addTone(5, 3, 64, 1);
  m.setToneMarked(2, a, true);
  m.setToneMarked(2, a, true);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  EXPECT_EQ(m.m_markedTones[0], (CToneRange{2, a, 5, 0}));
  EXPECT_EQ(m.m_markedToneSegs[0], (CToneRange{3, 0, 4, 0}));
  m.setToneMarked(5, b, false);  // not marked: nothing
  m.setToneMarked(5, b, true);
  EXPECT_EQ(m.countMarkedTonesFlagged(1), 1);
  m.getMarkedTonesBounds(first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 7);
  m.setToneMarked(2, a, false);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  EXPECT_EQ(m.findMarkedTone(5, b), 0);
  EXPECT_EQ(m.m_markedToneSegs.size(), 1u);
}

TEST(SpectrumViewMarks, MarkTonesInRangeFilters) {
  Project p;
  CSpectrumViewModel& m = p.model;
  p.addTone(0, 3, 60, 0);   // inside
  p.addTone(1, 3, 70, 1);   // inside, voice 1
  p.addTone(2, 9, 62, 0);   // ends after the range
  p.addTone(1, 2, 90, 0);   // above the pitch range
  p.addTone(3, 2, 61, 5);   // voice 5 is not shown (unnamed)
  m.markTonesInRange(0, 5, 40, 80, nullptr);
  ASSERT_EQ(m.m_markedTones.size(), 2u);
  EXPECT_EQ(m.m_markedTones[0][0], 0);
  EXPECT_EQ(m.m_markedTones[1][0], 1);
  const std::vector<bool> filter{true, false};
  m.markTonesInRange(0, 5, 40, 80, &filter);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  EXPECT_EQ(m.m_markedTones[0][0], 0);
  // A hidden voice's tones leave the marks at the next update.
  m.markTonesInRange(0, 5, 40, 80, nullptr);
  m.m_voiceViewFlags[1].shown = 0;
  m.onUpdate(4);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  EXPECT_EQ(m.m_markedTones[0][0], 0);
  // Without hint 4 the marks go.
  m.onUpdate(0);
  EXPECT_TRUE(m.m_markedTones.empty());
}

TEST(SpectrumViewMarks, EnsureMarkedRangeAsksOnlyWithoutARange) {
  Project p;
  CSpectrumViewModel& m = p.model;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  m.m_rangeStart = 2;
  m.m_rangeEnd = 4;
  EXPECT_TRUE(m.ensureMarkedRange());
  EXPECT_TRUE(messages.shown().empty());
  m.m_rangeEnd = 2;
  messages.answer(IDCANCEL);
  EXPECT_FALSE(m.ensureMarkedRange());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
  EXPECT_FALSE(m.hasMarkedRange());
  messages.answer(IDOK);
  EXPECT_TRUE(m.ensureMarkedRange());
  EXPECT_EQ(m.m_rangeStart, 0);
  EXPECT_EQ(m.m_rangeEnd, 11);
  // A spectrum of one sample has no range to mark.
  Project one(1);
  ScopedMessageService scope2(messages);
  messages.answer(IDOK);
  EXPECT_FALSE(one.model.ensureMarkedRange());
}

TEST(SpectrumViewMarks, PaneModesPerView) {
  Project p;
  CSpectrumViewModel& m = p.model;
  EXPECT_FALSE(m.setRightPaneMode(4));  // the frequency view has 0..3
  EXPECT_TRUE(m.setRightPaneMode(2));
  EXPECT_EQ(m.m_rightPaneModeFreq, 2);
  EXPECT_FALSE(m.setRightPaneMode(2));
  m.setViewMode(1, -1);
  EXPECT_EQ(m.getRightPaneMode(), 4);
  EXPECT_TRUE(m.setBottomPaneMode(0));
  EXPECT_EQ(m.m_lowerPaneModeTone, 0);
  EXPECT_EQ(m.m_lowerPaneModeFreq, 1);
  EXPECT_TRUE(m.setBottomPaneMode(3));
  EXPECT_FALSE(m.setBottomPaneMode(4));
}

// ---- Data access -------------------------------------------------------

TEST(SpectrumViewData, ChannelModesOnAStereoSample) {
  Project p;
  CSpectrumViewModel& m = p.model;
  const std::vector<uint8_t> left{200, 200, 150, 254, 130};
  const std::vector<uint8_t> right{200, 200, 140, 254, 240};
  p.setAmpl(0, 3, left);
  p.setAmpl(1, 3, right);
  CSpecSample mix(p.doc.m_pSpectrum[0]->getSample(3));
  p.doc.m_pSpectrum[0]->getMonoSample(p.doc.m_pSpectrum[0]->getSample(3), p.doc.m_pSpectrum[1]->getSample(3), mix);
  // Intensity ratio within +-1 dB passes rows 1 and 3 (row 0 is DC).
  m.m_stereoFilterKind = 2;
  m.m_stereoFilterLo = -1.0;
  m.m_stereoFilterHi = 1.0;
  const std::vector<uint8_t> mixed = codesOf(mix);
  auto weighted = [&](bool pass5) {
    std::vector<uint8_t> v = mixed;
    for (size_t i = 0; i < v.size(); ++i) {
      const bool pass = i == 1 || i == 3;
      if (!pass5) v[i] = pass ? v[i] : 127;  // mode 4: weight 1 keeps, 0 silences
      else v[i] = pass ? 128 : static_cast<uint8_t>(std::min(v[i] + 1, 254));  // mode 5
    }
    return v;
  };
  struct Case {
    int mode;
    std::vector<uint8_t> expected;
    int first, last, single;
  } cases[] = {
      {0, mixed, 0, 1, -1}, {1, mixed, 0, 1, -1},          {2, left, 0, 0, 0},
      {3, right, 1, 1, 1},  {4, weighted(false), 0, 1, -1}, {5, weighted(true), 0, 1, -1},
  };
  for (const Case& c : cases) {
    m.m_channelDisplay = c.mode;
    CSpecSample out;
    m.getSpecSample(3, out, false);
    EXPECT_EQ(codesOf(out), c.expected) << "mode " << c.mode;
    int first = -1, last = -1;
    m.getChannelRange(first, last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(m.getSingleChannel(), c.single);
  }
  // Outside the spectrum: a silent sample of the frequency count.
  CSpecSample out;
  m.getSpecSample(12, out, false);
  EXPECT_EQ(codesOf(out), std::vector<uint8_t>(5, 127));
}

TEST(SpectrumViewData, PreviewAndMonoAndShortSecondChannel) {
  Project p;
  CSpectrumViewModel& m = p.model;
  p.setAmpl(0, 1, {127, 200, 127, 127, 127});
  m.m_channelDisplay = 2;
  m.m_previewOn = true;  // no dialog registered
  CSpecSample out;
  m.getSpecSample(1, out, true);
  EXPECT_EQ(out[1].amplCode, 200);
  m.m_previewDialog = [](int, int, CSpecSample& s) { s[1].amplCode = 10; };
  m.getSpecSample(1, out, true);
  EXPECT_EQ(out[1].amplCode, 10);
  m.getSpecSample(1, out, false);
  EXPECT_EQ(out[1].amplCode, 200);
  m.m_previewOn = false;
  m.getSpecSample(1, out, true);
  EXPECT_EQ(out[1].amplCode, 200);

  // The second channel holds fewer samples and rows: what it lacks is silent.
  p.doc.m_pSpectrum[1]->init(4, 3);
  m.m_channelDisplay = 3;
  m.getSpecSample(8, out, false);
  EXPECT_EQ(out.getSize(), 5);
  EXPECT_EQ(codesOf(out), std::vector<uint8_t>(5, 127));
  m.m_channelDisplay = 0;
  m.getSpecSample(1, out, false);
  EXPECT_EQ(out.getSize(), 5);

  // Mono: channel 0 whatever the mode; display 4 becomes 0.
  p.doc.m_nNumChan = 1;
  m.m_channelDisplay = 3;
  m.m_toneViewBg[1] = 4;
  m.getSpecSample(1, out, false);
  EXPECT_EQ(out[1].amplCode, 200);
  EXPECT_EQ(m.getSingleChannel(), 0);
  m.onUpdate(0);
  EXPECT_EQ(m.m_toneViewBg[1], 0);
}

TEST(SpectrumViewData, BeatRangeAround) {
  Project p;
  CSpectrumViewModel& m = p.model;
  // 2/4: bar lines every second beat, beats at 10, 20, ..., 300.
  p.doc.m_notationConfig.timeSignature.numerator = 2;
  for (int i = 0; i < 30; ++i) p.doc.m_beatList.beats.push_back({10 * (i + 1), i % 2, 0, i / 2});
  int first = 0, last = 0;
  m.getBeatRangeAround(155, 165, first, last);
  EXPECT_EQ(first, 14 - 10);  // beat 15 (at 160) back to its bar line 14, then 5 bars
  EXPECT_EQ(last, 16 + 10);
  // An empty stretch at the end ends at the last beat.
  m.getBeatRangeAround(500, 600, first, last);
  EXPECT_EQ(last, 29);
  EXPECT_EQ(first, 28 - 10);
  p.doc.m_beatList.beats.clear();
  m.getBeatRangeAround(0, 10, first, last);
  EXPECT_GT(first, last);
}

TEST(SpectrumViewData, ColourRamps) {
  Project p;
  CSpectrumViewModel& m = p.model;
  m.buildVoiceColorRamps();
  ASSERT_EQ(m.m_ampRamps.size(), 4u);
  EXPECT_EQ(m.m_ampRamps[0][0], 0xFFFFFFu);
  EXPECT_EQ(m.m_ampRamps[1][255], 0x008080u);  // teal as a pixel
  EXPECT_EQ(m.m_ampRamps[3][255], 0xFF0000u);  // red as a pixel
  ASSERT_EQ(m.m_voicePixelRamps.size(), 15u);
  ASSERT_EQ(m.m_voicePixelRamps[0].size(), 10u);
  // Voice 0 is red (COLORREF 0x0000FF).
  EXPECT_EQ(m.m_voicePixelRamps[0][0][255], 0xFF0000u);
  EXPECT_EQ(m.m_voiceColorRamps[0][1][0], 0xC8C8C8u);
  EXPECT_EQ(m.m_voiceColorRamps[0][0][255], 0x0000FFu);
  // Slot 14 goes to black as pixels and to red as COLORREF.
  EXPECT_EQ(m.m_voicePixelRamps[14][0][255], 0u);
  EXPECT_EQ(m.m_voiceColorRamps[14][3][255], 0x0000FFu);
  // Darkened ramps scale red and green, and keep blue.
  for (size_t v : {size_t(1), size_t(2)})
    for (size_t i : {size_t(0), size_t(100), size_t(255)}) {
      const uint32_t plain = m.m_voicePixelRamps[v][4][i], dark = m.m_voicePixelRamps[v][9][i];
      EXPECT_EQ(dark & 0xFF, plain & 0xFF);
      EXPECT_EQ((dark >> 16) & 0xFF, static_cast<uint32_t>(roundToInt(((plain >> 16) & 0xFF) * 200.0 / 255)));
    }
}

// ---- Window record -----------------------------------------------------

TEST(SpectrumViewRecord, StateSurvivesTheRecord) {
  Project p;
  CSpectrumViewModel& m = p.model;
  const int a = p.addTone(3, 2);
  p.addTone(3, 2, 62);  // a second start in sample 3
  const int b = p.addTone(3, 3, 64);
  p.addTone(2, 4, 70);  // passes sample 3 without starting there
  m.setViewMode(1, 1);
  m.m_samplesPerPixel = 4;
  m.m_keyHeightStaff = 12;
  m.m_rangeStart = 2;
  m.m_rangeEnd = 9;
  m.m_playCursor = 5;
  m.m_markerSamples[3] = 7;
  m.m_channelDisplay = 4;
  m.m_scrollPos = {3, 4, 5, 6, 7};
  m.m_carpetSound.threshold = 0.7;
  m.m_voiceViewFlags[2].soundOn = 0;
  m.setToneMarked(3, b, true);
  m.setToneMarked(3, a, true);

  p.host.scrollTo(0, 0);
  CSpektrumViewConf r;
  m.fillRecord(r);
  EXPECT_EQ(r.m_markedTones, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(r.m_markedToneCounts, (std::vector<int32_t>{2, 0}));

  Project q;
  for (int i = 0; i < 4; ++i) q.addTone(i == 3 ? 2 : 3, i == 3 ? 4 : 2 + (i == 2), 60 + 2 * i);
  q.model.applyRecord(r);
  const CSpectrumViewModel& n = q.model;
  EXPECT_EQ(n.m_viewMode, 1);
  EXPECT_EQ(n.m_toneBackground, 1);
  EXPECT_EQ(n.m_samplesPerPixel, 4);
  EXPECT_EQ(n.m_keyHeightStaff, 12);
  EXPECT_EQ(n.m_rangeStart, 2);
  EXPECT_EQ(n.m_rangeEnd, 9);
  EXPECT_EQ(n.m_playCursor, 5);
  EXPECT_EQ(n.m_markerSamples[3], 7);
  EXPECT_EQ(n.m_channelDisplay, 4);
  EXPECT_EQ(n.m_scrollPos, (std::array<int, 5>{3, 4, 5, 6, 7}));
  EXPECT_EQ(n.m_carpetSound.threshold, 0.7);
  EXPECT_EQ(n.m_voiceViewFlags[2].soundOn, 0);
  EXPECT_EQ(n.m_markedTones, m.m_markedTones);
  EXPECT_EQ(n.m_markedToneSegs, m.m_markedToneSegs);
  CSpektrumViewConf again;
  n.fillRecord(again);
  EXPECT_EQ(again, r);
}

TEST(SpectrumViewRecord, IndicesOfTheRecordAreClampedIntoTheSpectrum) {
  Project p;
  p.addTone(0, 2);
  CSpektrumViewConf r;
  r.m_rangeStart = 5;
  r.m_rangeEnd = 40;
  r.m_playCursor = -7;
  r.m_markerSamples[0] = 11;
  r.m_markerSamples[1] = 12;
  r.m_markerSamples[2] = -9;
  // Sample 0 has one tone start; ordinal 1 names nothing, sample 50 lies
  // outside the table.
  r.m_markedTones = {0, 0, 50, -1};
  r.m_markedToneCounts = {1, 0, 0, 0};
  r.m_samplesPerPixel = 0;
  r.m_channelDisplay = 9;
  r.m_stereoFilterLo = 1.0;
  r.m_stereoFilterHi = -1.0;
  p.model.applyRecord(r);
  const CSpectrumViewModel& m = p.model;
  EXPECT_EQ(m.m_rangeStart, 5);
  EXPECT_EQ(m.m_rangeEnd, 11);
  EXPECT_EQ(m.m_playCursor, 0);
  EXPECT_EQ(m.m_markerSamples[0], 11);
  EXPECT_EQ(m.m_markerSamples[1], -1);
  EXPECT_EQ(m.m_markerSamples[2], -1);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  EXPECT_EQ(m.m_markedTones[0], (CToneRange{0, 0, 1, 0}));
  EXPECT_EQ(m.m_samplesPerPixel, 1);
  EXPECT_EQ(m.m_channelDisplay, 0);
  EXPECT_LE(m.m_stereoFilterLo, m.m_stereoFilterHi);

  // The spectrum shrinks: the next update clamps again.
  p.model.m_markLine = 9;
  p.model.m_hoverSample = 10;
  p.model.m_markerSamples[5] = 4;
  for (auto& spec : p.doc.m_pSpectrum) spec->setSampleCount(4);
  p.model.onUpdate(4);
  EXPECT_EQ(m.m_rangeStart, 3);
  EXPECT_EQ(m.m_rangeEnd, 3);
  EXPECT_EQ(m.m_markLine, 3);
  EXPECT_EQ(m.m_hoverSample, 3);
  EXPECT_EQ(m.m_markerSamples[0], -1);
  EXPECT_EQ(m.m_markerSamples[5], -1);  // 4 is past the last sample
  EXPECT_EQ(m.m_markedTones.size(), 1u);

  // A tone table shorter than the spectrum is never read past.
  p.doc.toneTable()->setNumSamples(0);
  p.model.onUpdate(4);
  EXPECT_TRUE(m.m_markedTones.empty());
  p.model.markTonesInRange(0, 11, 0, 127, nullptr);
  EXPECT_TRUE(m.m_markedTones.empty());
  p.model.applyRecord(r);
  EXPECT_TRUE(m.m_markedTones.empty());
  CSpecSample s;
  p.model.getSpecSample(3, s, false);
  EXPECT_EQ(s.getSize(), 5);
}

TEST(SpectrumViewRecord, OlderRecordsNameTonesByTheirFirstCell) {
  Project p;
  const int a = p.addTone(4, 3);
  p.addTone(3, 3, 62);  // its cell in sample 4 is no first cell
  CSpektrumViewConf r;
  r.m_legacyMarkedTones = {{4, a, 0}, {4, 1, 0}, {99, 0, 0}};
  p.model.applyRecord(r);
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  EXPECT_EQ(p.model.m_markedTones[0], (CToneRange{4, a, 6, a}));
}

TEST(SpectrumViewRecord, FrequencyViewAtTheBottomIsStoredAsTheLimit) {
  Project p(1000);
  p.host.ch = 3;
  p.model.updateScrollSizes();
  p.host.scrollTo(10, 2);
  CSpektrumViewConf r;
  p.model.fillRecord(r);
  EXPECT_EQ(r.m_scroll[0].x, 10);
  EXPECT_EQ(r.m_scroll[0].y, -1);
  p.host.scrollTo(10, 1);
  p.model.fillRecord(r);
  EXPECT_EQ(r.m_scroll[0].y, 1);
}

// ---- View menu commands ------------------------------------------------

TEST(SpectrumViewCommands, GridsStripsAndMarkingAll) {
  Project p;
  CSpectrumViewModel& m = p.model;
  using M = CSpectrumViewModel;
  // The frequency grid: 1000 Hz when checked turns off; 100 Hz then on.
  m.doViewCommand(40029);
  EXPECT_EQ(m.m_freqGrid, (std::array<bool, 2>{true, false}));
  m.doViewCommand(40029);
  EXPECT_EQ(m.m_freqGrid, (std::array<bool, 2>{false, false}));
  m.doViewCommand(40030);
  EXPECT_EQ(m.m_freqGrid, (std::array<bool, 2>{false, true}));
  m.doViewCommand(40043);
  EXPECT_EQ(m.m_timeGrid, (std::array<bool, 4>{false, true, false, false}));
  // Strips off hides all three; on shows those not hidden by the user.
  m.m_stripHidden = {false, true, false};
  EXPECT_NE(m.doViewCommand(40036) & M::rebuildStripsAndSliders, 0);
  EXPECT_EQ(m.m_stripVisible, (std::array<bool, 3>{false, false, false}));
  m.doViewCommand(40036);
  EXPECT_EQ(m.m_stripVisible, (std::array<bool, 3>{true, false, true}));
  // The tempo curve needs beats; with Ctrl and Shift the second flag.
  EXPECT_EQ(m.doViewCommand(40039), 0);
  EXPECT_FALSE(m.m_showTempoCurve);
  p.doc.m_beatList.beats = {{0, 0, 0, 0}};
  m.doViewCommand(40039, true);
  EXPECT_TRUE(m.m_showTempoCurveAlt);
  EXPECT_FALSE(m.m_showTempoCurve);
  m.doViewCommand(57642);
  EXPECT_TRUE(m.hasMarkedRange());
  EXPECT_EQ(m.m_rangeEnd, 11);
  EXPECT_EQ(m.doViewCommand(40999), 0);
  EXPECT_FALSE(M::hasViewCommand(40999));
}

TEST(SpectrumViewCommands, EntriesFollowTheView) {
  Project p;
  CSpectrumViewModel& m = p.model;
  struct Case {
    int id;
    bool toneView;
    bool enabled, checked;
  } cases[] = {
      {40017, false, true, true},   {40017, true, true, false},  {40026, false, true, true},
      {40026, true, false, true},   {40025, false, false, true}, {40033, true, true, false},
      {40033, false, false, false}, {40034, false, false, false}, {40039, false, false, false},
      {40041, false, true, false},  {40042, false, true, true},
  };
  for (const Case& c : cases) {
    m.setViewMode(c.toneView ? 1 : 0, 0);
    bool enabled = false, checked = false;
    ASSERT_TRUE(m.updateViewCommand(c.id, enabled, checked)) << c.id;
    EXPECT_EQ(enabled, c.enabled) << c.id;
    EXPECT_EQ(checked, c.checked) << c.id;
  }
  bool e = false, c = false;
  EXPECT_FALSE(m.updateViewCommand(57642, e, c));  // no update handler
  // A recovery binding enables the changed samples.
  p.doc.m_bContentOutside = 1;
  m.setViewMode(0, -1);
  m.updateViewCommand(40025, e, c);
  EXPECT_TRUE(e);
}

TEST(SpectrumViewCommands, ToneClipboardEntriesFollowTheMarks) {
  Project p;
  CSpectrumViewModel& m = p.model;
  bool filled = true;
  spectrumViewHooks().toneClipboardFilled = [&] { return filled; };
  auto state = [&](int id) {
    bool enabled = false, checked = false;
    EXPECT_TRUE(m.updateViewCommand(id, enabled, checked)) << id;
    return enabled;
  };
  // The frequency view never takes tones, even with a filled clipboard.
  m.setToneMarked(2, p.addTone(2, 3), true);
  m.m_markLine = 4;
  m.setViewMode(0, -1);
  EXPECT_FALSE(state(40009) || state(40010) || state(40011) || state(40031));
  m.setViewMode(1, 0);
  EXPECT_TRUE(state(40009) && state(40010) && state(40011) && state(40031));
  // Paste needs the marking line and a filled clipboard; cut and copy marks.
  m.m_markLine = -1;
  EXPECT_FALSE(state(40011));
  m.m_markLine = 4;
  filled = false;
  EXPECT_FALSE(state(40011));
  m.clearMarkedTones();
  EXPECT_FALSE(state(40009) || state(40010));
  spectrumViewHooks() = {};
  filled = true;
  EXPECT_FALSE(state(40011));
}

TEST(SpectrumViewCommands, ToneClipboardEntriesGoToTheScoresChordSelection) {
  Project p;
  CSpectrumViewModel& m = p.model;
  bool selected = true;
  std::vector<int> passed;
  spectrumViewHooks().scoreChordSelected = [&](const CSpectrumViewModel&) { return selected; };
  spectrumViewHooks().scoreChordCommand = [&](CSpectrumViewModel&, int id) { passed.push_back(id); };
  // Even in the frequency view without marks.
  m.setViewMode(0, -1);
  for (int id : {40009, 40010, 40011}) {
    bool enabled = false, checked = false;
    m.updateViewCommand(id, enabled, checked);
    EXPECT_TRUE(enabled) << id;
    m.doViewCommand(id);
  }
  EXPECT_EQ(passed, (std::vector<int>{40192, 40194, 40196}));
  // Without a selection the tones are the clipboard's again.
  selected = false;
  m.setViewMode(1, 0);
  m.setToneMarked(2, p.addTone(2, 3), true);
  m.doViewCommand(40010);
  EXPECT_EQ(passed.size(), 3u);
  spectrumViewHooks() = {};
}

TEST(SpectrumViewCommands, MarkedRangeInSeconds) {
  Project p;  // 12 samples of 10 ms
  CSpectrumViewModel& m = p.model;
  struct Case {
    bool marked;
    int start, end;
    double expectStart, expectEnd;  // what the dialog shows
    double answerStart, answerEnd;  // what it returns
    int newStart, newEnd;
  } cases[] = {
      {true, 2, 5, 0.02, 0.05, 0.031, 0.0449, 3, 4},
      {false, 2, 5, -DBL_MAX, -DBL_MAX, 0.0, 0.11, 0, 11},
      // Beyond the end and before the start: the last and the first sample.
      {true, 0, 0, 0.0, 0.0, -5.0, 1e300, 0, 11},
  };
  for (const Case& c : cases) {
    m.m_rangeMarkOn = c.marked;
    m.m_rangeStart = c.start;
    m.m_rangeEnd = c.end;
    double shownStart = 0, shownEnd = 0;
    spectrumViewHooks().markedRange = [&](double& s, double& e) {
      shownStart = s;
      shownEnd = e;
      s = c.answerStart;
      e = c.answerEnd;
      return true;
    };
    EXPECT_EQ(m.doViewCommand(40014), CSpectrumViewModel::repaint | CSpectrumViewModel::refreshAmpl);
    EXPECT_DOUBLE_EQ(shownStart, c.expectStart);
    EXPECT_DOUBLE_EQ(shownEnd, c.expectEnd);
    EXPECT_TRUE(m.m_rangeMarkOn);
    EXPECT_EQ(m.m_rangeStart, c.newStart);
    EXPECT_EQ(m.m_rangeEnd, c.newEnd);
  }
  // Cancel changes nothing.
  spectrumViewHooks().markedRange = [](double& s, double&) {
    s = 0.1;
    return false;
  };
  EXPECT_EQ(m.doViewCommand(40014), 0);
  EXPECT_EQ(m.m_rangeStart, 0);
  // Not a number or infinite: refused, nothing changes.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    spectrumViewHooks().markedRange = [bad](double& s, double& e) {
      s = 0.02;
      e = bad;
      return true;
    };
    EXPECT_EQ(m.doViewCommand(40014), 0) << bad;
    EXPECT_EQ(m.m_rangeStart, 0);
    EXPECT_EQ(m.m_rangeEnd, 11);
  }
  spectrumViewHooks() = {};
}

TEST(SpectrumViewCommands, ToneViewBackgroundAndBarLineDialogs) {
  Project p(12, 1);
  CSpectrumViewModel& m = p.model;
  std::array<int, 4> answer{1, 2, 2, 10};
  bool stereoShown = true;
  spectrumViewHooks().toneViewBackground = [&](std::array<int, 4>& v, bool stereo) {
    stereoShown = stereo;
    v = answer;
    return true;
  };
  // OK without a change leaves the caches alone.
  EXPECT_EQ(m.doViewCommand(40031), 0);
  EXPECT_FALSE(stereoShown);
  answer = {2, 0, 3, 4};
  using M = CSpectrumViewModel;
  // The tone-view profiles of the old background are dropped.
  EXPECT_EQ(m.doViewCommand(40031), M::clearToneCache | M::repaintResetCache | M::repaintResetScore | M::refreshAmpl);
  EXPECT_EQ(m.m_toneViewBg, answer);

  int opened = 0;
  spectrumViewHooks().barLineView = [&](CSpectrumViewModel& view) {
    ++opened;
    EXPECT_EQ(view.m_barLineHit, -1);
    EXPECT_FALSE(view.m_barLineDragging);
    view.m_barLineView[3] = 99;
  };
  m.m_barLineHit = 3;
  m.m_barLineDragging = true;
  m.doViewCommand(40040);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(m.m_barLineView[3], 99);
  spectrumViewHooks() = {};
}
