#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/EffFilter.h"
#include "audio/EnvCache.h"
#include "audio/ThreadObjectCache.h"
#include "framework/GdiTypes.h"
#include "recognition/CarpetCacheSample.h"
#include "recognition/OTProfileFormat.h"
#include "recognition/OTStructure.h"
#include "recognition/RecogNote.h"
#include "recognition/ToneProfile.h"
#include "recognition/ToneProfileCacheCreator.h"

class CBackgrWorkProt;
class CKeyInfo;
class COTLine;
class CSpecSample;
class CToneCarpet;
class CToneExtractParam;
class CToneTable;
class CWaveRealValuesCalc;
class CWaveSpectrum;

// Frequency-to-pitch tables of one tuning: for every spectrum bin the pitches
// and fine cells of its first sixteen subharmonics, for every fine cell the
// frequencies and bin distances of its first sixteen harmonics.
struct CRecogPitchTables {
  // [bin][k]: pitch of frequency(bin) / (k + 1); -DBL_MAX for 0 Hz.
  std::vector<std::array<double, 16>> subPitches;
  // [cell][k]: (k + 1) times the frequency of the cell's pitch.
  std::vector<std::array<double, 16>> harmFrqs;
  // [bin][k]: fine cell of subPitches (unchecked, may lie outside the scale);
  // -1 for 0 Hz.
  std::vector<std::array<int, 16>> subCells;
  // [cell][k]: frqDistToBins of harmFrqs.
  std::vector<std::array<int, 16>> harmBins;

  size_t getMemSize() const;
};

// The creator of a profile cache to which a caller that missed a profile can
// hand one it computed outside the cache's lock (compute, then deposit under
// the lock), so that the carpet workers do not wait for each other's work.
class CProfilePrefetchCreator : public CEnvCacheCreator<std::vector<double>> {
 public:
  ~CProfilePrefetchCreator() override { dropDeposit(); }
  // The deposited profile of key, or a new one.
  std::vector<double>* createObject(int key) override;
  // A new profile of key, owned by the caller; called without the lock.
  virtual std::vector<double>* compute(int key) = 0;
  // Under the cache's lock: the next createObject(key) takes profile.
  void deposit(int key, std::vector<double>* profile);
  // Under the cache's lock: frees a deposit that no createObject took.
  void dropDeposit();

 private:
  std::vector<double>* m_deposit = nullptr;
  int m_depositKey = -1;
};

// Tone profiles of a spectrum's samples.
class CToneProfilePrefetchCreator : public CProfilePrefetchCreator {
 public:
  void init(const CWaveSpectrum* spectrum, const COTProfileFormat& format) {
    m_creator.init(spectrum, format);
  }
  std::vector<double>* compute(int key) override { return m_creator.createObject(key); }

 private:
  CToneProfileCacheCreator m_creator;
};

class CToneRecog;

// For each index of a sample's tone profile, the largest value within the
// onset spread around it (at least 0.0): what the onset profiles of the
// following samples compare against, made once per sample.
class CSpreadMaxPrefetchCreator : public CProfilePrefetchCreator {
 public:
  void init(CToneRecog* recog, int channel, bool stdPitch, int spread) {
    m_recog = recog;
    m_channel = channel;
    m_stdPitch = stdPitch;
    m_spread = spread;
  }
  std::vector<double>* compute(int key) override;

 private:
  CToneRecog* m_recog = nullptr;
  int m_channel = 0;
  bool m_stdPitch = false;
  int m_spread = 0;
};

// The tone recogniser of a spectrum view. Bound by init to the project's
// spectra, tone carpet, tone table and tuning, it computes the tone carpet
// (calcCarpet, one call per sample, on any number of threads at once) and
// serves the later recognition steps with scales, tables and caches.
//
// Every public operation except the constructor, init and the free helpers
// requires a successful init; calling one before is a fatal error.
class CToneRecog {
 public:
  // A cell of the fine scale is a tenth of a semitone, one of the carpet
  // scale a third.
  static constexpr int carpetStepsPerSemitone = 3;
  static constexpr int maxOnsetHistory = 20;
  static constexpr int onsetSpread = 5;

