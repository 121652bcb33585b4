// Every kind of undo step the program records, recorded through the command
// a user runs, its undo file kept on disk and cut short: the undo is refused
// and says why, the whole project is as the command left it, also after a
// save and a reopen, and the file as written brings the project back, window
// record and all, byte for byte as it was saved before the command.
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "documents/WaveDok.h"
#include "documents/WaveEdit.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "platform/NotifyTarget.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/BarLineCommands.h"
#include "views/spectrum/model/BoxCommands.h"
#include "views/spectrum/model/ChordBar.h"
#include "views/spectrum/model/NoteDisplayCommand.h"
#include "views/spectrum/model/RecognitionCommands.h"
#include "views/spectrum/model/SpectrumFilters.h"
#include "views/spectrum/model/SpectrumPropsCommand.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneEdit.h"
#include "views/spectrum/model/tests/TestProject.h"
#include "testsupport/AllocFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using UndoBytes = std::vector<uint8_t>;

// Everything a document holds: its file's bytes, what it keeps beside the
// file, and whether it is modified.
struct UndoDocState {
  UndoBytes file, beside;
  bool modified = false;
  bool operator==(const UndoDocState&) const = default;
};

UndoBytes fileBytesOf(CDocument& doc) {
  CMemFile f;
  {
    CArchive ar(f, CArchive::store);
    doc.Serialize(ar);
  }
  return f.data();
}

UndoBytes bytesOfFile(const std::filesystem::path& path) {
  CDiskFile f;
  if (!f.open(path.string(), CDiskFile::modeRead)) return {};
  UndoBytes bytes(static_cast<size_t>(f.getLength()));
  if (!bytes.empty() && f.read(bytes.data(), bytes.size()) != bytes.size()) return {};
  return bytes;
}

// Where two files part, for a failure that names it.
std::string difference(const UndoBytes& a, const UndoBytes& b) {
  size_t first = std::min(a.size(), b.size()), count = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) first = std::min(first, i), ++count;
  return std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes, " + std::to_string(count) +
         " differ, the first at " + std::to_string(first);
}

// A view that counts what it hears: the coming change and the updates.
class HearingView : public CView, public CNotifyTarget {
 public:
  void OnUpdate(CView*, LPARAM, void*) override { ++updates; }
  CNotifyTarget* getNotifyTarget() override { return this; }
  void postMessage(unsigned, WPARAM, LPARAM) override {}
  LRESULT sendMessage(unsigned msg, WPARAM, LPARAM) override {
    if (msg == WM_DOC_CONTENT_CHANGING) ++changing;
    return 0;
  }
  int changing = 0, updates = 0;
};

// A document of either kind with its steps in undo files, as the undo road
// sees it.
class UndoRoad {
 public:
  UndoRoad() = default;
  UndoRoad(const UndoRoad&) = delete;
  UndoRoad& operator=(const UndoRoad&) = delete;
  virtual ~UndoRoad() = default;
  virtual CDocument& document() = 0;
  virtual UndoDocState state() = 0;
  // The Edit menu's undo: false when it failed, with what the box said.
  virtual bool undo(std::string& message) = 0;
  // Saved through the document's own save and opened again: the file's
  // bytes of the project opened.
  virtual UndoBytes reopened(const std::filesystem::path& path) = 0;
  // The marks of the document's windows set aside (no range, cursor,
  // markers or marked tones): an undo that runs out of memory after the
  // document is restored may leave them as the update clamped them.
  virtual void forgetMarks() {}
  // The bytes the document's own save writes.
  UndoBytes saved(const std::filesystem::path& path) {
    EXPECT_TRUE(document().OnSaveDocument(path.string()));
    return bytesOfFile(path);
  }

  std::string topFile() {
    const void* doc = &document();
    const CUndoEntry* e = docUndoCache().getEntry(doc, docUndoCache().getStepCount(doc) - 1);
    return e ? e->fileName : std::string();
  }

  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  HearingView view;

 protected:
  void keepStepsInFiles() {
    docUndoCache().unregisterDoc(&document());
    docUndoCache().registerDoc(&document(), true);
  }
};

constexpr int kUndoSamples = 1050;
constexpr int kUndoFrqs = 9;

struct UndoHost : CSpectrumViewHost {
  int clientWidth() const override { return 400; }
  int clientHeight() const override { return 200; }
};

// The spectrum window as the document sees it: its updates, window record
// and marks are the model's.
class ModelWindow : public CView, public CSpektrumWindowOwner {
 public:
  explicit ModelWindow(CSpectrumViewModel& model) : m_model(model) {}
  void OnUpdate(CView*, LPARAM hint, void*) override { m_model.onUpdate(static_cast<int>(hint)); }
  CNotifyTarget* getNotifyTarget() override { return nullptr; }
  void saveWindowLayout(CSpektrumViewConf& conf) override { m_model.fillRecord(conf); }
  void saveMarks(CSpektrumWindowMarks& marks) const override { m_model.saveMarks(marks); }
  void restoreMarks(const CSpektrumWindowMarks& marks, int editedLength) override {
    m_model.restoreMarks(marks, editedLength);
  }

