/*
 * Keeps tones as doubly linked chains of cells, one cell in each consecutive sample, with coded
 * levels, pitches and overtone structures for the wave lines flagged in the tone's note. The links
 * are cell indices into the neighbouring samples, so erasing a cell means rewriting the links to
 * the cells behind it. Edits grow or cut a chain and then usually trim cells that carry nothing.
 * Loading fills a temporary table and swaps it in at the end, and restoring checks the future
 * state before it exchanges cells. Wrong arguments go to fatalError, while damaged archive data
 * raises an archive exception.
 */
#include "recognition/ToneTable.h"

#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The pitch range of the 16-bit pitch codes of tone-table cells.
constexpr int kPitchRange = 3;
// More samples than any project holds (about 46 hours at 100 per second): a
// larger count in an archive is damage, not a table.
constexpr int kMaxLoadSamples = 1 << 24;
// The least a stored tone takes: a version-1 note and its active run.
constexpr uint64_t kMinToneBytes = 24 + 8;
// The least a cell's undo archive and an old cell take.
constexpr uint64_t kMinCellBytes = 9;
// More cells than a table of an hour at 100 samples a second with eleven
// tones sounding throughout: a stored run costs 8 bytes however long it is,
// so the bytes left cannot bound the cells it makes.
constexpr uint64_t kMaxLoadCells = uint64_t{1} << 22;

// Throws instead of calling fatalError, because bad archive data is a condition the caller can
// handle. The loaders work on temporary objects, so unwinding from here leaves the existing table
// as it was.
[[noreturn]] void refuse(const char* what) {
  throw CArchiveException(CArchiveException::badFormat, what);
}

// Present-line bytes of one cell in the table archive.
uint64_t lineCellBytes(int numChan) { return static_cast<uint64_t>(numChan) + 2 + 16; }

}  // namespace

void serializeIntQuad(CArchive& ar, int32_t* values) {
  for (int i = 0; i < 4; ++i) ar.io(values[i]);
}

// Only slots 0 and 2 of the ranges take part, the first and last sample. Slots 1 and 3 hold cell
// indices.
int mapToneSample(const CToneRange& dst, const CToneRange& src, int s) {
  return getArea(src[0], src[2], dst[0], dst[2], s);
}

// ---- CTableTone -------------------------------------------------------------

CTableTone::CTableTone() {
  for (int k = 0; k < numProfiles; ++k) {
    levelCodes[k][0] = levelAbsent;
    levelCodes[k][1] = levelAbsent;
    pitchCodes[k] = 0;
  }
}

// The channel count is reached through the note's table pointer, and a cell without a note or
// table counts as mono. This is why swapContent must redirect the table pointers of the notes.
int CTableTone::numChan() const {
  return note && note->table ? note->table->getNumChan() : 1;
}

// A negative chan asks for the mean of both channels, or for channel 0 in a mono table. The mean
// is taken over decoded levels, not over the codes.
double CTableTone::getWaveAmpl(int k, int chan) const {
  if (chan >= 0) return decodeLevel(levelCodes[k][chan]);
  if (numChan() == 1) return decodeLevel(levelCodes[k][0]);
  return (decodeLevel(levelCodes[k][0]) + decodeLevel(levelCodes[k][1])) * 0.5;
}

// Mode 0 copies the mono level to both channels, 1 keeps it in channel 0 and 2 moves it to channel
// 1. Other modes leave the codes alone, as do lines that are not flagged or not present.
void CTableTone::convertToStereo(int mode) {
  if (!note) return;
  for (int k = 0; k < numProfiles; ++k) {
    if (!note->hasWave[k] || !isPresent(k)) continue;
    uint8_t* l = levelCodes[k];
    switch (mode) {
      case 0: l[1] = l[0]; break;
      case 1: l[1] = levelSilent; break;
      // Copied before channel 0 is overwritten. Channel 0 gets the silent code, not the absent
      // one, because an absent code there would remove the line from the cell.
      case 2: l[1] = l[0]; l[0] = levelSilent; break;
      default: break;
    }
  }
}

// The result goes to channel 0 and channel 1 is left as it was. Levels 0.5 and 0.2 give 0.35 in
// mode 0 and 0.3 in mode 3, before encoding; mode 2 takes channel 1, and an unlisted mode such as
// 1 keeps channel 0.
void CTableTone::convertToMono(int mode) {
  if (!note) return;
  for (int k = 0; k < numProfiles; ++k) {
    if (!note->hasWave[k] || !isPresent(k)) continue;
    uint8_t* l = levelCodes[k];
    switch (mode) {
      case 0: l[0] = encodeLevel((decodeLevel(l[0]) + decodeLevel(l[1])) * 0.5); break;
      case 2: l[0] = l[1]; break;
      case 3: l[0] = encodeLevel(std::abs(decodeLevel(l[0]) - decodeLevel(l[1]))); break;
      default: break;
    }
  }
}

void CTableTone::serialize(CArchive& ar, const CToneTable& table) { serialize(ar, table, table.getNumChan()); }

// The note comes first because its hasWave flags decide which line data follow. Loading therefore
// needs the same flags that were in force when the cell was stored, or the later bytes would be
// read as the wrong fields. An absent line takes only its channel 0 level code.
void CTableTone::serialize(CArchive& ar, const CToneTable& table, int chans) {
  if (ar.IsStoring()) {
    ar << int32_t{note ? note->getIndex() : -1};
  } else {
    int32_t index = 0;
    ar >> index;
    // Saving and walking a table end the program at a cell without a note.
    if (index < 0 || index >= table.getNumNotes()) refuse("Zelle mit unbekannter Note");
    note = table.linkNote(index);
  }
  for (int k = 0; k < numProfiles; ++k) {
    if (!note || !note->hasWave[k]) continue;
    ar.io(levelCodes[k][0]);
    if (!isPresent(k)) continue;
    if (chans == 2) ar.io(levelCodes[k][1]);
    ar.io(pitchCodes[k]);
    if (ar.IsStoring()) ar.Write(otCodes[k].m_codes, 16);
    else ar.readExact(otCodes[k].m_codes, 16);
  }
  ar.io(active);
  ar.io(prev);
  ar.io(next);
  // Only the lower bound can be checked here, as the neighbouring samples are not at hand.
  // checkSampleLinks later compares the links with the real cell counts.
  if (ar.IsLoading() && (prev < -1 || next < -1)) refuse("ungültige Verknüpfung einer Zelle");
}

// Must match serialize byte for byte. The fixed part is 4 bytes for the note index and 5 for the
// active flag and the two links. A stereo cell with two flagged lines, one of them present, takes
// 9 + 20 + 1 = 30 bytes.
int CTableTone::getArchiveSize() const {
  int size = 4 + 5;
  if (!note) return size;
  for (int k = 0; k < numProfiles; ++k) {
    if (!note->hasWave[k]) continue;
    size += 1;
    if (isPresent(k)) size += 18 + (numChan() == 2 ? 1 : 0);
  }
  return size;
}

void CTableTone::serializeLevels(CArchive& ar) { serializeLevels(ar, numChan()); }

