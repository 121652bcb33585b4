#pragma once
#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/ToneCognParam.h"
#include "analysis/model/NotationConfig.h"
#include "documents/ContentCache.h"
#include "documents/ProjectRecords.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumViewConf.h"
#include "documents/SpektrumVoice.h"
#include "framework/FileHelpers.h"
#include "platform/Document.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/VoiceRecog.h"

#include <cstdint>
#include <experimental/propagate_const>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CBackgrWorkProt;
class CToneCarpet;
class CToneRecog;
class CToneTable;
class CWaveSpectrum;

// What an edit may take from a spectrum window's marks: the marked range,
// the play cursor, the markers and the marked tones, each as its first
// sample and its rank among the tones that start there.
struct CSpektrumWindowMarks {
  int rangeStart = 0, rangeEnd = 0;
  int playCursor = 0;
  std::vector<int> markers;
  std::vector<std::pair<int, int>> tones;
};

// What a spectrum window gives the project when it is saved, and the marks
// an undo takes back; the spectrum view implements it.
class CSpektrumWindowOwner {
 public:
  virtual ~CSpektrumWindowOwner() = default;
  virtual void saveWindowLayout(CSpektrumViewConf& conf) = 0;
  // The marks as an edit finds them, and back after the edit's undo, which
  // started from editedLength samples. A window without marks keeps none.
  virtual void saveMarks(CSpektrumWindowMarks& marks) const { (void)marks; }
  virtual void restoreMarks(const CSpektrumWindowMarks& marks, int editedLength) {
    (void)marks;
    (void)editedLength;
  }
};

// The document of a spectrum project (".fspec"): per channel a spectrum,
// the tone carpet and table, voices, recognition and notation settings,
// editing boxes of six profiles, bar lines and chords with their derived
// lists, the rhythm curves, window records and the bookkeeping of content
// kept in the content cache.
class CSpektrumDok : public CDocument {
 public:
  static constexpr int kVoices = 14;
  static constexpr int kProfiles = 6;
  static constexpr int kBoxLists = 4;
  static constexpr int kRhythmCurves = 3;
  static constexpr const char* kDocString =
      "\nSpektrum\nSpektrum\nSpektrum-Dateien (*.fspec)\n.fspec\nSpektrumDokument\nSpektrum-Datei";

  using BoxLists = std::vector<std::vector<CSpecBoxHandle>>;

  int m_nNumChan = 2;
  std::experimental::propagate_const<std::unique_ptr<CWaveSpectrum>> m_pSpectrum[2];
  std::experimental::propagate_const<std::unique_ptr<CToneCarpet>> m_pToneCarpet;
  double m_dStdPitch = 440.0;
  int m_nSeparationPending = 0;
  int m_nPhaseCorrMode = 2;
  int m_nPhaseCorrParam = 1;
  std::vector<BoxLists> m_freqBoxes;
  std::vector<BoxLists> m_toneBoxes;
  std::vector<CFixedBarLine> m_fixedBarLines;
  std::vector<std::vector<float>> m_rhythmCurves;
  CBarLineAutoConf m_barLineAutoConf;
  std::vector<CChordSymbolEntry> m_chordSymbols;
  CToneExtractParam m_toneExtractParam;
  CVoiceRecogSetting m_voiceRecogSetting;
  CToneCognParam m_toneCognParam;
  CNotationConfig m_notationConfig;
  CNoteViewConf m_noteViewConf;
  CStaffViewConf m_staffViewConf;
  std::vector<CSpektrumVoice> m_voices;
  std::vector<std::string> m_profileNames;
  int m_nAssistScript = 0;
  int m_bAssistExpress = 0;
  int m_nAssistStep = 0;
  int m_bAssistStepWnd = 0;
  FILETIME m_timeStamp;
  CBeatList m_beatList;
  CChordList m_chordList;
  int m_bContentOutside = 0;
  CWaveFileDesc m_recoverySource;
  CSpecCreateDesc m_recoveryFormat;
  std::string m_strRecoveryPath;
  std::vector<uint8_t> m_changedSamples[2];
  std::vector<uint8_t> m_carpetComputed;
  std::vector<uint8_t> m_carpetCached;
  std::vector<int> m_carpetSegStart, m_carpetSegEnd;
  FILETIME m_carpetCacheTime;
  int m_bCarpetChanged = 0;
  std::vector<CSpektrumViewConf> m_windowRecords;
  int m_nWindowRecord = -1;
  // 1 constructed, 2 from a sound file, 3 with a kind of project, 4 opened.
  int m_nSetupMode = 1;
  std::string m_strFilePath;
  int m_bSaveAs = 0;
  int m_bModifyAfterLoad = 0;
  int m_bModifyAfterSave = 0;
  std::string m_strSuggestedName;
  // The folder of the file the project was made from: where a first save
  // proposes to put it.
  std::string m_strSuggestedFolder;
  // Guards the tone carpet between its cache reader and the drawing code,
  // and the carpet flags (m_carpetComputed, m_carpetCached) between the
  // carpet workers and the views that read them while they paint: a worker
  // writes a flag only under it, the window thread without it only while
  // no worker runs.
  mutable std::recursive_mutex m_lock;

