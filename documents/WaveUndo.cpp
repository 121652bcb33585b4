/*
 * Puts a wave pool back as it was before an edit that overwrote, removed or inserted samples,
 * cropped the pool or changed its properties. A step has to be built and stored while the document
 * still holds the old content, since the constructors read from it. On undo, readState comes
 * first: it reads the archive in the order storeState wrote it, checks the ranges and takes the
 * memory, and may throw because the document is still untouched. The noexcept applyPools relies on
 * those checks, so the pools must not change in between.
 */
#include "documents/WaveUndo.h"

#include "documents/WaveDok.h"
#include "platform/Archive.h"

#include <algorithm>

namespace {
// Whole kilobytes plus one, so that a step without samples still counts as 1: 1023 bytes give 1,
// 1024 give 2.
int waveSizeKB(long long bytes) { return static_cast<int>(bytes / 1024 + 1); }

// One vector of samples per channel, read from a step's archive.
using ChannelSamples = std::vector<std::vector<float>>;

// Samples first..last of count channels.
ChannelSamples readSamples(CArchive& ar, int count, int first, int last) {
  ChannelSamples read(static_cast<size_t>(std::max(count, 0)));
  // An empty range leaves the archive untouched and yields one empty vector per channel, so
  // callers can still index by channel.
  if (last < first) return read;
  const int n = last - first + 1;
  // Checked before the buffer is sized, so that a range larger than the archive ends here and not
  // in a huge allocation. 1000 samples of 2 channels need 4000 bytes.
  if (static_cast<uint64_t>(n) * count * sizeof(int16_t) > ar.bytesLeft())
    throw CArchiveException(CArchiveException::endOfFile, "die Daten enden zu früh");
  // The pool's own reader, so that the codes become the same floats.
  CWavePool buffer;
  for (std::vector<float>& channel : read) {
    // The swap below takes the buffer's vector away, so the size has to be set anew for each
    // channel.
    buffer.setSize(n);
    buffer.serializeSamples(ar, 0, n - 1);
    channel.swap(buffer.getSamples());
  }
  return read;
}

// A step that does not fit the pool it is undone into is refused whole.
const CWavePool& poolOf(const CWaveDok& doc, int c, int minSize) {
  // minSize is one past the last index the caller needs; 0 asks only that the channel exists.
  if (c < 0 || c > 1 || !doc.m_pPool[c] || doc.m_pPool[c]->getSize() < minSize)
    throw CArchiveException(CArchiveException::badFormat, "Schritt liegt außerhalb des Wave-Pools");
  return *doc.m_pPool[c];
}
}  // namespace

// Plans the edit against the vector as it is now, with positions beyond its end clamped. The
// reserve comes before the members change, so a failure there leaves them alone. With 100 samples,
// at 20, drop 10 and 5 to insert, the result has 95.
void CWaveChannelEdit::prepare(const std::vector<float>& current, std::vector<float> prefix, size_t at, size_t drop,
                               std::vector<float> insert) {
  at = std::min(at, current.size());
  drop = std::min(drop, current.size() - at);
  const size_t size = prefix.size() + current.size() - drop + insert.size();
  // Erasing before inserting never needs more than the larger of old and new size, so enough
  // capacity now means that no insert in apply reallocates.
  m_inPlace = current.capacity() >= size;
  std::vector<float> room;
  if (!m_inPlace) room.reserve(size);
  m_prefix = std::move(prefix);
  m_insert = std::move(insert);
  m_room = std::move(room);
  m_at = at;
  m_drop = drop;
}

// Good for one call, on the vector prepare saw with size and capacity unchanged: m_at and m_drop
// are not checked again, and m_room may hold the old samples afterwards.
void CWaveChannelEdit::apply(std::vector<float>& samples) noexcept {
  const auto at = samples.begin() + static_cast<std::ptrdiff_t>(m_at);
  const auto after = at + static_cast<std::ptrdiff_t>(m_drop);
  if (m_inPlace) {
    samples.insert(samples.erase(at, after), m_insert.begin(), m_insert.end());
    // The prefix goes in last, because m_at counts from the start of the samples without it.
    samples.insert(samples.begin(), m_prefix.begin(), m_prefix.end());
    return;
  }
  m_room.insert(m_room.end(), m_prefix.begin(), m_prefix.end());
  m_room.insert(m_room.end(), samples.begin(), at);
  m_room.insert(m_room.end(), m_insert.begin(), m_insert.end());
  m_room.insert(m_room.end(), after, samples.end());
  samples.swap(m_room);
}