// Presence travels with the channel 0 code, so when loading, isPresent already judges the code
// just read. Loading levels can thus make a line appear in a cell or vanish from it.
void CTableTone::serializeLevels(CArchive& ar, int chans) {
  if (!note) return;
  for (int k = 0; k < numProfiles; ++k) {
    if (!note->hasWave[k]) continue;
    ar.io(levelCodes[k][0]);
    if (isPresent(k) && chans == 2) ar.io(levelCodes[k][1]);
  }
}

int CTableTone::getLevelsSize() const {
  if (!note) return 0;
  int size = 0;
  for (int k = 0; k < numProfiles; ++k)
    if (note->hasWave[k]) size += 1 + (isPresent(k) && numChan() == 2 ? 1 : 0);
  return size;
}

// Writes no presence mark of its own. The cell must have the same present lines when loading as
// when storing, otherwise the codes end up in the wrong lines.
void CTableTone::serializePitches(CArchive& ar) {
  if (!note) return;
  for (int k = 0; k < numProfiles; ++k)
    if (note->hasWave[k] && isPresent(k)) ar.io(pitchCodes[k]);
}

int CTableTone::getPitchesSize() const {
  if (!note) return 0;
  int size = 0;
  for (int k = 0; k < numProfiles; ++k)
    if (note->hasWave[k] && isPresent(k)) size += 2;
  return size;
}

// ---- CToneTableSample -------------------------------------------------------

void CToneTableSample::convertToStereo(int mode) {
  for (CTableTone& t : cells) t.convertToStereo(mode);
}

void CToneTableSample::convertToMono(int mode) {
  for (CTableTone& t : cells) t.convertToMono(mode);
}

void CToneTableSample::serialize(CArchive& ar, const CToneTable& table) {
  serialize(ar, table, table.getNumChan());
}

// Loads into a separate vector and swaps it in after the last cell, so an exception halfway leaves
// the sample's cells untouched.
void CToneTableSample::serialize(CArchive& ar, const CToneTable& table, int numChan) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(cells.size());
    for (CTableTone& t : cells) t.serialize(ar, table, numChan);
    return;
  }
  int32_t n = 0;
  ar >> n;
  // Checked before the vector is allocated, so a damaged count cannot ask for huge memory. With 90
  // bytes left, at most 10 cells of 9 bytes are accepted.
  if (n < 0 || n > CTableTone::maxCellsPerSample ||
      static_cast<uint64_t>(n) > ar.bytesLeft() / kMinCellBytes)
    refuse("ungültige Zahl von Zellen");
  std::vector<CTableTone> read(static_cast<size_t>(n));
  for (CTableTone& t : read) t.serialize(ar, table, numChan);
  cells.swap(read);
}

// Storing only reads the cells, through the routines of both directions.
void CToneTableSample::store(CArchive& ar, const CToneTable& table) const {
  // A loading archive would write into this const sample through the cast below, so it is stopped
  // first.
  if (!ar.IsStoring()) fatalError("CToneTableSample::store - Loading archive");
  const_cast<CToneTableSample*>(this)->serialize(ar, table);
}

void CToneTableSample::storeLevels(CArchive& ar) const {
  if (!ar.IsStoring()) fatalError("CToneTableSample::storeLevels - Loading archive");
  const_cast<CToneTableSample*>(this)->serializeLevels(ar);
}

void CToneTableSample::storePitches(CArchive& ar) const {
  if (!ar.IsStoring()) fatalError("CToneTableSample::storePitches - Loading archive");
  const_cast<CToneTableSample*>(this)->serializePitches(ar);
}

// The 4 bytes are the cell count that serialize writes ahead of the cells.
int CToneTableSample::getArchiveSize() const {
  int size = 4;
  for (const CTableTone& t : cells) size += t.getArchiveSize();
  return size;
}

void CToneTableSample::serializeLevels(CArchive& ar) {
  for (CTableTone& t : cells) t.serializeLevels(ar);
}

void CToneTableSample::serializeLevels(CArchive& ar, int numChan) {
  for (CTableTone& t : cells) t.serializeLevels(ar, numChan);
}

int CToneTableSample::getLevelsSize() const {
  int size = 0;
  for (const CTableTone& t : cells) size += t.getLevelsSize();
  return size;
}

void CToneTableSample::serializePitches(CArchive& ar) {
  for (CTableTone& t : cells) t.serializePitches(ar);
}

int CToneTableSample::getPitchesSize() const {
  int size = 0;
  for (const CTableTone& t : cells) size += t.getPitchesSize();
  return size;
}

// ---- CTableToneOld ----------------------------------------------------------

CTableToneOld::CTableToneOld() {
  for (int k = 0; k < CToneNote::numProfiles; ++k) {
    hasWave[k] = 0;
    levelCodes[k] = CTableTone::levelAbsent;
    pitchCodes[k] = 0;
  }
}

// The old cell carries its own line flags, voice, pitch and velocity instead of a note index, and
// has one level per line. A flagged line stores its level, pitch and overtone codes even where the
// level is absent, unlike CTableTone::serialize.
void CTableToneOld::serialize(CArchive& ar) {
  serializeBoolArray(ar, hasWave, CToneNote::numProfiles);
  for (int k = 0; k < CToneNote::numProfiles; ++k) {
    if (!hasWave[k]) continue;
    ar.io(levelCodes[k]);
    ar.io(pitchCodes[k]);
    if (ar.IsStoring()) ar.Write(otCodes[k].m_codes, 16);
    else ar.readExact(otCodes[k].m_codes, 16);
  }
  ar.io(active);
  ar.io(voice);
  ar.io(midiPitch);
  ar.io(velocity);
  ar.io(prev);
  ar.io(next);
}

// ---- CToneTable: state and access -------------------------------------------

CToneTable::CToneTable() : m_samples(1) {}

CToneTable::~CToneTable() = default;

// Changes only the count. The level codes of existing cells are not converted; convertToStereo and
// convertToMono do that separately.
void CToneTable::setNumChan(int n) {
  if (n != 1 && n != 2) fatalError("CToneTable::setNumChan - Invalid channel count");
  m_numChan = n;
}

void CToneTable::setNumSamples(int n) {
  if (n < 0) fatalError("CToneTable::setNumSamples - Invalid sample count");
  m_samples.resize(static_cast<size_t>(n));
}

CToneTableSample& CToneTable::getSample(int s) {
  if (s < 0 || s >= getNumSamples()) fatalError("CToneTable::getSample - Invalid sample");
  return m_samples[static_cast<size_t>(s)];
}

const CToneTableSample& CToneTable::getSample(int s) const {
  return const_cast<CToneTable*>(this)->getSample(s);
}

// The reference points into the sample's vector, so it must not be kept across an insertion into
// or removal from that sample.
CTableTone& CToneTable::getCell(int s, int c) {
  CToneTableSample& smp = getSample(s);
  if (c < 0 || c >= smp.getNumTones()) fatalError("CToneTable::getCell - Invalid cell");
  return smp.cells[static_cast<size_t>(c)];
}