 private:
  CSpectrumViewModel& m_model;
};

// A stereo project of 1050 samples, 100 a second, with distinct points, the
// times of frames that started on a grid of three wave samples, 21 tones
// with wave lines (the eleventh over samples 500 to 539), four fixed bar
// lines, three chord symbols, boxes, rhythm curves and the flags kept beside
// the file; the window on the tone view with the whole spectrum marked, three
// tones marked, the play cursor and two markers near the end.
class SpectrumRoad : public UndoRoad {
 public:
  SpectrumRoad() {
    modeltest::fillStereoProject(doc, kUndoSamples, kUndoFrqs);
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < kUndoSamples; ++s)
        doc.m_pSpectrum[c]->getSample(s).setTime(roundToInt(s * 80.0) / 3 * 3 / 8000.0);
    CToneTable& table = *doc.toneTable();
    for (int i = 0; i < 21; ++i) {
      int first = 0;
      const double pitch = 48 + i;
      modeltest::insertTone(table, 50 * i, 40, 48 + i, i % 3, {{0, 50 * i, 50 * i + 39, [pitch](int) { return pitch; }}},
                            2, first, 60 + i);
    }
    doc.m_fixedBarLines = {{100, 0, 0}, {400, 3, 0}, {700, 0, 0}, {1000, 0, 0}};
    doc.m_chordSymbols = {{100, CChordSymbol(2, 0, 0)}, {600, CChordSymbol(2, 7, 7)}, {900, CChordSymbol(2, 5, 5)}};
    doc.m_profileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2", "Soll 3", "Soll 4", "Soll 5"};
    for (int family = 0; family < 2; ++family)
      for (int first : {200, 510, 800}) {
        CSpecBoxHandle h;
        h.first = first;
        h.end = first + 60;
        h.low = 2;
        h.high = family ? 400 : 6;
        if (family) h.box = createToneViewBox(1);
        else h.box = createFreqViewBox(1);
        (family ? doc.m_toneBoxes : doc.m_freqBoxes)[1][1].push_back(std::move(h));
      }
    doc.m_rhythmCurves.assign(CSpektrumDok::kRhythmCurves, std::vector<float>(kUndoSamples));
    for (int s = 0; s < kUndoSamples; ++s) doc.m_rhythmCurves[0][static_cast<size_t>(s)] = static_cast<float>(s % 17);
    for (auto& flags : doc.m_changedSamples) flags.assign(kUndoSamples, 0);
    for (int s = 0; s < kUndoSamples; s += 5) doc.m_changedSamples[0][static_cast<size_t>(s)] = 1;
    doc.m_carpetComputed.assign(kUndoSamples, 1);
    // In the form a project has once opened (voice names and channels
    // repaired, beat and chord lists made).
    CMemFile file(fileBytesOf(doc));
    CArchive ar(file, CArchive::load);
    doc.Serialize(ar);
    model.setDocument(&doc);
    model.resetState();
    model.setHost(&host);
    model.m_viewMode = 1;
    model.m_editProfile = 1;
    model.m_barLineView[0] = 1;
    markRange(0, kUndoSamples - 1);
    for (int s : {100, 500, 1000}) markTone(s);
    model.m_playCursor = 1040;
    model.m_markerSamples[39] = 1045;
    model.m_markerSamples[40] = 200;
    resetHooks();
    spectrumPropsHooks().settings = [this] { return &settings; };
    toneEditHooks().settings = [this] { return &settings; };
    toneEditHooks().toneClipboard = [this] { return &toneClip; };
    barLineHooks().settings = [this] { return &settings; };
    keepStepsInFiles();
    doc.SetModifiedFlag(false);
    doc.AddView(&view);
    doc.AddView(&window);
  }
  ~SpectrumRoad() override {
    doc.RemoveView(&window);
    doc.RemoveView(&view);
    docUndoCache().clearDoc(&doc);
    resetHooks();
  }

  CDocument& document() override { return doc; }
  void forgetMarks() override {
    model.clearMarkedTones();
    model.m_rangeStart = model.m_rangeEnd = model.m_playCursor = 0;
    model.m_markerSamples.fill(-1);
  }
  UndoDocState state() override {
    doc.fillWindowRecords();
    UndoDocState st{fileBytesOf(doc), {}, doc.IsModified()};
    for (const auto* flags : {&doc.m_changedSamples[0], &doc.m_changedSamples[1], &doc.m_carpetComputed}) {
      st.beside.push_back(0xff);
      st.beside.insert(st.beside.end(), flags->begin(), flags->end());
    }
    return st;
  }
  bool undo(std::string& message) override {
    const bool done = docUndoCache().undo(&doc);
    message = docUndoCache().getLastError();
    return done;
  }
  UndoBytes reopened(const std::filesystem::path& path) override {
    EXPECT_TRUE(doc.OnSaveDocument(path.string()));
    CSpektrumDok back;
    EXPECT_TRUE(back.OnOpenDocument(path.string()));
    return fileBytesOf(back);
  }

  // The tone starting at sample s marked, as a click marks it.
  void markTone(int s) {
    for (int c = 0; c < doc.toneTable()->getSample(s).getNumTones(); ++c)
      if (doc.toneTable()->getSample(s).cells[static_cast<size_t>(c)].prev < 0) model.setToneMarked(s, c, true);
  }
  void markRange(int first, int last) {
    model.m_rangeMarkOn = true;
    model.m_rangeStart = first;
    model.m_rangeEnd = last;
  }
  // Eigenschaften answered with OK after edit.
  bool properties(std::function<void(CSpectrumPropsValues&)> edit) {
    spectrumPropsHooks().properties = [edit](const CSpektrumDok&, CSpectrumPropsValues& v) {
      edit(v);
      return true;
    };
    spectrumPropsHooks().channelFormat = [](bool, int& mode) { return mode = 0, true; };
    return spectrumPropertiesCommand(model);
  }

  CSpektrumDok doc;
  CSpectrumViewModel model;
  ModelWindow window{model};
  UndoHost host;
  CSpektrumSettings settings;
  CFilterDialogHooks filterHooks;
  CSpectrumFilterCommands filters{model, settings, filterHooks};
  CBoxDuplicateDlgConf boxTarget, boxesTarget;
  CBoxCommands boxes{model, boxTarget, boxesTarget};
  std::vector<CToneClipNote> toneClip;
  std::vector<CChordClip> chordClip;

 private:
  static void resetHooks() {
    spectrumPropsHooks() = {};
    toneEditHooks() = {};
    barLineHooks() = {};
    noteDisplayHooks() = {};
    recognitionHooks() = {};
    boxDialogHooks() = {};
  }
};

