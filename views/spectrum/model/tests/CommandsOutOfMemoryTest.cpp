// The commands of both windows with memory running out at each of their
// allocations in turn, run as a menu entry runs them: each ends with the
// German box, never with the program, and leaves the document (and the
// wave clipboard) as before, or changed as far as it got, marked modified,
// with its undo step taking it back, or whole when it could go on.
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/ProjectRoad.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "documents/WaveDok.h"
#include "documents/WaveEdit.h"
#include "framework/OutOfMemory.h"
#include "framework/UndoCache.h"
#include "framework/tests/WorkDialogOutOfMemory.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "testsupport/AllocFailure.h"
#include "views/spectrum/model/RecognitionCommands.h"
#include "views/spectrum/model/SpectrumFilters.h"
#include "views/spectrum/model/SpectrumPropsCommand.h"
#include "views/spectrum/model/BarLineCommands.h"
#include "views/spectrum/model/ChordBar.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneCarpetDriver.h"
#include "views/spectrum/model/ToneEdit.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using OomBytes = std::vector<uint8_t>;

OomBytes oomSerialized(CDocument& doc) {
  CMemFile f;
  {
    CArchive ar(f, CArchive::store);
    doc.Serialize(ar);
  }
  return f.data();
}

void oomDeserialize(CDocument& doc, const OomBytes& bytes) {
  CMemFile f(bytes);
  CArchive ar(f, CArchive::load);
  doc.Serialize(ar);
}

// One document with one command on it, as its window runs the command.
class OomFixture {
 public:
  virtual ~OomFixture() = default;
  OomFixture() = default;
  OomFixture(const OomFixture&) = delete;
  OomFixture& operator=(const OomFixture&) = delete;

  virtual CDocument& document() = 0;
  // The document's file and what it keeps beside it.
  virtual OomBytes state() { return oomSerialized(document()); }
  // The wave clipboard's content (nothing for a project).
  virtual OomBytes clipboard() { return {}; }
  // The same bytes read into a new document of the kind and written again.
  virtual OomBytes reread(const OomBytes& file) = 0;
  virtual void run() = 0;

  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
};

// ---- Wave pools ----

// A stereo pool of 3000 samples at 8000 Hz, the clipboard holding 500
// samples of another pool.
class OomWave : public OomFixture {
 public:
  explicit OomWave(std::function<void(OomWave&)> command) : m_command(std::move(command)) {
    doc.m_nNumChan = 2;
    for (int c = 0; c < 2; ++c) {
      CWavePool& p = *doc.m_pPool[c];
      p.setSampleRate(8000);
      p.setSize(3000);
      for (int i = 0; i < 3000; ++i) p[i] = static_cast<float>(0.3 * std::sin(0.01 * i + c));
    }
    doc.m_strSrcName = "a.wav";
    doc.m_nDeriveMode = CWaveDok::kWholeFile;
    CWavePool other;
    other.setSampleRate(8000);
    other.setSize(500);
    for (int i = 0; i < 500; ++i) other[i] = static_cast<float>(0.9 * std::cos(0.05 * i));
    clip.copyFrom({&other, &other}, 0, 499);
    doc.SetModifiedFlag(false);
  }
  CDocument& document() override { return doc; }
  OomBytes clipboard() override {
    OomBytes b{static_cast<uint8_t>(clip.m_hasContent), static_cast<uint8_t>(clip.m_channelCount)};
    for (const auto& codes : clip.m_codes)
      for (uint16_t c : codes) b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    return b;
  }
  OomBytes reread(const OomBytes& file) override {
    CWaveDok back;
    oomDeserialize(back, file);
    return oomSerialized(back);
  }
  void run() override { m_command(*this); }

  CWaveEditRange range() const {
    CWaveEditRange r;
    r.lastChan = 1;
    r.active = true;
    r.start = 1000;
    r.end = 1999;
    return r;
  }

  CWaveDok doc;
  CWaveClipboard clip;

 private:
  std::function<void(OomWave&)> m_command;
};

// ---- Spectrum projects ----

constexpr int kOomSamples = 120;
constexpr int kOomFrqs = 9;

