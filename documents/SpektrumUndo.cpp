/*
 * Implements the undo steps of a spectrum project. A step copies small members of the document
 * when it is constructed, before the change, while storeState writes the bulky data to an archive.
 * For the undo, readState reads and checks that data against the project without altering it, and
 * applyState, which is noexcept, then moves or swaps the result into place. beforeApply notes the
 * edited length, and afterApply rebuilds derived lists, updates the views and restores the window
 * marks. The archive carries no labels for its parts, so storeState and readState of a step must
 * agree on order and conditions.
 */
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
#include <new>
#include <type_traits>

namespace {

constexpr int kPointFormat = 71;

// Rounds down and adds one, so a step never counts as zero: 0 bytes give 1 KB, 1023 give 1 and
// 1024 give 2.
int sizeKB(long long bytes) { return static_cast<int>(bytes / 1024 + 1); }

// A step whose state does not fit the project as it stands is damaged.
[[noreturn]] void refuse(const char* what) { throw CArchiveException(CArchiveException::badFormat, what); }

// A value of the step put back into the document: a move, which cannot fail.
template <class T>
void putBack(T& into, T& from) noexcept {
  // A member type whose move assignment may throw stops the build here, instead of ending the
  // program inside a noexcept applyState.
  static_assert(std::is_nothrow_move_assignable_v<T>);
  into = std::move(from);
}

}  // namespace

// Named, not anonymous: the fields of CSpektrumUndoSpecProps::Prepared are of
// this type, and that struct has linkage.
namespace spektrum_undo_detail {

// A vector that the apply rebuilds without allocating: its first `keep`
// elements, moved (default ones where it has fewer), then a tail read
// before, into room taken while reading.
template <class T>
class CSplice {
 public:
  // apply is noexcept and moves elements into the new vector, so a T whose move could throw must
  // not compile.
  static_assert(std::is_nothrow_move_constructible_v<T>);
  // available: the elements in place now.
  void prepare(int available, int keep, std::vector<T> tail) {
    // With 3 elements available, keep 5 and a tail of 2, moved is 3, pad gets 2 default elements
    // and room is reserved for 7. All allocation happens on locals; if it throws, the members are
    // still as they were.
    keep = std::max(keep, 0);
    const int moved = std::clamp(available, 0, keep);
    std::vector<T> pad(static_cast<size_t>(keep - moved));
    std::vector<T> room;
    room.reserve(static_cast<size_t>(keep) + tail.size());
    m_keep = static_cast<size_t>(moved);
    m_pad = std::move(pad);
    m_tail = std::move(tail);
    m_room = std::move(room);
  }
  // Needs v to hold at least m_keep elements, as counted in prepare. The pushes stay within the
  // reserved capacity, so none allocates. Works once per prepare, because m_room is not empty
  // afterwards.
  void apply(std::vector<T>& v) noexcept {
    for (size_t i = 0; i < m_keep; ++i) m_room.push_back(std::move(v[i]));
    for (T& t : m_pad) m_room.push_back(std::move(t));
    for (T& t : m_tail) m_room.push_back(std::move(t));
    // The replaced vector, with its moved-from and dropped elements, goes into m_room and is freed
    // with the splice, not during the apply.
    v.swap(m_room);
  }

 private:
  size_t m_keep = 0;
  std::vector<T> m_pad, m_tail, m_room;
};

}  // namespace spektrum_undo_detail

namespace {

// Note indices of the referenced cells, each once, in order.
std::vector<int> notesOf(const CToneTable& table, const std::vector<CToneRef>& tones) {
  std::vector<int> notes;
  for (const auto& [s, c] : tones) {
    // References outside the table or its cells, and cells without a note, are passed over, so the
    // result may be shorter than the list of tones or empty.
    if (s < 0 || s >= table.getNumSamples()) continue;
    const auto& cells = table.getSample(s).cells;
    if (c < 0 || c >= static_cast<int>(cells.size())) continue;
    const CToneNote* note = cells[static_cast<size_t>(c)].note;
    // Several cells can belong to one note. Storing it once is enough, and the first mention sets
    // its place in the list.
    if (note && std::find(notes.begin(), notes.end(), note->getIndex()) == notes.end())
      notes.push_back(note->getIndex());
  }
  return notes;
}

void storeNotes(CArchive& ar, const CToneTable& table, const std::vector<int>& notes) {
  for (int i : notes) {
    // serialize also loads and so needs an object it may change; the copy keeps the table const.
    // No index or count is written, so readNotes must be given the same list in the same order.
    CToneNote note = *table.getNote(i);
    note.serialize(ar);
  }
}

// Copies of the notes with what the archive holds for them.
std::vector<CToneNote> readNotes(CArchive& ar, const CToneTable& table, const std::vector<int>& notes) {
  std::vector<CToneNote> read;
  read.reserve(notes.size());
  for (int i : notes) {
    // Starting from a copy gives the note the values that serialize does not read, among them
    // whatever the table has now.
    read.push_back(*table.getNote(i));
    read.back().serialize(ar);
  }
  return read;
}

// Copies of the first n table samples with the pitch codes of the archive.
std::vector<CToneTableSample> readPitchCodes(CArchive& ar, const CToneTable& table, int n) {
  std::vector<CToneTableSample> read;
  // A negative n would turn into a huge size_t; max makes it an empty reservation, and the loop
  // then does not run.
  read.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int s = 0; s < n; ++s) {
    // The copy brings the cells, with their links, from the table; the archive then replaces their
    // pitch codes. The table must therefore have the same cells as when the codes were stored.
    read.push_back(table.getSample(s));
    read.back().serializePitches(ar);
  }
  return read;
}

// A spectrum sample of an undo archive: the point count, the chosen parts of
// each point and, with trailing words, the sample's time.
void storeSpecSample(CArchive& ar, const CSpecSample& sample, bool level, bool phase, bool word, bool trailing) {
  // The count goes first because the loader sizes the sample by it before it reads the points.
  ar << static_cast<int32_t>(sample.getSize());
  for (int f = 0; f < sample.getSize(); ++f) {
    CSpecPoint point = sample[f];
    point.serialize(ar, kPointFormat, level, phase, word);
  }
  if (trailing) ar << sample.getTime();
}