  CSpektrumDok();
  ~CSpektrumDok() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  // The window records as a save writes them: one from each spectrum window.
  void fillWindowRecords();
  // The ".fspec" file, both directions. Failures are told, then end with
  // CUserException.
  void Serialize(CArchive& ar) override;
  static constexpr int kFileVersion = 79;
  // The save with file dialog, suggesting m_strSuggestedName in
  // m_strSuggestedFolder.
  bool DoSave(const std::string& path, bool replace);
  // Closes the assistant's step window first.
  void OnCloseDocument() override;

  // ---- Operations ---------------------------------------------------------
  void setTuning(double newPitch);
  // 0 piano, 1 tone cognition.
  void resetVoices(int preset);
  void resetVoice(int index, int preset, int type, bool firstOfType);
  void assignFreeMidiChannel(int index);
  // Load repair: every named voice that shares its channel with another,
  // uses the reserved channel, channel 9 or one outside 0..15 moves to the
  // lowest free channel, with a notice. True when a voice was moved.
  bool repairMidiChannels();
  void calcSegmentWeights(std::vector<double>& out) const;
  void calcBeatList();
  void calcChordList();
  // Where a fixed bar line at sample s goes, -1 when one lies within 0.1 s.
  int findBarLineInsertPos(int s) const;
  void setModified() { SetModifiedFlag(true); }
  // -1 for both channel or both sample bounds means all.
  void markChangedSamples(int c0, int c1, int s0, int s1);
  int getExampleSongIndex() const;
  bool isCarpetComputed(int s) const;
  void updateCarpetSegments();
  // mode 0 while saving, 1 before another project loads its carpet, 2 after
  // a carpet computation.
  bool storeCarpetCache(int mode);
  bool loadCarpetFromCache();
  void setSpectrum(int channel, std::unique_ptr<CWaveSpectrum> spectrum);
  static uint16_t scaledDoubleToU16(double v);
  // Runs the rhythm analysis when the settings follow the sound and it is
  // missing (or forced); stores conf. False when cancelled.
  bool analyzeRhythm(CToneRecog* recog, bool force, const CBarLineAutoConf& conf);

  int getNumSamples() const;

  // ---- The tone table -------------------------------------------------------
  // The table as the windows read and change it: null while a recognition's
  // worker enters tones into it, when its cells move under every index.
  CToneTable* toneTable() { return m_bEnteringTones ? nullptr : m_pToneTable.get(); }
  const CToneTable* toneTable() const { return m_bEnteringTones ? nullptr : m_pToneTable.get(); }
  bool isEnteringTones() const { return m_bEnteringTones != 0; }
  // How many enterings have begun: a cell index kept from before the last
  // one may name another cell or none.
  unsigned toneEnterings() const { return m_nToneEnterings; }

  // Held by the command whose worker enters tones, from before the worker
  // starts until it has ended; the worker reaches the table through the
  // recogniser it was given before.
  class CEnteringTones {
   public:
    explicit CEnteringTones(CSpektrumDok& doc);
    ~CEnteringTones();
    CEnteringTones(const CEnteringTones&) = delete;
    CEnteringTones& operator=(const CEnteringTones&) = delete;

   private:
    CSpektrumDok& m_doc;
  };

 private:
  std::unique_ptr<CToneTable> m_pToneTable;
  int m_bEnteringTones = 0;
  unsigned m_nToneEnterings = 0;

  // The sections after the tone table; version is the file's.
  void serializeSections(CArchive& ar, int version);
  // Voice 0 named "[Standardstimme]", unique names, distinct MIDI channels.
  void repairVoicesAfterLoad();
  // Loading files before version 9: phases of Gauss-window FFT spectra
  // measured against half the window.
  void repairOldPhases();
  // The carpet of files before version 50, widened to the document's
  // channels and, before version 12, moved to the reference pitch.
  void loadOldCarpet(CArchive& ar, int version);
  // Files before version 8: profile 0 of both box families from the window
  // record holding the most boxes.
  void takeBoxesFromWindowRecords();
  // Drops fixed bar lines the beat list cannot use, noting the repair.
  void repairFixedBarLines(CArchive& ar);
  void repairBoxBounds(CArchive& ar);
};

struct CCarpetCacheSample;

// Where the rhythm analysis reads carpet samples: the spectrum view's tone
// recogniser, or a stand-in. Every sample fetched is released once.
class CRhythmCarpetSource {
 public:
  virtual ~CRhythmCarpetSource() = default;
  virtual CCarpetCacheSample* fetch(int sample) = 0;
  virtual void release(CCarpetCacheSample* sample) = 0;
};

// 1 when every sample was analysed, 0 when the protocol said stop.
int analyzeRhythmWorker(CSpektrumDok* doc, CRhythmCarpetSource& carpet, std::vector<std::vector<float>>& curves,
                        CBackgrWorkProt* prot);
