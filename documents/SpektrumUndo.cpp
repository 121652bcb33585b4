#include "documents/SpektrumUndo.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneTable.h"

#include <algorithm>

namespace {

constexpr int kPointFormat = 71;

int sizeKB(long long bytes) { return static_cast<int>(bytes / 1024 + 1); }

// The note records of the referenced cells, each once, in order.
std::vector<CToneNote*> notesOf(CToneTable& table, const std::vector<CToneRef>& tones) {
  std::vector<CToneNote*> notes;
  for (const auto& [s, c] : tones) {
    if (s < 0 || s >= table.getNumSamples()) continue;
    auto& cells = table.getSample(s).cells;
    if (c < 0 || c >= static_cast<int>(cells.size())) continue;
    CToneNote* note = cells[static_cast<size_t>(c)].note;
    if (note && std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
  }
  return notes;
}

// Copies of the first n table samples with the pitch codes of the archive.
std::vector<CToneTableSample> readPitchCodes(CArchive& ar, const CToneTable& table, int n) {
  std::vector<CToneTableSample> read;
  read.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int s = 0; s < n; ++s) {
    read.push_back(table.getSample(s));
    read.back().serializePitches(ar);
  }
  return read;
}

// A spectrum sample of an undo archive: the point count, the chosen parts of
// each point and, with trailing words, the sample's time.
void ioSpecSample(CArchive& ar, CSpecSample& sample, bool level, bool phase, bool word, bool trailing) {
  int32_t count = sample.getSize();
  if (ar.IsStoring()) {
    ar << count;
  } else {
    ar >> count;
    if (count < 0 || static_cast<uint64_t>(count) > ar.bytesLeft())
      throw CArchiveException(CArchiveException::badFormat, "undo sample");
    sample.setSize(count);
  }
  for (int f = 0; f < count; ++f) sample[f].serialize(ar, kPointFormat, level, phase, word);
  if (!trailing) return;
  double time = sample.getTime();
  if (ar.IsStoring()) {
    ar << time;
  } else {
    ar >> time;
    sample.setTime(time);
  }
}

}  // namespace

CSpektrumUndoStep::CSpektrumUndoStep(CSpektrumDok* doc, const std::string& title)
    : CUndoStep(doc, title), m_pDoc(doc) {}

void CSpektrumUndoStep::beginRestore() { notifyDocViews(m_pDoc); }

void CSpektrumUndoStep::finishRestore(int hint) {
  m_pDoc->setModified();
  m_pDoc->UpdateAllViews(nullptr, hint, nullptr);
}

// ---- Samples ----

CSpektrumUndoSamples::CSpektrumUndoSamples(CSpektrumDok* doc, const std::string& title, int firstChan, int lastChan,
                                           int first, int last, bool level, bool phase, bool word, bool trailing)
    : CSpektrumUndoStep(doc, title),
      m_nFirstChan(firstChan),
      m_nLastChan(lastChan),
      m_nFirst(first),
      m_nLast(last),
      m_bLevel(level),
      m_bPhase(phase),
      m_bWord(word),
      m_bTrailing(trailing) {}

void CSpektrumUndoSamples::store(CArchive& ar) {
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
    for (int s = m_nFirst; s <= m_nLast; ++s)
      ioSpecSample(ar, m_pDoc->m_pSpectrum[c]->getSample(s), m_bLevel, m_bPhase, m_bWord, m_bTrailing);
  if (!m_pDoc->m_bContentOutside) return;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    const auto& flags = m_pDoc->m_changedSamples[c];
    for (int s = m_nFirst; s <= m_nLast; ++s) ar << (s < static_cast<int>(flags.size()) ? flags[static_cast<size_t>(s)] : uint8_t{0});
  }
}