// The parts not stored keep what sample holds. Checked as the project's
// loader checks a sample of that spectrum, so that what an undo puts back
// saves into a project that opens again.
void loadSpecSample(CArchive& ar, CSpecSample& sample, const CWaveSpectrum& spec, bool level, bool phase, bool word,
                    bool trailing) {
  int32_t count = 0;
  ar >> count;
  // The count is checked before setSize, so that no memory is requested for a count that does not
  // belong to this spectrum.
  spec.checkSamplePoints(count);
  sample.setSize(count);
  for (int f = 0; f < count; ++f) sample[f].serialize(ar, kPointFormat, level, phase, word);
  if (!trailing) return;
  double time = 0.0;
  ar >> time;
  spec.checkSampleTime(time);
  sample.setTime(time);
}

}  // namespace

CSpektrumUndoStep::CSpektrumUndoStep(CSpektrumDok* doc, const std::string& title, int hint)
    : CDocUndoStep(doc, title), m_nHint(hint) {
  // A step may be made without a document; it then has no window marks to restore.
  if (!doc) return;
  for (CView* view : doc->getViews())
    if (const auto* owner = dynamic_cast<const CSpektrumWindowOwner*>(view)) {
      // The marks are filled in place after the pair is added. The owner pointer serves afterApply
      // as a key for comparison only, so a window closed in the meantime does no harm.
      m_marks.emplace_back(owner, CSpektrumWindowMarks());
      owner->saveMarks(m_marks.back().second);
    }
}

void CSpektrumUndoStep::beforeApply(CSpektrumDok& doc) {
  // Taken while the document still has its edited state. After the apply getNumSamples() may give
  // another length, and restoreMarks is handed this one.
  m_nEditedLength = doc.getNumSamples();
  notifyDocViews(&doc);
}

// The order matters: derived lists first, because the views read them during the update, then the
// views, then the marks, and the message last. At this point the state is already restored, so
// lack of memory is handled here and not passed on.
void CSpektrumUndoStep::afterApply(CSpektrumDok& doc) {
  bool recomputed = true;
  try {
    recalc(doc);
  } catch (const std::bad_alloc&) {
    // Lists half made would place beats and chords wrongly; empty ones are
    // those of a project without bar lines, which everything that reads
    // them takes, and which the project's file does not hold.
    doc.m_beatList.beats.clear();
    // The two chord members are cleared together, so that no index into the entries outlives them.
    // clear() allocates nothing and cannot fail for want of memory in turn.
    doc.m_chordList.entries.clear();
    doc.m_chordList.sampleEntry.clear();
    recomputed = false;
  }
  doc.setModified();
  doc.UpdateAllViews(nullptr, m_nHint, nullptr);
  // After the update, which drops the marks a change may have moved. The
  // windows still open get theirs back.
  for (CView* view : doc.getViews()) {
    // Looks for marks saved from this same window. Views that are no window owners, and windows
    // opened after the step was made, have none and keep what the update left.
    auto* owner = dynamic_cast<CSpektrumWindowOwner*>(view);
    const auto it = std::find_if(m_marks.begin(), m_marks.end(), [owner](const auto& m) { return m.first == owner; });
    if (!owner || it == m_marks.end()) continue;
    try {
      owner->restoreMarks(it->second, m_nEditedLength);
    } catch (const std::bad_alloc&) {
      // The window keeps the marks the update left; the undo itself holds.
    }
  }
  // Comes after the views and marks are done, since a message box lets windows repaint while it is
  // open.
  if (!recomputed)
    AfxMessageBox(
        "Warnung: Der Rückgängig-Schritt '" + getDescription() +
            "' wurde ausgeführt, doch für die Neuberechnung der Taktschläge und Akkorde war nicht genügend "
            "Arbeitsspeicher vorhanden. Sie werden wieder angezeigt, sobald die Taktstriche oder die "
            "Notendarstellung geändert werden oder das Projekt erneut geöffnet wird.",
        MB_OK | MB_ICONWARNING);
}

// ---- Samples ----

CSpektrumUndoSamples::CSpektrumUndoSamples(CSpektrumDok* doc, const std::string& title, int firstChan, int lastChan,
                                           int first, int last, bool level, bool phase, bool word, bool trailing)
    : CSpektrumUndoStep(doc, title, kHintSamples),
      m_nFirstChan(firstChan),
      m_nLastChan(lastChan),
      m_nFirst(first),
      m_nLast(last),
      m_bLevel(level),
      m_bPhase(phase),
      m_bWord(word),
      m_bTrailing(trailing) {}

// Writes channel by channel and, within a channel, sample by sample; then the change flags in the
// same order if the content lies outside. readState walks the same loops and tests
// m_bContentOutside too, so that member must have the same value at both times.
void CSpektrumUndoSamples::storeState(CArchive& ar, const CSpektrumDok& doc) {
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
    for (int s = m_nFirst; s <= m_nLast; ++s)
      storeSpecSample(ar, doc.m_pSpectrum[c]->getSample(s), m_bLevel, m_bPhase, m_bWord, m_bTrailing);
  if (!doc.m_bContentOutside) return;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    const auto& flags = doc.m_changedSamples[c];
    // The flag list may be shorter than the spectrum. A sample beyond its end is stored as 0,
    // which keeps one flag for each sample.
    for (int s = m_nFirst; s <= m_nLast; ++s)
      ar << (s < static_cast<int>(flags.size()) ? flags[static_cast<size_t>(s)] : uint8_t{0});
  }
}

int CSpektrumUndoSamples::sizeKB(const CSpektrumDok& doc) const {
  // Works in long long, since cells times bytes can exceed an int for a long project.
  const long long cells =
      static_cast<long long>(m_nLast - m_nFirst + 1) * std::max(0, m_nLastChan - m_nFirstChan + 1);
  // A level and a phase take one byte per point and a word two; 4 is the point count and 8 the
  // time. With 1000 points, level and phase, a cell needs 2004 bytes; 10 samples in 2 channels
  // make 40080 bytes, reported as 40 KB.
  const long long perCell = ((m_bLevel ? 1 : 0) + (m_bPhase ? 1 : 0) + (m_bWord ? 2 : 0)) *
                                static_cast<long long>(doc.m_pSpectrum[0]->getFrqCount()) +
                            4 + (m_bTrailing ? 8 : 0);
  // The leading :: is needed because the member of the same name hides the free function.
  return ::sizeKB(perCell * cells + (doc.m_bContentOutside ? cells : 0));
}