struct OomHost : CSpectrumViewHost {
  int clientWidth() const override { return 400; }
  int clientHeight() const override { return 200; }
};

// A stereo FFT project of 120 samples, 100 a second, with distinct points,
// tones, bar lines, chord symbols, boxes, a rhythm curve and the flags kept
// beside the file; the range 30..89 marked in the frequency view.
class OomSpectrum : public OomFixture {
 public:
  explicit OomSpectrum(std::function<void(OomSpectrum&)> command) : m_command(std::move(command)) {
    modeltest::fillStereoProject(doc, kOomSamples, kOomFrqs);
    for (int c = 0; c < 2; ++c) doc.m_pSpectrum[c]->setSampleTimes(0, kOomSamples - 1);
    CToneTable& table = *doc.toneTable();
    for (int i = 0; i < 5; ++i) {
      int first = 0;
      const double pitch = 50 + i;
      modeltest::insertTone(table, 20 * i + 5, 15, 50 + i, i % 3,
                            {{0, 20 * i + 5, 20 * i + 19, [pitch](int) { return pitch; }}}, 2, first, 70 + i);
    }
    doc.m_fixedBarLines = {{10, 0, 0}, {60, 3, 0}, {110, 0, 0}};
    doc.m_chordSymbols = {{20, CChordSymbol(2, 0, 0)}, {100, CChordSymbol(2, 7, 7)}};
    doc.m_profileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2", "Soll 3", "Soll 4", "Soll 5"};
    for (int family = 0; family < 2; ++family) {
      CSpecBoxHandle h;
      h.first = 40;
      h.end = 70;
      h.low = 2;
      h.high = family ? 400 : 6;
      if (family) h.box = createToneViewBox(1);
      else h.box = createFreqViewBox(1);
      (family ? doc.m_toneBoxes : doc.m_freqBoxes)[1][1].push_back(std::move(h));
    }
    doc.m_rhythmCurves.assign(CSpektrumDok::kRhythmCurves, std::vector<float>(kOomSamples));
    for (int s = 0; s < kOomSamples; ++s) doc.m_rhythmCurves[0][static_cast<size_t>(s)] = static_cast<float>(s % 17);
    for (auto& flags : doc.m_changedSamples) flags.assign(kOomSamples, 0);
    doc.m_carpetComputed.assign(kOomSamples, 1);
    // In the form a project has once opened.
    oomDeserialize(doc, oomSerialized(doc));
    model.setDocument(&doc);
    model.resetState();
    model.setHost(&host);
    model.m_rangeMarkOn = true;
    model.m_rangeStart = 30;
    model.m_rangeEnd = 89;
    spectrumPropsHooks() = {};
    spectrumPropsHooks().settings = [this] { return &settings; };
    doc.SetModifiedFlag(false);
  }
  ~OomSpectrum() override {
    docUndoCache().clearDoc(&doc);
    spectrumPropsHooks() = {};
  }
  CDocument& document() override { return doc; }
  OomBytes state() override {
    OomBytes st = oomSerialized(doc);
    for (const auto* flags : {&doc.m_changedSamples[0], &doc.m_changedSamples[1], &doc.m_carpetComputed}) {
      st.push_back(0xff);
      st.insert(st.end(), flags->begin(), flags->end());
    }
    return st;
  }
  OomBytes reread(const OomBytes& file) override {
    CSpektrumDok back;
    oomDeserialize(back, file);
    return oomSerialized(back);
  }
  void run() override { m_command(*this); }

  // Eigenschaften answered with OK after edit.
  void properties(std::function<void(CSpectrumPropsValues&)> edit) {
    spectrumPropsHooks().properties = [edit](const CSpektrumDok&, CSpectrumPropsValues& v) {
      edit(v);
      return true;
    };
    spectrumPropsHooks().channelFormat = [](bool, int& mode) { return mode = 0, true; };
    spectrumPropertiesCommand(model);
  }

  CSpektrumDok doc;
  CSpectrumViewModel model;
  OomHost host;
  CSpektrumSettings settings;
  CFilterDialogHooks filterHooks;
  CSpectrumFilterCommands filters{model, settings, filterHooks};