// The mode is read here, so the step has to be created before the edit changes it.
CWaveUndoStep::CWaveUndoStep(CWaveDok* doc, const std::string& title)
    : CDocUndoStep(doc, title), m_nDeriveMode(doc->m_nDeriveMode) {}

void CWaveUndoStep::beforeApply(CWaveDok& doc) { notifyDocViews(&doc); }

void CWaveUndoStep::applyState(CWaveDok& doc) noexcept {
  applyPools(doc);
  doc.m_nDeriveMode = m_nDeriveMode;
}

void CWaveUndoStep::afterApply(CWaveDok& doc) {
  doc.setModifiedAndCheck(false);
  doc.UpdateAllViews(nullptr);
}

// Writes channel after channel, the order in which readSamples takes them. An empty range writes
// nothing, as readSamples reads nothing for it.
void CWaveUndoStep::storeSamples(CArchive& ar, const CWaveDok& doc, int firstChan, int lastChan, int first,
                                 int last) {
  if (last < first) return;
  for (int c = firstChan; c <= lastChan; ++c) doc.m_pPool[c]->storeSamples(ar, first, last);
}

// ---- Samples ----

CWaveUndoSamples::CWaveUndoSamples(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int first,
                                   int last)
    : CWaveUndoStep(doc, title), m_nFirstChan(firstChan), m_nLastChan(lastChan), m_nFirst(first), m_nLast(last) {}

void CWaveUndoSamples::storeState(CArchive& ar, const CWaveDok& doc) {
  storeSamples(ar, doc, m_nFirstChan, m_nLastChan, m_nFirst, m_nLast);
}

int CWaveUndoSamples::sizeKB(const CWaveDok&) const {
  return ::waveSizeKB(static_cast<long long>(m_nLast - m_nFirst + 1) * (m_nLastChan - m_nFirstChan + 1) * 2);
}

// The pool must reach past m_nLast because applyPools copies without checking. m_read is replaced
// last, so a refused step leaves it as it was.
void CWaveUndoSamples::readState(CArchive& ar, const CWaveDok& doc) {
  ChannelSamples read = readSamples(ar, m_nLastChan - m_nFirstChan + 1, m_nFirst, m_nLast);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) poolOf(doc, c, m_nLast + 1);
  if (m_nFirst < 0) throw CArchiveException(CArchiveException::badFormat, "Schritt liegt außerhalb des Wave-Pools");
  m_read = std::move(read);
}

void CWaveUndoSamples::applyPools(CWaveDok& doc) noexcept {
  if (m_nLast < m_nFirst) return;
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
    std::copy(m_read[c - m_nFirstChan].begin(), m_read[c - m_nFirstChan].end(), doc.m_pPool[c]->getData() + m_nFirst);
}

// ---- Cut and paste ----

CWaveUndoCutPaste::CWaveUndoCutPaste(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start,
                                     int end, int inserted)
    : CWaveUndoStep(doc, title),
      m_nFirstChan(firstChan),
      m_nLastChan(lastChan),
      m_nStart(start),
      m_nEnd(end),
      m_nInserted(inserted) {}

void CWaveUndoCutPaste::storeState(CArchive& ar, const CWaveDok& doc) {
  storeSamples(ar, doc, m_nFirstChan, m_nLastChan, m_nStart, m_nEnd);
}

// A paste that removed nothing has m_nEnd below m_nStart; the clamp makes that zero samples.
int CWaveUndoCutPaste::sizeKB(const CWaveDok&) const {
  const long long n = std::max(0, m_nEnd - m_nStart + 1);
  return ::waveSizeKB(n * (m_nLastChan - m_nFirstChan + 1) * 2);
}

// The inserted samples go, the removed ones come back in their place.
void CWaveUndoCutPaste::readState(CArchive& ar, const CWaveDok& doc) {
  ChannelSamples read = readSamples(ar, m_nLastChan - m_nFirstChan + 1, m_nStart, m_nEnd);
  const int inserted = std::max(m_nInserted, 0);
  if (m_nStart < 0) throw CArchiveException(CArchiveException::badFormat, "Schritt liegt außerhalb des Wave-Pools");
  std::vector<CWaveChannelEdit> edits(read.size());
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    const CWavePool& pool = poolOf(doc, c, m_nStart + inserted);
    // Undoing a cut of 100..199 keeps the first 100 samples, drops none and inserts the 100 read
    // ones; undoing a paste of 50 samples at 100 that removed nothing drops those 50 and inserts
    // none.
    edits[c - m_nFirstChan].prepare(pool.getSamples(), {}, static_cast<size_t>(m_nStart),
                                    static_cast<size_t>(inserted), std::move(read[c - m_nFirstChan]));
  }
  m_edits = std::move(edits);
}