// A stereo pool of 8000 samples at 8000 Hz whose samples are all distinct
// codes, made from a sound file.
class WaveRoad : public UndoRoad {
 public:
  WaveRoad() {
    doc.m_nNumChan = 2;
    for (int c = 0; c < 2; ++c) {
      CWavePool& p = *doc.m_pPool[c];
      p.setSampleRate(8000);
      p.setSize(8000);
      for (int i = 0; i < 8000; ++i) p[i] = static_cast<float>((i * 3 - 12000 * c) / 32768.0);
    }
    doc.m_dStdPitch = 442.0;
    doc.m_strSrcName = "a.wav";
    doc.m_nDeriveMode = CWaveDok::kWholeFile;
    keepStepsInFiles();
    doc.SetModifiedFlag(false);
    doc.AddView(&view);
  }
  ~WaveRoad() override { doc.RemoveView(&view); }

  CDocument& document() override { return doc; }
  UndoDocState state() override { return {fileBytesOf(doc), {}, doc.IsModified()}; }
  bool undo(std::string& message) override {
    const size_t shown = messages.shown().size();
    const bool done = waveUndo(doc);
    if (messages.shown().size() > shown) message = messages.shown().back().text;
    return done;
  }
  UndoBytes reopened(const std::filesystem::path& path) override {
    EXPECT_TRUE(doc.OnSaveDocument(path.string()));
    CWaveDok back;
    EXPECT_TRUE(back.OnOpenDocument(path.string()));
    return fileBytesOf(back);
  }

  static CWaveEditRange range(int start, int end) {
    CWaveEditRange r;
    r.firstChan = 0;
    r.lastChan = 1;
    r.active = true;
    r.start = start;
    r.end = end;
    return r;
  }
  bool properties(std::function<void(CWavePoolProps&)> edit, int mode = 0) {
    CWavePoolProps props = waveGetProperties(doc);
    edit(props);
    return waveSetProperties(doc, props, mode);
  }

  CWaveDok doc;
  CWaveClipboard clip;
};

struct UndoCase {
  const char* name;
  // Its data in the undo file (else in the step).
  bool inFile;
  // The project as the user has it before the command: what is marked.
  std::function<std::unique_ptr<UndoRoad>()> make;
  std::function<void(UndoRoad&)> record;
};

using SpectrumStep = std::function<void(SpectrumRoad&)>;

UndoCase spectrumCase(const char* name, bool inFile, SpectrumStep select, SpectrumStep record) {
  return {name, inFile,
          [select] {
            auto road = std::make_unique<SpectrumRoad>();
            if (select) select(*road);
            return road;
          },
          [record](UndoRoad& r) { record(static_cast<SpectrumRoad&>(r)); }};
}

UndoCase spectrumCase(const char* name, bool inFile, SpectrumStep record) {
  return spectrumCase(name, inFile, {}, std::move(record));
}

UndoCase waveCase(const char* name, std::function<void(WaveRoad&)> record) {
  return {name, true, [] { return std::make_unique<WaveRoad>(); },
          [record](UndoRoad& r) { record(static_cast<WaveRoad&>(r)); }};
}

