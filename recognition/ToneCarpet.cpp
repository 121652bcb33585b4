/*
 * Builds, converts and stores a sparse picture of tones over time: each sample holds cells only
 * for pitches with a positive level. A cell has level and onset codes for up to two channels and
 * one overtone shape shared by both. setFromProfiles makes the cells from tone and onset profiles,
 * and the getters read one channel or, for a negative channel number, the mix. A negative level in
 * the second slot marks a mono cell, so conversions and loading must keep that mark correct.
 */
#include "recognition/ToneCarpet.h"

#include <algorithm>
#include <cmath>

#include "audio/SpecCoding.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "platform/Archive.h"

namespace {

constexpr uint8_t kAbsentCode = 0;  // level -1.0
// Code 127 stands for level 0.0, so this is the next one above it. It keeps a cell present where
// rounding would silence it.
constexpr uint8_t kSmallestPositiveCode = 128;

// Bytes of one stored cell in the layout of the given file version.
uint64_t storedCellSize(int fileVersion, int numChan) {
  if (fileVersion >= 11) return static_cast<uint64_t>(CToneCarpetCell::getMemSize(numChan));
  // Level, unused word and pitch take 2 bytes each and the overtones 16, together 22; from version
  // 5 on a 2-byte onset makes it 24.
  return fileVersion <= 4 ? 22 : 24;
}

void checkNumChan(int numChan, const char* where) {
  if (numChan != 1 && numChan != 2)
    fatalError(std::string(where) + " - Invalid channel count");
}

}  // namespace

// ---- CToneCarpetCell -------------------------------------------------------

void CToneCarpetCell::serialize(CArchive& ar, int fileVersion, int numChan) {
  checkNumChan(numChan, "CToneCarpetCell::serialize");
  if (ar.IsStoring()) {
    if (fileVersion < 11) fatalError("CToneCarpetCell::serialize - Cannot store an old layout");
    for (int c = 0; c < numChan; ++c) ar << level[c] << onsetLevel[c];
    for (int k = 0; k < COTStructure::count; ++k) ar << otCode[k];
    ar << pitchIndex;
    return;
  }

  if (fileVersion >= 11) {
    // A mono file has no data for the second slot, so it is marked absent first; otherwise a
    // reused cell could keep its former right channel.
    level[1] = kAbsentCode;
    onsetLevel[1] = kAbsentCode;
    for (int c = 0; c < numChan; ++c) ar >> level[c] >> onsetLevel[c];
    for (int k = 0; k < COTStructure::count; ++k) ar >> otCode[k];
    ar >> pitchIndex;
    return;
  }

  // The older cell: 16-bit unit-range levels and 8-bit overtone fractions.
  uint16_t levelCode16 = 0, unused = 0, pitch16 = 0, onsetCode16 = 0;
  uint8_t otValues[COTStructure::count];
  ar >> levelCode16 >> unused;
  for (uint8_t& v : otValues) ar >> v;
  ar >> pitch16;
  double onset = 0.0;
  if (fileVersion >= 5) {
    ar >> onsetCode16;
    onset = decodeRange16(0, onsetCode16);
  }

  level[0] = encodeLevel(decodeRange16(0, levelCode16));
  // An old cell is always present.
  if (!(decodeLevel(level[0]) > 0.0)) level[0] = kSmallestPositiveCode;
  onsetLevel[0] = encodeLevel(onset);
  // The old layout has one level and one onset; a two-channel caller gets them in both slots.
  if (numChan == 2) {
    level[1] = level[0];
    onsetLevel[1] = onsetLevel[0];
  } else {
    level[1] = kAbsentCode;
    onsetLevel[1] = kAbsentCode;
  }
  COTStructure s;
  for (int k = 0; k < COTStructure::count; ++k) s[k] = decodeRange8(0, otValues[k]);
  // The old fractions are brought to norm 1, the same form in which setFromProfiles stores shapes.
  otCode.encode(COTStructure::normalizeNorm(s));
  pitchIndex = static_cast<int16_t>(pitch16);
}

void CToneCarpetCell::serializeLevels(CArchive& ar, int /*fileVersion*/, int numChan) {
  checkNumChan(numChan, "CToneCarpetCell::serializeLevels");
  if (ar.IsStoring()) {
    for (int c = 0; c < numChan; ++c) ar << level[c] << onsetLevel[c];
    return;
  }
  // Loading replaces just the level and onset codes; pitch and overtone shape stay, so the cell
  // must already be the one these levels were stored from.
  level[1] = kAbsentCode;
  onsetLevel[1] = kAbsentCode;
  for (int c = 0; c < numChan; ++c) ar >> level[c] >> onsetLevel[c];
}