  CToneRecog();
  ~CToneRecog();
  CToneRecog(const CToneRecog&) = delete;
  CToneRecog& operator=(const CToneRecog&) = delete;

  // Binds the recogniser; specR is null for one channel. The colours are
  // those of channel 0 and 1 in the carpet drawing. With the same arguments
  // on an unchanged spectrum it returns at once and writes nothing, so the
  // drawing code may call it while carpet workers run. A rebuilding call
  // must not overlap a carpet calculation.
  // A spectrum without samples or frequencies is refused: false, the German
  // reason in *error (when given), the recogniser unchanged. Inconsistent
  // arguments are fatal.
  bool init(CWaveSpectrum* specL, CWaveSpectrum* specR, CToneCarpet* carpet,
            CToneTable* toneTable, double stdPitchFrq, int defaultVoiceNr,
            int phaseCorrMode, int smoothHalfWidth, COLORREF color0, COLORREF color1,
            std::string* error = nullptr);
  bool isInit() const { return m_init != 0; }

  // ---- Getters ------------------------------------------------------------

  CWaveSpectrum* getWaveSpectrum(int channel) const;
  CToneTable* getToneTable() const;
  CToneCarpet* getToneCarpet() const;
  // The fine scale at 440 Hz and at the project's standard pitch.
  const COTProfileFormat& getOTFormatT0() const;
  const COTProfileFormat& getOTFormatStd() const;
  // The carpet scale (three cells per semitone, 440 Hz).
  const COTProfileFormat& getCarpetFormat() const;
  int getNumChan() const { return m_numChan; }
  int getNumSamples() const { return m_numSamples; }
  int getNumFrqs() const { return m_numFrqs; }
  double getMaxFrq() const { return m_maxFrq; }
  double getSamplePeriod() const { return m_samplePeriod; }
  bool hasZeroFrq() const { return m_zeroFrq != 0; }
  double getStdPitchFrq() const { return m_stdPitchFrq; }
  double getStdPitchShift() const { return m_stdPitchShift; }
  int getStdPitchShiftTenths() const { return m_stdPitchShiftTenths; }
  int getDefaultVoiceNr() const { return m_defaultVoiceNr; }
  int getPhaseCorrMode() const { return m_phaseCorrMode; }
  int getSmoothHalfWidth() const { return m_smoothHalfWidth; }
  // 880 and 1380.
  int getNumFinePitches() const { return m_numFinePitches; }
  int getNumExtFinePitches() const { return m_numExtFinePitches; }
  double getFineStepFactor() const { return m_fineStepFactor; }
  // Pitch of every extended fine cell.
  const std::vector<double>& getCellPitches() const { return m_cellPitches; }
  // The frequency tables at 440 Hz (stdPitch false) or at the standard
  // pitch; one object serves both when the standard pitch is 440 Hz.
  const CRecogPitchTables& getPitchTables(bool stdPitch) const;
  // [a][b] = floor(clamp(L(a) / L(b), 0, 1) * 255.5) of two level codes.
  int getLevelRatio(uint8_t a, uint8_t b) const { return m_levelRatio[a][b]; }
  // Red, green, blue of the carpet colour of channel 0 or 1.
  void getChannelColor(int channel, int* r, int* g, int* b) const;

  // ---- Samples and profiles -----------------------------------------------

  // The spectrum's sample, or the mean of both channels for two.
  void getMonoSample(int sampleIndex, CSpecSample& out) const;
  // What rose in the tone profile of the sample above its (up to) twenty
  // predecessors.
  void getOnsetProfile(int channel, int sampleIndex, bool stdPitch, std::vector<double>& out);
  // Replaces the amplitudes of a sample by its real-frequency amplitudes:
  // mode 0 by peak groups, mode 1 by sliding windows. No change for a
  // spectrum that is not an FFT spectrum.
  void getRealSample(int mode, CSpecSample& sample);

  // ---- Caches (objects locked for the caller; unlock each exactly once) ---

