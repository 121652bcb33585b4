// Undo data of the spectrum project: the command of the kind (the first
// byte) runs on a small project and records its step, the step's stored
// data are replaced by the rest of the input, and the undo reads them back
// into the project. Kept in memory, where no checksum refuses them first,
// the data meet the read's own checks (on disk a checksum refuses any
// change). Refused, the whole project must be as the command left it, the
// user told why, and a save must work; taken, the tone table must stay
// whole, the project must save into a file that opens again as the same
// project, and an edit must run on it.
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "framework/UndoCache.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "recognition/fuzz/TableSeeds.h"
#include "views/spectrum/model/SpectrumFilters.h"
#include "views/spectrum/model/SpectrumPropsCommand.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneEdit.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 8;
constexpr int kKinds = 7;
// The tones step of kind 0 deletes the tone over samples 1 to 4: it keeps
// samples 0 to 5 (and no note: the tone goes whole).
constexpr int kDeletedTone = 1, kToneFirst = 0, kToneLast = 5;

// Two channels of eight FFT samples, four tones, two of them overlapping and
// one through sample 3, a bar line and a chord symbol; the view on the tone
// view; its undo steps in memory.
struct Project {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  CSpektrumSettings settings;
  CFilterDialogHooks filterHooks;
  CSpectrumFilterCommands filters{model, settings, filterHooks};
  std::vector<CToneClipNote> clip;

  Project() {
    for (auto& spec : doc.m_pSpectrum) {
      spec->init(kSamples, 5);
      spec->setFFTFrqs(8000, 8);
      spec->setWaveSampleRate(8000);
      spec->setSampleRate(100.0);
      spec->setFFT(1);
      spec->setWindow(1, 2.0);
      spec->setPhaseTimeOffset(spec->getWindowDuration() / 2.0);
      for (int s = 0; s < kSamples; ++s)
        for (int f = 0; f < 5; ++f) {
          spec->getSample(s)[f].amplCode = static_cast<uint8_t>(40 + s * 6 + f);
          spec->getSample(s)[f].phaseCode = static_cast<uint8_t>(s * 31 + f * 7);
        }
      spec->setSampleTimes(0, kSamples - 1);
    }
    doc.m_nNumChan = 2;
    doc.m_pToneCarpet->setNumChan(2);
    doc.m_pToneCarpet->setNumSamples(kSamples);
    CToneCarpetCell cell;
    cell.level[0] = cell.level[1] = 150;
    doc.m_pToneCarpet->getSample(2).getCells().push_back(cell);
    CToneTable& table = *doc.toneTable();
    qsfuzz::buildSeedTable(table, 2);
    table.setNumSamples(kSamples);
    qsfuzz::addTone(table, 5, 3, 5, 7, 0, 5, 7);
    doc.m_fixedBarLines = {{6, 0, 0}};
    doc.m_chordSymbols = {{5, CChordSymbol(2, 0, 0)}};
    // In the form a project has once opened, which a save and a reopen
    // keep byte for byte.
    CMemFile opened(qsfuzz::store([this](CArchive& ar) { doc.Serialize(ar); }));
    CArchive ar(opened, CArchive::load);
    doc.Serialize(ar);
    model.setDocument(&doc);
    model.resetState();
    model.m_viewMode = 1;
    spectrumPropsHooks().settings = [this] { return &settings; };
    spectrumPropsHooks().channelFormat = [](bool, int& mode) { return mode = 0, true; };
    toneEditHooks().settings = [this] { return &settings; };
    toneEditHooks().toneClipboard = [this] { return &clip; };
    docUndoCache().unregisterDoc(&doc);
    docUndoCache().registerDoc(&doc, false);
  }
  ~Project() {
    spectrumPropsHooks() = {};
    toneEditHooks() = {};
  }
  void markTone(int s, int c) { model.setToneMarked(s, c, true); }
  bool properties(std::function<void(CSpectrumPropsValues&)> edit) {
    spectrumPropsHooks().properties = [edit](const CSpektrumDok&, CSpectrumPropsValues& v) {
      edit(v);
      return true;
    };
    return spectrumPropertiesCommand(model);
  }
};

// The command of the kind, which records one step.
bool record(Project& p, int kind) {
  switch (kind) {
    case 0:
      p.markTone(kDeletedTone, 1);
      return deleteTonesCommand(p.model, false);
    case 1:
      p.model.applyTuning(466.16);
      return true;
    case 2:
      return p.properties([](CSpectrumPropsValues& v) { v.size = 3; });
    case 3:
      return p.properties([](CSpectrumPropsValues& v) {
        v.format = 0;
        v.sampleRate = 50.0;
        v.stdPitch = 466.16;
        v.transpose = 1;
      });
    case 4:
      for (int s = 0; s < kSamples; ++s)
        for (int c = 0; c < p.doc.toneTable()->getSample(s).getNumTones(); ++c)
          if (p.doc.toneTable()->getCell(s, c).prev < 0) p.markTone(s, c);
      toneEditHooks().midiNoteVolume = [](CMidiNoteVolumeDlgConf& c) {
        c.m_nMode = 1;
        c.m_dFactor = 1.0;
        c.m_nOffset = 20;
        return true;
      };
      return midiNoteVolumeCommand(p.model);
    case 5:
      p.model.m_rangeMarkOn = true;
      p.model.m_rangeStart = 1;
      p.model.m_rangeEnd = 5;
      p.filterHooks.volume = [](CVolumeDlgConf& c) { return c.m_dFactor = 0.5, true; };
      return p.filters.run(40048);
    default:
      p.filterHooks.timeStretch = [](CTimeStretchDlgConf& c) { return c.m_dFactor = 2.0, true; };
      return p.filters.run(40054);
  }
}