const CTableTone& CToneTable::getCell(int s, int c) const {
  return const_cast<CToneTable*>(this)->getCell(s, c);
}

// The note's index is its position in m_notes, which is what cells store in archives. The notes
// are separate heap objects, so the pointers held by cells survive the growth of m_notes.
CToneNote* CToneTable::addNote() {
  m_notes.push_back(std::make_unique<CToneNote>(this));
  m_notes.back()->m_index = static_cast<int>(m_notes.size()) - 1;
  return m_notes.back().get();
}

CToneNote* CToneTable::getNote(int i) {
  if (i < 0 || i >= getNumNotes()) fatalError("CToneTable::getNote - Invalid note");
  return m_notes[static_cast<size_t>(i)].get();
}

const CToneNote* CToneTable::getNote(int i) const { return const_cast<CToneTable*>(this)->getNote(i); }

// Cells keep their note pointers, since the note objects themselves do not move. Only the notes'
// way back to their table has to be set anew, on both sides.
void CToneTable::swapContent(CToneTable& other) {
  std::swap(m_numChan, other.m_numChan);
  m_samples.swap(other.m_samples);
  m_notes.swap(other.m_notes);
  for (auto& n : m_notes) n->table = this;
  for (auto& n : other.m_notes) n->table = &other;
}

void CToneTable::checkSampleRange(int first, int last, const char* where) const {
  if (first < 0 || last >= getNumSamples())
    fatalError(std::string("CToneTable::") + where + " - Invalid sample range");
}

// ---- CToneTable: walks --------------------------------------------------------

void CToneTable::findToneStart(int s, int c, int* s0, int* c0) const {
  // A prev index counts in sample s - 1, so c and s must change together. If the links ran on past
  // sample 0, getCell would report the invalid sample.
  for (int p = getCell(s, c).prev; p != -1; p = getCell(s, c).prev) {
    c = p;
    --s;
  }
  if (s0) *s0 = s;
  if (c0) *c0 = c;
}

void CToneTable::findToneEnd(int s, int c, int* s1, int* c1) const {
  for (int n = getCell(s, c).next; n != -1; n = getCell(s, c).next) {
    c = n;
    ++s;
  }
  if (s1) *s1 = s;
  if (c1) *c1 = c;
}

// Fills the slots as first sample, first cell, last sample, last cell, which is the layout the
// other range methods use.
void CToneTable::getToneRange(int s, int c, CToneRange& range) const {
  findToneStart(s, c, &range[0], &range[1]);
  findToneEnd(s, c, &range[2], &range[3]);
}

// A start is an active cell whose predecessor is missing or inactive, so it need not be the first
// cell of the chain. Active flags 0, 1, 1, 0, 1 have starts at the second and fifth cell.
bool CToneTable::isToneStart(int s, int c) const {
  const CTableTone& t = getCell(s, c);
  return t.active && (t.prev == -1 || !getCell(s - 1, t.prev).active);
}

bool CToneTable::isToneEnd(int s, int c) const {
  const CTableTone& t = getCell(s, c);
  return t.active && (t.next == -1 || !getCell(s + 1, t.next).active);
}

// The same test as isToneStart, but on the presence of line k. An unflagged line has no start,
// even if a level code is left in the cell.
bool CToneTable::isWaveStart(int s, int c, int k) const {
  const CTableTone& t = getCell(s, c);
  return t.note && t.note->hasWave[k] && t.isPresent(k) &&
         (t.prev == -1 || !getCell(s - 1, t.prev).isPresent(k));
}

bool CToneTable::isWaveEnd(int s, int c, int k) const {
  const CTableTone& t = getCell(s, c);
  return t.note && t.note->hasWave[k] && t.isPresent(k) &&
         (t.next == -1 || !getCell(s + 1, t.next).isPresent(k));
}

// Walks forward from the given cell and stops at the first end it meets. With active flags 0, 1,
// 1, 0, 1 from sample 10 on, the range becomes 11 to 12. Slots are written only when an edge is
// found, so callers fill the range with -1 beforehand to recognise a tone without an active cell.
void CToneTable::findActiveSegment(int s, int c, CToneRange& range) const {
  for (;;) {
    if (isToneStart(s, c)) {
      range[0] = s;
      range[1] = c;
    }
    if (isToneEnd(s, c)) {
      range[2] = s;
      range[3] = c;
      return;
    }
    const int n = getCell(s, c).next;
    if (n == -1) return;
    c = n;
    ++s;
  }
}

// Works like findActiveSegment, for the first stretch of line k. A flagged line without present
// cells leaves the range untouched, which splitTone and serialize detect by presetting it to -1.
void CToneTable::getNoteProfileArea(int s, int c, int k, CToneRange& range) const {
  const CToneNote* note = getCell(s, c).note;
  if (!note || k < 0 || k >= CToneNote::numProfiles || !note->hasWave[k])
    fatalError("CToneTable::getNoteProfileArea - Invalid wave profile");
  for (;;) {
    if (isWaveStart(s, c, k)) {
      range[0] = s;
      range[1] = c;
    }
    if (isWaveEnd(s, c, k)) {
      range[2] = s;
      range[3] = c;
      return;
    }
    const int n = getCell(s, c).next;
    if (n == -1) return;
    c = n;
    ++s;
  }
}

// Returns false when the tone ends before n cells are collected; indices then holds the shorter
// part. A count of zero or less gives an empty list and true.
bool CToneTable::getCellIndicesForward(int s, int c, int n, std::vector<int>& indices) const {
  indices.clear();
  if (n <= 0) return true;
  for (;;) {
    indices.push_back(c);
    if (static_cast<int>(indices.size()) == n) return true;
    const int nx = getCell(s, c).next;
    if (nx == -1) return false;
    c = nx;
    ++s;
  }
}

// At most one of the two loops runs, depending on the direction. The result is -1 when the tone
// does not reach s2, and c itself when both samples are equal, without a check.
int CToneTable::getCellAt(int s1, int c, int s2) const {
  while (s1 < s2) {
    c = getCell(s1, c).next;
    if (c == -1) return -1;
    ++s1;
  }
  while (s1 > s2) {
    c = getCell(s1, c).prev;
    if (c == -1) return -1;
    --s1;
  }
  return c;
}

// Entry i belongs to sample s + i. The editing methods rely on this to address a cell directly,
// without walking the links again.
void CToneTable::getToneCellIndices(int s, int c, std::vector<int>& indices) const {
  indices.clear();
  for (;;) {
    indices.push_back(c);
    const int n = getCell(s, c).next;
    if (n == -1) return;
    c = n;
    ++s;
  }
}

// Returns copies whose links still describe the old position. insertTone replaces the links when
// the copies are entered.
void CToneTable::getToneCells(int s, int c, std::vector<CTableTone>& cells) const {
  cells.clear();
  for (;;) {
    const CTableTone& t = getCell(s, c);
    cells.push_back(t);
    if (t.next == -1) return;
    c = t.next;
    ++s;
  }
}

// ---- CToneTable: curves -------------------------------------------------------

