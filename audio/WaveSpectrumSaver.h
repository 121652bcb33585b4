#pragma once
#include <cstdint>

class CArchive;
class CBackgrWorkProt;
class CWaveSpectrum;

// The compressed form of a mono spectrum or a stereo pair: each point as two
// 8-bit Cartesian codes against the phase of a steady sine of its line's
// frequency, the sample-to-sample differences Huffman coded per block of ten
// lines. Only the Cartesian coding loses detail; a loaded spectrum stores
// back to the same bytes.
class CWaveSpectrumSaver {
 public:
  // The conversion tables, built once per process on first use.
  struct Tables {
    uint8_t cartX[256][256];  // [amplCode][phaseCode]
    uint8_t cartY[256][256];
    uint8_t polarAmpl[256][256];  // [x][y]
    uint8_t polarPhase[256][256];
  };

  CWaveSpectrumSaver();

  // spectra[0] must be given, spectra[1] for a stereo pair (null for mono);
  // a load must pass as many as the store did. Returns false when the
  // protocol asked to stop: a store then leaves an incomplete record, a load
  // leaves the spectra as they were. A load of a damaged or truncated record
  // throws CArchiveException and leaves the spectra as they were. A missing
  // first spectrum, or a pair of different sample or frequency counts, is
  // fatal.
  bool serializeSpectrum(CArchive& ar, CWaveSpectrum* const* spectra, CBackgrWorkProt* prot);

  const Tables& tables() const { return m_tables; }

 private:
  const Tables& m_tables;
};