// Reads the whole range before the spectrum changes: a short file leaves it
// as it is.
void CSpektrumUndoSamples::restoreRange(CArchive& ar, const std::function<void()>& before) {
  std::vector<CSpecSample> samples;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
    for (int s = m_nFirst; s <= m_nLast; ++s) {
      // The parts not stored keep what the spectrum holds.
      samples.push_back(m_pDoc->m_pSpectrum[c]->getSample(s));
      ioSpecSample(ar, samples.back(), m_bLevel, m_bPhase, m_bWord, m_bTrailing);
    }
  std::vector<uint8_t> flags;
  if (m_pDoc->m_bContentOutside) {
    flags.resize(samples.size());
    for (uint8_t& flag : flags) ar >> flag;
  }
  beginRestore();
  if (before) before();
  size_t i = 0;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    auto& changed = m_pDoc->m_changedSamples[c];
    for (int s = m_nFirst; s <= m_nLast; ++s, ++i) {
      m_pDoc->m_pSpectrum[c]->getSample(s) = std::move(samples[i]);
      if (!flags.empty() && s < static_cast<int>(changed.size())) changed[static_cast<size_t>(s)] = flags[i];
    }
  }
}


int CSpektrumUndoSamples::getSizeKB() {
  const long long cells =
      static_cast<long long>(m_nLast - m_nFirst + 1) * std::max(0, m_nLastChan - m_nFirstChan + 1);
  const long long perCell = ((m_bLevel ? 1 : 0) + (m_bPhase ? 1 : 0) + (m_bWord ? 2 : 0)) *
                                static_cast<long long>(m_pDoc->m_pSpectrum[0]->getFrqCount()) +
                            4 + (m_bTrailing ? 8 : 0);
  return sizeKB(perCell * cells + (m_pDoc->m_bContentOutside ? cells : 0));
}

void CSpektrumUndoSamples::restore(CArchive& ar) {
  restoreRange(ar, nullptr);
  finishRestore(kHintSamples);
}

// ---- TimeStretch ----

CSpektrumUndoTimeStretch::CSpektrumUndoTimeStretch(CSpektrumDok* doc, const std::string& title)
    // The levels too: the phase correction after stretching silences the
    // Nyquist bin of an FFT spectrum.
    : CSpektrumUndoSamples(doc, title, 0, doc->m_nNumChan - 1, 0, doc->getNumSamples() - 1, true, true, false,
                           true),
      m_dSampleRate(doc->m_pSpectrum[0]->getSampleRate()) {}

void CSpektrumUndoTimeStretch::restore(CArchive& ar) {
  // The old timing first, so that the views redraw with it.
  restoreRange(ar, [this] {
    for (int c = 0; c < m_pDoc->m_nNumChan; ++c) m_pDoc->m_pSpectrum[c]->setSampleRate(m_dSampleRate);
  });
  finishRestore(kHintSamples);
}

// ---- Tones ----

CSpektrumUndoTones::CSpektrumUndoTones(CSpektrumDok* doc, const std::string& title, int first, int last,
                                       const std::vector<CToneRef>& tones, bool flag, bool saveChords)
    : CSpektrumUndoStep(doc, title),
      m_nFirst(std::max(0, first - 1)),
      m_nLast(std::min(last + 1, doc->toneTable()->getNumSamples() - 1)),
      m_notes(notesOf(*doc->toneTable(), tones)),
      m_bFlag(flag),
      m_bChords(saveChords) {
  if (saveChords) m_chordSymbols = doc->m_chordSymbols;
}

void CSpektrumUndoTones::store(CArchive& ar) {
  for (CToneNote* note : m_notes) note->serialize(ar);
  for (int s = m_nFirst; s <= m_nLast; ++s) m_pDoc->toneTable()->getSample(s).serialize(ar, *m_pDoc->toneTable());
}

int CSpektrumUndoTones::getSizeKB() {
  long long bytes = static_cast<long long>(m_notes.size()) * CToneNote::getMemSize();
  for (int s = m_nFirst; s <= m_nLast; ++s) bytes += m_pDoc->toneTable()->getSample(s).getArchiveSize();
  return sizeKB(bytes);
}

