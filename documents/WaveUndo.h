#pragma once
#include "framework/UndoCache.h"

#include <string>
#include <vector>

class CWaveDok;

// The samples of one channel as an undo leaves them: prefix, the first `at`
// samples in place, insert, the samples in place after `at + drop`. Prepared
// while reading: the apply edits the pool's own vector when it has the room,
// else fills room taken then, and so cannot fail.
class CWaveChannelEdit {
 public:
  void prepare(const std::vector<float>& current, std::vector<float> prefix, size_t at, size_t drop,
               std::vector<float> insert);
  void apply(std::vector<float>& samples) noexcept;

 private:
  std::vector<float> m_prefix, m_insert, m_room;
  size_t m_at = 0, m_drop = 0;
  bool m_inPlace = true;
};

// Undo steps of the wave-pool document. Each keeps the document's
// derivation mode of the moment and only small values; the samples an edit
// removes or overwrites go into the step's archive as 16-bit codes, channel
// by channel. An undo reads the archive and prepares the pools' new
// samples, then tells the views, puts them in place with the derivation
// mode, marks the document modified and updates the views.
class CWaveUndoStep : public CDocUndoStep<CWaveDok> {
 protected:
  CWaveUndoStep(CWaveDok* doc, const std::string& title);
  void beforeApply(CWaveDok& doc) override;
  void applyState(CWaveDok& doc) noexcept final;
  virtual void applyPools(CWaveDok& doc) noexcept = 0;
  void afterApply(CWaveDok& doc) final;
  // Samples first..last of channels firstChan..lastChan.
  static void storeSamples(CArchive& ar, const CWaveDok& doc, int firstChan, int lastChan, int first, int last);

 private:
  int m_nDeriveMode;
};

// Samples that an edit overwrites in place.
class CWaveUndoSamples : public CWaveUndoStep {
 public:
  CWaveUndoSamples(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int first, int last);

 protected:
  void storeState(CArchive& ar, const CWaveDok& doc) override;
  int sizeKB(const CWaveDok& doc) const override;
  void readState(CArchive& ar, const CWaveDok& doc) override;
  void applyPools(CWaveDok& doc) noexcept override;

 private:
  int m_nFirstChan, m_nLastChan, m_nFirst, m_nLast;
  std::vector<std::vector<float>> m_read;
};

// A cut (start..end removed) or an inserting paste (inserted samples at
// start; end < start when nothing was removed).
class CWaveUndoCutPaste : public CWaveUndoStep {
 public:
  CWaveUndoCutPaste(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start, int end,
                    int inserted);

 protected:
  void storeState(CArchive& ar, const CWaveDok& doc) override;
  int sizeKB(const CWaveDok& doc) const override;
  void readState(CArchive& ar, const CWaveDok& doc) override;
  void applyPools(CWaveDok& doc) noexcept override;

 private:
  int m_nFirstChan, m_nLastChan, m_nStart, m_nEnd, m_nInserted;
  std::vector<CWaveChannelEdit> m_edits;
};

// A crop to start..end; the pool's size before is recorded.
class CWaveUndoCrop : public CWaveUndoStep {
 public:
  CWaveUndoCrop(CWaveDok* doc, const std::string& title, int firstChan, int lastChan, int start, int end);

 protected:
  void storeState(CArchive& ar, const CWaveDok& doc) override;
  int sizeKB(const CWaveDok& doc) const override;
  void readState(CArchive& ar, const CWaveDok& doc) override;
  void applyPools(CWaveDok& doc) noexcept override;

 private:
  int m_nOldSize, m_nFirstChan, m_nLastChan, m_nStart, m_nEnd;
  std::vector<CWaveChannelEdit> m_edits;
};

// Channel count, size, rate and standard pitch ("Eigenschaften").
class CWaveUndoProperties : public CWaveUndoStep {
 public:
  CWaveUndoProperties(CWaveDok* doc, const std::string& title, int newChannels, int newSize, int conversionMode);

 protected:
  void storeState(CArchive& ar, const CWaveDok& doc) override;
  int sizeKB(const CWaveDok& doc) const override;
  void readState(CArchive& ar, const CWaveDok& doc) override;
  void applyPools(CWaveDok& doc) noexcept override;

 private:
  // Samples of both channels that a change to mono keeps apart.
  int monoKeptSamples() const;

  int m_nOldChannels, m_nOldSize, m_nOldRate;
  double m_dOldStdPitch;
  int m_nNewChannels, m_nNewSize, m_nConversionMode;
  // Read: the old channels, and the unused second pool of a mono document.
  std::vector<CWaveChannelEdit> m_edits;
  std::vector<float> m_spare;
  bool m_bSpare = false;
};