void CToneCarpetCell::convertToStereo(int mode) {
  // Level 0.0 means a silent channel that exists, unlike the absent code; with the absent code in
  // slot 1 the cell would still count as mono.
  const uint8_t zero = encodeLevel(0.0);
  switch (mode) {
    case 0:
      level[1] = level[0];
      onsetLevel[1] = onsetLevel[0];
      break;
    case 1:
      level[1] = zero;
      onsetLevel[1] = zero;
      break;
    case 2:
      // The left codes must reach the right slot before the left one is silenced.
      level[1] = level[0];
      onsetLevel[1] = onsetLevel[0];
      level[0] = zero;
      onsetLevel[0] = zero;
      break;
    default:
      break;
  }
}

void CToneCarpetCell::convertToMono(int mode) {
  // Lower limit for the mixed level, applied in each of the four modes, so that opposite or silent
  // channels do not bring a cell down to nothing.
  const double g = coreConstants.smallestLevel;
  const double l0 = decodeLevel(level[0]);
  const double l1 = decodeLevel(level[1]);
  const double o0 = decodeLevel(onsetLevel[0]);
  const double o1 = decodeLevel(onsetLevel[1]);
  switch (mode) {
    case 0:
      level[0] = encodeLevel(std::max(g, (l0 + l1) / 2));
      onsetLevel[0] = encodeLevel((o0 + o1) / 2);
      break;
    case 1:
      level[0] = encodeLevel(std::max(l0, g));
      break;
    case 2:
      level[0] = encodeLevel(std::max(l1, g));
      // The onset follows the channel that is kept; mode 1 needs no such step because slot 0
      // already holds it.
      onsetLevel[0] = onsetLevel[1];
      break;
    case 3: {
      level[0] = encodeLevel(std::max(g, std::fabs(l0 - l1)));
      const double d = std::fabs(o0 - o1);
      // A difference of onsets can exceed the difference of levels, so it is capped. Levels 0.5
      // and 0.3 with onsets 0.4 and 0.0 give level 0.2 and an onset difference of 0.4, which
      // becomes 0.2.
      onsetLevel[0] = decodeLevel(level[0]) >= d ? encodeLevel(d) : level[0];
      break;
    }
    default:
      break;
  }
  // Done for an unknown mode too: the cell is then mono with its left codes unchanged.
  level[1] = encodeLevel(-1.0);
  onsetLevel[1] = encodeLevel(-1.0);
}

// ---- CToneCarpetSample -----------------------------------------------------