void CSpektrumUndoSamples::readState(CArchive& ar, const CSpektrumDok& doc) {
  // A document has two spectra, so 1 is the highest channel. The checks run before any index is
  // used.
  if (m_nFirstChan < 0 || m_nLastChan > 1 || m_nFirst < 0) refuse("Samples außerhalb des Spektrums");
  std::vector<CSpecSample> samples;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    const CWaveSpectrum& spec = *doc.m_pSpectrum[c];
    if (m_nLast >= spec.getSampleCount()) refuse("Samples außerhalb des Spektrums");
    for (int s = m_nFirst; s <= m_nLast; ++s) {
      // The spectrum's present sample is the starting point, because loadSpecSample overwrites the
      // stored parts and leaves the others.
      samples.push_back(spec.getSample(s));
      loadSpecSample(ar, samples.back(), spec, m_bLevel, m_bPhase, m_bWord, m_bTrailing);
    }
  }
  std::vector<uint8_t> flags;
  if (doc.m_bContentOutside) {
    // One flag for each sample read, in the same order, so that one running index serves both
    // lists in applyState.
    flags.resize(samples.size());
    for (uint8_t& flag : flags) ar >> flag;
  }
  // The members are set only when everything has been read; a throw before this leaves the step
  // without half a state.
  m_samples = std::move(samples);
  m_flags = std::move(flags);
}

void CSpektrumUndoSamples::applyState(CSpektrumDok& doc) noexcept {
  // i runs along with both loops and matches the order in which readState filled m_samples. It
  // must advance for samples without a flag too.
  size_t i = 0;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    auto& changed = doc.m_changedSamples[c];
    for (int s = m_nFirst; s <= m_nLast; ++s, ++i) {
      // Swapping needs no copy of the points. The edited sample stays in m_samples until the step
      // is destroyed.
      std::swap(doc.m_pSpectrum[c]->getSample(s), m_samples[i]);
      // m_flags is empty when the content does not lie outside. A sample beyond the flag list has
      // no place for its flag and is skipped.
      if (!m_flags.empty() && s < static_cast<int>(changed.size())) changed[static_cast<size_t>(s)] = m_flags[i];
    }
  }
}

// ---- TimeStretch ----

CSpektrumUndoTimeStretch::CSpektrumUndoTimeStretch(CSpektrumDok* doc, const std::string& title)
    // The levels too: the phase correction after stretching silences the
    // Nyquist bin of an FFT spectrum.
    : CSpektrumUndoSamples(doc, title, 0, doc->m_nNumChan - 1, 0, doc->getNumSamples() - 1, true, true, false,
                           true),
      m_dSampleRate(doc->m_pSpectrum[0]->getSampleRate()) {}

void CSpektrumUndoTimeStretch::applyState(CSpektrumDok& doc) noexcept {
  // The rate and the sample times belong together: the times come back with the samples in the
  // base class, because this step stores them as trailing data.
  for (int c = 0; c < doc.m_nNumChan; ++c) doc.m_pSpectrum[c]->setSampleRate(m_dSampleRate);
  CSpektrumUndoSamples::applyState(doc);
}

// ---- Tones ----

CSpektrumUndoTones::CSpektrumUndoTones(CSpektrumDok* doc, const std::string& title, int first, int last,
                                       const std::vector<CToneRef>& tones, bool flag, bool saveChords)
    : CSpektrumUndoStep(doc, title, 0x0B | (flag ? 0x04 : 0) | (saveChords ? 0x40 : 0)),
      m_nFirst(std::max(0, first - 1)),
      m_nLast(std::min(last + 1, doc->toneTable()->getNumSamples() - 1)),
      m_notes(notesOf(*doc->toneTable(), tones)),
      m_bChords(saveChords) {
  // Copied here and not in storeState, as the symbols stay in memory. applyState moves them back,
  // so the copy serves one undo.
  if (saveChords) m_chordSymbols = doc->m_chordSymbols;
}

// The notes go before the cells, because reading a cell record depends on its note as stored. The
// range is one sample wider on each side than the edit, clipped to the table: an edit of 10 to 20
// stores 9 to 21.
void CSpektrumUndoTones::storeState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  storeNotes(ar, table, m_notes);
  for (int s = m_nFirst; s <= m_nLast; ++s) table.getSample(s).store(ar, table);
}

int CSpektrumUndoTones::sizeKB(const CSpektrumDok& doc) const {
  // Uses the same notes and samples as storeState, so the two must change together.
  long long bytes = static_cast<long long>(m_notes.size()) * CToneNote::getMemSize();
  for (int s = m_nFirst; s <= m_nLast; ++s) bytes += doc.toneTable()->getSample(s).getArchiveSize();
  return ::sizeKB(bytes);
}

void CSpektrumUndoTones::readState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  std::vector<CToneNote> notes = readNotes(ar, table, m_notes);
  // Which codes a cell record holds depends on its note's lines as stored,
  // so the cells are read against a scratch table of note copies that has
  // the stored notes.
  CToneTable scratch;
  scratch.setNumChan(table.getNumChan());
  // The notes are added in index order, so a note has the same index in scratch as in the table
  // and the stored ones can be laid over them by index.
  for (int i = 0; i < table.getNumNotes(); ++i) *scratch.addNote() = *table.getNote(i);
  for (const CToneNote& note : notes) *scratch.getNote(note.getIndex()) = note;
  std::vector<CToneTableSample> samples(static_cast<size_t>(std::max(0, m_nLast - m_nFirst + 1)));
  for (CToneTableSample& sample : samples) {
    sample.serialize(ar, scratch);
    // After reading, the cells point to notes of scratch, which is destroyed when this function
    // returns. Each cell is linked to the table's note of the same index before that; without this
    // step the document would get dangling pointers.
    for (CTableTone& cell : sample.cells) cell.note = table.linkNote(cell.note->getIndex());
  }
  const int first = m_nFirst, count = static_cast<int>(samples.size());
  // Checks the table as it would be after the undo: samples from first to first + count - 1 come
  // from the archive, the others from the table as it stands, together with the notes read. For a
  // range 9 to 21, sample 8 is the table's and sample 9 the stored one.
  table.checkRestore(
      table.getNumSamples(),
      [&](int s) -> const CToneTableSample& {
        return s >= first && s < first + count ? samples[static_cast<size_t>(s - first)] : table.getSample(s);
      },
      first, first + count - 1, notes);
  // Only data that has passed the check reaches the members used by applyState.
  m_readNotes = std::move(notes);
  m_readSamples = std::move(samples);
}

void CSpektrumUndoTones::applyState(CSpektrumDok& doc) noexcept {
  CToneTable& table = *doc.toneTable();
  // The notes are overwritten in place, not replaced, so pointers to them in the cells stay valid.
  for (const CToneNote& note : m_readNotes) *table.getNote(note.getIndex()) = note;
  // Only the cells are exchanged; anything else a table sample holds stays. The swap moves no cell
  // and allocates nothing.
  for (size_t i = 0; i < m_readSamples.size(); ++i)
    table.getSample(m_nFirst + static_cast<int>(i)).cells.swap(m_readSamples[i].cells);
  if (m_bChords) putBack(doc.m_chordSymbols, m_chordSymbols);
}