 private:
  std::function<void(OomSpectrum&)> m_command;
};

// ---- A recognition ----

// A short sound of two tones made into a project through the program's
// road with its carpet: its file, made once.
const OomBytes& recognitionProjectFile() {
  static const OomBytes bytes = [] {
    constexpr int rate = 22050, note = rate / 3;
    auto pool = std::make_unique<CWavePool>();
    pool->setSampleRate(rate);
    pool->setSize(2 * note + rate / 4);
    for (int i = 0; i < pool->getSize(); ++i) {
      const int k = i / note;
      const double t = static_cast<double>(i - k * note) / rate;
      const double f = 440.0 * std::pow(2.0, (k == 0 ? -9 : -5) / 12.0);
      const double edge = k < 2 ? std::min({1.0, t / 0.02, (1.0 / 3 - t) / 0.03}) : 0.0;
      (*pool)[i] = static_cast<float>(0.2 * edge * (std::sin(2 * M_PI * f * t) + 0.5 * std::sin(4 * M_PI * f * t)));
    }
    ProjectRoad road;
    road.useSound(std::move(pool));
    std::string error;
    EXPECT_TRUE(road.createSpectrum(1, error)) << error;
    EXPECT_TRUE(road.computeCarpet(1, error)) << error;
    return oomSerialized(*road.doc);
  }();
  return bytes;
}

// That project read anew, the tone view's range over all of it, the
// recognition dialog answered with OK.
class OomRecognition : public OomFixture {
 public:
  OomRecognition() {
    oomDeserialize(doc, recognitionProjectFile());
    model.setDocument(&doc);
    model.resetState();
    model.m_rangeMarkOn = true;
    model.m_rangeStart = 0;
    model.m_rangeEnd = doc.getNumSamples() - 1;
    recognitionHooks() = {};
    recognitionHooks().toneRecogDialog = [](CSpectrumViewModel&, int, CToneExtractParam&, bool&) { return kRecogOk; };
    doc.SetModifiedFlag(false);
  }
  ~OomRecognition() override {
    docUndoCache().clearDoc(&doc);
    recognitionHooks() = {};
  }
  CDocument& document() override { return doc; }
  OomBytes reread(const OomBytes& file) override {
    CSpektrumDok back;
    oomDeserialize(back, file);
    return oomSerialized(back);
  }
  void run() override { recognizeTonesCommand(model); }

  CSpektrumDok doc;
  CSpectrumViewModel model;
};

struct OomCase {
  const char* name;
  std::function<std::unique_ptr<OomFixture>()> make;
  // Allocations tried one by one, then one in stride, and the last ones
  // one by one again.
  long dense = 2000, stride = 97, tail = 0;
};

OomCase oomWaveCase(const char* name, std::function<void(OomWave&)> command) {
  return {name, [command] { return std::make_unique<OomWave>(command); }};
}

OomCase oomSpectrumCase(const char* name, std::function<void(OomSpectrum&)> command) {
  return {name, [command] { return std::make_unique<OomSpectrum>(command); }};
}

bool oomTold(const ScriptedMessageService& messages) {
  for (const auto& m : messages.shown())
    if (m.text.find("nicht genügend Arbeitsspeicher") != std::string::npos) return true;
  return false;
}