void CSpektrumUndoTones::restore(CArchive& ar) {
  CToneTable& table = *m_pDoc->toneTable();
  // Which codes a cell record holds depends on its note's lines as stored,
  // so the cells are read against a scratch table of note copies that has
  // the stored notes: a short or damaged file leaves the project untouched.
  std::vector<CToneNote> read;
  read.reserve(m_notes.size());
  for (CToneNote* note : m_notes) {
    read.push_back(*note);
    read.back().serialize(ar);
  }
  CToneTable scratch;
  scratch.setNumChan(table.getNumChan());
  for (int i = 0; i < table.getNumNotes(); ++i) *scratch.addNote() = *table.getNote(i);
  for (size_t i = 0; i < m_notes.size(); ++i) *scratch.getNote(m_notes[i]->getIndex()) = read[i];
  std::vector<CToneTableSample> samples(static_cast<size_t>(std::max(0, m_nLast - m_nFirst + 1)));
  for (CToneTableSample& sample : samples) {
    sample.serialize(ar, scratch);
    for (CTableTone& cell : sample.cells) cell.note = table.getNote(cell.note->getIndex());
  }
  std::vector<CToneNote> kept;
  kept.reserve(m_notes.size());
  for (CToneNote* note : m_notes) kept.push_back(*note);
  beginRestore();
  // The notes go back before the cells, whose check needs their lines; cells
  // the table refuses put the notes back as they were.
  for (size_t i = 0; i < m_notes.size(); ++i) *m_notes[i] = read[i];
  try {
    table.restoreSamples(m_nFirst, samples);
  } catch (...) {
    for (size_t i = 0; i < m_notes.size(); ++i) *m_notes[i] = kept[i];
    throw;
  }
  if (m_bChords) {
    m_pDoc->m_chordSymbols = m_chordSymbols;
    m_pDoc->calcChordList();
  }
  finishRestore(0x0B | (m_bFlag ? 0x04 : 0) | (m_bChords ? 0x40 : 0));
}

// ---- MidiNotes ----

CSpektrumUndoMidiNotes::CSpektrumUndoMidiNotes(CSpektrumDok* doc, const std::string& title,
                                               const std::vector<CToneRef>& tones)
    : CSpektrumUndoStep(doc, title), m_notes(notesOf(*doc->toneTable(), tones)) {}

void CSpektrumUndoMidiNotes::store(CArchive& ar) {
  for (CToneNote* note : m_notes) note->serialize(ar);
}

int CSpektrumUndoMidiNotes::getSizeKB() {
  return sizeKB(static_cast<long long>(m_notes.size()) * CToneNote::getMemSize());
}

void CSpektrumUndoMidiNotes::restore(CArchive& ar) {
  // Read into copies first: a short file leaves every note as it is.
  std::vector<CToneNote> read;
  read.reserve(m_notes.size());
  for (CToneNote* note : m_notes) {
    read.push_back(*note);
    read.back().serialize(ar);
  }
  beginRestore();
  for (size_t i = 0; i < m_notes.size(); ++i) *m_notes[i] = read[i];
  finishRestore(kHintNotes);
}

// ---- ToneVoice ----

CSpektrumUndoToneVoice::CSpektrumUndoToneVoice(CSpektrumDok* doc, const std::string& title, CToneNote* note)
    : CSpektrumMemberStep(doc, title), m_pNote(note), m_copy(*note) {}

void CSpektrumUndoToneVoice::restore(CArchive&) {
  beginRestore();
  *m_pNote = m_copy;
  finishRestore(kHintNotes);
}

// ---- Tuning ----

CSpektrumUndoTuning::CSpektrumUndoTuning(CSpektrumDok* doc, const std::string& title)
    : CSpektrumUndoStep(doc, title), m_dStdPitch(doc->m_dStdPitch), m_toneBoxes(doc->m_toneBoxes) {}