void CToneTable::getWaveAmplCurve(int s1, int c, int s2, int k, int chan,
                                  std::vector<double>& values) const {
  // The size is fixed before s1 is advanced. Samples beyond the end of the tone keep 0.0, and s2
  // below s1 gives an empty curve.
  values.assign(static_cast<size_t>(std::max(0, s2 - s1 + 1)), 0.0);
  for (size_t i = 0; i < values.size() && c != -1; ++i, ++s1) {
    const CTableTone& t = getCell(s1, c);
    values[i] = t.getWaveAmpl(k, chan);
    c = t.next;
  }
}

// Here chan is used directly as an index and must be 0 or 1; the negative value for the mean works
// only when reading. Values beyond the end of the tone are ignored.
void CToneTable::setWaveAmplCurve(int s, int c, int k, int chan,
                                  const std::vector<double>& values) {
  for (size_t i = 0; i < values.size() && c != -1; ++i, ++s) {
    CTableTone& t = getCell(s, c);
    t.levelCodes[k][chan] = encodeLevel(values[i]);
    c = t.next;
  }
}

// Codes are decoded without asking whether the line is present, so an absent cell yields whatever
// pitch its code holds. Only samples past the end of the tone give 0.0 by default.
void CToneTable::getWavePitchCurve(int s1, int c, int s2, int k,
                                   std::vector<double>& values) const {
  values.assign(static_cast<size_t>(std::max(0, s2 - s1 + 1)), 0.0);
  for (size_t i = 0; i < values.size() && c != -1; ++i, ++s1) {
    const CTableTone& t = getCell(s1, c);
    values[i] = decodeRange16(kPitchRange, t.pitchCodes[k]);
    c = t.next;
  }
}

// The values pass through a 16-bit code, so reading a curve back can give slightly different
// numbers.
void CToneTable::setWavePitchCurve(int s, int c, int k, const std::vector<double>& values) {
  for (size_t i = 0; i < values.size() && c != -1; ++i, ++s) {
    CTableTone& t = getCell(s, c);
    t.pitchCodes[k] = encodeRange16(kPitchRange, values[i]);
    c = t.next;
  }
}

void CToneTable::getWaveOTStructures(int s1, int c, int s2, int k,
                                     std::vector<COTStructure>& structures) const {
  structures.assign(static_cast<size_t>(std::max(0, s2 - s1 + 1)), COTStructure());
  for (size_t i = 0; i < structures.size() && c != -1; ++i, ++s1) {
    const CTableTone& t = getCell(s1, c);
    t.otCodes[k].decode(structures[i]);
    c = t.next;
  }
}

// ---- CToneTable: editing ------------------------------------------------------

void CToneTable::insertTone(const std::vector<CTableTone>& cells, int s, int* firstCell) {
  const int n = static_cast<int>(cells.size());
  if (n == 0) {
    if (firstCell) *firstCell = -1;
    return;
  }
  checkSampleRange(s, s + n - 1, "insertTone");
  // Tested for the whole span before any change, because fatalError after the first insertion
  // would leave a partly entered tone.
  for (int i = 0; i < n; ++i)
    if (m_samples[s + i].getNumTones() >= CTableTone::maxCellsPerSample)
      fatalError("CToneTable::insertTone - Too many cells in sample");
  // Room in every sample first, so that a tone is entered whole or, when
  // memory runs out, not at all: a part would link to cells never entered.
  for (int i = 0; i < n; ++i) {
    std::vector<CTableTone>& v = m_samples[s + i].cells;
    // A full vector grows to twice its size, at least to 4: 0 becomes 4 and 8 becomes 16. The
    // push_back calls below then need no new memory.
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(2 * v.size(), 4));
  }
  for (int i = 0; i < n; ++i) {
    CTableTone t = cells[i];
    // The previous sample already has its new cell at the back, hence the count minus one. The
    // next sample does not yet, so its present count is the index its cell will get. With counts
    // 2, 0 and 5 the middle cell gets prev 2 and next 5.
    t.prev = static_cast<int16_t>(i == 0 ? -1 : m_samples[s + i - 1].getNumTones() - 1);
    t.next = static_cast<int16_t>(i == n - 1 ? -1 : m_samples[s + i + 1].getNumTones());
    m_samples[s + i].cells.push_back(t);
  }
  if (firstCell) *firstCell = m_samples[s].getNumTones() - 1;
}

// Erasing moves the cells behind c down by one, so the links that neighbours hold to them are
// rewritten. Removing cell 1 of 4 turns cells 2 and 3 into 1 and 2. Links to the removed cell
// itself are not touched: the caller must set them to -1 or remove those neighbours too.
void CToneTable::removeCell(int s, int c, std::vector<CToneRange>* ranges) {
  // Called only for its index checks; the erase below has none.
  getCell(s, c);
  std::vector<CTableTone>& v = m_samples[s].cells;
  v.erase(v.begin() + c);
  for (int i = c; i < static_cast<int>(v.size()); ++i) {
    const CTableTone& t = v[i];
    if (t.prev != -1) getCell(s - 1, t.prev).next = static_cast<int16_t>(i);
    if (t.next != -1) getCell(s + 1, t.next).prev = static_cast<int16_t>(i);
  }
  if (!ranges) return;
  // Ranges kept by the caller name cells by index and must shift along. An edge lying on the
  // removed cell itself stays as it is.
  for (CToneRange& r : *ranges) {
    if (r[0] == s && r[1] > c) --r[1];
    if (r[2] == s && r[3] > c) --r[3];
  }
}

// Removes from the given cell to the end of the chain, so pass the first cell to remove a whole
// tone. The next index is read before the cell is gone. The note stays in m_notes, which keeps the
// indices of the other notes valid.
void CToneTable::removeTone(int s, int c, std::vector<CToneRange>* ranges) {
  for (;;) {
    const int n = getCell(s, c).next;
    removeCell(s, c, ranges);
    if (n == -1) return;
    c = n;
    ++s;
  }
}

// The copy lies in the same samples as the source but has a note of its own, so later edits of its
// lines do not touch the original. The cells are copied out first because inserting can reallocate
// the vectors they come from.
void CToneTable::duplicateTone(int s, int c, int* firstCell) {
  std::vector<CTableTone> cells;
  getToneCells(s, c, cells);
  const CToneNote* source = cells.front().note;
  CToneNote* copy = addNote();
  if (source) *copy = *source;
  for (CTableTone& t : cells) t.note = copy;
  insertTone(cells, s, firstCell);
}

