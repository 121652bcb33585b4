#pragma once
#include "recognition/OTStructure.h"
#include "recognition/ToneNote.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CArchive;
class CToneTable;

// {first sample, first cell, last sample, last cell} of a tone.
using CToneRange = std::array<int, 4>;

// Four consecutive int32 in order, both directions.
void serializeIntQuad(CArchive& ar, int32_t* values);

// The sample of dst that corresponds proportionally to sample s of src.
int mapToneSample(const CToneRange& dst, const CToneRange& src, int s);

// One cell of the tone table: one tone at one time sample. Per wave profile k
// it holds the wave line's level code per channel, its pitch code and its
// overtone code; a line is present in the cell when the channel-0 level code
// is 127 (0.0) or above.
class CTableTone {
 public:
  static constexpr int numProfiles = CToneNote::numProfiles;
  static constexpr uint8_t levelAbsent = 0;   // encodeLevel(-1.0)
  static constexpr uint8_t levelSilent = 127; // encodeLevel(0.0)
  // Cells a sample can hold: links are 16-bit indices.
  static constexpr int maxCellsPerSample = 32767;

  CTableTone();

  uint8_t levelCodes[numProfiles][2];
  uint16_t pitchCodes[numProfiles];
  COTStructureCode otCodes[numProfiles];
  uint8_t active = 1;
  // The tone's note, owned by the table.
  CToneNote* note = nullptr;
  // Index of this tone's cell in the previous / next sample, -1 for none.
  int16_t prev = -1;
  int16_t next = -1;

  bool isPresent(int k) const { return levelCodes[k][0] >= levelSilent; }
  // Level of profile k in channel chan; chan < 0: channel 0 for a one-channel
  // table, else the mean of both channels.
  double getWaveAmpl(int k, int chan) const;

  // Applied to the profiles flagged in the note whose channel-0 level is
  // present. Stereo: 0 duplicate, 1 right silent, 2 left silent. Mono: 0
  // mean, 1 left, 2 right, 3 difference. Other modes change nothing.
  void convertToStereo(int mode);
  void convertToMono(int mode);

  // Undo archive of one cell: the note as its index in table, then per
  // flagged profile the level code and, when present, the second level code
  // (two channels), pitch and overtone code, then active and the links.
  // Loading refuses a note index the table does not hold (also -1: a cell
  // of a table always has its note) and links below -1. numChan is the
  // channel format the cell was stored in.
  void serialize(CArchive& ar, const CToneTable& table);
  void serialize(CArchive& ar, const CToneTable& table, int numChan);
  int getArchiveSize() const;
  // Only the level codes / only the pitch codes of the flagged profiles.
  void serializeLevels(CArchive& ar);
  void serializeLevels(CArchive& ar, int numChan);
  int getLevelsSize() const;
  void serializePitches(CArchive& ar);
  int getPitchesSize() const;

 private:
  int numChan() const;
};

// The cells of one time sample, in insertion order; a cell's position is the
// index the links use.
class CToneTableSample {
 public:
  std::vector<CTableTone> cells;

  int getNumTones() const { return static_cast<int>(cells.size()); }
  void convertToStereo(int mode);
  void convertToMono(int mode);

  // int32 cell count, then every cell's undo archive. Loading refuses a count
  // the bytes left cannot hold; the sample is unchanged then.
  void serialize(CArchive& ar, const CToneTable& table);
  void serialize(CArchive& ar, const CToneTable& table, int numChan);
  int getArchiveSize() const;
  // The partial cell archives of every cell in order, without a count.
  void serializeLevels(CArchive& ar);
  void serializeLevels(CArchive& ar, int numChan);
  int getLevelsSize() const;
  void serializePitches(CArchive& ar);
  int getPitchesSize() const;
  // The storing directions of the three, for a sample that stays as it is.
  void store(CArchive& ar, const CToneTable& table) const;
  void storeLevels(CArchive& ar) const;
  void storePitches(CArchive& ar) const;
};

// The older single-channel cell, read by CToneTable::loadOldFormat.
class CTableToneOld {
 public:
  CTableToneOld();
  uint8_t hasWave[CToneNote::numProfiles];
  uint8_t levelCodes[CToneNote::numProfiles];
  uint16_t pitchCodes[CToneNote::numProfiles];
  COTStructureCode otCodes[CToneNote::numProfiles];
  uint8_t active = 1;
  uint8_t voice = 0;
  uint8_t midiPitch = 60;
  uint8_t velocity = 80;
  int16_t prev = -1;
  int16_t next = -1;
  void serialize(CArchive& ar);
};