void CSpektrumUndoTuning::store(CArchive& ar) {
  CToneTable& table = *m_pDoc->toneTable();
  for (int s = 0; s < table.getNumSamples(); ++s) table.getSample(s).serializePitches(ar);
}

int CSpektrumUndoTuning::getSizeKB() {
  long long bytes = 0;
  const CToneTable& table = *m_pDoc->toneTable();
  for (int s = 0; s < table.getNumSamples(); ++s) bytes += table.getSample(s).getPitchesSize();
  return sizeKB(bytes);
}

void CSpektrumUndoTuning::restore(CArchive& ar) {
  CToneTable& table = *m_pDoc->toneTable();
  // Read whole before anything changes: a short file leaves the codes as they are.
  std::vector<CToneTableSample> read = readPitchCodes(ar, table, table.getNumSamples());
  beginRestore();
  m_pDoc->m_dStdPitch = m_dStdPitch;
  for (int s = 0; s < table.getNumSamples(); ++s) table.getSample(s).cells.swap(read[static_cast<size_t>(s)].cells);
  m_pDoc->m_toneBoxes = m_toneBoxes;
  finishRestore(kHintTuning);
}

// ---- Box ----

CSpektrumUndoBox::CSpektrumUndoBox(CSpektrumDok* doc, const std::string& title, int op, int family, int profile,
                                   int list, int index)
    : CSpektrumMemberStep(doc, title),
      m_nOp(op),
      m_nFamily(family),
      m_nProfile(profile),
      m_nList(list),
      m_nIndex(index) {
  if (op == added) return;
  const CSpecBoxHandle& h = boxList()[static_cast<size_t>(index)];
  if (op == boundsChanged) {
    m_copy.first = h.first;
    m_copy.low = h.low;
    m_copy.end = h.end;
    m_copy.high = h.high;
  } else {
    m_copy = h;
  }
}

std::vector<CSpecBoxHandle>& CSpektrumUndoBox::boxList() const {
  auto& family = m_nFamily == 0 ? m_pDoc->m_freqBoxes : m_pDoc->m_toneBoxes;
  return family[static_cast<size_t>(m_nProfile)][static_cast<size_t>(m_nList)];
}

void CSpektrumUndoBox::restore(CArchive&) {
  beginRestore();
  auto& list = boxList();
  const size_t i = static_cast<size_t>(m_nIndex);
  switch (m_nOp) {
    case boundsChanged:
      if (i < list.size()) {
        list[i].first = m_copy.first;
        list[i].low = m_copy.low;
        list[i].end = m_copy.end;
        list[i].high = m_copy.high;
      }
      break;
    case propertiesChanged:
      if (i < list.size()) list[i] = m_copy;
      break;
    case deleted:
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(i, list.size())), m_copy);
      break;
    case added:
      if (!list.empty()) list.pop_back();
      break;
  }
  finishRestore(kHintNotes);
}

// ---- Boxes ----

CSpektrumUndoBoxes::CSpektrumUndoBoxes(CSpektrumDok* doc, const std::string& title, int family, int profile)
    : CSpektrumMemberStep(doc, title),
      m_nFamily(family),
      m_nProfile(profile),
      m_lists((family == 0 ? doc->m_freqBoxes : doc->m_toneBoxes)[static_cast<size_t>(profile)]) {}

void CSpektrumUndoBoxes::restore(CArchive&) {
  beginRestore();
  (m_nFamily == 0 ? m_pDoc->m_freqBoxes : m_pDoc->m_toneBoxes)[static_cast<size_t>(m_nProfile)] = m_lists;
  finishRestore(kHintNotes);
}

// ---- Voices, notation ----

CSpektrumUndoVoices::CSpektrumUndoVoices(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title), m_voices(doc->m_voices) {}