void CSpektrumUndoTones::recalc(CSpektrumDok& doc) {
  // Chords are worked out anew only when this step put chord symbols back; otherwise the list is
  // left alone.
  if (m_bChords) doc.calcChordList();
}

// ---- MidiNotes ----

CSpektrumUndoMidiNotes::CSpektrumUndoMidiNotes(CSpektrumDok* doc, const std::string& title,
                                               const std::vector<CToneRef>& tones)
    : CSpektrumUndoStep(doc, title, kHintNotes), m_notes(notesOf(*doc->toneTable(), tones)) {}

void CSpektrumUndoMidiNotes::storeState(CArchive& ar, const CSpektrumDok& doc) {
  // Only the notes named by the tones are written. Their indices stay in m_notes, which readState
  // uses to tell the records apart.
  storeNotes(ar, *doc.toneTable(), m_notes);
}

int CSpektrumUndoMidiNotes::sizeKB(const CSpektrumDok&) const {
  return ::sizeKB(static_cast<long long>(m_notes.size()) * CToneNote::getMemSize());
}

void CSpektrumUndoMidiNotes::readState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  // The notes are read into copies first. The check below is given the range 0 to -1, which is
  // empty, since the cells come straight from the table.
  std::vector<CToneNote> notes = readNotes(ar, table, m_notes);
  // No cell changes; the notes' lines must still leave their tones whole.
  table.checkRestore(
      table.getNumSamples(), [&](int s) -> const CToneTableSample& { return table.getSample(s); }, 0, -1, notes);
  m_readNotes = std::move(notes);
}

void CSpektrumUndoMidiNotes::applyState(CSpektrumDok& doc) noexcept {
  // The index in the copy finds the note to overwrite, so cells that point to it see the old
  // values at once.
  for (const CToneNote& note : m_readNotes) *doc.toneTable()->getNote(note.getIndex()) = note;
}

// ---- ToneVoice ----

CSpektrumUndoToneVoice::CSpektrumUndoToneVoice(CSpektrumDok* doc, const std::string& title, const CToneNote* note)
    : CSpektrumMemberStep(doc, title, kHintNotes), m_copy(*note) {}

// m_copy is the whole note as it was when the step was made. Its index must still name the same
// note, since that is how the target is found.
void CSpektrumUndoToneVoice::applyState(CSpektrumDok& doc) noexcept {
  *doc.toneTable()->getNote(m_copy.getIndex()) = m_copy;
}

// ---- Tuning ----

CSpektrumUndoTuning::CSpektrumUndoTuning(CSpektrumDok* doc, const std::string& title)
    : CSpektrumUndoStep(doc, title, kHintTuning), m_dStdPitch(doc->m_dStdPitch), m_toneBoxes(doc->m_toneBoxes) {}

// A change of tuning affects the pitch codes in the whole table, so every sample is written. The
// standard pitch and the tone boxes are already copied in the constructor.
void CSpektrumUndoTuning::storeState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  for (int s = 0; s < table.getNumSamples(); ++s) table.getSample(s).storePitches(ar);
}

int CSpektrumUndoTuning::sizeKB(const CSpektrumDok& doc) const {
  long long bytes = 0;
  const CToneTable& table = *doc.toneTable();
  for (int s = 0; s < table.getNumSamples(); ++s) bytes += table.getSample(s).getPitchesSize();
  return ::sizeKB(bytes);
}

void CSpektrumUndoTuning::readState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  // No sample count is in the archive; the table's present length stands for it and must equal the
  // one at storing.
  m_readSamples = readPitchCodes(ar, table, table.getNumSamples());
}

void CSpektrumUndoTuning::applyState(CSpektrumDok& doc) noexcept {
  CToneTable& table = *doc.toneTable();
  // The standard pitch, the pitch codes and the tone boxes are put back together, because codes
  // and boxes left from the other tuning would not match it.
  doc.m_dStdPitch = m_dStdPitch;
  for (size_t s = 0; s < m_readSamples.size(); ++s) table.getSample(static_cast<int>(s)).cells.swap(m_readSamples[s].cells);
  putBack(doc.m_toneBoxes, m_toneBoxes);
}

// ---- Box ----

namespace {
// A template so that one function serves both uses: a const document gives a const reference for
// reading, a mutable one a reference that applyState can assign through. Family 0 is the frequency
// boxes, any other value the tone boxes.
template <class Doc>
auto& boxFamily(Doc& doc, int family) {
  return family == 0 ? doc.m_freqBoxes : doc.m_toneBoxes;
}
}  // namespace

// Must run before the box is changed, as it copies the old state. The operation decides how much
// is copied here and how readState rebuilds the list.
CSpektrumUndoBox::CSpektrumUndoBox(CSpektrumDok* doc, const std::string& title, int op, int family, int profile,
                                   int list, int index)
    : CSpektrumMemberStep(doc, title, kHintNotes),
      m_nOp(op),
      m_nFamily(family),
      m_nProfile(profile),
      m_nList(list),
      m_nIndex(index) {
  // A box about to be added is not in the list yet, so there is nothing to copy and the index must
  // not be used.
  if (op == added) return;
  const CSpecBoxHandle& h =
      boxFamily(*doc, family)[static_cast<size_t>(profile)][static_cast<size_t>(list)][static_cast<size_t>(index)];
  // Only the four bounds are taken; the other fields of m_copy keep their defaults. readState
  // therefore must not put back the whole copy in this case.
  if (op == boundsChanged) {
    m_copy.first = h.first;
    m_copy.low = h.low;
    m_copy.end = h.end;
    m_copy.high = h.high;
  } else {
    m_copy = h;
  }
}