const std::vector<OomCase>& oomCases() {
  static const std::vector<OomCase> cases = {
      oomWaveCase("Bereich ausschneiden",
               [](OomWave& w) {
                 CWaveEditRange r = w.range();
                 waveCut(w.doc, r, w.clip);
               }),
      oomWaveCase("Bereich kopieren", [](OomWave& w) { waveCopy(w.doc, w.range(), w.clip); }),
      oomWaveCase("Bei Bereich einfügen",
               [](OomWave& w) {
                 CWaveEditRange r = w.range();
                 CWavePasteDlgConf conf;
                 conf.m_nMode = 0;
                 wavePaste(w.doc, r, w.clip, conf);
               }),
      oomWaveCase("Bei Bereich einfügen (mischen)",
               [](OomWave& w) {
                 CWaveEditRange r = w.range();
                 CWavePasteDlgConf conf;
                 conf.m_nMode = 3;
                 conf.m_dPasteFactor = 2.0;
                 conf.m_dOldFactor = 1.0;
                 conf.m_nOverflow = overflowScale;
                 wavePaste(w.doc, r, w.clip, conf);
               }),
      oomWaveCase("Auf Bereich beschneiden",
               [](OomWave& w) {
                 CWaveEditRange r = w.range();
                 waveCrop(w.doc, r);
               }),
      oomWaveCase("Lautstärke",
               [](OomWave& w) {
                 CWaveVolumeDlgConf conf;
                 conf.m_dFactor = 5.0;
                 conf.m_nOverflow = overflowScale;
                 waveVolume(w.doc, w.range(), conf);
               }),
      oomSpectrumCase("Filter: Schwellwert",
                   [](OomSpectrum& s) {
                     s.filterHooks.threshold = [](CFilterThresholdDlgConf& c) { return c.m_dThreshold = 0.3, true; };
                     s.filters.run(40106);
                   }),
      oomSpectrumCase("Filter: Harmonik-/Rauschanteil (Peak-Methode)",
                   [](OomSpectrum& s) {
                     s.filterHooks.harmNoisePeak = [](CFilterHarmNoisePeakDlgConf&) { return true; };
                     s.filters.run(40113);
                   }),
      oomSpectrumCase("Pitch-Shifting",
                   [](OomSpectrum& s) {
                     s.filterHooks.pitchShift = [](CPitchShiftDlgConf& c, int, int) {
                       return c.m_dSemitones = 3.0, true;
                     };
                     s.filters.run(40056);
                   }),
      oomSpectrumCase("Time-Stretching",
                   [](OomSpectrum& s) {
                     s.filterHooks.timeStretch = [](CTimeStretchDlgConf& c) { return c.m_dFactor = 1.5, true; };
                     s.filters.run(40054);
                   }),
      oomSpectrumCase("Eigenschaften: längere Größe",
                   [](OomSpectrum& s) { s.properties([](CSpectrumPropsValues& v) { v.size = 200; }); }),
      oomSpectrumCase("Eigenschaften: Mono und andere Rate",
                   [](OomSpectrum& s) {
                     s.properties([](CSpectrumPropsValues& v) {
                       v.format = 0;
                       v.sampleRate = 80.0;
                     });
                   }),
      // Some 8000 allocations: the first steps sparser, the entering of
      // the tones at the end each one.
      {"Töne erkennen (Ton für Ton)", [] { return std::make_unique<OomRecognition>(); }, 200, 61, 200},
  };
  return cases;
}

TEST(CommandsOutOfMemory, EachAllocationFailingInTurnLeavesTheDocumentOrATakenBackChange) {
  for (const OomCase& c : oomCases()) {
    SCOPED_TRACE(c.name);
    // What the command makes when memory suffices.
    OomBytes whole, wholeClip;
    {
      auto f = c.make();
      f->run();
      ASSERT_FALSE(HasFailure());
      whole = f->state();
      wholeClip = f->clipboard();
    }
    std::unique_ptr<OomFixture> f = c.make();
    OomBytes before = f->state(), clipBefore = f->clipboard();
    ASSERT_TRUE(before != whole || clipBefore != wholeClip) << "the command changes nothing";
    int untouched = 0, takenBack = 0, completed = 0;
    // After the first fault the rest of the turns run nothing, and so end.
    bool broken = false;
    const auto step = [&] {
      if (!broken) runCommandGuarded([&] { f->run(); });
    };
    const auto check = [&](long i) {
      SCOPED_TRACE("allocation " + std::to_string(i));
      const OomBytes after = f->state(), clip = f->clipboard();
      if (after == whole && clip == wholeClip) {
        // Memory ran out where the command could go on (a box said what
        // could not be kept, as an undo step that does not fit).
        ++completed;
      } else if (after == before) {
        ++untouched;
        EXPECT_EQ(clip, clipBefore);
        EXPECT_TRUE(oomTold(f->messages));
      } else {
        ++takenBack;
        EXPECT_TRUE(oomTold(f->messages));
        EXPECT_EQ(clip, clipBefore);
        EXPECT_TRUE(f->document().IsModified());
        // Consistent: it reads back as it was written.
        const OomBytes file = oomSerialized(f->document());
        EXPECT_EQ(f->reread(file), file);
        EXPECT_TRUE(docUndoCache().undo(&f->document())) << docUndoCache().getLastError();
        EXPECT_EQ(f->state(), before);
      }
      broken = HasFailure();
      // The new document only once the old one has let go of the message
      // service and the hooks.
      f.reset();
      f = c.make();
    };
    long failed = allocfail::eachAllocationInTurn(step, check, c.dense, c.stride);
    // Allocations of the whole command on this thread, now that what it
    // makes once is made.
    long total = 0;
    {
      auto counting = c.make();
      allocfail::Scope count(std::numeric_limits<long>::max());
      counting->run();
      total = allocfail::counted();
    }
    // The last ones, where the command changes the document, each one too;
    // on a document it has not run on.
    f.reset();
    f = c.make();
    for (long i = std::max(c.dense, total - c.tail); i < total && !broken; ++i) {
      allocfail::failAt(i);
      step();
      const bool hit = allocfail::fired();
      allocfail::disarm();
      if (!hit) continue;
      ++failed;
      check(i);
    }
    EXPECT_GT(failed, 0);
    std::printf("[          ] %s: %ld of %ld allocations failed: %d unchanged, %d taken back by undo, %d whole\n",
                c.name, failed, total, untouched, takenBack, completed);
    if (HasFailure()) return;
  }
}

