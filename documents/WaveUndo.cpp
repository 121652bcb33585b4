#include "documents/WaveUndo.h"

#include "documents/WaveDok.h"
#include "platform/Archive.h"

#include <algorithm>
#include <vector>

namespace {
int sizeKB(long long bytes) { return static_cast<int>(bytes / 1024 + 1); }

// One vector of samples per channel, read from a step's archive.
using ChannelSamples = std::vector<std::vector<float>>;

// Samples first..last of count channels, read whole before a restore
// changes anything: a short or damaged file then leaves the pool as it is.
ChannelSamples readSamples(CArchive& ar, int count, int first, int last) {
  ChannelSamples read(static_cast<size_t>(std::max(count, 0)));
  if (last < first) return read;
  const int n = last - first + 1;
  if (static_cast<uint64_t>(n) * count * sizeof(int16_t) > ar.bytesLeft())
    throw CArchiveException(CArchiveException::endOfFile, "unexpected end of archive");
  // The pool's own reader, so that the codes become the same floats.
  CWavePool buffer;
  for (std::vector<float>& channel : read) {
    buffer.setSize(n);
    buffer.serializeSamples(ar, 0, n - 1);
    channel.swap(buffer.getSamples());
  }
  return read;
}

// A step that does not fit the pool it is undone into is refused whole.
void requireSize(const CWavePool& pool, int minSize) {
  if (pool.getSize() < minSize) throw CArchiveException(CArchiveException::badFormat, "undo step outside the pool");
}
}  // namespace

CWaveUndoStep::CWaveUndoStep(CWaveDok* doc, const std::string& title)
    : CUndoStep(doc, title), m_pDoc(doc), m_nDeriveMode(doc->m_nDeriveMode) {}

void CWaveUndoStep::finishRestore() {
  m_pDoc->m_nDeriveMode = m_nDeriveMode;
  m_pDoc->setModifiedAndCheck(false);
  m_pDoc->UpdateAllViews(nullptr);
}

void CWaveUndoStep::ioSamples(CArchive& ar, int firstChan, int lastChan, int first, int last) {
  if (last < first) return;
  for (int c = firstChan; c <= lastChan; ++c) m_pDoc->m_pPool[c]->serializeSamples(ar, first, last);
}

// Every restore below reads its data, then makes room (the only step that
// can still fail, by memory), and only then tells the views and changes the
// pools with operations that cannot throw.

// ---- Samples ----

CWaveUndoSamples::CWaveUndoSamples(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int first,
                                   int last)
    : CWaveUndoStep(doc, title), m_nFirstChan(firstChan), m_nLastChan(lastChan), m_nFirst(first), m_nLast(last) {}

void CWaveUndoSamples::store(CArchive& ar) { ioSamples(ar, m_nFirstChan, m_nLastChan, m_nFirst, m_nLast); }

int CWaveUndoSamples::getSizeKB() {
  return sizeKB(static_cast<long long>(m_nLast - m_nFirst + 1) * (m_nLastChan - m_nFirstChan + 1) * 2);
}

void CWaveUndoSamples::restore(CArchive& ar) {
  const ChannelSamples read = readSamples(ar, m_nLastChan - m_nFirstChan + 1, m_nFirst, m_nLast);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) requireSize(*m_pDoc->m_pPool[c], m_nLast + 1);
  notifyDocViews(m_pDoc);
  if (m_nLast >= m_nFirst)
    for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
      std::copy(read[c - m_nFirstChan].begin(), read[c - m_nFirstChan].end(), m_pDoc->m_pPool[c]->getData() + m_nFirst);
  finishRestore();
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

void CWaveUndoCutPaste::store(CArchive& ar) { ioSamples(ar, m_nFirstChan, m_nLastChan, m_nStart, m_nEnd); }

int CWaveUndoCutPaste::getSizeKB() {
  const long long n = std::max(0, m_nEnd - m_nStart + 1);
  return sizeKB(n * (m_nLastChan - m_nFirstChan + 1) * 2);
}

void CWaveUndoCutPaste::restore(CArchive& ar) {
  const ChannelSamples read = readSamples(ar, m_nLastChan - m_nFirstChan + 1, m_nStart, m_nEnd);
  const int inserted = std::max(m_nInserted, 0);
  const int removed = std::max(0, m_nEnd - m_nStart + 1);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    std::vector<float>& samples = m_pDoc->m_pPool[c]->getSamples();
    requireSize(*m_pDoc->m_pPool[c], m_nStart + inserted);
    samples.reserve(samples.size() - static_cast<size_t>(inserted) + static_cast<size_t>(removed));
  }
  notifyDocViews(m_pDoc);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    std::vector<float>& samples = m_pDoc->m_pPool[c]->getSamples();
    const auto at = samples.begin() + m_nStart;
    samples.erase(at, at + inserted);
    const std::vector<float>& back = read[c - m_nFirstChan];
    samples.insert(samples.begin() + m_nStart, back.begin(), back.end());
  }
  finishRestore();
}

// ---- Crop ----

CWaveUndoCrop::CWaveUndoCrop(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start, int end)
    : CWaveUndoStep(doc, title),
      m_nOldSize(doc->m_pPool[0]->getSize()),
      m_nFirstChan(firstChan),
      m_nLastChan(lastChan),
      m_nStart(start),
      m_nEnd(end) {}