void CToneTable::splitTone(int s0, int c0, int sSplit, int* firstCell) {
  std::vector<int> idx;
  getToneCellIndices(s0, c0, idx);
  const int last = s0 + static_cast<int>(idx.size()) - 1;
  // sSplit becomes the first sample of the second part, and both parts need at least one cell. A
  // tone from 10 to 19 can be split at 11 to 19.
  if (sSplit <= s0 || sSplit > last) fatalError("CToneTable::splitTone - Invalid split sample");
  CToneNote* first = getCell(s0, c0).note;
  bool keepFirst[CToneNote::numProfiles], keepSecond[CToneNote::numProfiles];
  for (int k = 0; k < CToneNote::numProfiles; ++k) {
    keepFirst[k] = keepSecond[k] = true;
    if (!first || !first->hasWave[k]) continue;
    CToneRange area{-1, -1, -1, -1};
    getNoteProfileArea(s0, c0, k, area);
    if (area[0] == -1) continue;  // a flagged line without present cells
    // A line that starts at or after the split belongs to the second part only, one that ends
    // before it to the first part only. For a split at 15, an area 16 to 18 leaves the first note
    // and an area 12 to 14 leaves the second. An area across the split stays with both.
    if (sSplit <= area[0]) keepFirst[k] = false;
    else if (sSplit > area[2]) keepSecond[k] = false;
  }
  // Cut only after the areas are known, since getNoteProfileArea follows the links through the
  // whole tone.
  getCell(sSplit - 1, idx[sSplit - 1 - s0]).next = -1;
  getCell(sSplit, idx[sSplit - s0]).prev = -1;
  CToneNote* second = addNote();
  // Copied while the first note still has its full set of flags. Clearing the first note's lines
  // earlier would take them from the second as well.
  if (first) *second = *first;
  for (int s = sSplit; s <= last; ++s) getCell(s, idx[s - s0]).note = second;
  if (first) {
    for (int k = 0; k < CToneNote::numProfiles; ++k) {
      if (!keepFirst[k]) first->hasWave[k] = 0;
      if (!keepSecond[k]) second->hasWave[k] = 0;
    }
  }
  if (firstCell) *firstCell = idx[sSplit - s0];
}

// A level code counts only if the note flags its line. Clearing a flag is therefore enough to make
// cells superfluous, as deleteWaveLine does.
bool CToneTable::isCellNeeded(const CTableTone& t) const {
  if (t.active) return true;
  if (!t.note) return false;
  for (int k = 0; k < CToneNote::numProfiles; ++k)
    if (t.note->hasWave[k] && t.isPresent(k)) return true;
  return false;
}

// Removes superfluous cells at both ends but keeps those in between, because a chain needs a cell
// in each sample it spans. With needs 0, 0, 1, 0, 1, 0 from sample 20 on, samples 22 to 24 remain,
// including the empty 23. s0 and c0 must name the first cell. If no cell is needed, the tone is
// removed and the outputs become -1.
void CToneTable::trimTone(int s0, int c0, int* s, int* c, std::vector<CToneRange>* ranges) {
  std::vector<int> idx;
  getToneCellIndices(s0, c0, idx);
  const int n = static_cast<int>(idx.size());
  int firstNeeded = -1, lastNeeded = -1;
  for (int i = 0; i < n; ++i) {
    if (!isCellNeeded(getCell(s0 + i, idx[i]))) continue;
    if (firstNeeded < 0) firstNeeded = i;
    lastNeeded = i;
  }
  if (firstNeeded < 0) {
    // Nothing of the tone is left to keep.
    removeTone(s0, c0, ranges);
    if (s) *s = -1;
    if (c) *c = -1;
    return;
  }
  // Each removal renumbers only its own sample, and the tone has one cell per
  // sample: the indices collected above stay valid.
  for (int i = 0; i < firstNeeded; ++i) removeCell(s0 + i, idx[i], ranges);
  for (int i = lastNeeded + 1; i < n; ++i) removeCell(s0 + i, idx[i], ranges);
  // removeCell leaves links to erased cells behind, so the new ends are closed here. Otherwise a
  // later walk would run into cells of other tones.
  getCell(s0 + firstNeeded, idx[firstNeeded]).prev = -1;
  getCell(s0 + lastNeeded, idx[lastNeeded]).next = -1;
  if (s) *s = s0 + firstNeeded;
  if (c) *c = idx[firstNeeded];
}

// Only lengthens: a newStart after the first cell or a newEnd before the last one has no effect on
// that side. s0 and c0 must name the first cell. New cells go to the back of their samples, so
// existing indices stay valid.
void CToneTable::growTone(int s0, int c0, int newStart, int newEnd, int* sFirst, int* cFirst) {
  int fs = s0, fc = c0;
  int es, ec;
  findToneEnd(s0, c0, &es, &ec);
  // New cells copy the edge cell they continue, without levels.
  const auto blankCopy = [&](int s, int c) {
    // The copy keeps the note, pitch and overtone codes of the edge cell. Inactive and without
    // levels, it is not needed by itself, so trimTone can remove it again if the caller gives it
    // no content.
    CTableTone t = getCell(s, c);
    for (int k = 0; k < CTableTone::numProfiles; ++k) t.levelCodes[k][0] = CTableTone::levelAbsent;
    t.active = 0;
    return t;
  };
  // Copied by value before the loops, which then change the links of the edge cells themselves.
  const CTableTone head = blankCopy(s0, c0), tail = blankCopy(es, ec);
  // Covers old and new span together, so the range and cell limits are checked before the first
  // cell is added.
  const int lo = std::min(newStart, s0), hi = std::max(newEnd, es);
  checkSampleRange(lo, hi, "growTone");
  for (int ss = lo; ss <= hi; ++ss)
    if ((ss < s0 || ss > es) && m_samples[ss].getNumTones() >= CTableTone::maxCellsPerSample)
      fatalError("CToneTable::growTone - Too many cells in sample");
  // Works outward one sample at a time, linking each new cell to the one to its right. From s0 =
  // 10 to newStart = 8 it adds 9, then 8, and fs ends at 8.
  for (int ss = s0 - 1; ss >= newStart; --ss) {
    CTableTone t = head;
    t.prev = -1;
    t.next = static_cast<int16_t>(fc);
    m_samples[ss].cells.push_back(t);
    const int idx = m_samples[ss].getNumTones() - 1;
    getCell(ss + 1, fc).prev = static_cast<int16_t>(idx);
    fs = ss;
    fc = idx;
  }
  for (int ss = es + 1; ss <= newEnd; ++ss) {
    CTableTone t = tail;
    t.prev = static_cast<int16_t>(ec);
    t.next = -1;
    m_samples[ss].cells.push_back(t);
    const int idx = m_samples[ss].getNumTones() - 1;
    getCell(ss - 1, ec).next = static_cast<int16_t>(idx);
    ec = idx;
  }
  *sFirst = fs;
  *cFirst = fc;
}

// Grows the tone, marks exactly the cells from newStart to newEnd active and trims the rest.
// Moving 10 to 20 to 12 to 22 without wave lines removes 10 and 11; if a line is present there,
// those cells stay, inactive. s0 and c0 must name the first cell.
void CToneTable::setToneTimes(int s0, int c0, int newStart, int newEnd, int* s, int* c,
                              std::vector<CToneRange>* ranges) {
  int fs, fc;
  growTone(s0, c0, newStart, newEnd, &fs, &fc);
  for (int ss = fs, cc = fc; cc != -1; ++ss) {
    CTableTone& t = getCell(ss, cc);
    t.active = ss >= newStart && ss <= newEnd ? 1 : 0;
    cc = t.next;
  }
  trimTone(fs, fc, s, c, ranges);
}