// ---- Commands that leave the marking to the watch ----

// A view that counts the updates it is told of.
class OomCountingView : public CView {
 public:
  void OnUpdate(CView*, LPARAM, void*) override { ++updates; }
  CNotifyTarget* getNotifyTarget() override { return nullptr; }
  int updates = 0;
};

// The program's watch over the commands, as the program sets it.
struct ScopedDocCommandWatch {
  ScopedDocCommandWatch() { setCommandWatch(&docCommandWatch()); }
  ~ScopedDocCommandWatch() { setCommandWatch(nullptr); }
  ScopedDocCommandWatch(const ScopedDocCommandWatch&) = delete;
  ScopedDocCommandWatch& operator=(const ScopedDocCommandWatch&) = delete;
};

// The project above in the tone view, its first three tones marked, the
// second bar line under the pointer, a view on it.
struct OomWatched {
  explicit OomWatched(std::function<void(OomSpectrum&)> command) : s(std::move(command)) {
    s.model.m_viewMode = 1;
    for (int i = 0; i < 3; ++i) s.model.setToneMarked(20 * i + 5, 0, true);
    s.model.m_barLineHit = 1;
    s.doc.m_bAutoDelete = false;
    s.doc.AddView(&view);
    s.doc.SetModifiedFlag(false);
    // The notices of the project's load are not the command's.
    s.messages.clear();
  }
  ~OomWatched() { s.doc.RemoveView(&view); }
  OomWatched(const OomWatched&) = delete;
  OomWatched& operator=(const OomWatched&) = delete;

  OomSpectrum s;
  OomCountingView view;
};

struct OomWatchedCase {
  const char* name;
  std::function<void(OomSpectrum&)> command;
};

