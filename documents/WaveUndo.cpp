#include "documents/WaveUndo.h"

#include "documents/WaveDok.h"
#include "platform/Archive.h"

#include <algorithm>

namespace {
int sizeKB(long long bytes) { return static_cast<int>(bytes / 1024 + 1); }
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

// ---- Samples ----

CWaveUndoSamples::CWaveUndoSamples(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int first,
                                   int last)
    : CWaveUndoStep(doc, title), m_nFirstChan(firstChan), m_nLastChan(lastChan), m_nFirst(first), m_nLast(last) {}

void CWaveUndoSamples::store(CArchive& ar) { ioSamples(ar, m_nFirstChan, m_nLastChan, m_nFirst, m_nLast); }

int CWaveUndoSamples::getSizeKB() {
  return sizeKB(static_cast<long long>(m_nLast - m_nFirst + 1) * (m_nLastChan - m_nFirstChan + 1) * 2);
}

void CWaveUndoSamples::restore(CArchive& ar) {
  notifyDocViews(m_pDoc);
  ioSamples(ar, m_nFirstChan, m_nLastChan, m_nFirst, m_nLast);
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
  notifyDocViews(m_pDoc);
  for (int c = m_nFirstChan; c <= m_nLastChan; ++c) {
    CWavePool& pool = *m_pDoc->m_pPool[c];
    if (m_nInserted > 0) pool.removeSamples(m_nStart, m_nStart + m_nInserted - 1);
    if (m_nEnd >= m_nStart) pool.insertSamples(m_nStart, m_nEnd - m_nStart + 1);
  }
  ioSamples(ar, m_nFirstChan, m_nLastChan, m_nStart, m_nEnd);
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
  notifyDocViews(m_pDoc);
  if (m_nStart > 0) {
    for (int c = m_nFirstChan; c <= m_nLastChan; ++c) m_pDoc->m_pPool[c]->insertSamples(0, m_nStart);
    ioSamples(ar, m_nFirstChan, m_nLastChan, 0, m_nStart - 1);
  }
  if (m_nEnd < m_nOldSize - 1) {
    for (int c = m_nFirstChan; c <= m_nLastChan; ++c)
      m_pDoc->m_pPool[c]->insertSamples(m_nEnd + 1, m_nOldSize - m_nEnd - 1);
    ioSamples(ar, m_nFirstChan, m_nLastChan, m_nEnd + 1, m_nOldSize - 1);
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
  notifyDocViews(m_pDoc);
  const int changedTo = m_nNewChannels != m_nOldChannels ? m_nNewChannels : 0;
  m_pDoc->m_nNumChan = m_nOldChannels;
  for (int c = 0; c < std::max(m_nOldChannels, changedTo == 1 ? 2 : 0); ++c) {
    CWavePool& pool = *m_pDoc->m_pPool[c];
    pool.setSize(m_nOldSize);
    pool.setSampleRate(m_nOldRate);
  }
  m_pDoc->m_dStdPitch = m_dOldStdPitch;
  if (m_nNewSize < m_nOldSize) ioSamples(ar, 0, m_nOldChannels - 1, m_nNewSize, m_nOldSize - 1);
  const int m = monoKeptSamples();
  if (changedTo == 2 && m_nConversionMode == 2) {
    std::copy_n(m_pDoc->m_pPool[1]->getData(), m, m_pDoc->m_pPool[0]->getData());
  } else if (changedTo == 1) {
    ioSamples(ar, 0, 1, 0, m - 1);
  }
  if (m_pDoc->m_nNumChan == 1) {
    m_pDoc->m_pPool[1]->setSize(std::min(10, m_pDoc->m_pPool[1]->getSize()));
    m_pDoc->m_pPool[1]->getSamples().shrink_to_fit();
  }
  finishRestore();
}