// Gives the tone exactly the samples newFirst to newLast, all active. Unlike setToneTimes it also
// drops cells outside that still hold a line. Any cell of the tone may be passed, as the start is
// looked up first.
void CToneTable::extendTone(int s, int c, int newFirst, int newLast, int* sFirst, int* cFirst,
                            std::vector<CToneRange>* ranges) {
  if (newFirst > newLast) fatalError("CToneTable::extendTone - Invalid sample range");
  int s0, c0;
  findToneStart(s, c, &s0, &c0);
  int fs, fc;
  growTone(s0, c0, newFirst, newLast, &fs, &fc);
  std::vector<int> idx;
  getToneCellIndices(fs, fc, idx);
  const int n = static_cast<int>(idx.size());
  // Records the lines present before the cut. Compared with those left afterwards, it shows which
  // lines the cut itself removed, so a flag that had no present cells before is not cleared.
  bool before[CToneNote::numProfiles] = {};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < CToneNote::numProfiles; ++k)
      before[k] = before[k] || getCell(fs + i, idx[i]).isPresent(k);
  // Each removal renumbers only its own sample, and the tone has one cell per
  // sample: the indices collected above stay valid.
  for (int i = 0; i < n; ++i) {
    const int ss = fs + i;
    if (ss < newFirst || ss > newLast) removeCell(ss, idx[i], ranges);
  }
  // After growing, fs is not later than newFirst, so the offsets are not negative. A tone 10 to 20
  // set to 15 to 25 has fs = 10, first = 5 and last = 15.
  const int first = newFirst - fs;
  const int last = newLast - fs;
  bool present[CToneNote::numProfiles] = {};
  for (int i = first; i <= last; ++i) {
    CTableTone& t = getCell(fs + i, idx[i]);
    t.active = 1;
    for (int k = 0; k < CToneNote::numProfiles; ++k) present[k] = present[k] || t.isPresent(k);
  }
  // The removed neighbours leave stale links at the new ends, which must be closed before the
  // chain is walked again.
  getCell(newFirst, idx[first]).prev = -1;
  getCell(newLast, idx[last]).next = -1;
  // A line whose cells were all dropped is no longer the note's.
  if (CToneNote* note = getCell(newFirst, idx[first]).note)
    for (int k = 0; k < CToneNote::numProfiles; ++k)
      if (before[k] && !present[k]) note->hasWave[k] = 0;
  if (sFirst) *sFirst = newFirst;
  if (cFirst) *cFirst = idx[first];
}

// Makes line k cover exactly newStart to newEnd with silent levels, replacing the levels it had.
// Pitch and overtone codes are kept, and the active run does not change. s0 and c0 must name the
// first cell.
void CToneTable::setWaveLine(int s0, int c0, int k, int newStart, int newEnd, int* s, int* c,
                             std::vector<CToneRange>* ranges) {
  CToneNote* note = getCell(s0, c0).note;
  if (!note || k < 0 || k >= CToneNote::numProfiles)
    fatalError("CToneTable::setWaveLine - Invalid wave profile");
  // Set before trimming, because isCellNeeded ignores lines that are not flagged and would let the
  // new cells be removed.
  note->hasWave[k] = 1;
  int fs, fc;
  growTone(s0, c0, newStart, newEnd, &fs, &fc);
  for (int ss = fs, cc = fc; cc != -1; ++ss) {
    CTableTone& t = getCell(ss, cc);
    const bool inside = ss >= newStart && ss <= newEnd;
    // Silent still counts as present, so these cells are needed and later levels can be written
    // into them. Absent takes the line out of cells outside the new range.
    t.levelCodes[k][0] = inside ? CTableTone::levelSilent : CTableTone::levelAbsent;
    t.levelCodes[k][1] = CTableTone::levelSilent;
    cc = t.next;
  }
  trimTone(fs, fc, s, c, ranges);
}

// Clears only the flag; the codes in the cells remain but no longer count. Trimming may then
// shorten the tone or remove it, with -1 in the outputs, if it has neither an active cell nor
// another line.
void CToneTable::deleteWaveLine(int s0, int c0, int k, int* s, int* c,
                                std::vector<CToneRange>* ranges) {
  CToneNote* note = getCell(s0, c0).note;
  if (!note || k < 0 || k >= CToneNote::numProfiles)
    fatalError("CToneTable::deleteWaveLine - Invalid wave profile");
  note->hasWave[k] = 0;
  trimTone(s0, c0, s, c, ranges);
}

// ---- CToneTable: archives -----------------------------------------------------