void CSpektrumUndoVoices::restore(CArchive&) {
  beginRestore();
  m_pDoc->m_voices = m_voices;
  finishRestore(kHintVoices);
}

CSpektrumUndoNotation::CSpektrumUndoNotation(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title),
      m_notation(doc->m_notationConfig),
      m_noteView(doc->m_noteViewConf),
      m_staffView(doc->m_staffViewConf) {}

void CSpektrumUndoNotation::restore(CArchive&) {
  beginRestore();
  m_pDoc->m_notationConfig = m_notation;
  m_pDoc->m_noteViewConf = m_noteView;
  m_pDoc->m_staffViewConf = m_staffView;
  m_pDoc->calcBeatList();
  m_pDoc->calcChordList();
  finishRestore(kHintVoices);
}

CSpektrumUndoVoiceNotation::CSpektrumUndoVoiceNotation(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title), m_voices(doc->m_voices), m_notation(doc->m_notationConfig) {}

void CSpektrumUndoVoiceNotation::restore(CArchive&) {
  beginRestore();
  m_pDoc->m_voices = m_voices;
  m_pDoc->m_notationConfig = m_notation;
  finishRestore(kHintVoices);
}

// ---- Bar lines, chords, profiles ----

CSpektrumUndoBarLines::CSpektrumUndoBarLines(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title), m_barLines(doc->m_fixedBarLines) {}

void CSpektrumUndoBarLines::restore(CArchive&) {
  beginRestore();
  m_pDoc->m_fixedBarLines = m_barLines;
  m_pDoc->calcBeatList();
  m_pDoc->calcChordList();
  finishRestore(kHintVoices);
}

CSpektrumUndoBarLineAuto::CSpektrumUndoBarLineAuto(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title), m_conf(doc->m_barLineAutoConf) {}

void CSpektrumUndoBarLineAuto::restore(CArchive&) {
  beginRestore();
  m_pDoc->m_barLineAutoConf = m_conf;
  m_pDoc->calcBeatList();
  m_pDoc->calcChordList();
  finishRestore(kHintVoices);
}

CSpektrumUndoChords::CSpektrumUndoChords(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title), m_chordSymbols(doc->m_chordSymbols) {}

void CSpektrumUndoChords::restore(CArchive&) {
  beginRestore();
  m_pDoc->m_chordSymbols = m_chordSymbols;
  m_pDoc->calcChordList();
  finishRestore(kHintVoices);
}

CSpektrumUndoProfiles::CSpektrumUndoProfiles(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title), m_names(doc->m_profileNames.begin() + 1, doc->m_profileNames.end()) {}

void CSpektrumUndoProfiles::restore(CArchive&) {
  beginRestore();
  std::copy(m_names.begin(), m_names.end(), m_pDoc->m_profileNames.begin() + 1);
  finishRestore(kHintNotes);
}

// ---- SpecProps ----

namespace {
// Carpet cells in the layout of the current project files.
constexpr int kCarpetVersion = 11;
}  // namespace