  std::vector<double>* getToneProfileCacheSample(int channel, int sampleIndex, bool stdPitch);
  void unlockToneProfileCacheSample(std::vector<double>* profile, int channel, bool stdPitch);
  void clearToneProfileCache();
  CCarpetCacheSample* getCarpetCacheSample(int sampleIndex);
  void unlockCarpetCacheSample(CCarpetCacheSample* sample);
  void clearCarpetCache();

  // ---- Tone carpet --------------------------------------------------------

  // Computes and stores the carpet sample of sampleIndex. lock (the
  // document's, or null) is held only while the carpet sample is written.
  // Calls for different samples may run on several threads at once.
  void calcCarpet(int sampleIndex, std::recursive_mutex* lock);
  // The 880 structures of a spectrum sample of the bound grid on the tuned
  // fine scale, without storing anything.
  void getCarpetOnlineSample(const CSpecSample& sample, std::vector<COTStructure>& out);
  // Tuned fine-scale index of a stored carpet cell; with check, -1 outside
  // 0..879.
  int getCarpetShPitchInd(int sampleIndex, int cellIndex, bool check) const;
  // Drawing colour of a carpet cell in the given mode (0 black, 1 overtone
  // colours, 2 onset ratio, 3 red, 4 channel colours); a negative channel
  // picks the louder one.
  void getToneCarpetColor(int channel, int sampleIndex, int cellIndex, int mode, int* red,
                          int* green, int* blue) const;

  // The fine profile summed onto the carpet scale (414 cells).
  void sumToCarpetScale(const std::vector<double>& fine, std::vector<double>& carpet) const;

  // Memory of the tables the recogniser built (bytes), for reports.
  size_t getTableMemSize() const;
  // Memory of the real-value tables (0 until the first getRealSample).
  size_t getRealValuesMemSize() const;
  // Objects the caches hold now, and their memory.
  int getProfileCacheCount() const;
  size_t getProfileCacheMemSize() const;
  int getCarpetCacheCount() const;
  size_t getCarpetCacheMemSize() const;
  // Working memory of one thread's carpet calculation.
  size_t getScratchMemSize() const;

  // MIDI values of one point of a tone's wave lines: velocity, pitch-bend
  // range in semitones and bend value (8192 = none).
  static void translateWaveProfileToMidiPlay(bool useAmpl, bool usePitch, int midiNote,
                                             const std::vector<double>& ampl,
                                             const std::vector<double>& pitch, int index,
                                             int* velocity, int* bendRange, int* bend);

  // ---- Tuning, key and pitch curve (ToneRecogPitch.cpp) -----------------
  // The carpet must be computed over first..last; ranges are not checked.
  // channel: 0, 1, or -1 for both channels together.

  // The A4 frequency that best explains where the carpet's energy lies
  // between the semitones, and the spread (semitones) of the deviations.
  // 0 done, 1 no carpet energy, 2 stopped through prot; on 1 and 2 the
  // outputs keep their values.
  int calcStdPitchFrq(int channel, int first, int last, double* stdPitchFrq, double* spread,
                      CBackgrWorkProt* prot);
  // Up to count keys (count >= 1) for the carpet's pitch-class profile on
  // the tuned scale, best first, with scores relative to the best. 0 done,
  // 1 no key scores above 0, 2 stopped through prot (both outputs emptied).
  int calcKey(int channel, int first, int last, int count, std::vector<CKeyInfo>& keys,
              std::vector<double>& scores, CBackgrWorkProt* prot);
  // Per sample the level, onset level and pitch (relative to the standard
  // pitch) of the loudest cell, 0.0 when no cell has a positive level. True
  // when some sample had one.
  bool calcPitchCurve(int channel, int first, int last, std::vector<double>& levels,
                      std::vector<double>& onsetLevels, std::vector<double>& pitches) const;
  // The overtone structure at tuned fine index pitchIndex of a sample,
  // summed over the cells within five fine cells, weighted by level and a
  // Gauss window. startCell (noCellHint: none) only speeds up the search;
  // *foundCell gets a cell to start the next sample's search from (left
  // alone when the sample has no cells).
  static constexpr int noCellHint = INT32_MIN;
  void getCarpetSmoothedOT(int channel, int sampleIndex, int pitchIndex, COTStructure& out,
                           int startCell, int* foundCell) const;