void CToneTable::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // A tone is counted by its first cell, the only one with prev -1. The same test selects the
    // tones written below, so the count matches the records.
    int32_t tones = 0;
    for (const CToneTableSample& smp : m_samples)
      for (const CTableTone& t : smp.cells)
        if (t.prev == -1) ++tones;
    ar << int32_t{archiveVersion} << m_numChan << static_cast<int32_t>(getNumSamples()) << tones;
    std::vector<int> idx;
    for (int s = 0; s < getNumSamples(); ++s) {
      for (int c = 0; c < m_samples[s].getNumTones(); ++c) {
        const CTableTone& first = m_samples[s].cells[c];
        if (first.prev != -1) continue;
        CToneNote* note = first.note;
        if (!note) fatalError("CToneTable::serialize - Tone without note");
        getToneCellIndices(s, c, idx);
        note->serialize(ar);
        // A run the walk does not find is stored as (-1, -1).
        CToneRange run{-1, -1, -1, -1};
        findActiveSegment(s, c, run);
        ar << static_cast<int32_t>(run[0]) << static_cast<int32_t>(run[2]);
        CToneRange areas[CToneNote::numProfiles];
        for (int k = 0; k < CToneNote::numProfiles; ++k) {
          if (!note->hasWave[k]) continue;
          // Preset so that a flagged line without present cells is stored as (-1, -1), which the
          // loader accepts as an empty run.
          areas[k] = {-1, -1, -1, -1};
          getNoteProfileArea(s, c, k, areas[k]);
          ar << static_cast<int32_t>(areas[k][0]) << static_cast<int32_t>(areas[k][2]);
        }
        for (int k = 0; k < CToneNote::numProfiles; ++k) {
          if (!note->hasWave[k] || areas[k][0] == -1) continue;
          for (int ss = areas[k][0]; ss <= areas[k][2]; ++ss) {
            // idx starts at sample s, the start of the tone, hence the offset. The area is one
            // unbroken stretch of present cells, so the fields can be written without a presence
            // test.
            const CTableTone& t = m_samples[ss].cells[idx[ss - s]];
            ar << t.levelCodes[k][0];
            if (m_numChan == 2) ar << t.levelCodes[k][1];
            ar << t.pitchCodes[k];
            ar.Write(t.otCodes[k].m_codes, 16);
          }
        }
      }
    }
    return;
  }

  // Built separately, so a refusal at any later point leaves this table as it was.
  CToneTable tmp;
  int32_t version = 0, numChan = 0, numSamples = 0, tones = 0;
  ar >> version >> numChan >> numSamples;
  if (version < 0) refuse("ungültige Version der Tontabelle");
  if (numChan != 1 && numChan != 2) refuse("ungültige Kanalzahl der Tontabelle");
  if (numSamples < 0 || numSamples > kMaxLoadSamples) refuse("ungültige Zahl von Zeit-Samples der Tontabelle");
  tmp.m_numChan = numChan;
  tmp.m_samples.clear();
  tmp.m_samples.resize(static_cast<size_t>(numSamples));
  ar >> tones;
  // A tone takes at least 32 bytes, so 320 bytes left allow at most 10. Dividing the bytes left
  // avoids multiplying an unchecked count.
  if (tones < 0 || static_cast<uint64_t>(tones) > ar.bytesLeft() / kMinToneBytes)
    refuse("mehr Töne, als die Daten fassen");
  uint64_t totalCells = 0;
  // A run is empty as (-1, -1), else ordered and inside the table.
  auto readRun = [&](int32_t& first, int32_t& last) {
    ar >> first >> last;
    if (first == -1 && last == -1) return false;
    if (first < 0 || first > last || last >= numSamples) refuse("ungültiger Bereich eines Tons");
    return true;
  };
  for (int32_t i = 0; i < tones; ++i) {
    CToneNote* note = tmp.addNote();
    note->serialize(ar);
    int32_t a0, a1;
    const bool hasActive = readRun(a0, a1);
    int32_t w0[CToneNote::numProfiles], w1[CToneNote::numProfiles];
    bool hasLine[CToneNote::numProfiles] = {};
    int lo = hasActive ? a0 : numSamples, hi = hasActive ? a1 : -1;
    uint64_t lineBytes = 0;
    for (int k = 0; k < CToneNote::numProfiles; ++k) {
      if (!note->hasWave[k]) continue;
      hasLine[k] = readRun(w0[k], w1[k]);
      if (!hasLine[k]) continue;
      lo = std::min(lo, w0[k]);
      hi = std::max(hi, w1[k]);
      lineBytes += static_cast<uint64_t>(w1[k] - w0[k] + 1) * lineCellBytes(numChan);
    }
    if (hi < lo) refuse("Ton ohne Zellen");
    // Together with the cell limit below, this is tested before the cell vector is allocated.
    if (lineBytes > ar.bytesLeft()) refuse("Wellenlinien länger als die Daten");
    totalCells += static_cast<uint64_t>(hi - lo + 1);
    if (totalCells > kMaxLoadCells) refuse("mehr Tonzellen, als eine Tontabelle fasst");
    // insertTone has the same limit but reports it through fatalError. Testing here turns a
    // damaged archive into an exception.
    for (int ss = lo; ss <= hi; ++ss)
      if (tmp.m_samples[ss].getNumTones() >= CTableTone::maxCellsPerSample)
        refuse("zu viele Töne in einem Zeit-Sample");
    std::vector<CTableTone> cells(static_cast<size_t>(hi - lo + 1));
    for (int ss = lo; ss <= hi; ++ss) {
      CTableTone& t = cells[ss - lo];
      t.note = note;
      t.active = hasActive && ss >= a0 && ss <= a1 ? 1 : 0;
    }
    for (int k = 0; k < CToneNote::numProfiles; ++k) {
      if (!hasLine[k]) continue;
      for (int ss = w0[k]; ss <= w1[k]; ++ss) {
        CTableTone& t = cells[ss - lo];
        ar >> t.levelCodes[k][0];
        // The writer stores runs without gaps. An absent code inside one shows that the data do
        // not fit the run.
        if (!t.isPresent(k)) refuse("fehlende Zelle innerhalb einer Wellenlinie");
        if (numChan == 2) ar >> t.levelCodes[k][1];
        ar >> t.pitchCodes[k];
        ar.readExact(t.otCodes[k].m_codes, 16);
      }
    }
    // The links are not in the archive; insertTone creates them from the order of the cells.
    tmp.insertTone(cells, lo, nullptr);
  }
  swapContent(tmp);
}

void CToneTable::loadOldFormat(CArchive& ar) {
  if (ar.IsStoring()) return;
  CToneTable tmp;
  int32_t numSamples = 0;
  ar >> numSamples;
  // Every stored sample holds at least its cell count.
  if (numSamples < 0 || static_cast<uint64_t>(numSamples) > ar.bytesLeft() / 4)
    refuse("ungültige Zahl von Zeit-Samples der Tontabelle");
  tmp.m_samples.clear();
  tmp.m_samples.resize(static_cast<size_t>(numSamples));
  for (int s = 0; s < numSamples; ++s) {
    int32_t n = 0;
    ar >> n;
    if (n < 0 || n > CTableTone::maxCellsPerSample ||
        static_cast<uint64_t>(n) > ar.bytesLeft() / kMinCellBytes)
      refuse("ungültige Zahl von Zellen");
    std::vector<CTableTone>& cells = tmp.m_samples[s].cells;
    cells.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
      CTableToneOld old;
      old.serialize(ar);
      CTableTone& t = cells[c];
      for (int k = 0; k < CToneNote::numProfiles; ++k) {
        // An old cell has one level per line, which goes to channel 0. Channel 1 keeps the absent
        // code from the constructor.
        t.levelCodes[k][0] = old.levelCodes[k];
        t.pitchCodes[k] = old.pitchCodes[k];
        t.otCodes[k] = old.otCodes[k];
      }
      t.active = old.active;
      t.prev = old.prev;
      t.next = old.next;
      // A cell without a predecessor starts a tone, so its own fields fill a new note. Later cells
      // take the note of their predecessor, which is already complete because the samples are read
      // in ascending order; the fields repeated in them are not used.
      if (old.prev == -1) {
        if (old.midiPitch > 127 || old.velocity > 127) refuse("ungültige Zelle der alten Tontabelle");
        CToneNote* note = tmp.addNote();
        note->voice = old.voice;
        for (int k = 0; k < CToneNote::numProfiles; ++k) note->hasWave[k] = old.hasWave[k];
        note->midiPitch = old.midiPitch;
        note->velocity = old.velocity;
        t.note = note;
      } else {
        // Must hold before the predecessor is indexed below. The next links point to samples not
        // yet read and are checked by checkLinks after the loop.
        if (s == 0 || old.prev < 0 || old.prev >= tmp.m_samples[s - 1].getNumTones())
          refuse("ungültige Verknüpfung in der alten Tontabelle");
        t.note = tmp.m_samples[s - 1].cells[old.prev].note;
      }
    }
  }
  // The walks rely on links that agree both ways.
  tmp.checkLinks(0, numSamples - 1);
  // Comes after checkLinks, because it walks the chains and reads their notes.
  tmp.dropUnstorableTones();
  swapContent(tmp);
}