// The project as a save writes it, and what it keeps beside the file.
std::vector<uint8_t> projectState(CSpektrumDok& doc) {
  std::vector<uint8_t> state = qsfuzz::store([&](CArchive& ar) { doc.Serialize(ar); });
  for (const auto* flags : {&doc.m_changedSamples[0], &doc.m_changedSamples[1], &doc.m_carpetComputed}) {
    state.push_back(0xff);
    state.insert(state.end(), flags->begin(), flags->end());
  }
  state.push_back(doc.IsModified() ? 1 : 0);
  return state;
}

CMemFile& topData(const CSpektrumDok& doc) { return *docUndoCache().getEntry(&doc, 0)->memFile; }

void setUp() {
  static QuietMessageService quiet;
  static const bool configured = [] {
    setMessageService(&quiet);
    return docUndoCache().configure(100000, -1, "");
  }();
  if (!configured) std::abort();
}

// The project as the undo left it: saved, opened again, it is the same
// project, and Pitch-Shifting, which walks every sample's points, runs on
// it.
void checkTaken(Project& p) {
  qsfuzz::checkSavedOpensAsSaved(p.doc);
  p.model.m_viewMode = 0;
  p.model.m_rangeMarkOn = true;
  p.model.m_rangeStart = 0;
  p.model.m_rangeEnd = p.doc.getNumSamples() - 1;
  p.filterHooks.pitchShift = [](CPitchShiftDlgConf& c, int, int) { return c.m_dSemitones = 3.0, true; };
  if (!p.filters.run(40056)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  if (size < 1) return 0;
  const int kind = data[0] % kKinds;
  Project p;
  if (!record(p, kind) || docUndoCache().getStepCount(&p.doc) != 1) std::abort();
  p.doc.SetModifiedFlag(false);
  const std::vector<uint8_t> edited = projectState(p.doc);
  topData(p.doc) = CMemFile(qsfuzz::bytes(data + 1, size - 1));
  if (!docUndoCache().undo(&p.doc)) {
    // Refused: nothing changed, the project saves as it was, and the user
    // can be told why.
    if (projectState(p.doc) != edited || docUndoCache().getLastError().empty()) std::abort();
    return 0;
  }
  CToneTable& table = *p.doc.toneTable();
  try {
    table.checkLinks(0, table.getNumSamples() - 1);
  } catch (const CArchiveException&) {
    std::abort();  // a restore left links that do not agree
  }
  qsfuzz::walkTable(table);
  checkTaken(p);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  setUp();
  std::vector<uint8_t> tones;
  for (int kind = 0; kind < kKinds; ++kind) {
    Project p;
    if (!record(p, kind)) std::abort();
    std::vector<uint8_t> file{static_cast<uint8_t>(kind)};
    const std::vector<uint8_t> body = topData(p.doc).data();
    file.insert(file.end(), body.begin(), body.end());
    qsfuzz::writeSeed(dir, "step" + std::to_string(kind), file);
    if (kind == 0) tones = body;
  }
  // The tones step's file damaged in sample 1: a cell of note -1, and a
  // link to a cell that sample 2 does not have. Written as the step writes
  // it, which the undamaged form must match.
  for (int damage = -1; damage < 2; ++damage) {
    Project p;
    CToneTable& table = *p.doc.toneTable();
    std::vector<uint8_t> body = qsfuzz::store([&](CArchive& ar) {
      for (int s = kToneFirst; s <= kToneLast; ++s) {
        if (s != 1 || damage < 0) {
          table.getSample(s).serialize(ar, table);
        } else if (damage == 0) {
          const uint8_t cell[] = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0xff, 0xff, 0xff, 0xff};
          ar.Write(cell, sizeof cell);
        } else {
          CToneTableSample sample = table.getSample(1);
          sample.cells[0].next = 7;
          sample.serialize(ar, table);
        }
      }
    });
    if (damage < 0) {
      if (body.size() > tones.size() || !std::equal(body.begin(), body.end(), tones.begin())) std::abort();
      continue;
    }
    body.insert(body.begin(), uint8_t{0});
    qsfuzz::writeSeed(dir, damage == 0 ? "tones-note-minus-one" : "tones-dangling-link", body);
  }
}