  // ---- Tone tracking and overtone lines (ToneRecogTrack.cpp) -------------

  // The tuned fine index in sample s1 (s0 - 1, s0 or s0 + 1) whose smoothed
  // structure matches reference best, searched within five cells of pHint
  // clamped to p0 +- 5; p0 when nothing matches. *cellOut gets the cell
  // hint of the chosen index.
  int doTrackStep(int channel, int s0, int s1, int p0, int pHint, const COTStructure& reference,
                  int cellHint, int* cellOut) const;
  // The overtone lines of the tone at tuned fine index p0 in sample s0: one
  // entry per channel, each 16 lines. sLeft / sRight limit the sides (-1:
  // follow the tone until its level falls to a tenth); pLeft / pRight are
  // expected indices of the first step (noPitchHint: none); track refines
  // p0 against a harmonic series first.
  static constexpr int noPitchHint = INT32_MIN;
  void buildOTLines(int s0, int sLeft, int sRight, int p0, bool track,
                    std::vector<std::vector<COTLine>>& lines, int pLeft = noPitchHint,
                    int pRight = noPitchHint, int cellHint = noCellHint) const;

  // ---- Working state of the tone-by-tone recognition (built empty) -------
  int32_t recogChannel = -1;
  int32_t recogFirst = 0;
  int32_t recogLast = -1;
  std::vector<std::vector<float>> onsetSums;
  std::vector<std::vector<float>> onsetRises;
  std::vector<std::vector<float>> levelSums;
  std::vector<std::vector<float>> minLevelSums;
  std::vector<std::vector<uint8_t>> fineOffsets;
  std::vector<std::vector<uint8_t>> onsetFlags;
  std::vector<double> pitchWeights;

  // ---- Tone-by-tone recognition: carpet filter, tone measurement, onsets,
  // ---- candidates and tone entry (ToneRecogFilter/Attrib/Onsets/Entry.cpp)

  // Per bin the energy that the carpet gives the overtones of the chosen
  // pitch indices (loPitch..hiPitch on the tuned fine scale, or the non-zero
  // entries of pitchMask, 880 long) in sample s, counting only cells above
  // minLevel; at most the source's amplitude (or srcAmpl). channel < 0 reads
  // both channels' combined level.
  void getCarpetFilterSampleAmpl(int channel, int s, int loPitch, int hiPitch,
                                 const CSpecSample& src, std::vector<double>& out,
                                 double minLevel, const std::vector<int32_t>* pitchMask,
                                 const std::vector<double>* srcAmpl) const;
  // The pitch (MIDI, relative to the standard pitch) of the loudest carpet
  // cell among the chosen pitch indices; -DBL_MAX when there is none.
  double getCarpetMaxAmplPitch(int channel, int s, int loPitch, int hiPitch,
                               const std::vector<int32_t>* pitchMask) const;
  // The carpet filter sample of the pitch band of tone-table cell (s, c)'s
  // wave line in profile k; otWeights (16, or null) weight overtones 1..16.
  void getWaveToneSampleProf0(int channel, int s, int c, int k, const CSpecSample& src,
                              std::vector<double>& out, const double* otWeights) const;
  // The source seen through a comb on the first 100 harmonics of pitch.
  void getWaveToneSampleProf0Compl(double pitch, const CSpecSample& src,
                                   std::vector<double>& out) const;

  // Measures the wave level (per channel chFirst..chLast) and the overtone
  // structure of cell (s, c)'s wave line in profile k from the spectrum.
  void setToneTableOTAmpl(int chFirst, int chLast, int s, int c, int k, int setLevels,
                          int setStructure);
  // Fills the note's cached attributes that are not computed yet.
  void calcToneAttr(int s, int c);