// The recognised tones of a project: one sample per spectrum time sample, a
// tone being a chain of linked cells in consecutive samples sharing one note.
// Cells are addressed by sample s and index c. Operations that walk along a
// tone take any of its cells unless they say they need its first cell. The
// table has no lock: one thread at a time.
class CToneTable {
 public:
  static constexpr int archiveVersion = 1;

  // One channel, one empty sample.
  CToneTable();
  ~CToneTable();
  CToneTable(const CToneTable&) = delete;
  CToneTable& operator=(const CToneTable&) = delete;

  int getNumChan() const { return m_numChan; }
  // 1 or 2, else the program ends. Converting the cells is the caller's part.
  void setNumChan(int n);
  int getNumSamples() const { return static_cast<int>(m_samples.size()); }
  // Cutting drops the cells of the removed samples.
  void setNumSamples(int n);

  CToneTableSample& getSample(int s);
  const CToneTableSample& getSample(int s) const;
  // A cell reference outside the table ends the program.
  CTableTone& getCell(int s, int c);
  const CTableTone& getCell(int s, int c) const;

  // A new note with the defaults, appended to the notes.
  CToneNote* addNote();
  int getNumNotes() const { return static_cast<int>(m_notes.size()); }
  CToneNote* getNote(int i);
  const CToneNote* getNote(int i) const;
  // The note as a cell links it, for cells read while the table stays as it
  // is; they reach the note only once the table holds them.
  CToneNote* linkNote(int i) const { return const_cast<CToneNote*>(getNote(i)); }

  void findToneStart(int s, int c, int* s0, int* c0) const;
  void findToneEnd(int s, int c, int* s1, int* c1) const;
  void getToneRange(int s, int c, CToneRange& range) const;
  // Active, with no predecessor or an inactive one (successor for the end).
  bool isToneStart(int s, int c) const;
  bool isToneEnd(int s, int c) const;
  // The note has a line in profile k, present here and not in the
  // predecessor (successor for the end), or there is none.
  bool isWaveStart(int s, int c, int k) const;
  bool isWaveEnd(int s, int c, int k) const;
  // From (s, c) forward: the first active run's start and end; entries the
  // walk does not find keep their values.
  void findActiveSegment(int s, int c, CToneRange& range) const;
  // The same for the first run of the line in profile k; the note must have
  // that line, else the program ends.
  void getNoteProfileArea(int s, int c, int k, CToneRange& range) const;
  // Cell indices in samples s, s+1, ... until n are collected (true) or the
  // tone ends (false).
  bool getCellIndicesForward(int s, int c, int n, std::vector<int>& indices) const;
  // The index of the same tone's cell at sample s2; -1 when the tone does
  // not reach it.
  int getCellAt(int s1, int c, int s2) const;
  // From (s, c) to the tone's end.
  void getToneCellIndices(int s, int c, std::vector<int>& indices) const;
  void getToneCells(int s, int c, std::vector<CTableTone>& cells) const;

  // Curves along a tone from (s1, c) to sample s2.
  void getWaveAmplCurve(int s1, int c, int s2, int k, int chan, std::vector<double>& values) const;
  void setWaveAmplCurve(int s, int c, int k, int chan, const std::vector<double>& values);
  void getWavePitchCurve(int s1, int c, int s2, int k, std::vector<double>& values) const;
  void setWavePitchCurve(int s, int c, int k, const std::vector<double>& values);
  void getWaveOTStructures(int s1, int c, int s2, int k,
                           std::vector<COTStructure>& structures) const;