CSpektrumUndoSpecProps::CSpektrumUndoSpecProps(CSpektrumDok* doc, const std::string& title, int newChan, int newLen,
                                               double newRate, double newPitch, bool saveVoices, int stereoMode,
                                               int extra)
    : CSpektrumUndoStep(doc, title),
      m_nOldChan(doc->m_nNumChan),
      m_nOldLen(doc->getNumSamples()),
      m_dOldRate(doc->m_pSpectrum[0]->getSampleRate()),
      m_dOldPitch(doc->m_dStdPitch),
      m_oldKey(doc->m_notationConfig.key),
      m_nOldPhaseMode(doc->m_nPhaseCorrMode),
      m_nOldPhaseParam(doc->m_nPhaseCorrParam),
      m_strOldRecoveryPath(doc->m_strRecoveryPath),
      m_nNewChan(newChan),
      m_nNewLen(newLen),
      m_dNewRate(newRate),
      m_dNewPitch(newPitch),
      m_nStereoMode(stereoMode),
      m_nExtra(extra) {
  if (m_nNewChan != m_nOldChan && m_nNewChan == 1) m_bLevel = m_bPhase = m_bWord = true;
  if (m_dNewRate != m_dOldRate) m_bPhase = m_bTrailing = true;
  m_bCut = m_nNewLen < m_nOldLen;
  m_bBoxes = m_bCut || m_dNewPitch != m_dOldPitch;
  m_bCurves = m_nNewLen != m_nOldLen;
  m_bVoices = m_bCut || saveVoices;
  if (m_bBoxes) {
    m_freqBoxes = doc->m_freqBoxes;
    m_toneBoxes = doc->m_toneBoxes;
  }
  if (m_bCurves) m_rhythmCurves = doc->m_rhythmCurves;
  if (m_bVoices) {
    const CToneTable& table = *doc->toneTable();
    for (int i = 0; i < table.getNumNotes(); ++i) m_noteVoices.push_back(table.getNote(i)->voice);
  }
}

struct CSpektrumUndoSpecProps::Restored {
  std::vector<CSpecSample> cutSamples[2], commonSamples[2];
  std::vector<CToneCarpetSample> cutCarpet, commonCarpet;
  std::vector<CToneTableSample> cutTable, commonTable;
};

void CSpektrumUndoSpecProps::storeCut(CArchive& ar) {
  if (!m_bCut) return;
  CToneTable& table = *m_pDoc->toneTable();
  for (int c = 0; c < m_nOldChan; ++c)
    for (int s = m_nNewLen; s < m_nOldLen; ++s)
      ioSpecSample(ar, m_pDoc->m_pSpectrum[c]->getSample(s), true, true, true, true);
  for (int s = m_nNewLen; s < m_nOldLen; ++s)
    m_pDoc->m_pToneCarpet->getSample(s).serialize(ar, kCarpetVersion, m_nOldChan);
  for (int s = m_nNewLen; s < m_nOldLen; ++s) table.getSample(s).serialize(ar, table);
}

void CSpektrumUndoSpecProps::storeCommon(CArchive& ar) {
  if (!formatChanges()) return;
  const int common = commonLength();
  for (int c = 0; c < m_nOldChan; ++c)
    for (int s = 0; s < common; ++s)
      ioSpecSample(ar, m_pDoc->m_pSpectrum[c]->getSample(s), m_bLevel, m_bPhase, m_bWord, m_bTrailing);
  if (!m_bLevel) return;
  CToneTable& table = *m_pDoc->toneTable();
  for (int s = 0; s < common; ++s) table.getSample(s).serializeLevels(ar);
  for (int s = 0; s < common; ++s) m_pDoc->m_pToneCarpet->getSample(s).serialize(ar, kCarpetVersion, m_nOldChan);
}

void CSpektrumUndoSpecProps::storePitches(CArchive& ar) {
  if (m_dNewPitch == m_dOldPitch) return;
  CToneTable& table = *m_pDoc->toneTable();
  for (int s = 0; s < commonLength(); ++s) table.getSample(s).serializePitches(ar);
}