  // Step 1: onset analysis of every semitone over samples s0..s1 (channel
  // 0, 1, or -1 for both). 1 when done, 0 when stopped through prot.
  int toneRecog_step1(const CToneExtractParam& params, int channel, int s0, int s1,
                      CBackgrWorkProt* prot);
  // Threads of the steps' parallel parts (0, the default: one per
  // processor); the results are the same for every count.
  void setStepWorkers(int count) { m_stepWorkers = count; }
  // Step 2: tone candidates from step 1's analysis into recogCands; out (may
  // be null) gets copies of those not deleted.
  void toneRecog_step2(const CToneExtractParam& params, std::vector<CRecogNote>* out);
  // Step 3: enters the candidates not deleted into the tone table; starts and
  // firstCells get each tone's start sample and first cell. 1, or 0 when
  // stopped (the tones entered so far stay).
  int toneRecog_step3(const CToneExtractParam& params, int targetProfile,
                      std::vector<int>& starts, std::vector<int>& firstCells,
                      CBackgrWorkProt* prot);

  // Overtone energy of semitone p (0..87) in sample s of channels
  // chLo..chHi; weights (16, or null) weight the overtones.
  double getSemitoneOTLevel(int chLo, int chHi, int s, int p, const double* weights) const;
  // The onset sAbs moved by the shift (-halfWidth..halfWidth) of the
  // largest positive rise of curve around centre, kept inside the range.
  int refineOnset(int sAbs, int halfWidth, int len, const std::vector<double>& curve,
                  int centre) const;
  // The time smoothing of the onset analysis: a 7-value Gauss window
  // (parameter 2.0), renormalised where it reaches past the ends.
  static void smoothRecogVector(std::vector<float>& v);
  // Breaks plateaus of equal positive rises, then flags (0x80) every strict
  // positive peak at 1..n-2; flags is resized to the rises.
  static void markOnsetPeaks(std::vector<float>& rises, std::vector<uint8_t>& flags);
  static bool testOnsetRise(const CToneExtractParam& params, const std::vector<double>& curve,
                            int i);
  static bool testReattackRise(const CToneExtractParam& params,
                               const std::vector<double>& curve, int i);
  bool makeRecogNote(const CToneExtractParam& params, int start, int end, int p,
                     CRecogCand& out) const;
  void addRecogNote(const CToneExtractParam& params, int start, int end, int p);
  void filterRecogNotes(const CToneExtractParam& params);
  bool alignRecogNoteStarts(const CToneExtractParam& params);

  // Tone candidates of step 2, by ascending start.
  std::vector<CRecogCand> recogCands;
  // ---- end of the tone-by-tone recognition block

 private:
  struct CCarpetScratch;
  // The per-thread scratch objects of the carpet calculation.
  static CThreadObjectCache<CCarpetScratch>& scratchPool();

  void requireInit(const char* message) const;
  // Index of the tone-profile cache of channel c and scale s; the standard
  // pitch scale shares the 440 Hz cache when the tuning is 440 Hz.
  int profileCacheIndex(int channel, bool stdPitch) const;
  // The object of key from a cache whose creator can prefetch: a miss is
  // computed outside the cache's lock.
  static std::vector<double>* getPrefetched(CEnvCache<std::vector<double>>& cache,
                                            CProfilePrefetchCreator& creator,
                                            std::recursive_mutex& lock, int key);
  void buildPitchTables(double stdPitchFrq, const COTProfileFormat& format,
                        CRecogPitchTables& out) const;
  void ensureRealValues();
  // Fine profile of one pass (tone or onset) of a channel at 440 Hz.
  void getPassProfile(int channel, int sampleIndex, bool onset, std::vector<double>& out);
  // Every structure of w through the overtone filter into q.
  void filterOTProfile(const std::vector<COTStructure>& w, std::vector<COTStructure>& q) const;
  // Overtone estimation on the carpet scale from the carpet profile c.
  void carpetIterations(const std::vector<double>& c, std::vector<COTStructure>& w,
                        std::vector<COTStructure>& q, int iterations) const;
  // The last iteration onto the fine scale, then the cleaning.
  void finalMapping(const std::vector<double>& f, std::vector<COTStructure>& w,
                    std::vector<COTStructure>& q, std::vector<COTStructure>& out) const;
  // One pass of a one-channel carpet; given replaces the cached profile.
  void computeOnePass(CCarpetScratch& s, const std::vector<double>* given, int sampleIndex,
                      bool onset, std::vector<COTStructure>& out);
  void computeTwoPass(CCarpetScratch& s, int sampleIndex, bool onset,
                      std::vector<COTStructure>& outL, std::vector<COTStructure>& outR);