void CToneCarpetSample::setFromProfiles(const std::vector<COTStructure>* const x[2],
                                        const std::vector<COTStructure>* const y[2]) {
  if (!x[0] || !y[0]) fatalError("CToneCarpetSample::setFromProfiles - No [0] structures specified");
  if ((x[1] == nullptr) != (y[1] == nullptr))
    fatalError(
        "CToneCarpetSample::setFromProfiles - There must be specified both or no R-channel "
        "structures");
  const int numChan = x[1] ? 2 : 1;
  const size_t n = x[0]->size();
  for (int c = 0; c < numChan; ++c) {
    if (x[c]->size() != n || y[c]->size() != n)
      fatalError("CToneCarpetSample::setFromProfiles - Vector length inconsistency");
  }

  // The norms of every structure first: four at a time where the processor
  // allows. x[c] at norms[2c n], y[c] at norms[(2c + 1) n].
  thread_local std::vector<double> norms;
  // Room for two channels even in mono, where the second half is unused. The buffer belongs to the
  // thread and keeps its memory between calls; old values do no harm, as the parts read below are
  // written first.
  norms.resize(4 * n);
  for (int c = 0; c < numChan; ++c) {
    getOTStructureNorms(x[c]->data(), n, norms.data() + 2 * c * n);
    getOTStructureNorms(y[c]->data(), n, norms.data() + (2 * c + 1) * n);
  }

  const double g = coreConstants.smallestLevel;
  m_cells.clear();
  for (size_t i = 0; i < n; ++i) {
    uint8_t levelCode[2] = {kAbsentCode, kAbsentCode};
    uint8_t onsetCode[2] = {encodeLevel(0.0), encodeLevel(0.0)};
    COTStructure shape[2];
    bool marked = false;
    for (int c = 0; c < numChan; ++c) {
      const COTStructure& xs = (*x[c])[i];
      const COTStructure& ys = (*y[c])[i];
      const double a = norms[2 * c * n + i];
      const double b = norms[(2 * c + 1) * n + i];
      // The level is the larger of tone and onset norm, so the onset never exceeds it.
      const double m = a > b ? a : b;
      levelCode[c] = encodeLevelFast(m);
      // Tests the decoded code rather than m, so a tiny norm that is coded as zero counts as
      // silent. In stereo such a channel stays present with level 0.0 and has no weight in the
      // mixed shape.
      if (!(decodeLevel(levelCode[c]) > 0.0)) continue;
      onsetCode[c] = encodeLevelFast(b);
      // With one part negligible the shape comes from the other alone, which also avoids dividing
      // by a tiny a. Otherwise tone 0.5 and onset 0.2 give the onset structure plus 0.3/0.5 = 0.6
      // of the tone structure; if the onset is the larger, m - b is 0 and the tone adds nothing.
      if (a <= g) {
        shape[c] = COTStructure::normalizeNorm(ys);
      } else if (b <= g) {
        shape[c] = COTStructure::normalizeNorm(xs);
      } else {
        // Only the tone energy beyond the onset energy adds the tone's shape.
        shape[c] = COTStructure::normalizeNorm(addOTStructures(ys, scaleOTStructure((m - b) / a, xs)));
      }
      marked = true;
    }
    if (!marked) continue;

    CToneCarpetCell cell;
    // The position in the profiles becomes the pitch index. As silent pitches are left out, a
    // cell's place in m_cells is not its pitch, but the cells are in ascending pitch order.
    cell.pitchIndex = static_cast<int16_t>(i);
    if (numChan == 1) {
      cell.level[0] = levelCode[0];
      cell.level[1] = kAbsentCode;
      cell.onsetLevel[0] = onsetCode[0];
      cell.onsetLevel[1] = kAbsentCode;
      cell.otCode.encode(shape[0]);
    } else {
      for (int c = 0; c < 2; ++c) {
        cell.level[c] = levelCode[c];
        cell.onsetLevel[c] = onsetCode[c];
      }
      // Each shape has norm 1 or is the default, so the levels decide its share: at 0.6 and 0.2
      // the left channel counts three times as much as the right.
      const COTStructure mix = addOTStructures(scaleOTStructure(decodeLevel(levelCode[0]), shape[0]),
                                               scaleOTStructure(decodeLevel(levelCode[1]), shape[1]));
      cell.otCode.encode(COTStructure::normalizeNorm(mix));
    }
    m_cells.push_back(cell);
  }
}

uint8_t CToneCarpetSample::getCellCodes(int k, int j) const {
  const CToneCarpetCell& cell = m_cells[j];
  if (k >= 0) return cell.level[k];
  // A mono cell has no second level to average; its absent mark would otherwise enter the mean and
  // pull it down.
  if (decodeLevel(cell.level[1]) < 0.0) return cell.level[0];
  const uint8_t mean = levelMeanCodes[cell.level[0]][cell.level[1]];
  // The mix of a present cell stays present.
  return decodeLevel(mean) == 0.0 ? kSmallestPositiveCode : mean;
}

uint8_t CToneCarpetSample::getCellCodesR(int k, int j) const {
  const CToneCarpetCell& cell = m_cells[j];
  if (k >= 0) return cell.onsetLevel[k];
  // Whether the cell is stereo is read from its level, not its onset. Unlike the level, a mean
  // onset of zero is returned as it is, since a present cell may have no onset.
  if (decodeLevel(cell.level[1]) >= 0.0) return levelMeanCodes[cell.onsetLevel[0]][cell.onsetLevel[1]];
  return cell.onsetLevel[0];
}

COTStructure CToneCarpetSample::getCellStructure(int j) const {
  COTStructure s;
  m_cells[j].otCode.decode(s);
  return s;
}

void CToneCarpetSample::getAmplVector(int k, int n, int offset, std::vector<double>& out,
                                      bool onset) const {
  // Pitches without a cell keep 0.0, and a negative n gives an empty vector.
  out.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
  for (int j = 0; j < getNumPitches(); ++j) {
    // The offset moves the cells to the caller's axis: with offset -12, pitch index 20 lands in
    // out[8], and index 5 is left out.
    const int p = m_cells[j].pitchIndex + offset;
    if (p < 0 || p >= n) continue;
    out[p] = decodeLevel(onset ? getCellCodesR(k, j) : getCellCodes(k, j));
  }
}

void CToneCarpetSample::convertToStereo(int mode) {
  for (CToneCarpetCell& cell : m_cells) cell.convertToStereo(mode);
}

void CToneCarpetSample::convertToMono(int mode) {
  for (CToneCarpetCell& cell : m_cells) cell.convertToMono(mode);
}

