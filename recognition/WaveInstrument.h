#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "recognition/OTStructure.h"

class CArchive;
class CSpecSample;
class CWaveSpectrum;

// A recorded tone per piano key: key i (0..87) is MIDI pitch i + 21. Each
// defined key holds one spectrum sample of the key-spectrum format (2049
// bins of a 4096-point FFT at 44.1 kHz, Gauss window 2.0) and the overtone
// structure derived from it. getKeySample may run on several threads at
// once; everything else belongs to one thread.
class CWaveInstrument {
 public:
  static constexpr int numKeys = 88;
  static constexpr int firstPitch = 21;
  static constexpr int keyFrqCount = 2049;

  // No key defined.
  CWaveInstrument();
  ~CWaveInstrument();
  CWaveInstrument(const CWaveInstrument&) = delete;
  CWaveInstrument& operator=(const CWaveInstrument&) = delete;

  // Takes o's key flags; each key defined then gets o's sample and
  // structure, the others keep their own.
  void copyFrom(const CWaveInstrument& o);

  // 1 defines the key (its sample gets the key-spectrum size when it has
  // none), 0 deletes its tone; the sample is not cleared. i outside 0..87 is
  // fatal.
  void setKeyValue(int i, int value);
  // 0 for i outside 0..87.
  int getKeyValue(int i) const;
  // The key's sample, into which a recorded tone is copied.
  CSpecSample& getKeyRecord(int i);
  const CSpecSample& getKeyRecord(int i) const;
  COTStructure& getKeyOTStructure(int i);
  const COTStructure& getKeyOTStructure(int i) const;
  const CWaveSpectrum& getKeySpectrum() const { return *m_keySpectrum; }

  // The structure of a defined key from its sample; other keys are left.
  void calcKeyProfile(int i);
  void calcKeyProfiles();
  // The deviation in semitones of the key's tone from the key's pitch
  // (searched within +-halfRange); the sample is then retuned to the exact
  // pitch and normalised. 0.0 for a key without a sample.
  double estimateDeviation(int i, double halfRange);
  // The key's sample (silence for a key without one), shifted by pitchShift
  // semitones when that is not 0. Any thread.
  void getKeySample(int i, double pitchShift, CSpecSample& out) const;

  // What the define-tones command does for one key: defines it, copies the
  // sample (of the key-spectrum size) into its record, retunes it
  // (estimateDeviation with 2.5) and computes its structure. Returns the
  // deviation in semitones.
  double defineKeyTone(int i, const CSpecSample& sample);

  // The instrument record of the database file; version is the file's. A
  // key spectrum of another point count than 2049 is refused
  // (CArchiveException) and the instrument is unchanged then. Loading
  // recomputes the structures.
  void serialize(CArchive& ar, int version);

  // sampleCount samples in the key-spectrum format.
  static void initKeySpectrum(CWaveSpectrum& s, int sampleCount);

 private:
  static void checkKey(int i, const char* operation);

  int32_t m_keyDefined[numKeys];
  std::unique_ptr<CWaveSpectrum> m_keySpectrum;
  COTStructure m_keyStructures[numKeys];
};

// Why a spectrum cannot provide instrument tones; "" when it can.
std::string getInstrSpectrumError(const CWaveSpectrum& spectrum);
// The frequency step in Hz of a 4096-point transform at 44.1 kHz divided by x.
double getFrqResolution(double x);