// Everything the archive holds, read before the document changes. The
// table is read in the old channel format, which the caller has set.
void CSpektrumUndoSpecProps::readArchive(CArchive& ar, Restored& r) {
  CToneTable& table = *m_pDoc->toneTable();
  if (m_bCut) {
    const size_t cut = static_cast<size_t>(m_nOldLen - m_nNewLen);
    for (int c = 0; c < m_nOldChan; ++c) {
      r.cutSamples[c].resize(cut);
      for (CSpecSample& sample : r.cutSamples[c]) ioSpecSample(ar, sample, true, true, true, true);
    }
    r.cutCarpet.resize(cut);
    for (CToneCarpetSample& sample : r.cutCarpet) sample.serialize(ar, kCarpetVersion, m_nOldChan);
    r.cutTable.resize(cut);
    for (CToneTableSample& sample : r.cutTable) sample.serialize(ar, table);
  }
  const int common = commonLength();
  if (formatChanges()) {
    for (int c = 0; c < m_nOldChan; ++c) {
      const CWaveSpectrum& spec = *m_pDoc->m_pSpectrum[c];
      r.commonSamples[c].reserve(static_cast<size_t>(common));
      for (int s = 0; s < common; ++s) {
        // The parts not stored keep what the spectrum holds.
        if (s < spec.getSampleCount()) {
          r.commonSamples[c].push_back(spec.getSample(s));
        } else {
          r.commonSamples[c].emplace_back();
          r.commonSamples[c].back().setSize(spec.getFrqCount());
        }
        ioSpecSample(ar, r.commonSamples[c].back(), m_bLevel, m_bPhase, m_bWord, m_bTrailing);
      }
    }
    if (m_bLevel) {
      for (int s = 0; s < common; ++s) {
        r.commonTable.push_back(table.getSample(s));
        r.commonTable.back().serializeLevels(ar);
      }
      r.commonCarpet.resize(static_cast<size_t>(common));
      for (CToneCarpetSample& sample : r.commonCarpet) sample.serialize(ar, kCarpetVersion, m_nOldChan);
    }
  }
  if (m_dNewPitch != m_dOldPitch) {
    if (r.commonTable.empty()) {
      r.commonTable = readPitchCodes(ar, table, common);
    } else {
      for (CToneTableSample& sample : r.commonTable) sample.serializePitches(ar);
    }
  }
}

void CSpektrumUndoSpecProps::store(CArchive& ar) {
  storeCut(ar);
  storeCommon(ar);
  storePitches(ar);
}

int CSpektrumUndoSpecProps::getSizeKB() {
  long long bytes = 0;
  const int frq = m_pDoc->m_pSpectrum[0]->getFrqCount();
  if (m_bCut) {
    bytes += static_cast<long long>(m_nOldLen - m_nNewLen) * (frq + 3) * m_nOldChan * 4;
    for (int s = m_nNewLen; s < m_nOldLen; ++s) {
      bytes += m_pDoc->m_pToneCarpet->getSample(s).getMemSize(m_nOldChan);
      bytes += m_pDoc->toneTable()->getSample(s).getArchiveSize();
    }
  }
  if (formatChanges()) {
    const int parts = (m_bLevel ? 1 : 0) + (m_bPhase ? 1 : 0) + (m_bWord ? 2 : 0);
    bytes += static_cast<long long>(m_nOldChan) * (parts * frq + (m_bTrailing ? 12 : 4)) * commonLength();
    if (m_bLevel)
      for (int s = 0; s < commonLength(); ++s) {
        bytes += m_pDoc->toneTable()->getSample(s).getLevelsSize();
        bytes += m_pDoc->m_pToneCarpet->getSample(s).getMemSize(m_nOldChan);
      }
  }
  if (m_dNewPitch != m_dOldPitch)
    for (int s = 0; s < commonLength(); ++s) bytes += m_pDoc->toneTable()->getSample(s).getPitchesSize();
  return sizeKB(bytes);
}

void CSpektrumUndoSpecProps::notify(int code, int) {
  if (code == 1) m_bCarpetChanged = true;
}