void CToneCarpetSample::shiftPitches(int numPitches, int shift) {
  std::vector<CToneCarpetCell> kept;
  kept.reserve(m_cells.size());
  // Works on a copy of each cell and collects the survivors, so order is kept; cells pushed beyond
  // either end are lost, and shifting back does not restore them.
  for (CToneCarpetCell cell : m_cells) {
    const int p = cell.pitchIndex + shift;
    if (p < 0 || p >= numPitches) continue;
    cell.pitchIndex = static_cast<int16_t>(p);
    kept.push_back(cell);
  }
  m_cells.swap(kept);
}

void CToneCarpetSample::serialize(CArchive& ar, int fileVersion, int numChan) {
  checkNumChan(numChan, "CToneCarpetSample::serialize");
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(m_cells.size());
    for (CToneCarpetCell& cell : m_cells) cell.serialize(ar, fileVersion, numChan);
    return;
  }
  int32_t count = 0;
  ar >> count;
  // The count is compared with the bytes that remain before resize, so a damaged file cannot
  // demand a huge allocation. The 64-bit product keeps a large count from wrapping round.
  if (count < 0 ||
      static_cast<uint64_t>(count) * storedCellSize(fileVersion, numChan) > ar.bytesLeft())
    throw CArchiveException(CArchiveException::badFormat, "ungültige Zahl von Zellen des Tonteppichs");
  m_cells.resize(static_cast<size_t>(count));
  for (CToneCarpetCell& cell : m_cells) cell.serialize(ar, fileVersion, numChan);
}

void CToneCarpetSample::serializeLevels(CArchive& ar, int fileVersion, int numChan) {
  // No count is stored here: the sample must already have as many cells, in the same order, as
  // when the levels were written.
  for (CToneCarpetCell& cell : m_cells) cell.serializeLevels(ar, fileVersion, numChan);
}

int CToneCarpetSample::getMemSize(int numChan) const {
  // The extra 4 bytes are the cell count that serialize writes ahead of the cells.
  return getNumPitches() * CToneCarpetCell::getMemSize(numChan) + 4;
}

int CToneCarpetSample::getLevelMemSize(int numChan) const {
  return getNumPitches() * CToneCarpetCell::getLevelMemSize(numChan);
}

// ---- CToneCarpet -----------------------------------------------------------

CToneCarpet::CToneCarpet() : m_numChan(1), m_numSamples(1), m_samples(1) {}

void CToneCarpetSample::store(CArchive& ar, int fileVersion, int numChan) const {
  if (!ar.IsStoring()) fatalError("CToneCarpetSample::store - Loading archive");
  // Storing only reads the cells.
  const_cast<CToneCarpetSample*>(this)->serialize(ar, fileVersion, numChan);
}

void CToneCarpet::setNumChan(int n) {
  if (n != 1 && n != 2) fatalError("CToneCarpet::setNumChan - Invalid channel count");
  // Sets the number alone; the cells are not converted and keep their channel codes.
  m_numChan = n;
}

void CToneCarpet::setNumSamples(int n) {
  if (n < 0) fatalError("CToneCarpet::setNumSamples - Invalid sample count");
  m_samples.resize(static_cast<size_t>(n));
  m_numSamples = n;
}

bool CToneCarpet::serialize(CArchive& ar, int fileVersion, CBackgrWorkProt* prot) {
  if (ar.IsStoring()) {
    if (fileVersion < 11) fatalError("CToneCarpet::serialize - Cannot store an old layout");
    ar << m_numChan << m_numSamples;
  } else {
    int32_t numChan = 1;
    // Files before version 11 carry no channel count and are read as mono.
    if (fileVersion >= 11) ar >> numChan;
    // A count beyond the two level slots of a cell would write past them.
    if (numChan != 1 && numChan != 2)
      throw CArchiveException(CArchiveException::badFormat, "ungültige Kanalzahl des Tonteppichs");
    int32_t numSamples = 0;
    ar >> numSamples;
    // Every stored sample holds at least its cell count.
    if (numSamples < 0 || static_cast<uint64_t>(numSamples) * 4 > ar.bytesLeft())
      throw CArchiveException(CArchiveException::badFormat, "ungültige Zahl von Zeit-Samples des Tonteppichs");
    // The members change after both counts have passed, so a bad header leaves the carpet as it
    // was; an error in a later sample leaves it partly loaded.
    m_numChan = numChan;
    setNumSamples(numSamples);
  }
  for (int i = 0; i < m_numSamples; ++i) {
    m_samples[i].serialize(ar, fileVersion, m_numChan);
    // Reports the share before this sample, so 4 samples give 0, 0.25, 0.5 and 0.75. A false
    // answer stops the work at once, with the later samples not yet stored or loaded.
    if (prot && !prot->setProgress(static_cast<double>(i) / m_numSamples)) return false;
  }
  return true;
}
