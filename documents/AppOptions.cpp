/*
 * Archives the option records and forces loaded values into their ranges. Each serialize uses one
 * field list for both directions and passes the version first; when storing, that is the current
 * version, so all fields are written. The sound, transform and misc records reset themselves to
 * defaults once the version is read, take the fields that version has and finish with clamp. The
 * lab record only passes its fields through.
 */
#include "documents/AppOptions.h"

#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

namespace {

void clampInt(int32_t& v, int32_t lo, int32_t hi) { v = std::clamp(v, lo, hi); }
void clampBool(int32_t& v) { v = v != 0 ? 1 : 0; }
// std::clamp would let NaN through, so non-finite values take the fallback. For the window
// duration, 50 becomes 10, but infinity becomes 0.1.
void clampDouble(double& v, double lo, double hi, double fallback) {
  v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace

bool isToneSampleRate(int32_t rate) {
  // Tries 44100, 22050 and 11025, then stops because 11025 is odd. 48000 is therefore refused, and
  // clamp replaces it with 22050.
  for (int32_t r = 44100;; r /= 2) {
    if (r == rate) return true;
    if (r % 2 != 0 || r / 2 < 10000) return false;
  }
}

void CSoundOptions::serialize(CArchive& ar) {
  int32_t v = version;
  ar.io(v);
  // The reset makes fields that an older version lacks take their defaults instead of keeping the
  // object's previous values.
  if (ar.IsLoading()) *this = CSoundOptions();
  ar.io(m_waveDevice);
  ar.io(m_nWaveAttenuation);
  ar.io(m_midiDevice);
  ar.io(m_nMidiVolume);
  ar.io(m_nMidiChannel);
  ar.io(m_nWaveLatency);
  ar.io(m_nMidiLatency);
  ar.io(m_nTimerPeriod);
  ar.io(m_nKeyboardLatency);
  ar.io(m_nToneSampleRate);
  ar.io(m_nToneVolume);
  if (v >= 3) ar.io(m_nMetronomeVolume);
  if (v >= 2) ar.io(m_nFollowMode);
  if (ar.IsLoading()) clamp();
}

void CSoundOptions::clamp() {
  clampInt(m_nWaveAttenuation, -50, 0);
  clampInt(m_nMidiVolume, 0, 127);
  clampInt(m_nMidiChannel, 0, 15);
  clampInt(m_nWaveLatency, 50, 2000);
  clampInt(m_nMidiLatency, 0, 2000);
  clampInt(m_nTimerPeriod, 1, 500);
  clampInt(m_nKeyboardLatency, 50, 2000);
  if (!isToneSampleRate(m_nToneSampleRate)) m_nToneSampleRate = 22050;
  clampInt(m_nToneVolume, 0, 100);
  clampInt(m_nMetronomeVolume, -20, 20);
  clampInt(m_nFollowMode, 0, 1);
}

void CTransformOptions::serialize(CArchive& ar) {
  int32_t v = version;
  ar.io(v);
  if (ar.IsLoading()) *this = CTransformOptions();
  ar.io(m_nWindowMode);
  ar.io(m_nFftSize);
  ar.io(m_dWindowDuration);
  ar.io(m_dSpecSampleRate);
  ar.io(m_bImprovedFft);
  // Version 1 has two more values at the end; reading them keeps the archive in step for the next
  // record.
  if (ar.IsLoading() && v < 2) {
    int32_t droppedInt;
    double droppedDouble;
    ar >> droppedInt >> droppedDouble;
  }
  if (ar.IsLoading()) clamp();
}

void CTransformOptions::clamp() {
  clampInt(m_nWindowMode, 0, 1);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 3000 & 2999 is not,
  // so 3000 becomes 2048. The lower bound is needed because 0 and 1 would pass the bit test.
  if (m_nFftSize < 2 || m_nFftSize > 16384 || (m_nFftSize & (m_nFftSize - 1)) != 0)
    m_nFftSize = 2048;
  clampDouble(m_dWindowDuration, 0.001, 10.0, 0.1);
  clampDouble(m_dSpecSampleRate, 1.0, 10000.0, 100.0);
  clampBool(m_bImprovedFft);
}

CMiscOptions::CMiscOptions(const std::string& userFolder, double memoryMB)
    : m_userFolder(userFolder), m_memoryMB(memoryMB) {
  // An empty userFolder gives relative names without a leading slash.
  const std::string base = userFolder.empty() ? std::string() : userFolder + "/";
  m_contentCacheFolder = base + "ContentCache";
  m_undoFolder = base + "UndoCache";
  const bool large = memoryMB >= 950;
  m_bSpecUndoOnDisk = large ? 0 : 1;
  m_nUndoMemoryMB = large ? 200 : 50;
}

void CMiscOptions::serialize(CArchive& ar) {
  int32_t v = version;
  ar.io(v);
  // Folder and memory size are not archived, so the object's own values are handed on to compute
  // the defaults again.
  if (ar.IsLoading()) *this = CMiscOptions(m_userFolder, m_memoryMB);
  if (v >= 2) ar.io(m_contentCacheFolder);
  ar.io(m_bWaveUndoOnDisk);
  ar.io(m_bSpecUndoOnDisk);
  ar.io(m_nUndoMemoryMB);
  ar.io(m_nUndoDiskMB);
  ar.io(m_undoFolder);
  ar.io(m_nStereoFilterCache);
  ar.io(m_nToneBackgrCache);
  ar.io(m_bRestoreViewSettings);
  if (v >= 3) ar.io(m_bSpecWindowsMaximized);
  // The fields stand in file order, not in order of their versions; moving this line would break
  // reading.
  if (v >= 12) ar.io(m_bArrangeBesideAssistant);
  if (v >= 4) ar.io(m_bRecogPreviewLayout);
  if (v >= 7) {
    ar.io(m_nSaveHint);
    ar.io(m_nSaveHintHours);
  }
  if (v >= 10) ar.io(m_bHelpSwitchByMouse);
  // The first version that stores each flag, by index. A version 13 file has flag 6 but not flag
  // 5, which starts at 14. A new hint needs an entry here, since a missing one would be 0 and
  // match every version from 0 up.
  static constexpr int32_t hintSince[hintCount] = {5, 5, 6, 8, 11, 14, 13, 15};
  for (int i = 0; i < hintCount; ++i)
    if (v >= hintSince[i]) ar.io(m_bHintOff[i]);
  if (v >= 9) ar.io(m_bCloseCarpetDlg);
  if (ar.IsLoading()) clamp();
}

void CMiscOptions::clamp() {
  clampBool(m_bWaveUndoOnDisk);
  clampBool(m_bSpecUndoOnDisk);
  clampInt(m_nUndoMemoryMB, 1, 2000);
  clampInt(m_nUndoDiskMB, 1, 2000);
  clampInt(m_nStereoFilterCache, 100, 1000000);
  clampInt(m_nToneBackgrCache, 100, 1000000);
  clampBool(m_bRestoreViewSettings);
  clampBool(m_bSpecWindowsMaximized);
  clampBool(m_bArrangeBesideAssistant);
  clampBool(m_bRecogPreviewLayout);
  clampInt(m_nSaveHint, 0, 2);
  clampInt(m_nSaveHintHours, 1, 1000000);
  clampBool(m_bHelpSwitchByMouse);
  for (int32_t& f : m_bHintOff) clampBool(f);
  clampBool(m_bCloseCarpetDlg);
}

void CLabOptions::serialize(CArchive& ar) {
  int32_t v = version;
  ar.io(v);
  ar.io(m_n0); ar.io(m_n1); ar.io(m_n2); ar.io(m_n3); ar.io(m_n4); ar.io(m_n5);
  ar.io(m_d6);
  ar.io(m_n7); ar.io(m_n8); ar.io(m_n9);
  ar.io(m_d10); ar.io(m_d11);
  ar.io(m_n12); ar.io(m_n13);
}
