#pragma once
#include <cstdint>
#include <string>

class CArchive;

// The program-wide option records that the main frame owns, the
// configuration file stores and the Extras option dialogs edit. Each one
// archives its own version first; loading starts from the defaults, reads
// older versions field by field and brings every value into its dialog's
// range, so that a damaged file cannot give a zero tempo or timer period.

struct CSoundOptions {
  static constexpr int32_t version = 3;
  static constexpr const char* defaultWaveDevice = "[Standardgerät]";
  static constexpr const char* defaultMidiDevice = "[Midi-Mapper]";

  std::string m_waveDevice = defaultWaveDevice;
  int32_t m_nWaveAttenuation = -5;   // dB, -50..0
  std::string m_midiDevice = defaultMidiDevice;
  int32_t m_nMidiVolume = 80;        // 0..127
  int32_t m_nMidiChannel = 15;       // 0-based, shown 1..16
  int32_t m_nWaveLatency = 150;      // ms, 50..2000
  int32_t m_nMidiLatency = 0;        // ms, 0..2000
  int32_t m_nTimerPeriod = 10;       // ms, 1..500
  int32_t m_nKeyboardLatency = 100;  // ms, 50..2000
  int32_t m_nToneSampleRate = 22050; // 44100, 22050 or 11025
  int32_t m_nToneVolume = 20;        // 0..100
  int32_t m_nMetronomeVolume = 10;   // dB, -20..20
  int32_t m_nFollowMode = 0;         // 0 turn the page, 1 scroll

  void serialize(CArchive& ar);
  void clamp();
  bool operator==(const CSoundOptions&) const = default;
};

struct CTransformOptions {
  static constexpr int32_t version = 2;

  int32_t m_nWindowMode = 1;        // 0 manual size, 1 from a duration
  int32_t m_nFftSize = 2048;        // power of two, 2..16384
  double m_dWindowDuration = 0.1;   // s, 0.001..10
  double m_dSpecSampleRate = 100.0; // Hz, 1..10000
  int32_t m_bImprovedFft = 1;

  void serialize(CArchive& ar);
  void clamp();
  bool operator==(const CTransformOptions&) const = default;
};

struct CMiscOptions {
  static constexpr int32_t version = 15;
  enum { hintWelcome = 0, hintAssistClose, hintCarpet, hintFixLine, hintNewWindow,
         hintToneRecog, hintUnused, hintCognTakeOver, hintCount };

  // userFolder: the per-user folder; memoryMB: total physical memory.
  explicit CMiscOptions(const std::string& userFolder = {}, double memoryMB = 4096);

  std::string m_contentCacheFolder;
  int32_t m_bWaveUndoOnDisk = 0;
  int32_t m_bSpecUndoOnDisk = 0;
  int32_t m_nUndoMemoryMB = 200;       // 1..2000
  int32_t m_nUndoDiskMB = 200;         // 1..2000
  std::string m_undoFolder;
  int32_t m_nStereoFilterCache = 5000; // 100..1000000
  int32_t m_nToneBackgrCache = 5000;   // 100..1000000
  int32_t m_bRestoreViewSettings = 1;
  int32_t m_bSpecWindowsMaximized = 1;
  int32_t m_bArrangeBesideAssistant = 1;
  int32_t m_bRecogPreviewLayout = 1;
  int32_t m_nSaveHint = 2;             // 0 always, 1 never, 2 every N hours
  int32_t m_nSaveHintHours = 3;        // 1..1000000
  int32_t m_bHelpSwitchByMouse = 1;
  int32_t m_bHintOff[hintCount] = {};  // do-not-show-again flags
  int32_t m_bCloseCarpetDlg = 0;

  // Fresh defaults for the same folder and memory.
  CMiscOptions defaults() const { return CMiscOptions(m_userFolder, m_memoryMB); }
  void serialize(CArchive& ar);
  void clamp();
  bool operator==(const CMiscOptions&) const = default;

 private:
  std::string m_userFolder;
  double m_memoryMB;
};

struct CLabOptions {
  static constexpr int32_t version = 1;
  int32_t m_n0 = 21, m_n1 = 108, m_n2 = 0, m_n3 = 60, m_n4 = 71, m_n5 = 1;
  double m_d6 = 0.01;
  int32_t m_n7 = 0, m_n8 = 600, m_n9 = 100;
  double m_d10 = 20.0, m_d11 = 2.0;
  int32_t m_n12 = 4, m_n13 = 4;

  void serialize(CArchive& ar);
  bool operator==(const CLabOptions&) const = default;
};

// The sample rates of recognised tones' sound: 44100 halved while even and
// the half is at least 10000.
bool isToneSampleRate(int32_t rate);