void CSpektrumUndoSpecProps::restore(CArchive& ar) {
  CSpektrumDok& d = *m_pDoc;
  CToneTable& table = *d.toneTable();
  const int tableChan = table.getNumChan();
  const int tableLen = table.getNumSamples();
  Restored r;
  table.setNumChan(m_nOldChan);
  try {
    readArchive(ar, r);
  } catch (...) {
    table.setNumChan(tableChan);
    throw;
  }
  const bool carpetLost = m_nNewChan != m_nOldChan && m_bCarpetChanged;
  if (carpetLost) AfxMessageBox(kCarpetLostHint, MB_OK);
  beginRestore();
  // The cut tone-table samples first: the one part that can still be
  // refused, when their links do not meet the table's.
  table.setNumSamples(m_nOldLen);
  if (m_bCut) {
    try {
      table.restoreSamples(m_nNewLen, r.cutTable);
    } catch (...) {
      table.setNumSamples(tableLen);
      table.setNumChan(tableChan);
      throw;
    }
  }
  d.m_nNumChan = m_nOldChan;
  for (int c = 0; c < m_nOldChan; ++c) {
    d.m_pSpectrum[c]->setSampleCount(m_nOldLen);
    d.m_pSpectrum[c]->setSampleRate(m_dOldRate);
  }
  d.m_pToneCarpet->setNumChan(m_nOldChan);
  d.m_pToneCarpet->setNumSamples(m_nOldLen);
  d.m_dStdPitch = m_dOldPitch;
  d.m_notationConfig.key = m_oldKey;
  d.m_nPhaseCorrMode = m_nOldPhaseMode;
  d.m_nPhaseCorrParam = m_nOldPhaseParam;
  if (d.m_bContentOutside) d.m_strRecoveryPath = m_strOldRecoveryPath;
  for (int c = 0; c < m_nOldChan; ++c) {
    for (size_t i = 0; i < r.cutSamples[c].size(); ++i)
      d.m_pSpectrum[c]->getSample(m_nNewLen + static_cast<int>(i)) = std::move(r.cutSamples[c][i]);
    for (size_t s = 0; s < r.commonSamples[c].size(); ++s)
      d.m_pSpectrum[c]->getSample(static_cast<int>(s)) = std::move(r.commonSamples[c][s]);
  }
  for (size_t i = 0; i < r.cutCarpet.size(); ++i)
    d.m_pToneCarpet->getSample(m_nNewLen + static_cast<int>(i)) = std::move(r.cutCarpet[i]);
  // Whole carpet samples: a carpet recomputed since has other cells, and
  // its own level bytes would not line up with the stored ones.
  for (size_t s = 0; s < r.commonCarpet.size(); ++s) {
    CToneCarpetSample& sample = d.m_pToneCarpet->getSample(static_cast<int>(s));
    if (carpetLost) sample.clear();
    else sample = std::move(r.commonCarpet[s]);
  }
  // Only codes differ from the cells in place; the links stay.
  for (size_t s = 0; s < r.commonTable.size(); ++s) table.getSample(static_cast<int>(s)).cells.swap(r.commonTable[s].cells);
  if (m_bBoxes) {
    d.m_freqBoxes = m_freqBoxes;
    d.m_toneBoxes = m_toneBoxes;
  }
  if (m_bCurves) d.m_rhythmCurves = m_rhythmCurves;
  if (m_bVoices) {
    for (int i = 0; i < table.getNumNotes() && i < static_cast<int>(m_noteVoices.size()); ++i)
      table.getNote(i)->voice = m_noteVoices[static_cast<size_t>(i)];
  }
  if (m_nOldChan == 1) d.m_pSpectrum[1]->setSampleCount(10);
  d.calcBeatList();
  d.calcChordList();
  finishRestore(0x40 | (m_dNewPitch == m_dOldPitch ? 0x08 : 0));
}

bool pushStepWarned(CSpektrumDok* doc, CUndoStep* step) {
  CUndoCache& cache = docUndoCache();
  if (cache.pushStep(step)) return true;
  if (!doc || doc->m_bUndoLossWarned) return false;
  doc->m_bUndoLossWarned = true;
  // The cache's own message has said it already.
  if (cache.pushFailureShown()) return false;
  AfxMessageBox(
      "Warnung: Der Arbeitsschritt konnte nicht für \"Rückgängig\" gespeichert werden. Die bisherigen "
      "Rückgängig-Schritte dieses Projekts wurden verworfen.",
      MB_OK | MB_ICONWARNING);
  return false;
}