const std::vector<UndoCase>& undoCases() {
  static const std::vector<UndoCase> cases = {
      spectrumCase("Lautstärke", true,
               [](SpectrumRoad& r) {
                 // The filters work in the frequency view; the command would switch to it.
                 r.model.setViewMode(0, -1);
                 r.markRange(300, 560);
               },
               [](SpectrumRoad& r) {
                 r.filterHooks.volume = [](CVolumeDlgConf& c) { return c.m_dFactor = 0.25, true; };
                 ASSERT_TRUE(r.filters.run(40048));
               }),
      spectrumCase("Time-Stretching", true,
               [](SpectrumRoad& r) {
                 r.filterHooks.timeStretch = [](CTimeStretchDlgConf& c) { return c.m_dFactor = 1.5, true; };
                 ASSERT_TRUE(r.filters.run(40054));
               }),
      spectrumCase("Pitch-Shifting", true,
               [](SpectrumRoad& r) {
                 // The filters work in the frequency view; the command would switch to it.
                 r.model.setViewMode(0, -1);
                 r.markRange(200, 420);
               },
               [](SpectrumRoad& r) {
                 r.filterHooks.pitchShift = [](CPitchShiftDlgConf& c, int, int) { return c.m_dSemitones = 3.0, true; };
                 ASSERT_TRUE(r.filters.run(40056));
               }),
      spectrumCase("Töne löschen", true,
               [](SpectrumRoad& r) {
                 r.model.clearMarkedTones();
                 r.markTone(500);
                 r.markTone(550);
               },
               [](SpectrumRoad& r) { ASSERT_TRUE(deleteTonesCommand(r.model, false)); }),
      spectrumCase("Lautstärke von Midi-Noten ändern", true,
               [](SpectrumRoad& r) {
                 r.model.clearMarkedTones();
                 for (int s = 0; s < kUndoSamples; s += 50) r.markTone(s);
               },
               [](SpectrumRoad& r) {
                 toneEditHooks().midiNoteVolume = [](CMidiNoteVolumeDlgConf& c) {
                   c.m_nMode = 1;
                   c.m_dFactor = 1.0;
                   c.m_nOffset = 30;
                   return true;
                 };
                 ASSERT_TRUE(midiNoteVolumeCommand(r.model));
               }),
      spectrumCase("Stimme von Ton ändern", false,
               [](SpectrumRoad& r) {
                 r.model.m_contextToneOnly = true;
                 r.model.m_toneHit = 1;
                 r.model.m_hoverTone = {150, 0};
                 ASSERT_TRUE(changeToneVoice(r.model, 2));
               }),
      spectrumCase("Stimmung verändern", true, [](SpectrumRoad& r) { r.model.applyTuning(466.16); }),
      spectrumCase("Neue Box einfügen", false, [](SpectrumRoad& r) { ASSERT_TRUE(r.boxes.insertNewBox(1)); }),
      spectrumCase("Boxen löschen", false,
               [](SpectrumRoad& r) {
                 r.model.m_viewMode = 0;
                 r.markRange(150, 900);
               },
               [](SpectrumRoad& r) {
                 ScriptedMessageService yes;
                 ScopedMessageService scope(yes);
                 yes.answer(IDYES);
                 ASSERT_TRUE(r.boxes.deleteRange());
               }),
      spectrumCase("Stimme konfigurieren", false,
               [](SpectrumRoad& r) {
                 recognitionHooks().voiceOptions = [](std::vector<CSpektrumVoice>& voices, int voice, int, bool) {
                   voices[static_cast<size_t>(voice)].name = "Geige";
                   return true;
                 };
                 ASSERT_TRUE(configureVoice(r.model, 4, -2));
               }),
      spectrumCase("Notendarstellung konfigurieren", false,
               [](SpectrumRoad& r) {
                 noteDisplayHooks().dialog = [](CNotationConfig& n, CNoteViewConf&, CStaffViewConf&) {
                   n.timeSignature.numerator = 3;
                   return true;
                 };
                 ScriptedMessageService told;
                 ScopedMessageService scope(told);
                 ASSERT_TRUE(noteDisplayCommand(r.model));
               }),
      spectrumCase("Neuer fester Taktstrich", false,
               [](SpectrumRoad& r) {
                 r.model.m_markLine = 250;
                 ASSERT_TRUE(newFixedBarLineCommand(r.model));
               }),
      spectrumCase("Einstellungen automatische Taktstriche", false,
               [](SpectrumRoad& r) {
                 barLineHooks().autoBarLines = [](CBarLineAutoConf& conf, bool&) {
                   conf.maxTempoChangeBars = 33;
                   conf.adaptToSound = 0;
                   return true;
                 };
                 ASSERT_TRUE(autoBarLinesCommand(r.model));
               }),
      spectrumCase("Akkord löschen", false,
               [](SpectrumRoad& r) {
                 CChordBarSel sel;
                 for (int s = 600; s < 700 && sel.hoveredChord != 1; ++s) sel = chordBarSelAt(r.doc, s);
                 ASSERT_TRUE(runChordCommand(40197, r.doc, r.model, r.chordClip, sel));
               }),
      spectrumCase("Eigenschaften: kürzer", true,
               [](SpectrumRoad& r) { ASSERT_TRUE(r.properties([](CSpectrumPropsValues& v) { v.size = 1045; })); }),
      spectrumCase("Eigenschaften: kürzer durch einen Ton, Taktstriche und Akkorde", true,
               [](SpectrumRoad& r) { ASSERT_TRUE(r.properties([](CSpectrumPropsValues& v) { v.size = 525; })); }),
      spectrumCase("Eigenschaften: Kammerton 440 -> 466,16 mit Transposition", true,
               [](SpectrumRoad& r) {
                 ASSERT_TRUE(r.properties([](CSpectrumPropsValues& v) {
                   v.stdPitch = 466.16;
                   v.transpose = 1;
                 }));
               }),
      spectrumCase("Eigenschaften: mono, kürzer, andere Rate", true,
               [](SpectrumRoad& r) {
                 ASSERT_TRUE(r.properties([](CSpectrumPropsValues& v) {
                   v.format = 0;
                   v.size = 700;
                   v.sampleRate = 50.0;
                 }));
               }),
      waveCase("Pool-Signal ausschneiden",
           [](WaveRoad& r) {
             auto range = WaveRoad::range(1000, 5999);
             ASSERT_TRUE(waveCut(r.doc, range, r.clip));
           }),
      waveCase("Pool-Signal einfügen",
           [](WaveRoad& r) {
             auto range = WaveRoad::range(100, 199);
             ASSERT_TRUE(waveCopy(r.doc, range, r.clip));
             range = WaveRoad::range(2000, 2999);
             CWavePasteDlgConf conf;
             conf.m_nMode = 2;
             ASSERT_TRUE(wavePaste(r.doc, range, r.clip, conf));
           }),
      waveCase("Auf Bereich beschneiden",
           [](WaveRoad& r) {
             auto range = WaveRoad::range(1000, 1999);
             ASSERT_TRUE(waveCrop(r.doc, range));
           }),
      waveCase("Lautstärke",
           [](WaveRoad& r) {
             CWaveVolumeDlgConf half;
             half.m_dFactor = 0.5;
             ASSERT_TRUE(waveVolume(r.doc, WaveRoad::range(10, 4009), half));
           }),
      waveCase("Eigenschaften: mono, kürzer, andere Rate",
           [](WaveRoad& r) {
             ASSERT_TRUE(r.properties([](CWavePoolProps& p) {
               p.channelFormat = 0;
               p.size = 6000;
               p.sampleRate = 4000;
               p.stdPitch = 440.0;
             }));
           }),
      waveCase("Eigenschaften: kürzer", [](WaveRoad& r) {
        ASSERT_TRUE(r.properties([](CWavePoolProps& p) { p.size = 3000; }));
      }),
  };
  return cases;
}