TEST(CommandsOutOfMemory, ACommandStoppedHalfWayIsMarkedToldAndTakenBackWithoutSeeingToItItself) {
  ScopedDocCommandWatch watch;
  std::vector<CChordClip> chordClipboard;
  const std::vector<OomWatchedCase> cases = {
      {"Töne duplizieren", [](OomSpectrum& s) { doToneEditCommand(s.model, 40149); }},
      {"Töne löschen", [](OomSpectrum& s) { doToneEditCommand(s.model, 40151); }},
      {"Stimme von Tönen ändern", [](OomSpectrum& s) { doToneEditCommand(s.model, 40400 + 1); }},
      {"Festen Taktstrich löschen", [](OomSpectrum& s) { deleteBarLineCommand(s.model); }},
      {"Akkord bearbeiten",
       [&chordClipboard](OomSpectrum& s) {
         chordBarHooks().editChord = [](CChordSymbol& symbol, const std::string&, int) {
           symbol = CChordSymbol(2, 5, 5);
           return true;
         };
         runChordCommand(40184, s.doc, s.model, chordClipboard, chordBarSelAt(s.doc, 25));
       }},
  };
  for (const OomWatchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    OomBytes whole;
    {
      OomWatched w(c.command);
      w.s.run();
      ASSERT_FALSE(HasFailure());
      whole = w.s.state();
      ASSERT_TRUE(w.s.doc.IsModified());
    }
    auto w = std::make_unique<OomWatched>(c.command);
    const OomBytes before = w->s.state();
    ASSERT_NE(before, whole) << "the command changes nothing";
    int untouched = 0, takenBack = 0, completed = 0;
    bool broken = false;
    const auto step = [&] {
      if (!broken) runCommandGuarded([&] { w->s.run(); });
    };
    const auto check = [&](long i) {
      SCOPED_TRACE("allocation " + std::to_string(i));
      const OomBytes after = w->s.state();
      const auto& shown = w->s.messages.shown();
      const std::string box = shown.size() == 1 ? shown[0].text : "";
      if (!w->s.doc.IsModified()) {
        ++untouched;
        EXPECT_EQ(after, before);
        EXPECT_EQ(box, kOutOfMemoryText);
      } else if (docUndoCache().getStepCount(&w->s.doc) == 0) {
        // The step could not be stored: said so, and the command ran on.
        ++completed;
        EXPECT_EQ(after, whole);
        EXPECT_NE(box.find("konnte nicht gespeichert werden"), std::string::npos) << box;
      } else {
        // After the change; the file may be whole where the lists that
        // follow from it ran out of memory.
        ++takenBack;
        EXPECT_EQ(box, kOutOfMemoryPartlyChangedText);
        EXPECT_GT(w->view.updates, 0);
        const OomBytes file = oomSerialized(w->s.doc);
        EXPECT_EQ(w->s.reread(file), file);
        EXPECT_TRUE(docUndoCache().undo(&w->s.doc)) << docUndoCache().getLastError();
        EXPECT_EQ(w->s.state(), before);
      }
      broken = HasFailure();
      w.reset();
      w = std::make_unique<OomWatched>(c.command);
    };
    const long failed = allocfail::eachAllocationInTurn(step, check, std::numeric_limits<long>::max());
    EXPECT_GT(failed, 0);
    EXPECT_GT(takenBack, 0);
    std::printf("[          ] %s: %ld allocations failed: %d unchanged, %d taken back by undo, %d whole without undo\n",
                c.name,
                failed, untouched, takenBack, completed);
    chordBarHooks() = {};
    if (HasFailure()) return;
  }
}

// ---- One box for each failure ----

// A command on the recognised project whose background work may run out of
// memory, with what the project needs for it; run says whether the command
// ran through.
struct OomBoxRoad {
  const char* name;
  std::function<void(OomRecognition&)> prepare;
  std::function<bool(OomRecognition&)> run;
  long dense, stride;
};

const std::vector<OomBoxRoad>& oomBoxRoads() {
  static const std::vector<OomBoxRoad> roads = {
      {"Töne erkennen (Ton für Ton)", {}, [](OomRecognition& r) { return recognizeTonesCommand(r.model); }, 300, 41},
      {"Ganzheitliche Tonerkennung",
       [](OomRecognition& r) {
         const int n = r.doc.getNumSamples();
         r.doc.m_fixedBarLines = {{0, 0, 0}, {n / 2, 0, 0}};
         r.doc.calcBeatList();
         recognitionHooks().toneCognDialog = [](CSpectrumViewModel&, int, bool, int, CToneCognParam&,
                                                CNotationConfig&, std::vector<CSpektrumVoice>&,
                                                bool&) { return kRecogOk; };
       },
       [](OomRecognition& r) { return holisticRecognitionCommand(r.model); }, 300, 41},
      // The recogniser bound before: the command's own allocations, each one.
      {"Tonteppich berechnen", [](OomRecognition& r) { r.model.initToneRecog(); },
       [](OomRecognition& r) { return calcToneCarpet(r.model, 0, 0, r.doc.getNumSamples() - 1); }, 2000, 1},
      {"Rhythmusanalyse", [](OomRecognition& r) { r.model.initToneRecog(); },
       [](OomRecognition& r) {
         CBarLineAutoConf conf;
         conf.adaptToSound = 1;
         return r.doc.analyzeRhythm(&r.model.m_toneRecog, true, conf);
       },
       300, 41},
  };
  return roads;
}