  // Editing. ranges are tone ranges held by the caller, repaired when cells
  // move; out-parameters may be null.
  // Appends cells[i] to sample s + i and links them as one tone.
  void insertTone(const std::vector<CTableTone>& cells, int s, int* firstCell);
  // Erases one cell and repairs the links to the cells that move down; the
  // erased cell's own neighbours are not touched.
  void removeCell(int s, int c, std::vector<CToneRange>* ranges);
  // Removes the cells from (s, c) to the tone's end; the note stays.
  void removeTone(int s, int c, std::vector<CToneRange>* ranges);
  // A copy of the tone from (s, c) on with a copy of its note, over it.
  void duplicateTone(int s, int c, int* firstCell);
  // (s0, c0) the first cell; s0 < sSplit <= the last sample. The second part
  // gets a copy of the note; lines wholly on one side stay with that part.
  void splitTone(int s0, int c0, int sSplit, int* firstCell);
  // (s0, c0) the first cell. Removes the leading and trailing cells that are
  // neither active nor carry a flagged line; a tone with no such cell at all
  // is removed and (-1, -1) returned.
  void trimTone(int s0, int c0, int* s, int* c, std::vector<CToneRange>* ranges);
  // (s0, c0) the first cell. The tone's active extent becomes
  // [newStart, newEnd], growing it with inactive cells as needed, then trims.
  void setToneTimes(int s0, int c0, int newStart, int newEnd, int* s, int* c,
                    std::vector<CToneRange>* ranges);
  // (s, c) any cell of the tone. The tone afterwards covers exactly
  // [newFirst, newLast], every cell active: it grows with copies of its edge
  // cells without levels, and its cells outside the range are dropped with
  // their wave lines (a line left without cells is cleared from the note).
  // newFirst > newLast ends the program.
  void extendTone(int s, int c, int newFirst, int newLast, int* sFirst, int* cFirst,
                  std::vector<CToneRange>* ranges);
  // (s0, c0) the first cell. A silent line in profile k on [newStart,
  // newEnd], growing the tone as needed, then trims.
  void setWaveLine(int s0, int c0, int k, int newStart, int newEnd, int* s, int* c,
                   std::vector<CToneRange>* ranges);
  void deleteWaveLine(int s0, int c0, int k, int* s, int* c, std::vector<CToneRange>* ranges);

  // The table archive (version 1). Loading builds a new table and takes it
  // over only when everything was read; it refuses (CArchiveException) a
  // negative version or tone count, channel counts other than 1 or 2, runs
  // that are reversed or leave the table, wave lines with absent cells,
  // tones without any run, counts the bytes left cannot hold, and more cells
  // in all than a table of an hour with eleven tones at every sample.
  void serialize(CArchive& ar);
  // The older single-channel format; load only, storing does nothing.
  // Refuses damaged counts and links. Tones without an active cell and
  // without a present line are dropped: the table archive cannot hold them.
  void loadOldFormat(CArchive& ar);

  // Puts samples read from undo cell archives in place from sample first on.
  // Refuses (CArchiveException, the table unchanged) a range outside the
  // table, cells whose links do not agree both ways with their neighbours or
  // that link cells of another note, and tones left without an active cell
  // or a present line, which the table archive cannot hold.
  void restoreSamples(int first, std::vector<CToneTableSample>& samples);
  // The same check for a table as an undo is about to leave it, while this
  // one stays as it is: `length` samples whose cells `sampleAt` gives, and
  // note records `notes` (copies) in place of the table's of their index.
  // Samples first..last are those that change; their links to both
  // neighbours and the tones through them are checked, and so is every
  // tone of a note in `notes`, wherever it lies.
  using SampleAt = std::function<const CToneTableSample&(int s)>;
  void checkRestore(int length, const SampleAt& sampleAt, int first, int last,
                    const std::vector<CToneNote>& notes) const;
  // Exchanges every sample with samples (an undo's, checked before): the
  // table takes their number. Cannot fail.
  void swapSamples(std::vector<CToneTableSample>& samples) noexcept { m_samples.swap(samples); }
  // Throws CArchiveException when a cell of samples first..last lacks its
  // note or has a link that its neighbour does not return.
  void checkLinks(int first, int last) const;

 private:
  void swapContent(CToneTable& other);
  bool isToneStorable(int s0, int c0) const;
  void dropUnstorableTones();
  // Grows the tone through its first cell (s0, c0) to cover [newStart,
  // newEnd] with inactive copies of the first cell without levels; returns
  // the new first cell.
  void growTone(int s0, int c0, int newStart, int newEnd, int* sFirst, int* cFirst);
  bool isCellNeeded(const CTableTone& t) const;
  void checkSampleRange(int first, int last, const char* where) const;

  int32_t m_numChan = 1;
  std::vector<CToneTableSample> m_samples;
  std::vector<std::unique_ptr<CToneNote>> m_notes;
};
