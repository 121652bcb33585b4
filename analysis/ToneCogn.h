#pragma once
#include "analysis/ChordRecog.h"
#include "analysis/ChordSymbol.h"
#include "analysis/model/MusicKey.h"
#include "analysis/model/TimeSignature.h"
#include "recognition/RecogNote.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBackgrWorkProt;
class CBeatList;
class CChordList;
class CPitchAreaConfig;
class CToneCognParam;
class CToneCognVoice;
class CToneRecog;
class CToneTable;
struct CCarpetCacheSample;
struct CChordSymbolEntry;

// A chord found by the tone cognition over its harmony area.
struct CCognChord {
  int32_t first = 0;
  int32_t last = 0;
  CChordSymbol symbol;
  friend bool operator==(const CCognChord&, const CCognChord&) = default;
};

// What the tone cognition reads of a tone recogniser. CToneRecog serves it
// through makeToneCognSource; tests give a small carpet of their own.
class CToneCognSource {
 public:
  virtual ~CToneCognSource() = default;
  virtual int getNumSamples() const = 0;
  virtual int getNumChan() const = 0;
  // Seconds per spectrum sample.
  virtual double getSamplePeriod() const = 0;
  // The carpet cache sample, locked until unlockCarpetSample.
  virtual const CCarpetCacheSample* lockCarpetSample(int sample) = 0;
  virtual void unlockCarpetSample(const CCarpetCacheSample* sample) = 0;
  // Fractional MIDI pitch of a fine pitch step 0..879.
  virtual double getFinePitch(int code) const = 0;
  virtual CToneTable* getToneTable() const = 0;
  // Measures the overtone levels of tone cell (s, c) in wave slot 0.
  virtual void measureOTAmpl(int s, int c) = 0;
};

std::unique_ptr<CToneCognSource> makeToneCognSource(CToneRecog* recog);

// Keeps carpet cache samples locked and unlocks each exactly once when it
// goes out of scope, also on a cancel or an exception.
class CCarpetSampleLocks {
 public:
  explicit CCarpetSampleLocks(CToneCognSource& source) : m_source(source) {}
  ~CCarpetSampleLocks() { unlockAll(); }
  CCarpetSampleLocks(const CCarpetSampleLocks&) = delete;
  CCarpetSampleLocks& operator=(const CCarpetSampleLocks&) = delete;
  const CCarpetCacheSample* lock(int sample);
  void unlockAll();
  int size() const { return static_cast<int>(m_samples.size()); }
  const CCarpetCacheSample* operator[](int i) const { return m_samples[i]; }

 private:
  CToneCognSource& m_source;
  std::vector<const CCarpetCacheSample*> m_samples;
};

// The holistic tone cognition of a spectrum view: step 1 analyses the carpet
// of a range once, step 2 makes melody, accompaniment and bass notes and
// chord symbols from it by a parameter set (repeatable), step 3 enters them
// into the tone table and the chord symbol list. One thread at a time.
class CToneCogn {
 public:
  static constexpr int numKeys = 88;

  int bInit = 0;
  CMusicKey key;
  CTimeSignature timeSig;
  CBeatList* beatList = nullptr;
  std::vector<CChordSymbolEntry>* chordSymbols = nullptr;
  CChordList* chordList = nullptr;
  CToneRecog* toneRecog = nullptr;
  CChordRecog chordRecog;
  int nSustainWin = 0;
  int nSustainRank = 0;
  int nChannel = -1;
  int nFirst = 0;
  int nLast = -1;
  std::vector<std::vector<float>> keyAmpl;
  std::vector<std::vector<uint8_t>> keyFine;
  std::vector<float> sampleNorm;
  std::vector<std::vector<float>> keySustain;
  std::vector<int> voiceIds;
  std::vector<std::vector<CRecogNote>> voiceNotes;
  int bChordsValid = 0;
  std::vector<CCognChord> chords;

  CToneCogn();
  ~CToneCogn();

  // Null pointers or an empty beat list end the program. Keeps the step-1
  // tables of an earlier run.
  void init(const CMusicKey& key, const CTimeSignature& timeSignature, CBeatList* beats,
            std::vector<CChordSymbolEntry>* chordSymbols, CChordList* chordList,
            CToneRecog* recog);
  // The same over any carpet source (recog stays null).
  void init(const CMusicKey& key, const CTimeSignature& timeSignature, CBeatList* beats,
            std::vector<CChordSymbolEntry>* chordSymbols, CChordList* chordList,
            std::unique_ptr<CToneCognSource> source);

  // 1 when first..last was analysed, 0 when progress asked to stop.
  int toneCogn_step1(int channel, int first, int last, CBackgrWorkProt* progress);
  // mode 0 holistic, 1 accompaniment from the chord list, 2 the same with all
  // chord tones, 3 chords only. Out-pointers may be null.
  void toneCogn_step2(int mode, const CToneCognParam* parameters, std::vector<int>* outVoiceIds,
                      std::vector<std::vector<CRecogNote>>* outNotes, int* outChordsValid,
                      std::vector<CCognChord>* outChords);
  // The samples step 3 may change: the step-1 range widened by the tones of
  // handled voices that cross its ends.
  void toneCogn_step3_getUndoArea(int* first, int* last);
  // 1 when everything was entered, 0 when progress asked to stop.
  int toneCogn_step3(int waveSlot, std::vector<int>* outStarts, std::vector<int>* outCells,
                     CBackgrWorkProt* progress);

  // Shared helpers of step 2 (i relative to nFirst, p a key 0..87).
  int getFineCode(int i, int p) const { return keyFine[p][i] + 10 * p; }
  int getStrongestNeighbour(int i, int p, double* level, int* code) const;
  static int calcVelocity(const CToneCognVoice& voice, double level);
  static void removeSemitoneNeighbours(std::vector<int>& keys, std::vector<double>& values);
  static void translateTonesPitchArea(const CPitchAreaConfig& area, const std::vector<int>& keys,
                                      const std::vector<double>& values,
                                      std::vector<int>& outKeys, std::vector<double>& outValues);
  static void combineGroupTones(const CPitchAreaConfig& area, const std::vector<int>& keys,
                                const std::vector<double>& values,
                                const std::vector<int>& groupKeys, std::vector<int>& outKeys,
                                std::vector<double>& outValues);
  // Gives a melody note its pitch and first stable part; further parts go to
  // out.
  void calcMelTonePitch(CRecogNote& note, std::vector<CRecogNote>& out, int minLen, int improve,
                        const std::vector<int>& chordTrack) const;

  CToneCognSource* getSource() const { return m_source.get(); }

 private:
  struct Step2Run;
  void bassPhase(Step2Run& run);
  void accompPhase(Step2Run& run);
  void melodyPhase(Step2Run& run);
  // Samples [a, b] of two positions (whole notes from beat 0), through
  // clipRange.
  bool mapRange(double posA, double posB, int& a, int& b) const;
  // False when [a, b] is empty or not wholly inside the step-1 range, after
  // cutting it at an end of the spectrum that the step-1 range reaches.
  bool clipRange(int& a, int& b) const;
  // Mean sustain of a MIDI key over absolute samples a..e.
  double meanSustain(int key, int a, int e) const;

  std::unique_ptr<CToneCognSource> m_source;
};

// Moving weighted mean; the window length must be odd (else fatal).
std::vector<double> filterVector(const std::vector<double>& values,
                                 const std::vector<double>& window);