  int m_init = 0;
  CWaveSpectrum* m_spectra[2] = {nullptr, nullptr};
  int m_numChan = 1;
  CToneCarpet* m_carpet = nullptr;
  CToneTable* m_toneTable = nullptr;
  double m_stdPitchFrq = 440.0;
  double m_stdPitchShift = 0.0;
  int m_stdPitchShiftTenths = 0;
  int m_defaultVoiceNr = 0;
  int m_phaseCorrMode = 2;
  int m_smoothHalfWidth = 1;
  COTProfileFormat m_formatT0;
  COTProfileFormat m_formatStd;
  int m_zeroFrq = 0;
  int m_numFrqs = 0;
  double m_maxFrq = 0.0;
  int m_numSamples = 0;
  double m_samplePeriod = 0.0;
  int m_numFinePitches = 0;
  int m_numExtFinePitches = 0;
  double m_fineStepFactor = 1.0;
  COLORREF m_colors[2] = {0, 0};
  int m_colorComps[2][3] = {{0, 0, 0}, {0, 0, 0}};
  int m_levelRatio[256][256];
  std::vector<double> m_cellPitches;
  std::shared_ptr<CRecogPitchTables> m_tablesT0;
  std::shared_ptr<CRecogPitchTables> m_tablesStd;

  // Built on the first getRealSample of an FFT spectrum; the tables are
  // large and only the resolution improvement reads them.
  std::unique_ptr<CWaveRealValuesCalc> m_realValues;
  std::mutex m_realValuesLock;

  CToneProfilePrefetchCreator m_profileCreators[4];
  CEnvCache<std::vector<double>> m_profileCaches[4];
  mutable std::recursive_mutex m_profileCacheLock;
  bool m_profileCacheAliased = false;
  // Spread maxima of the tone profiles, same index as the profile caches.
  CSpreadMaxPrefetchCreator m_spreadMaxCreators[4];
  CEnvCache<std::vector<double>> m_spreadMaxCaches[4];
  mutable std::recursive_mutex m_spreadMaxCacheLock;

  int m_numCarpetPitches = 0;
  int m_numExtCarpetPitches = 0;
  COTProfileFormat m_carpetFormat;
  std::vector<int> m_fineToCarpet;
  COTMap m_otMapCarpet;
  COTMap m_otMapFineToCarpet;
  CEffFilter m_otFilter;
  // The overtone filter as the matrix of its linear map, [in][out].
  double m_otFilterMatrix[16][16] = {};

  CCarpetCacheSampleCreator m_carpetSampleCreator;
  int m_stepWorkers = 0;
  CEnvCache<CCarpetCacheSample> m_carpetSampleCache;
  mutable std::recursive_mutex m_carpetSampleCacheLock;
};

// ---- Free helpers --------------------------------------------------------

// Nearest integer to 10 * 12 log2(440 / f): positive below 440 Hz.
int stdPitchFrqToShiftTenths(double stdPitchFrq);
// Element clamp(floor(n q), 0, n - 1) of the sorted values; 0 when empty.
double getQuantile(double q, const std::vector<double>& values);
double getQuantile90(const std::vector<double>& values);
// Mean of the quantiles 0.25 and 0.75.
double getQuartileMean(const std::vector<double>& values);
// Nearest MIDI pitch of a pitch curve, 21..108.
int getMidiPitchFromCurve(const std::vector<double>& pitchCurve);
// MIDI velocity 1..127 of an amplitude curve.
int calcMidiVelocity(const CToneExtractParam& params, const std::vector<double>& amplCurve);

// Clears the structures that do not look like a tone: flat or rising
// overtone series, fundamentals hidden below later overtones, and cuts
// single overtones that carry more than half of the energy.
void cleanCarpetOTStructures(std::vector<COTStructure>& profile);