void CWaveUndoCrop::store(CArchive& ar) {
  if (m_nStart > 0) ioSamples(ar, m_nFirstChan, m_nLastChan, 0, m_nStart - 1);
  if (m_nEnd < m_nOldSize - 1) ioSamples(ar, m_nFirstChan, m_nLastChan, m_nEnd + 1, m_nOldSize - 1);
}

int CWaveUndoCrop::getSizeKB() {
  const long long channels = m_nLastChan - m_nFirstChan + 1;
  long long bytes = 0;
  if (m_nStart > 0) bytes += channels * m_nStart * 2;
  if (m_nEnd < m_nOldSize - 1) bytes += channels * (m_nOldSize - m_nEnd - 1) * 2;
  return sizeKB(bytes);
}

void CWaveUndoCrop::restore(CArchive& ar) {
  const int channels = m_nLastChan - m_nFirstChan + 1;
  const ChannelSamples head = readSamples(ar, channels, 0, m_nStart - 1);
  const ChannelSamples tail = readSamples(ar, channels, m_nEnd + 1, m_nOldSize - 1);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    std::vector<float>& samples = m_pDoc->m_pPool[c]->getSamples();
    samples.reserve(samples.size() + head[c - m_nFirstChan].size() + tail[c - m_nFirstChan].size());
  }
  notifyDocViews(m_pDoc);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    std::vector<float>& samples = m_pDoc->m_pPool[c]->getSamples();
    samples.insert(samples.begin(), head[c - m_nFirstChan].begin(), head[c - m_nFirstChan].end());
    const size_t after = std::min(samples.size(), static_cast<size_t>(std::max(m_nEnd + 1, 0)));
    samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(after), tail[c - m_nFirstChan].begin(),
                   tail[c - m_nFirstChan].end());
  }
  finishRestore();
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

int CWaveUndoProperties::monoKeptSamples() const { return std::min(m_nOldSize, m_nNewSize); }

void CWaveUndoProperties::ioTailsAndChannels(CArchive& ar) {
  if (m_nNewSize < m_nOldSize) ioSamples(ar, 0, m_nOldChannels - 1, m_nNewSize, m_nOldSize - 1);
  if (m_nNewChannels != m_nOldChannels && m_nNewChannels == 1) ioSamples(ar, 0, 1, 0, monoKeptSamples() - 1);
}

void CWaveUndoProperties::store(CArchive& ar) { ioTailsAndChannels(ar); }

int CWaveUndoProperties::getSizeKB() {
  long long bytes = 0;
  if (m_nNewSize < m_nOldSize) bytes += static_cast<long long>(m_nOldSize - m_nNewSize) * m_nOldChannels * 2;
  if (m_nNewChannels != m_nOldChannels && m_nNewChannels != 2) bytes += static_cast<long long>(monoKeptSamples()) * 4;
  return sizeKB(bytes);
}

void CWaveUndoProperties::restore(CArchive& ar) {
  const int changedTo = m_nNewChannels != m_nOldChannels ? m_nNewChannels : 0;
  const int m = monoKeptSamples();
  // In the order store wrote them: the cut tails, then both channels of a
  // change to mono.
  const ChannelSamples tails =
      readSamples(ar, m_nOldChannels, m_nNewSize, m_nNewSize < m_nOldSize ? m_nOldSize - 1 : m_nNewSize - 1);
  const ChannelSamples kept = readSamples(ar, 2, 0, changedTo == 1 ? m - 1 : -1);
  const int sized = std::max(m_nOldChannels, changedTo == 1 ? 2 : 0);
  if (changedTo == 2 && m_nConversionMode == 2) requireSize(*m_pDoc->m_pPool[1], m);
  for (int c = 0; c < sized; ++c)
    m_pDoc->m_pPool[c]->getSamples().reserve(static_cast<size_t>(std::max(m_nOldSize, 0)));
  notifyDocViews(m_pDoc);
  m_pDoc->m_nNumChan = m_nOldChannels;
  for (int c = 0; c < sized; ++c) {
    CWavePool& pool = *m_pDoc->m_pPool[c];
    pool.setSize(m_nOldSize);
    pool.setSampleRate(m_nOldRate);
  }
  m_pDoc->m_dStdPitch = m_dOldStdPitch;
  if (m_nNewSize < m_nOldSize)
    for (int c = 0; c < m_nOldChannels; ++c)
      std::copy(tails[c].begin(), tails[c].end(), m_pDoc->m_pPool[c]->getData() + m_nNewSize);
  if (changedTo == 2 && m_nConversionMode == 2) {
    std::copy_n(m_pDoc->m_pPool[1]->getData(), m, m_pDoc->m_pPool[0]->getData());
  } else if (changedTo == 1) {
    for (int c = 0; c < 2; ++c) std::copy(kept[c].begin(), kept[c].end(), m_pDoc->m_pPool[c]->getData());
  }
  if (m_pDoc->m_nNumChan == 1 && m_pDoc->m_pPool[1]) {
    m_pDoc->m_pPool[1]->setSize(std::min(10, m_pDoc->m_pPool[1]->getSize()));
    m_pDoc->m_pPool[1]->getSamples().shrink_to_fit();
  }
  finishRestore();
}