std::unique_ptr<OomRecognition> makeOomBoxRoad(const OomBoxRoad& road) {
  auto r = std::make_unique<OomRecognition>();
  if (road.prepare) road.prepare(*r);
  r->messages.clear();
  return r;
}

// Each allocation of the command failing in turn, as a menu entry runs it:
// a command that stopped shows one box, which tells of the memory, and none
// of its own after it (a stop, an incomplete carpet or entering, a file
// said to be unchanged); one that went on (fewer threads for the carpet)
// shows at most that one.
TEST(CommandsOutOfMemory, ACommandWithBackgroundWorkShowsOneBoxForEachFailure) {
  for (const OomBoxRoad& road : oomBoxRoads()) {
    SCOPED_TRACE(road.name);
    const auto make = [&road] { return makeOomBoxRoad(road); };
    std::unique_ptr<OomRecognition> f = make();
    bool ranThrough = false;
    long stopped = 0;
    // After the first fault the rest of the turns run nothing, and so end.
    const auto step = [&] {
      ranThrough = false;
      if (!::testing::Test::HasFailure()) runCommandGuarded([&] { ranThrough = road.run(*f); });
    };
    const auto check = [&](long i) {
      SCOPED_TRACE("allocation " + std::to_string(i));
      std::vector<std::string> texts;
      for (const auto& m : f->messages.shown()) texts.push_back(m.text);
      if (ranThrough) {
        EXPECT_LE(texts.size(), 1u) << ::testing::PrintToString(texts);
      } else {
        ++stopped;
        EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      }
      if (texts.size() == 1) EXPECT_NE(texts[0].find("Arbeitsspeicher"), std::string::npos) << texts[0];
      f.reset();
      f = make();
    };
    const long failed = allocfail::eachAllocationInTurn(step, check, road.dense, road.stride);
    EXPECT_GT(stopped, 0);
    std::printf("[          ] %s: %ld allocations failed, %ld stopped the command\n", road.name, failed, stopped);
    if (HasFailure()) return;
  }
}

// The same commands with the progress dialog of each background work in
// turn running out of memory (an event of its own): the guard's box, and
// none of the command's own after it.
TEST(CommandsOutOfMemory, AProgressDialogRunningOutOfMemoryGivesOneBox) {
  for (const OomBoxRoad& road : oomBoxRoads()) {
    SCOPED_TRACE(road.name);
    for (int run = 0;; ++run) {
      SCOPED_TRACE("work " + std::to_string(run));
      std::unique_ptr<OomRecognition> r = makeOomBoxRoad(road);
      const CWorkDialogOutOfMemory work(run);
      runCommandGuarded([&] { road.run(*r); });
      if (!work.failed()) {
        EXPECT_GT(run, 0);
        break;
      }
      std::vector<std::string> texts;
      for (const auto& m : r->messages.shown()) texts.push_back(m.text);
      EXPECT_EQ(texts, std::vector<std::string>{kOutOfMemoryText});
    }
  }
}

// A worker thread of the carpet whose large allocation fails: the others
// stop, the joining thread gets the exception, and the guard shows the box.
TEST(CommandsOutOfMemory, AWorkersFailureReachesTheThreadThatWaits) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CCarpetWorkers workers;
  const bool ran = runCommandGuarded([&] {
    allocfail::SizeScope tight(1 << 20);
    workers.start(
        [](int i) {
          if (i == 5) std::vector<char> big(2 << 20);
        },
        0, 1000, 4);
    workers.wait();
  });
  EXPECT_FALSE(ran);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, kOutOfMemoryText);
  // The next run starts clean.
  workers.start([](int) {}, 0, 10, 2);
  EXPECT_NO_THROW(workers.wait());
}

}  // namespace