// Takes nothing from the archive. It builds the list as it will be after the undo on a copy, so
// that inserting, which may allocate, happens before the document is touched.
void CSpektrumUndoBox::readState(CArchive&, const CSpektrumDok& doc) {
  const auto& family = boxFamily(doc, m_nFamily);
  if (m_nProfile < 0 || m_nProfile >= static_cast<int>(family.size()) || m_nList < 0 ||
      m_nList >= static_cast<int>(family[static_cast<size_t>(m_nProfile)].size()))
    refuse("Box außerhalb der Profile");
  std::vector<CSpecBoxHandle> list = family[static_cast<size_t>(m_nProfile)][static_cast<size_t>(m_nList)];
  // A negative index becomes a very large size_t, so the comparisons with list.size() below cover
  // it as well.
  const size_t i = static_cast<size_t>(m_nIndex);
  switch (m_nOp) {
    case boundsChanged:
      // An index beyond the list changes nothing. Properties other than the bounds stay as they
      // are now.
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
      // Goes back to its old position: in a list of 3, index 1 puts it before the present second
      // box. An index past the end is reduced to the size, so the box is appended.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(i, list.size())), m_copy);
      break;
    case added:
      // Undoing an added box removes the last one, which takes it that new boxes are appended;
      // m_nIndex is not used.
      if (!list.empty()) list.pop_back();
      break;
  }
  m_list = std::move(list);
}

void CSpektrumUndoBox::applyState(CSpektrumDok& doc) noexcept {
  // Replaces the one list by the copy prepared in readState. Profile and list were range-checked
  // there, so they are not checked again.
  putBack(boxFamily(doc, m_nFamily)[static_cast<size_t>(m_nProfile)][static_cast<size_t>(m_nList)], m_list);
}

// ---- Boxes ----

CSpektrumUndoBoxes::CSpektrumUndoBoxes(CSpektrumDok* doc, const std::string& title, int family, int profile)
    : CSpektrumMemberStep(doc, title, kHintNotes),
      m_nFamily(family),
      m_nProfile(profile),
      m_lists(boxFamily(*doc, family)[static_cast<size_t>(profile)]) {}

void CSpektrumUndoBoxes::applyState(CSpektrumDok& doc) noexcept {
  // Puts back all lists of one profile in one family; the other profiles keep their present boxes.
  putBack(boxFamily(doc, m_nFamily)[static_cast<size_t>(m_nProfile)], m_lists);
}

// ---- Voices, notation ----

CSpektrumUndoVoices::CSpektrumUndoVoices(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintVoices), m_voices(doc->m_voices) {}

void CSpektrumUndoVoices::applyState(CSpektrumDok& doc) noexcept { putBack(doc.m_voices, m_voices); }

CSpektrumUndoNotation::CSpektrumUndoNotation(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintVoices),
      m_notation(doc->m_notationConfig),
      m_noteView(doc->m_noteViewConf),
      m_staffView(doc->m_staffViewConf) {}

// The three settings were copied together and return together, so the notation and the views that
// show it agree.
void CSpektrumUndoNotation::applyState(CSpektrumDok& doc) noexcept {
  putBack(doc.m_notationConfig, m_notation);
  putBack(doc.m_noteViewConf, m_noteView);
  putBack(doc.m_staffViewConf, m_staffView);
}

void CSpektrumUndoNotation::recalc(CSpektrumDok& doc) {
  // The two lists are not stored with the step; they are computed from the restored settings.
  // afterApply calls this before it updates the views.
  doc.calcBeatList();
  doc.calcChordList();
}

CSpektrumUndoVoiceNotation::CSpektrumUndoVoiceNotation(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintVoices), m_voices(doc->m_voices), m_notation(doc->m_notationConfig) {}

// Voices and notation go back in one step, so that a change that touched both takes a single undo.
void CSpektrumUndoVoiceNotation::applyState(CSpektrumDok& doc) noexcept {
  putBack(doc.m_voices, m_voices);
  putBack(doc.m_notationConfig, m_notation);
}

// ---- Bar lines, chords, profiles ----

CSpektrumUndoBarLines::CSpektrumUndoBarLines(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintVoices), m_barLines(doc->m_fixedBarLines) {}

void CSpektrumUndoBarLines::applyState(CSpektrumDok& doc) noexcept { putBack(doc.m_fixedBarLines, m_barLines); }

// Moving the bar lines back leaves both lists based on the edited ones, so beats and chords are
// computed again, in the same order as in the other steps that rebuild both.
void CSpektrumUndoBarLines::recalc(CSpektrumDok& doc) {
  doc.calcBeatList();
  doc.calcChordList();
}

CSpektrumUndoBarLineAuto::CSpektrumUndoBarLineAuto(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintVoices), m_conf(doc->m_barLineAutoConf) {}

void CSpektrumUndoBarLineAuto::applyState(CSpektrumDok& doc) noexcept { putBack(doc.m_barLineAutoConf, m_conf); }

// Only the settings are restored by applyState; their effect on beats and chords comes from this
// recalculation.
void CSpektrumUndoBarLineAuto::recalc(CSpektrumDok& doc) {
  doc.calcBeatList();
  doc.calcChordList();
}

CSpektrumUndoChords::CSpektrumUndoChords(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintVoices), m_chordSymbols(doc->m_chordSymbols) {}

void CSpektrumUndoChords::applyState(CSpektrumDok& doc) noexcept { putBack(doc.m_chordSymbols, m_chordSymbols); }

// Chord symbols do not move beats, so the beat list is left as it is.
void CSpektrumUndoChords::recalc(CSpektrumDok& doc) { doc.calcChordList(); }

CSpektrumUndoProfiles::CSpektrumUndoProfiles(CSpektrumDok* doc, const std::string& title)
    : CSpektrumMemberStep(doc, title, kHintNotes),
      m_names(doc->m_profileNames.begin() + 1, doc->m_profileNames.end()) {}

void CSpektrumUndoProfiles::applyState(CSpektrumDok& doc) noexcept {
  // m_names starts with the second profile name: m_names[0] belongs to m_profileNames[1]. The
  // first name is neither saved nor restored. The loop ends with the shorter list.
  for (size_t i = 0; i < m_names.size() && i + 1 < doc.m_profileNames.size(); ++i)
    putBack(doc.m_profileNames[i + 1], m_names[i]);
}

// ---- SpecProps ----

namespace {
// Carpet cells in the layout of the current project files.
constexpr int kCarpetVersion = 11;

// Tones through the boundary before sample s: the change deletes them.
bool tonesCross(const CToneTable& table, int s) {
  // At 0 there is no sample before the boundary, and at or past the end no sample after it, so no
  // tone can cross.
  if (s <= 0 || s >= table.getNumSamples()) return false;
  const auto& cells = table.getSample(s).cells;
  // A cell with prev of 0 or more continues a cell in sample s - 1. One such cell is enough.
  return std::any_of(cells.begin(), cells.end(), [](const CTableTone& c) { return c.prev >= 0; });
}
}  // namespace