// The table archive stores a tone by its active run and its present lines; a
// tone with neither would be saved as "Ton ohne Zellen", and the saved
// project could not be opened again.
bool CToneTable::isToneStorable(int s0, int c0) const {
  std::vector<int> idx;
  getToneCellIndices(s0, c0, idx);
  for (size_t i = 0; i < idx.size(); ++i) {
    const CTableTone& t = m_samples[s0 + i].cells[idx[i]];
    // One active cell or one present, flagged line is enough. The note is used without a null test
    // below; loadOldFormat has checkLinks refuse cells without a note first.
    if (t.active) return true;
    for (int k = 0; k < CToneNote::numProfiles; ++k)
      if (t.note->hasWave[k] && t.isPresent(k)) return true;
  }
  return false;
}

void CToneTable::dropUnstorableTones() {
  for (int s = 0; s < getNumSamples(); ++s) {
    for (int c = 0; c < m_samples[s].getNumTones();) {
      if (m_samples[s].cells[c].prev != -1 || isToneStorable(s, c)) {
        ++c;
        continue;
      }
      // c is not advanced, because the erased cell's place now holds the next cell, which must be
      // tested too.
      removeTone(s, c, nullptr);
    }
  }
}

namespace {

// Links of samples first..last of a table of `length` samples that agree
// both ways with their neighbours and stay with one note.
void checkSampleLinks(int length, const CToneTable::SampleAt& at, int first, int last) {
  // Clamped to the table, so callers may pass one sample beyond either end. An empty table, with
  // last = -1, runs through no sample.
  for (int s = std::max(first, 0); s <= last && s < length; ++s) {
    const std::vector<CTableTone>& cells = at(s).cells;
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      const CTableTone& t = cells[c];
      if (!t.note) refuse("Zelle ohne Note");
      if (t.prev != -1) {
        if (s == 0 || t.prev < 0 || t.prev >= at(s - 1).getNumTones())
          refuse("ungültige Verknüpfung in der Tontabelle");
        const CTableTone& p = at(s - 1).cells[t.prev];
        // The predecessor must point back to this very cell. Without that, removeCell would
        // rewrite the links of a foreign tone, and forward and backward walks would disagree.
        if (p.next != c || p.note != t.note) refuse("einseitige Verknüpfung in der Tontabelle");
      }
      if (t.next != -1) {
        if (s + 1 >= length || t.next < 0 || t.next >= at(s + 1).getNumTones())
          refuse("ungültige Verknüpfung in der Tontabelle");
        const CTableTone& x = at(s + 1).cells[t.next];
        if (x.prev != c || x.note != t.note) refuse("einseitige Verknüpfung in der Tontabelle");
      }
    }
  }
}

}  // namespace

void CToneTable::checkLinks(int first, int last) const {
  checkSampleLinks(getNumSamples(), [this](int s) -> const CToneTableSample& { return m_samples[s]; }, first, last);
}

void CToneTable::checkRestore(int length, const SampleAt& at, int first, int last,
                              const std::vector<CToneNote>& notes) const {
  // The range must lie inside the table the accessor describes, which may differ from the present
  // one in content.
  if (first < 0 || last >= length) refuse("Zeit-Samples außerhalb der Tontabelle");
  // One sample more on each side, since unchanged neighbours hold links into the replaced samples,
  // and these must agree as well.
  checkSampleLinks(length, at, first - 1, last + 1);
  std::vector<const CToneNote*> byIndex(m_notes.size(), nullptr);
  for (const CToneNote& n : notes)
    if (n.getIndex() >= 0 && n.getIndex() < getNumNotes()) byIndex[static_cast<size_t>(n.getIndex())] = &n;
  const auto hasWave = [&](const CTableTone& t, int k) {
    const int i = t.note->getIndex();
    // A note record about to be put back takes precedence over the present note with the same
    // index, so the test uses the flags that will hold after the restore.
    const CToneNote* n = i >= 0 && i < getNumNotes() && byIndex[static_cast<size_t>(i)] ? byIndex[i] : t.note;
    return n->hasWave[k] != 0;
  };
  // The walks go beyond the checked samples into ones whose links the
  // table has kept in agreement; a walk that leaves the table is damage.
  const auto cellAt = [&](int s, int c) -> const CTableTone& {
    if (s < 0 || s >= length || c < 0 || c >= at(s).getNumTones())
      refuse("ungültige Verknüpfung in der Tontabelle");
    return at(s).cells[static_cast<size_t>(c)];
  };
  // From the tone's first cell on.
  const auto checkStorable = [&](int s0, int c0) {
    bool storable = false;
    // Stops at the first cell that makes the tone storable, otherwise at its end. Each step moves
    // one sample on, so cellAt ends a walk that would leave the table.
    for (int t = s0, i = c0; !storable;) {
      const CTableTone& cell = cellAt(t, i);
      storable = cell.active != 0;
      for (int k = 0; k < CToneNote::numProfiles && !storable; ++k) storable = hasWave(cell, k) && cell.isPresent(k);
      if (cell.next == -1) break;
      i = cell.next;
      ++t;
    }
    if (!storable) refuse("Ton ohne aktive Zelle und ohne Wellenlinie");
  };
  for (int s = first; s <= last; ++s)
    for (int c = 0; c < at(s).getNumTones(); ++c) {
      int s0 = s, c0 = c;
      // The tone may begin before the checked range. Its first cell is found first, because the
      // cell that makes it storable may lie outside the range too.
      for (int p = cellAt(s0, c0).prev; p != -1; p = cellAt(s0, c0).prev) {
        c0 = p;
        --s0;
      }
      checkStorable(s0, c0);
    }
  // A note record put back decides which lines its tones have, also where
  // no cell changes.
  if (notes.empty()) return;
  // Looks through the whole table for tones, by their first cells, whose note has a replacement
  // record. A flag cleared in that record could leave such a tone without an active cell or a
  // line.
  for (int s = 0; s < length; ++s)
    for (int c = 0; c < at(s).getNumTones(); ++c) {
      const CTableTone& cell = at(s).cells[static_cast<size_t>(c)];
      const int i = cell.note ? cell.note->getIndex() : -1;
      if (cell.prev == -1 && i >= 0 && i < getNumNotes() && byIndex[static_cast<size_t>(i)]) checkStorable(s, c);
    }
}

// Replaces consecutive samples, beginning at first, after checking the table as it would look
// afterwards. If that is refused, nothing has changed.
void CToneTable::restoreSamples(int first, std::vector<CToneTableSample>& samples) {
  // Kept in 64 bits so that first + count cannot overflow in the range test.
  const int64_t count = static_cast<int64_t>(samples.size());
  if (first < 0 || first + count > getNumSamples()) refuse("Zeit-Samples außerhalb der Tontabelle");
  checkRestore(
      getNumSamples(),
      [&](int s) -> const CToneTableSample& {
        // Shows the new samples inside the range and the present ones elsewhere, so links across
        // the borders are checked without altering the table.
        return s >= first && s < first + count ? samples[static_cast<size_t>(s - first)] : m_samples[s];
      },
      first, static_cast<int>(first + count) - 1, {});
  // Exchanges the cells instead of copying them, so the caller's vector holds the previous
  // contents afterwards.
  for (int64_t i = 0; i < count; ++i) m_samples[first + i].cells.swap(samples[i].cells);
}
