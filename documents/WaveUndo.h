#pragma once
#include "framework/UndoCache.h"

#include <string>

class CWaveDok;

// Undo steps of the wave-pool document. Each keeps the document's
// derivation mode of the moment and only small values; the samples an edit
// removes or overwrites go into the step's archive as 16-bit codes, channel
// by channel. Restoring tells the views first and puts the derivation mode
// back last.
class CWaveUndoStep : public CUndoStep {
 protected:
  CWaveUndoStep(CWaveDok* doc, const std::string& title);
  // The end of every restore: derivation mode, modified flag, views.
  void finishRestore();
  // Samples first..last of channels firstChan..lastChan, both directions.
  void ioSamples(CArchive& ar, int firstChan, int lastChan, int first, int last);

  CWaveDok* m_pDoc;
  int m_nDeriveMode;
};

// Samples that an edit overwrites in place.
class CWaveUndoSamples : public CWaveUndoStep {
 public:
  CWaveUndoSamples(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int first, int last);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  int m_nFirstChan, m_nLastChan, m_nFirst, m_nLast;
};

// A cut (start..end removed) or an inserting paste (inserted samples at
// start; end < start when nothing was removed).
class CWaveUndoCutPaste : public CWaveUndoStep {
 public:
  CWaveUndoCutPaste(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start, int end,
                    int inserted);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  int m_nFirstChan, m_nLastChan, m_nStart, m_nEnd, m_nInserted;
};

// A crop to start..end; the pool's size before is recorded.
class CWaveUndoCrop : public CWaveUndoStep {
 public:
  CWaveUndoCrop(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start, int end);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  int m_nOldSize, m_nFirstChan, m_nLastChan, m_nStart, m_nEnd;
};

// Channel count, size, rate and standard pitch ("Eigenschaften").
class CWaveUndoProperties : public CWaveUndoStep {
 public:
  CWaveUndoProperties(CWaveDok* doc, const std::string& title, int newChannels, int newSize, int conversionMode);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  // Samples of both channels that a change to mono keeps apart.
  int monoKeptSamples() const;
  void ioTailsAndChannels(CArchive& ar);

  int m_nOldChannels, m_nOldSize, m_nOldRate;
  double m_dOldStdPitch;
  int m_nNewChannels, m_nNewSize, m_nConversionMode;
};