// Everything the apply puts in place, read and allocated before.
struct CSpektrumUndoSpecProps::Prepared {
  // There are two spectra whatever the channel count, as the second of a mono project is rebuilt
  // too.
  spektrum_undo_detail::CSplice<CSpecSample> spectrum[2];
  spektrum_undo_detail::CSplice<CToneCarpetSample> carpet;
  spektrum_undo_detail::CSplice<CToneTableSample> table;
};

// Runs before the change, with the old state in the document and the new one in the parameters.
// Comparing the two sets the flags that decide what is copied here and what goes into the archive.
CSpektrumUndoSpecProps::CSpektrumUndoSpecProps(CSpektrumDok* doc, const std::string& title, int newChan, int newLen,
                                               double newRate, double newPitch, bool saveVoices, int stereoMode,
                                               int extra)
    : CSpektrumUndoStep(doc, title, 0x40 | (newPitch == doc->m_dStdPitch ? 0x08 : 0)),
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
  // Going down to one channel loses data in full, so levels, phases and words are all stored. A
  // project that goes from one channel to two sets none of these flags here.
  if (m_nNewChan != m_nOldChan && m_nNewChan == 1) m_bLevel = m_bPhase = m_bWord = true;
  // A new sample rate affects the phases and the sample times, so these are stored even if no
  // channel is lost.
  if (m_dNewRate != m_dOldRate) m_bPhase = m_bTrailing = true;
  // From 1000 samples to 800 all four flags below are set, and boxes, curves and voices are saved.
  // From 800 to 1200 only m_bCurves is set, unless the pitch changes or saveVoices asks for the
  // voices.
  m_bCut = m_nNewLen < m_nOldLen;
  m_bBoxes = m_bCut || m_dNewPitch != m_dOldPitch;
  m_bCurves = m_nNewLen != m_nOldLen;
  m_bVoices = m_bCut || saveVoices;
  if (m_bBoxes) {
    m_freqBoxes = doc->m_freqBoxes;
    m_toneBoxes = doc->m_toneBoxes;
  }
  if (m_bCurves) m_rhythmCurves = doc->m_rhythmCurves;
  const CToneTable& table = *doc->toneTable();
  if (m_bVoices)
    for (int i = 0; i < table.getNumNotes(); ++i) m_noteVoices.push_back(table.getNote(i)->voice);
  // Deleting tones that cross the new end alters samples before it as well. Only then is the part
  // in front copied; otherwise the undo can use the table as it stands.
  if (m_bCut && tonesCross(table, m_nNewLen))
    for (int s = 0; s < m_nNewLen; ++s) m_tableHead.push_back(table.getSample(s));
}

// Defined here because Prepared is complete only in this file, and deleting it through its smart
// pointer needs the full type.
CSpektrumUndoSpecProps::~CSpektrumUndoSpecProps() = default;

// Writes the cut samples first (spectra, carpet, table), then the common samples of a format
// change, then the pitch codes. Nothing in the archive marks where a part begins, so readState
// must repeat this order and these conditions exactly.
void CSpektrumUndoSpecProps::storeState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  if (m_bCut) {
    // Cut samples are gone from the document after the change, so all their parts are stored
    // whatever the flags say.
    for (int c = 0; c < m_nOldChan; ++c)
      for (int s = m_nNewLen; s < m_nOldLen; ++s)
        storeSpecSample(ar, doc.m_pSpectrum[c]->getSample(s), true, true, true, true);
    for (int s = m_nNewLen; s < m_nOldLen; ++s)
      doc.m_pToneCarpet->getSample(s).store(ar, kCarpetVersion, m_nOldChan);
    for (int s = m_nNewLen; s < m_nOldLen; ++s) table.getSample(s).store(ar, table);
  }
  const int common = commonLength();
  if (formatChanges()) {
    for (int c = 0; c < m_nOldChan; ++c)
      for (int s = 0; s < common; ++s)
        storeSpecSample(ar, doc.m_pSpectrum[c]->getSample(s), m_bLevel, m_bPhase, m_bWord, m_bTrailing);
    // Losing a channel changes the levels in the table, while its cells and links remain; so only
    // the levels are stored there, but the carpet in whole samples.
    if (m_bLevel) {
      for (int s = 0; s < common; ++s) table.getSample(s).storeLevels(ar);
      for (int s = 0; s < common; ++s) doc.m_pToneCarpet->getSample(s).store(ar, kCarpetVersion, m_nOldChan);
    }
  }
  if (m_dNewPitch != m_dOldPitch)
    for (int s = 0; s < common; ++s) table.getSample(s).storePitches(ar);
}

int CSpektrumUndoSpecProps::sizeKB(const CSpektrumDok& doc) const {
  long long bytes = 0;
  const int frq = doc.m_pSpectrum[0]->getFrqCount();
  if (m_bCut) {
    // Per sample 4 bytes for each point (level 1, phase 1, word 2) and 12 for count and time,
    // which equal 3 more points. With 1000 points that is 1003 * 4 = 4012 bytes per channel.
    bytes += static_cast<long long>(m_nOldLen - m_nNewLen) * (frq + 3) * m_nOldChan * 4;
    for (int s = m_nNewLen; s < m_nOldLen; ++s) {
      bytes += doc.m_pToneCarpet->getSample(s).getMemSize(m_nOldChan);
      bytes += doc.toneTable()->getSample(s).getArchiveSize();
    }
  }
  if (formatChanges()) {
    const int parts = (m_bLevel ? 1 : 0) + (m_bPhase ? 1 : 0) + (m_bWord ? 2 : 0);
    // Per sample 4 bytes for the point count, or 12 with the time. Only the chosen parts of the
    // points are counted.
    bytes += static_cast<long long>(m_nOldChan) * (parts * frq + (m_bTrailing ? 12 : 4)) * commonLength();
    if (m_bLevel)
      for (int s = 0; s < commonLength(); ++s) {
        bytes += doc.toneTable()->getSample(s).getLevelsSize();
        bytes += doc.m_pToneCarpet->getSample(s).getMemSize(m_nOldChan);
      }
  }
  if (m_dNewPitch != m_dOldPitch)
    for (int s = 0; s < commonLength(); ++s) bytes += doc.toneTable()->getSample(s).getPitchesSize();
  return ::sizeKB(bytes);
}

void CSpektrumUndoSpecProps::notify(int code, int) {
  // Code 1 notes that the carpet was changed after the step was made. Other codes leave the flag
  // alone, and a set flag stays set.
  if (code == 1) m_bCarpetChanged = true;
}