void CWaveUndoCutPaste::applyPools(CWaveDok& doc) noexcept {
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
    m_edits[c - m_nFirstChan].apply(doc.m_pPool[c]->getSamples());
}

// ---- Crop ----

CWaveUndoCrop::CWaveUndoCrop(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start, int end)
    : CWaveUndoStep(doc, title),
      m_nOldSize(doc->m_pPool[0]->getSize()),
      m_nFirstChan(firstChan),
      m_nLastChan(lastChan),
      m_nStart(start),
      m_nEnd(end) {}

// Two stretches, the front one first, and readState has to take them in this order. A crop of 1000
// samples to 100..899 stores 0..99 and 900..999 per channel.
void CWaveUndoCrop::storeState(CArchive& ar, const CWaveDok& doc) {
  if (m_nStart > 0) storeSamples(ar, doc, m_nFirstChan, m_nLastChan, 0, m_nStart - 1);
  if (m_nEnd < m_nOldSize - 1) storeSamples(ar, doc, m_nFirstChan, m_nLastChan, m_nEnd + 1, m_nOldSize - 1);
}

int CWaveUndoCrop::sizeKB(const CWaveDok&) const {
  const long long channels = m_nLastChan - m_nFirstChan + 1;
  long long bytes = 0;
  if (m_nStart > 0) bytes += channels * m_nStart * 2;
  if (m_nEnd < m_nOldSize - 1) bytes += channels * (m_nOldSize - m_nEnd - 1) * 2;
  return ::waveSizeKB(bytes);
}

// The samples before the kept range go in front, those after it behind.
void CWaveUndoCrop::readState(CArchive& ar, const CWaveDok& doc) {
  const int channels = m_nLastChan - m_nFirstChan + 1;
  // A crop from sample 0 asks for 0..-1 here, and one up to the old end for an equally empty tail;
  // neither reads anything.
  ChannelSamples head = readSamples(ar, channels, 0, m_nStart - 1);
  ChannelSamples tail = readSamples(ar, channels, m_nEnd + 1, m_nOldSize - 1);
  std::vector<CWaveChannelEdit> edits(static_cast<size_t>(std::max(channels, 0)));
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    const CWavePool& pool = poolOf(doc, c, 0);
    const size_t kept = static_cast<size_t>(std::max(m_nEnd - m_nStart + 1, 0));
    edits[c - m_nFirstChan].prepare(pool.getSamples(), std::move(head[c - m_nFirstChan]), kept, 0,
                                    std::move(tail[c - m_nFirstChan]));
  }
  m_edits = std::move(edits);
}

void CWaveUndoCrop::applyPools(CWaveDok& doc) noexcept {
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
    m_edits[c - m_nFirstChan].apply(doc.m_pPool[c]->getSamples());
}

// ---- Properties ----

CWaveUndoProperties::CWaveUndoProperties(CWaveDok* doc, const std::string& title, int newChannels, int newSize,
                                         int conversionMode)
    : CWaveUndoStep(doc, title),
      m_nOldChannels(doc->m_nNumChan),
      m_nOldSize(doc->m_pPool[0]->getSize()),
      m_nOldRate(doc->m_pPool[0]->getSampleRate()),
      m_dOldStdPitch(doc->m_dStdPitch),
      m_nNewChannels(newChannels),
      m_nNewSize(newSize),
      m_nConversionMode(conversionMode) {}

// Limited to the new size because the rest is already stored as the cut tail: 1000 samples
// shortened to 800 keep 800 here and 200 there.
int CWaveUndoProperties::monoKeptSamples() const { return std::min(m_nOldSize, m_nNewSize); }

// The cut tails, then both channels of a change to mono.
void CWaveUndoProperties::storeState(CArchive& ar, const CWaveDok& doc) {
  if (m_nNewSize < m_nOldSize) storeSamples(ar, doc, 0, m_nOldChannels - 1, m_nNewSize, m_nOldSize - 1);
  if (m_nNewChannels != m_nOldChannels && m_nNewChannels == 1) storeSamples(ar, doc, 0, 1, 0, monoKeptSamples() - 1);
}