// The undo file holds the step's data from its start, then zeros up to the
// size asked for: the data ends at the last byte that is not zero, or later.
size_t undoDataEnd(const std::string& file) {
  CDiskFile f;
  if (!f.open(file, CDiskFile::modeRead)) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(f.getLength()));
  if (!bytes.empty() && f.read(bytes.data(), bytes.size()) != bytes.size()) return 0;
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes.size();
}

class UndoStepsTest : public ::testing::Test {
 protected:
  UndoStepsTest() : m_undo(100000, 100000, m_folder.path().string()) {}

  // The project after the command, its one step recorded and the project
  // saved since, so that an undo that changed anything shows.
  std::unique_ptr<UndoRoad> recorded(const UndoCase& c) {
    std::unique_ptr<UndoRoad> road = c.make();
    c.record(*road);
    EXPECT_EQ(docUndoCache().getStepCount(&road->document()), 1);
    road->document().SetModifiedFlag(false);
    return road;
  }

  modeltest::TempFolder m_folder{"undo-steps"};
  modeltest::TempFolder m_saves{"undo-steps-saved"};
  ScopedUndoSettings m_undo;
};

// The stored bytes of the document's newest step, on disk or in memory.
UndoBytes storedStep(UndoRoad& road) {
  const void* doc = &road.document();
  const CUndoEntry* e = docUndoCache().getEntry(doc, docUndoCache().getStepCount(doc) - 1);
  if (!e) return {};
  if (e->memFile) return e->memFile->data();
  std::ifstream in(e->fileName, std::ios::binary);
  return UndoBytes(std::istreambuf_iterator<char>(in), {});
}

