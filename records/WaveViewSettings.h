#pragma once
#include <cstdint>

class CArchive;

// The last values of the wave window's editing dialogs, one program-wide
// instance owned by the main frame and stored in the configuration file.
// Each member record archives as int32 version 1 and its fields; loading
// brings every field into its dialog's range and leaves the record unchanged
// when the archive ends early (CArchiveException).

struct CWaveExportDlgConf {
  int32_t m_nSampleWidth = 1;  // 0 = 8 bit, 1 = 16 bit
  void serialize(CArchive& ar);
  bool operator==(const CWaveExportDlgConf&) const = default;
};

// Overflow modes of volume, paste and channel mix.
enum { overflowClip = 0, overflowScale = 1 };

struct CWaveVolumeDlgConf {
  double m_dFactor = 1.0;
  int32_t m_nOverflow = overflowScale;
  void serialize(CArchive& ar);
  bool operator==(const CWaveVolumeDlgConf&) const = default;
};

struct CWaveDCOffsetDlgConf {
  double m_dValue = 0.0;
  void serialize(CArchive& ar);
  bool operator==(const CWaveDCOffsetDlgConf&) const = default;
};

struct CWaveAddSignalDlgConf {
  int32_t m_nShape = 0;        // 0 sine, 1 square, 2 ramp
  int32_t m_nPeriodInput = 0;  // 0 frequency, 1 pitch authoritative
  double m_dFrequency = 440.0;
  double m_dPitch = 0.0;
  double m_dAmplitude = 0.1;
  double m_dPhase = 0.0;
  int32_t m_nHarmonics = 1;
  int32_t m_bDecreasing = 1;
  double m_dAMAmplitude = 0.0;
  double m_dAMFrequency = 1.0;
  double m_dAMPhase = 0.0;
  double m_dFMAmplitude = 0.0;
  double m_dFMFrequency = 1.0;
  double m_dFMPhase = 0.0;
  void serialize(CArchive& ar);
  bool operator==(const CWaveAddSignalDlgConf&) const = default;
};

struct CWaveNoiseDlgConf {
  double m_dAmplitude = 0.1;
  void serialize(CArchive& ar);
  bool operator==(const CWaveNoiseDlgConf&) const = default;
};

// Mono to stereo has 3 modes, stereo to mono 4; the count is not stored.
struct CWaveChannelFormatDlgConf {
  explicit CWaveChannelFormatDlgConf(int32_t modeCount = 4) : m_nModeCount(modeCount) {}
  int32_t m_nMode = 0;
  void serialize(CArchive& ar);
  bool operator==(const CWaveChannelFormatDlgConf&) const = default;

 private:
  int32_t m_nModeCount;
};

// Paste modes: before, after, replace, mix.
struct CWavePasteDlgConf {
  int32_t m_nMode = 0;
  double m_dOldFactor = 0.0;
  double m_dPasteFactor = 1.0;
  int32_t m_nOverflow = overflowClip;
  void serialize(CArchive& ar);
  bool operator==(const CWavePasteDlgConf&) const = default;
};

// new left = a L + b R, new right = c L + d R.
struct CWaveChannelMixDlgConf {
  double m_dA = 1.0, m_dB = 0.0, m_dC = 0.0, m_dD = 1.0;
  int32_t m_nOverflow = overflowClip;
  void serialize(CArchive& ar);
  bool operator==(const CWaveChannelMixDlgConf&) const = default;
};

class CWaveViewSettings {
 public:
  static constexpr int32_t memberCount = 9;

  // Archive: int32 member count (9), then the members in index order.
  // Loading starts from defaults and reads the first min(count, 9) members.
  void serialize(CArchive& ar);
  bool operator==(const CWaveViewSettings&) const = default;

  CWaveExportDlgConf m_export;
  CWaveVolumeDlgConf m_volume;
  CWaveDCOffsetDlgConf m_dcOffset;
  CWaveAddSignalDlgConf m_addSignal;
  CWaveNoiseDlgConf m_noise;
  CWaveChannelFormatDlgConf m_monoToStereo{3};
  CWaveChannelFormatDlgConf m_stereoToMono{4};
  CWavePasteDlgConf m_paste;
  CWaveChannelMixDlgConf m_channelMix;

 private:
  void serializeMember(CArchive& ar, int index);
};