// The archive in the order storeState wrote it, read against the project as
// the change left it; then the spectra, carpet and table the undo puts in
// place, checked and with room for them.
void CSpektrumUndoSpecProps::readState(CArchive& ar, const CSpektrumDok& doc) {
  const CToneTable& table = *doc.toneTable();
  // From 1000 samples to 800, common is 800 and cut 200. From 800 to 1200, common is 800 and cut
  // 0, since no old sample was lost.
  const int common = commonLength();
  const int cut = m_bCut ? m_nOldLen - m_nNewLen : 0;
  // What the undo keeps of the project as it stands must be there.
  if (m_tableHead.empty() && table.getNumSamples() < common) refuse("Schritt passt nicht zum Projekt");
  // Without a format change the first common samples of each spectrum are kept from the document,
  // not read, so they have to exist.
  if (!formatChanges())
    for (int c = 0; c < m_nOldChan; ++c)
      if (doc.m_pSpectrum[c]->getSampleCount() < common) refuse("Schritt passt nicht zum Projekt");

  std::vector<CSpecSample> cutSamples[2];
  // Sized with cut, which is 0 unless the project was shortened; the vectors are then empty and
  // add nothing to the tails below.
  std::vector<CToneCarpetSample> cutCarpet(static_cast<size_t>(cut));
  std::vector<CToneTableSample> cutTable(static_cast<size_t>(cut));
  if (m_bCut) {
    for (int c = 0; c < m_nOldChan; ++c) {
      cutSamples[c].resize(static_cast<size_t>(cut));
      // The sample starts empty, so all parts are read. The document's spectrum only provides the
      // limits it is checked against.
      for (CSpecSample& sample : cutSamples[c]) loadSpecSample(ar, sample, *doc.m_pSpectrum[c], true, true, true, true);
    }
    for (CToneCarpetSample& sample : cutCarpet) sample.serialize(ar, kCarpetVersion, m_nOldChan);
    // The old channel count is passed along because the table may have another one by now. The
    // cells are linked to the notes of the table itself, not to copies.
    for (CToneTableSample& sample : cutTable) sample.serialize(ar, table, m_nOldChan);
  }

  // The table's samples before the new end: those the change kept, or
  // those it had before it deleted the tones crossing the end.
  const auto head = [&](int s) -> const CToneTableSample& {
    return m_tableHead.empty() ? table.getSample(s) : m_tableHead[static_cast<size_t>(s)];
  };
  std::vector<CSpecSample> commonSamples[2];
  std::vector<CToneCarpetSample> commonCarpet;
  std::vector<CToneTableSample> commonTable;
  if (formatChanges()) {
    // Loops over the old channels, not the present ones: after a change from stereo to mono,
    // channel 1 is read as well, though the project no longer uses it.
    for (int c = 0; c < m_nOldChan; ++c) {
      const CWaveSpectrum& spec = *doc.m_pSpectrum[c];
      commonSamples[c].reserve(static_cast<size_t>(common));
      for (int s = 0; s < common; ++s) {
        // The parts not stored keep what the spectrum holds.
        if (s < spec.getSampleCount()) {
          commonSamples[c].push_back(spec.getSample(s));
        } else {
          commonSamples[c].emplace_back();
          // The spectrum can be shorter than the old length, as with the second one of a mono
          // project, which keeps ten samples. The sample is then built new in the right size;
          // going to one channel stored all its parts.
          commonSamples[c].back().setSize(spec.getFrqCount());
        }
        loadSpecSample(ar, commonSamples[c].back(), spec, m_bLevel, m_bPhase, m_bWord, m_bTrailing);
      }
    }
    if (movedRight()) {
      // The channel went right and the left fell silent: it comes back
      // from there, in the spectrum, the carpet and the tones' lines (the
      // cells kept from before the change have theirs).
      const CWaveSpectrum& right = *doc.m_pSpectrum[1];
      for (int s = 0; s < common && s < right.getSampleCount(); ++s) {
        CSpecSample& sample = commonSamples[0][static_cast<size_t>(s)];
        // Only the level codes are taken from the right channel; the other parts stay as read or
        // as they were. The loop ends at the smaller of the two samples.
        for (int f = 0; f < sample.getSize() && f < right.getSample(s).getSize(); ++f)
          sample[f].amplCode = right.getSample(s)[f].amplCode;
      }
      commonCarpet.reserve(static_cast<size_t>(common));
      for (int s = 0; s < common; ++s) {
        // A lost carpet gives empty samples, so the carpet still has one entry for each table
        // sample.
        commonCarpet.push_back(carpetLost() ? CToneCarpetSample() : doc.m_pToneCarpet->getSample(s));
        for (CToneCarpetCell& cell : commonCarpet.back().getCells()) {
          // Both the level and the onset level have fallen silent on the left, so both are copied
          // from the right.
          cell.level[0] = cell.level[1];
          cell.onsetLevel[0] = cell.onsetLevel[1];
        }
      }
      if (m_tableHead.empty())
        for (int s = 0; s < common; ++s) {
          commonTable.push_back(head(s));
          for (CTableTone& cell : commonTable.back().cells)
            for (int k = 0; k < CTableTone::numProfiles; ++k)
              if (cell.note->hasWave[k] && cell.isPresent(k)) cell.levelCodes[k][0] = cell.levelCodes[k][1];
        }
    }
    if (m_bLevel) {
      for (int s = 0; s < common; ++s) {
        // Levels are read into the cells as they were before the change; head gives those with
        // their links, so the stored levels match cell for cell.
        commonTable.push_back(head(s));
        commonTable.back().serializeLevels(ar, m_nOldChan);
      }
      commonCarpet.resize(static_cast<size_t>(common));
      // Read even when the carpet is lost and about to be cleared: the pitch codes may follow in
      // the archive, and skipping this part would make them start at the wrong place.
      for (CToneCarpetSample& sample : commonCarpet) sample.serialize(ar, kCarpetVersion, m_nOldChan);
      // Whole carpet samples: a carpet recomputed since has other cells, and
      // its own level bytes would not line up with the stored ones.
      if (carpetLost())
        for (CToneCarpetSample& sample : commonCarpet) sample.clear();
    }
  }
  if (m_dNewPitch != m_dOldPitch) {
    // If the format change has already built the samples, the pitch codes go into those and its
    // levels are kept. Otherwise copies are made here.
    if (commonTable.empty())
      for (int s = 0; s < common; ++s) commonTable.push_back(head(s));
    // Only codes differ from the cells in place; the links stay.
    for (CToneTableSample& sample : commonTable) sample.serializePitches(ar);
  }
  // With neither levels nor pitches to restore, the saved samples themselves bring back the tones
  // that crossed the cut. In the other cases commonTable was already built from them through head.
  if (commonTable.empty() && !m_tableHead.empty()) commonTable = m_tableHead;

  // The cut samples must link into the samples before them.
  const int changed = commonTable.empty() ? common : 0;
  // Checks the whole table at its old length before anything is replaced. After a lengthening from
  // 800 to 1200 the range is 800 to 799, so there are no changed samples to check.
  table.checkRestore(
      m_nOldLen,
      [&](int s) -> const CToneTableSample& {
        if (s >= common) return cutTable[static_cast<size_t>(s - common)];
        return commonTable.empty() ? table.getSample(s) : commonTable[static_cast<size_t>(s)];
      },
      changed, m_nOldLen - 1, {});

  auto p = std::make_unique<Prepared>();
  for (int c = 0; c < m_nOldChan; ++c) {
    std::vector<CSpecSample> tail = std::move(commonSamples[c]);
    // Reserving first lets the cut samples be appended by moving, with one allocation for both
    // parts.
    tail.reserve(tail.size() + cutSamples[c].size());
    for (CSpecSample& sample : cutSamples[c]) tail.push_back(std::move(sample));
    // After a format change the tail holds all old samples and nothing is kept. Otherwise a cut
    // from 1000 to 800 keeps 800 and adds 200, and a lengthening from 800 to 1200 keeps 800 with
    // an empty tail, which drops the added samples.
    p->spectrum[c].prepare(doc.m_pSpectrum[c]->getSampleCount(), formatChanges() ? 0 : common, std::move(tail));
  }
  if (m_nOldChan == 1) {
    // The unused second spectrum keeps ten samples.
    const CWaveSpectrum& spec = *doc.m_pSpectrum[1];
    // With 4 samples present, 4 are kept and 6 empty ones of the right size are added; with more
    // than 10, the rest is dropped.
    const int keep = std::min(10, spec.getSampleCount());
    std::vector<CSpecSample> tail(static_cast<size_t>(10 - keep));
    for (CSpecSample& sample : tail) sample.setSize(spec.getFrqCount());
    p->spectrum[1].prepare(spec.getSampleCount(), keep, std::move(tail));
  }
  {
    // These are the two cases that filled commonCarpet. The conditions must match: keeping common
    // samples as well would put that part in twice, and keeping none without a filled tail would
    // lose it.
    const bool whole = formatChanges() && (m_bLevel || movedRight());
    std::vector<CToneCarpetSample> tail = std::move(commonCarpet);
    tail.reserve(tail.size() + cutCarpet.size());
    for (CToneCarpetSample& sample : cutCarpet) tail.push_back(std::move(sample));
    p->carpet.prepare(doc.m_pToneCarpet->getNumSamples(), whole ? 0 : common, std::move(tail));
  }
  {
    std::vector<CToneTableSample> tail = std::move(commonTable);
    tail.reserve(tail.size() + cutTable.size());
    for (CToneTableSample& sample : cutTable) tail.push_back(std::move(sample));
    // changed serves here as the number of samples to keep, so the table put together is the same
    // one that checkRestore has seen.
    p->table.prepare(table.getNumSamples(), changed, std::move(tail));
  }
  // Set last, so that applyState finds either a complete preparation or, if something above threw,
  // none.
  m_prepared = std::move(p);
}