// Overwrites stored bytes from `at` on; the length stays.
void damageStepInPlace(UndoRoad& road, size_t at, const UndoBytes& bytes) {
  const void* doc = &road.document();
  const CUndoEntry* e = docUndoCache().getEntry(doc, docUndoCache().getStepCount(doc) - 1);
  ASSERT_NE(e, nullptr);
  if (e->memFile) {
    e->memFile->seek(at);
    e->memFile->write(bytes.data(), bytes.size());
    return;
  }
  std::fstream f(e->fileName, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
UndoBytes undoBytesOf(T v) {
  UndoBytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// What the user does next with the project the undo left: Pitch-Shifting
// and Time-Stretching over all of it, or a volume change over the pool.
void editAfterUndo(UndoRoad& road) {
  if (auto* r = dynamic_cast<SpectrumRoad*>(&road)) {
    r->model.m_viewMode = 0;
    r->markRange(0, r->doc.getNumSamples() - 1);
    r->filterHooks.pitchShift = [](CPitchShiftDlgConf& c, int, int) { return c.m_dSemitones = 2.0, true; };
    r->filterHooks.timeStretch = [](CTimeStretchDlgConf& c) { return c.m_dFactor = 0.75, true; };
    EXPECT_TRUE(r->filters.run(40056));
    EXPECT_TRUE(r->filters.run(40054));
  } else if (auto* w = dynamic_cast<WaveRoad*>(&road)) {
    CWaveVolumeDlgConf half;
    half.m_dFactor = 0.5;
    EXPECT_TRUE(waveVolume(w->doc, WaveRoad::range(0, w->doc.m_pPool[0]->getSize() - 1), half));
  }
}

// The beat and chord lists as the project's state makes them, or empty:
// what an undo leaves when memory for them ran out.
void expectDerivedListsConsistent(UndoRoad& road) {
  auto* r = dynamic_cast<SpectrumRoad*>(&road);
  if (!r) return;
  CSpektrumDok& doc = r->doc;
  const std::vector<CBeatEntry> beats = doc.m_beatList.beats;
  const std::vector<int32_t> chordAt = doc.m_chordList.sampleEntry;
  const size_t chords = doc.m_chordList.entries.size();
  doc.calcBeatList();
  doc.calcChordList();
  if (beats.empty() && chordAt.empty() && chords == 0) return;
  EXPECT_EQ(beats, doc.m_beatList.beats);
  EXPECT_EQ(chordAt, doc.m_chordList.sampleEntry);
  EXPECT_EQ(chords, doc.m_chordList.entries.size());
}

// Every step of the table, its stored data damaged in place with their
// length kept, on disk and in memory. On disk the checksum refuses any
// change. In memory, where nothing tells a change, what the step reads
// must be what a project holds: a point count or a sample time that the
// project's loader refuses is refused, and whatever is taken saves into a
// project that opens again as the same one and takes the next edit.
TEST_F(UndoStepsTest, AStepDamagedInPlaceIsRefusedOrLeavesAProjectThatOpensAndEdits) {
  const std::string refused = "Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n";
  // The times the spectra held before any edit: a stored time is found by
  // its bytes.
  std::vector<UndoBytes> times;
  {
    SpectrumRoad fresh;
    for (int s = 0; s < kUndoSamples; ++s)
      times.push_back(undoBytesOf(fresh.doc.m_pSpectrum[0]->getSample(s).getTime()));
  }
  struct Damage {
    const char* name;
    // Where and what, from the stored bytes; nothing when it does not apply.
    std::function<std::optional<std::pair<size_t, UndoBytes>>(const UndoBytes&)> at;
    // Whether the read must refuse it (else it may take it).
    std::function<bool(const UndoBytes&)> mustRefuse;
  };
  const auto zeros = [](size_t from, size_t n) {
    return [from, n](const UndoBytes& b) -> std::optional<std::pair<size_t, UndoBytes>> {
      if (b.size() < 8) return std::nullopt;
      const size_t at = std::min(from == SIZE_MAX ? b.size() / 2 : from, b.size() - 1);
      return std::pair{at, UndoBytes(std::min(n, b.size() - at), 0)};
    };
  };
  const auto never = [](const UndoBytes&) { return false; };
  // The first int32 of a spectrum sample's record is its point count; its
  // time follows its points.
  const auto countFirst = [](const UndoBytes& b) {
    int32_t n = 0;
    if (b.size() >= 4) std::memcpy(&n, b.data(), 4);
    return n == kUndoFrqs;
  };
  const auto time = [&times, countFirst](double value) {
    return [&times, countFirst, value](const UndoBytes& b) -> std::optional<std::pair<size_t, UndoBytes>> {
      if (!countFirst(b)) return std::nullopt;
      for (size_t at = 4; at + 8 <= b.size(); ++at)
        for (const UndoBytes& t : times)
          if (t[7] != 0 && std::equal(t.begin(), t.end(), b.begin() + static_cast<std::ptrdiff_t>(at)))
            return std::pair{at, undoBytesOf(value)};
      return std::nullopt;
    };
  };
  const auto always = [](const UndoBytes&) { return true; };
  const Damage damages[] = {
      {"zeroed region at the start", zeros(0, 64), never},
      {"zeroed region in the middle", zeros(SIZE_MAX, 200), never},
      {"point count 0", [](const UndoBytes& b) -> std::optional<std::pair<size_t, UndoBytes>> {
         if (b.size() < 4) return std::nullopt;
         return std::pair{size_t{0}, undoBytesOf(int32_t{0})};
       }, countFirst},
      {"sample time NaN", time(std::numeric_limits<double>::quiet_NaN()), always},
      {"sample time 1e300", time(1e300), always},
      {"sample time -inf", time(-std::numeric_limits<double>::infinity()), always},
      {"sample time beyond what a pool spans", time(1e6), always},
  };
  for (const UndoCase& c : undoCases()) {
    if (!c.inFile) continue;
    SCOPED_TRACE(c.name);
    for (const Damage& d : damages) {
      for (bool onDisk : {true, false}) {
        SCOPED_TRACE(std::string(d.name) + (onDisk ? " on disk" : " in memory"));
        std::unique_ptr<UndoRoad> road = c.make();
        if (!onDisk) {
          docUndoCache().unregisterDoc(&road->document());
          docUndoCache().registerDoc(&road->document(), false);
        }
        c.record(*road);
        ASSERT_EQ(docUndoCache().getStepCount(&road->document()), 1);
        road->document().SetModifiedFlag(false);
        const UndoDocState edited = road->state();
        const UndoBytes stored = storedStep(*road);
        const auto damage = d.at(stored);
        if (!damage || std::equal(damage->second.begin(), damage->second.end(),
                                  stored.begin() + static_cast<std::ptrdiff_t>(damage->first)))
          continue;
        const bool mustRefuse = onDisk || d.mustRefuse(stored);
        damageStepInPlace(*road, damage->first, damage->second);
        ASSERT_EQ(storedStep(*road).size(), stored.size());
        road->view.changing = road->view.updates = 0;
        std::string message;
        const bool taken = road->undo(message);
        EXPECT_FALSE(taken && mustRefuse);
        if (!taken) {
          EXPECT_EQ(message.rfind(refused, 0), 0u) << message;
          const char* why = onDisk ? "seit dem Speichern verändert" : "beschädigt oder unvollständig";
          EXPECT_NE(message.find(why), std::string::npos) << message;
          EXPECT_EQ(road->view.updates, 0);
          EXPECT_TRUE(road->state() == edited);
          EXPECT_FALSE(docUndoCache().canUndo(&road->document()));
          continue;
        }
        const UndoBytes saved = road->state().file;
        EXPECT_EQ(road->reopened(m_saves.path() / "saved"), saved);
        editAfterUndo(*road);
      }
    }
  }
}

// An undo with its allocations failing in turn, through every step of the
// table: the read's first ones and every one of its last ones (the apply
// and what follows it, the derived lists and the views' update), and the
// read's others spread between. The undo either leaves the document as the
// edit left it with its step kept for another try, or restores it as a
// whole undo does, marked modified, its derived lists made or empty.
// Nothing leaves the cache.
TEST_F(UndoStepsTest, AnUndoThatRunsOutOfMemoryKeepsTheStepOrRestoresAConsistentProject) {
  constexpr long kFirst = 200, kLast = 80, kStride = 37;
  for (const UndoCase& c : undoCases()) {
    SCOPED_TRACE(c.name);
    UndoDocState restored, restoredUnmarked;
    long total = 0;
    {
      std::unique_ptr<UndoRoad> road = recorded(c);
      allocfail::failAt(std::numeric_limits<long>::max());
      const bool done = docUndoCache().undo(&road->document());
      total = allocfail::counted();
      allocfail::disarm();
      ASSERT_TRUE(done) << docUndoCache().getLastError();
      restored = road->state();
      road->forgetMarks();
      restoredUnmarked = road->state();
    }
    std::unique_ptr<UndoRoad> road = recorded(c);
    const UndoDocState edited = road->state();
    int kept = 0, restoredAfterFailure = 0;
    for (long i = 0; i < total; i = i < kFirst || i >= total - kLast ? i + 1 : std::min(i + kStride, total - kLast)) {
      SCOPED_TRACE("allocation " + std::to_string(i) + " of " + std::to_string(total));
      allocfail::failAt(i);
      const bool done = docUndoCache().undo(&road->document());
      const bool hit = allocfail::fired();
      allocfail::disarm();
      ASSERT_TRUE(hit);
      const std::string& message = docUndoCache().getLastError();
      if (!done) {
        ++kept;
        EXPECT_NE(message.find("nicht genügend Arbeitsspeicher"), std::string::npos) << message;
        EXPECT_NE(message.find("bleiben erhalten"), std::string::npos) << message;
        EXPECT_EQ(docUndoCache().getStepCount(&road->document()), 1);
        EXPECT_TRUE(road->state() == edited);
        continue;
      }
      ++restoredAfterFailure;
      UndoDocState back = road->state();
      if (back.file != restored.file) {
        // Memory ran out while the windows were updated or marked again:
        // the project is restored all the same, the window's marks aside.
        road->forgetMarks();
        back.file = road->state().file;
        EXPECT_TRUE(back.file == restoredUnmarked.file) << difference(restoredUnmarked.file, back.file);
      }
      EXPECT_EQ(back.beside, restored.beside);
      EXPECT_TRUE(back.modified);
      EXPECT_FALSE(docUndoCache().canUndo(&road->document()));
      EXPECT_GT(road->view.updates, 0);
      expectDerivedListsConsistent(*road);
      // Gone before the next is made: each holds the message service.
      road.reset();
      road = recorded(c);
    }
    // Even a step that keeps its state in members opens its file.
    EXPECT_GT(kept, 0);
    EXPECT_GT(restoredAfterFailure, 0);
    std::string message;
    EXPECT_TRUE(road->undo(message)) << message;
    EXPECT_TRUE(road->state() == restored);
  }
}

TEST_F(UndoStepsTest, AStepCutShortOnDiskChangesNothingAndTheWholeOneRestores) {
  ASSERT_FALSE(m_folder.path().empty());
  const std::string refused = "Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n";
  for (const UndoCase& c : undoCases()) {
    SCOPED_TRACE(c.name);
    size_t end = 0;
    {
      std::unique_ptr<UndoRoad> road = c.make();
      const UndoDocState original = road->state();
      const UndoBytes before = road->saved(m_saves.path() / "before");
      c.record(*road);
      ASSERT_EQ(docUndoCache().getStepCount(&road->document()), 1);
      ASSERT_NE(road->state(), original);
      end = undoDataEnd(road->topFile());
      EXPECT_EQ(end > 1, c.inFile) << end;
      std::string message;
      ASSERT_TRUE(road->undo(message)) << message;
      const UndoDocState undone = road->state();
      EXPECT_TRUE(undone.file == original.file) << difference(original.file, undone.file);
      EXPECT_TRUE(undone.beside == original.beside);
      EXPECT_TRUE(undone.modified);
      EXPECT_FALSE(docUndoCache().canUndo(&road->document()));
      const UndoBytes after = road->saved(m_saves.path() / "after");
      EXPECT_TRUE(after == before) << difference(before, after);
    }
    if (!c.inFile) continue;
    for (size_t cut : {size_t{0}, size_t{1}, end / 2, end - 1}) {
      SCOPED_TRACE("file cut to " + std::to_string(cut) + " of " + std::to_string(end) + " bytes");
      std::unique_ptr<UndoRoad> road = recorded(c);
      const UndoDocState edited = road->state();
      std::filesystem::resize_file(road->topFile(), cut);
      road->view.changing = road->view.updates = 0;
      std::string message;
      EXPECT_FALSE(road->undo(message));
      EXPECT_EQ(road->view.changing, 0);
      EXPECT_EQ(road->view.updates, 0);
      EXPECT_EQ(message.rfind(refused, 0), 0u) << message;
      EXPECT_NE(message.find("beschädigt oder unvollständig"), std::string::npos) << message;
      EXPECT_TRUE(road->state() == edited);
      // The older states cannot be reached past the lost one.
      EXPECT_FALSE(docUndoCache().canUndo(&road->document()));
      const std::filesystem::path saved = m_saves.path() / "saved";
      EXPECT_EQ(road->reopened(saved), edited.file);
    }
  }
}

// The marks a shorter size took come back with the undo; a play cursor and
// a marker moved since stay where the user put them, a window opened since
// keeps its own marks, and one closed since is left alone.
TEST_F(UndoStepsTest, AnUndoGivesBackTheMarksItsEditTook) {
  SpectrumRoad r;
  CSpectrumViewModel goneModel, laterModel;
  for (CSpectrumViewModel* m : {&goneModel, &laterModel}) {
    m->setDocument(&r.doc);
    m->resetState();
    m->setHost(&r.host);
  }
  auto gone = std::make_unique<ModelWindow>(goneModel);
  r.doc.AddView(gone.get());
  ASSERT_TRUE(r.properties([](CSpectrumPropsValues& v) { v.size = 525; }));
  EXPECT_EQ(r.model.m_rangeEnd, 524);
  EXPECT_EQ(r.model.m_playCursor, 524);
  EXPECT_EQ(r.model.m_markerSamples[39], -1);
  EXPECT_TRUE(r.model.m_markedTones.empty());
  gone.reset();
  laterModel.m_rangeStart = 10;
  laterModel.m_rangeEnd = 20;
  ModelWindow later(laterModel);
  r.doc.AddView(&later);
  r.model.m_playCursor = 100;
  r.model.m_markerSamples[40] = 300;

  std::string message;
  ASSERT_TRUE(r.undo(message)) << message;
  EXPECT_EQ(r.model.m_rangeStart, 0);
  EXPECT_EQ(r.model.m_rangeEnd, kUndoSamples - 1);
  EXPECT_EQ(r.model.m_playCursor, 100);
  EXPECT_EQ(r.model.m_markerSamples[39], 1045);
  EXPECT_EQ(r.model.m_markerSamples[40], 300);
  std::vector<int> marked;
  for (const CToneRange& t : r.model.m_markedTones) marked.push_back(t[0]);
  EXPECT_EQ(marked, (std::vector<int>{100, 500, 1000}));
  EXPECT_EQ(r.model.m_markedToneSegs.size(), marked.size());
  EXPECT_EQ(laterModel.m_rangeStart, 10);
  EXPECT_EQ(laterModel.m_rangeEnd, 20);
  EXPECT_TRUE(laterModel.m_markedTones.empty());
  r.doc.RemoveView(&later);
}

}  // namespace