int CWaveUndoProperties::sizeKB(const CWaveDok&) const {
  long long bytes = 0;
  if (m_nNewSize < m_nOldSize) bytes += static_cast<long long>(m_nOldSize - m_nNewSize) * m_nOldChannels * 2;
  if (m_nNewChannels != m_nOldChannels && m_nNewChannels != 2) bytes += static_cast<long long>(monoKeptSamples()) * 4;
  return ::waveSizeKB(bytes);
}

// Each old channel becomes its first samples, from where the change left
// them, then the tail it cut.
void CWaveUndoProperties::readState(CArchive& ar, const CWaveDok& doc) {
  const int changedTo = m_nNewChannels != m_nOldChannels ? m_nNewChannels : 0;
  const int m = std::max(monoKeptSamples(), 0);
  // Without a cut the range runs from m_nNewSize to m_nNewSize - 1, which is empty and leaves the
  // archive at the kept samples.
  ChannelSamples tails =
      readSamples(ar, m_nOldChannels, m_nNewSize, m_nNewSize < m_nOldSize ? m_nOldSize - 1 : m_nNewSize - 1);
  ChannelSamples kept = readSamples(ar, 2, 0, changedTo == 1 ? m - 1 : -1);
  // Mono to stereo moved to the right: the left comes back from there.
  const bool fromRight = changedTo == 2 && m_nConversionMode == 2;
  // The copy of m samples from the right channel below is unchecked, so its length is settled
  // here.
  if (fromRight) poolOf(doc, 1, m);
  // A change to mono rebuilds both channels, so the second pool must still exist; a change to
  // stereo rebuilds only the one old channel.
  const int sized = std::max(m_nOldChannels, changedTo == 1 ? 2 : 0);
  std::vector<CWaveChannelEdit> edits(static_cast<size_t>(sized));
  for (int c = 0; c < sized; ++c) {
    const std::vector<float>& current = poolOf(doc, c, 0).getSamples();
    std::vector<float> prefix;
    std::vector<float> insert;
    size_t at = 0;
    if (changedTo == 1) {
      prefix = std::move(kept[static_cast<size_t>(c)]);
    } else if (fromRight && c == 0) {
      const std::vector<float>& right = doc.m_pPool[1]->getSamples();
      prefix.assign(right.begin(), right.begin() + m);
    } else {
      // The channel's own first samples stay in place, and zeros fill up a pool shorter than
      // expected. After growing from 1000 to 1500, at is 1000 and the 500 added samples are
      // dropped; after shrinking to 800, the tail of 200 follows the 800.
      at = std::min(static_cast<size_t>(m), current.size());
      insert.assign(static_cast<size_t>(m) - at, 0.0f);
    }
    if (c < static_cast<int>(tails.size())) insert.insert(insert.end(), tails[c].begin(), tails[c].end());
    edits[static_cast<size_t>(c)].prepare(current, std::move(prefix), at, current.size() - at, std::move(insert));
  }
  // The unused second pool of a mono document keeps ten samples.
  std::vector<float> spare;
  // Copied here so that applyPools only has to swap; a left channel restored from the right
  // already has its own full copy.
  const bool toSpare = m_nOldChannels == 1 && doc.m_pPool[1];
  if (toSpare) {
    const std::vector<float>& right = doc.m_pPool[1]->getSamples();
    spare.assign(right.begin(), right.begin() + std::min<std::ptrdiff_t>(10, std::ssize(right)));
  }
  m_edits = std::move(edits);
  m_spare = std::move(spare);
  m_bSpare = toSpare;
}

// Index c of m_edits is channel c, so its size decides which pools get their samples and rate
// back.
void CWaveUndoProperties::applyPools(CWaveDok& doc) noexcept {
  doc.m_nNumChan = m_nOldChannels;
  for (size_t c = 0; c < m_edits.size(); ++c) {
    CWavePool& pool = *doc.m_pPool[c];
    m_edits[c].apply(pool.getSamples());
    pool.setSampleRate(m_nOldRate);
  }
  doc.m_dStdPitch = m_dOldStdPitch;
  if (m_bSpare) doc.m_pPool[1]->getSamples().swap(m_spare);
}