void CSpektrumUndoSpecProps::beforeApply(CSpektrumDok& doc) {
  // The hint comes first, while the document is still unchanged, and only when the stored carpet
  // cannot be used again.
  if (carpetLost()) AfxMessageBox(kCarpetLostHint, MB_OK);
  CSpektrumUndoStep::beforeApply(doc);
}

void CSpektrumUndoSpecProps::applyState(CSpektrumDok& d) noexcept {
  // Relies on a successful readState, which created m_prepared; there is no test for null here.
  Prepared& p = *m_prepared;
  CToneTable& table = *d.toneTable();
  d.m_nNumChan = m_nOldChan;
  // Both spectra: the second of a mono project goes back to its ten samples.
  for (int c = 0; c < 2; ++c) {
    std::vector<CSpecSample> samples;
    // The first swap takes the samples out of the spectrum, apply rebuilds the vector, and the
    // second swap puts it back. No sample data is copied and nothing is allocated.
    d.m_pSpectrum[c]->swapSamples(samples);
    p.spectrum[c].apply(samples);
    d.m_pSpectrum[c]->swapSamples(samples);
    // The unused second spectrum of a mono project gets its samples back but keeps its present
    // rate.
    if (c < m_nOldChan) d.m_pSpectrum[c]->setSampleRate(m_dOldRate);
  }
  {
    std::vector<CToneCarpetSample> samples;
    d.m_pToneCarpet->swapSamples(samples);
    p.carpet.apply(samples);
    d.m_pToneCarpet->swapSamples(samples);
    // Set along with the samples, because the restored cells have levels for the old number of
    // channels.
    d.m_pToneCarpet->setNumChan(m_nOldChan);
  }
  {
    std::vector<CToneTableSample> samples;
    table.swapSamples(samples);
    // Moves the samples kept by prepare out of the present table, so the table must not change
    // between readState and this call.
    p.table.apply(samples);
    table.swapSamples(samples);
    table.setNumChan(m_nOldChan);
  }
  // The single values below cannot fail. They were copied in the constructor, before the change.
  d.m_dStdPitch = m_dOldPitch;
  d.m_notationConfig.key = m_oldKey;
  d.m_nPhaseCorrMode = m_nOldPhaseMode;
  d.m_nPhaseCorrParam = m_nOldPhaseParam;
  if (d.m_bContentOutside) putBack(d.m_strRecoveryPath, m_strOldRecoveryPath);
  // These conditions are the ones under which the constructor made the copies. Restoring without
  // the flag would replace the project's boxes or curves by empty ones.
  if (m_bBoxes) {
    putBack(d.m_freqBoxes, m_freqBoxes);
    putBack(d.m_toneBoxes, m_toneBoxes);
  }
  if (m_bCurves) putBack(d.m_rhythmCurves, m_rhythmCurves);
  // The voices are stored by note index. Notes beyond the saved list, added since, keep their
  // present voice.
  if (m_bVoices)
    for (int i = 0; i < table.getNumNotes() && i < static_cast<int>(m_noteVoices.size()); ++i)
      table.getNote(i)->voice = m_noteVoices[static_cast<size_t>(i)];
}

void CSpektrumUndoSpecProps::recalc(CSpektrumDok& doc) {
  // Length, rate and key may all have gone back, so beats and chords are computed from the
  // restored project instead of being stored with the step.
  doc.calcBeatList();
  doc.calcChordList();
}
