#pragma once
#include <cstdint>
#include <vector>

#include "recognition/OTStructure.h"

class CArchive;
class CBackgrWorkProt;

// One pitch cell of a carpet sample: a tone component on the fine scale at
// 440 Hz. Levels are level codes per channel (channel 1 is code 0, absent, in
// a one-channel carpet); the overtone code holds the component's structure
// normalised to length 1.
struct CToneCarpetCell {
  uint8_t level[2] = {0, 0};
  uint8_t onsetLevel[2] = {0, 0};
  COTStructureCode otCode;
  int16_t pitchIndex = 0;

  // Stored bytes of a cell (from file version 11 on) and of its levels.
  static int getMemSize(int numChan) { return 2 * numChan + 18; }
  static int getLevelMemSize(int numChan) { return 2 * numChan; }

  // Loads or stores one cell. Loading resets the channel-1 codes to absent
  // first; files older than version 11 hold the older 16-bit cell.
  // Storing in a layout older than version 11 is not possible.
  void serialize(CArchive& ar, int fileVersion, int numChan);
  // Only the level bytes, for the undo steps.
  void serializeLevels(CArchive& ar, int fileVersion, int numChan);

  // One-channel cell to two channels: 0 duplicate, 1 right silent, 2 left
  // silent; other modes change nothing.
  void convertToStereo(int mode);
  // Two channels to one: 0 mean, 1 left, 2 right, 3 difference. Channel 0
  // stays present; channel 1 is marked absent in every mode.
  void convertToMono(int mode);
};
static_assert(sizeof(CToneCarpetCell) == 22, "carpet cells are packed records");

// The cells of one time sample, in ascending pitch index, only present ones.
class CToneCarpetSample {
 public:
  // Rebuilds the cells from overtone profiles (one structure per fine-scale
  // index) of the tone (x) and the onset (y) of each channel; x[1] and y[1]
  // are null for one channel.
  void setFromProfiles(const std::vector<COTStructure>* const x[2],
                       const std::vector<COTStructure>* const y[2]);

  int getNumPitches() const { return static_cast<int>(m_cells.size()); }
  void clear() { m_cells.clear(); }

  // Level code of cell j in channel k; k < 0 mixes both channels.
  uint8_t getCellCodes(int k, int j) const;
  // Onset level code of cell j in channel k; k < 0 mixes both channels.
  uint8_t getCellCodesR(int k, int j) const;
  COTStructure getCellStructure(int j) const;
  int getCellPitch(int j, int base) const { return m_cells[j].pitchIndex + base; }

  // out gets n decoded levels (or onset levels) by pitch index + offset;
  // cells outside 0..n-1 are left out.
  void getAmplVector(int k, int n, int offset, std::vector<double>& out, bool onset) const;

  void convertToStereo(int mode);
  void convertToMono(int mode);
  // Moves every cell by shift and drops those leaving 0..numPitches-1.
  void shiftPitches(int numPitches, int shift);

  // Cell count and cells. Loading refuses counts beyond the bytes left.
  void serialize(CArchive& ar, int fileVersion, int numChan);
  // The storing direction, for a sample that stays as it is.
  void store(CArchive& ar, int fileVersion, int numChan) const;
  // Level bytes of the existing cells, no count.
  void serializeLevels(CArchive& ar, int fileVersion, int numChan);
  int getMemSize(int numChan) const;
  int getLevelMemSize(int numChan) const;

  const std::vector<CToneCarpetCell>& getCells() const { return m_cells; }
  std::vector<CToneCarpetCell>& getCells() { return m_cells; }

 private:
  std::vector<CToneCarpetCell> m_cells;
};

// The tone carpet: one sample per spectrum sample, one or two channels.
class CToneCarpet {
 public:
  CToneCarpet();

  // n must be 1 or 2; the cells are not converted.
  void setNumChan(int n);
  int getNumChan() const { return m_numChan; }
  // Resizes the samples; new ones are empty.
  void setNumSamples(int n);
  int getNumSamples() const { return m_numSamples; }

  CToneCarpetSample& getSample(int i) { return m_samples[i]; }
  const CToneCarpetSample& getSample(int i) const { return m_samples[i]; }
  // Exchanges every sample with samples: the carpet takes their number.
  void swapSamples(std::vector<CToneCarpetSample>& samples) noexcept {
    m_samples.swap(samples);
    m_numSamples = static_cast<int32_t>(m_samples.size());
  }

  // Loads or stores the whole carpet in the layout of the enclosing file's
  // version. Returns false at once when the progress protocol says stop (a
  // load then keeps the samples read so far). Damaged input throws
  // CArchiveException.
  bool serialize(CArchive& ar, int fileVersion, CBackgrWorkProt* prot);

 private:
  int32_t m_numChan;
  int32_t m_numSamples;
  std::vector<CToneCarpetSample> m_samples;
};
