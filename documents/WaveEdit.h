#pragma once
#include "framework/FileHelpers.h"
#include "records/WaveClipboard.h"
#include "records/WaveViewSettings.h"

#include <string>

class CWaveDok;
class CSpektrumDok;

// The editing commands of the wave window as operations on a wave-pool
// document and the window's marked range, without any window: each one
// tells the document's views that the content changes, records its undo
// step, changes the samples, marks the document modified and updates the
// views, then shows its messages. The dialogs that ask for the parameters
// are the caller's; these take the records the dialogs filled.
//
// A document without samples (no channel or a size of 0) is never changed.
// When an undo step cannot be stored, the document's older steps are
// dropped (they would no longer fit the changed pool) and the user is warned
// once per command that the change cannot be undone.

// The window's channels and marking the commands work on.
struct CWaveEditRange {
  // The shown channels (the display mode's channel range).
  int firstChan = 0;
  int lastChan = 0;
  // m_selActive, m_selStart, m_selEnd of the view (inclusive).
  bool active = false;
  int start = 0;
  int end = 0;

  // A marked range of at least two samples.
  bool hasSelection() const { return active && start != end; }
  int shownChannels() const { return lastChan - firstChan + 1; }
};

// One or two channels with at least one sample.
bool waveHasSamples(const CWaveDok& doc);

// ---- Clipboard ----
// Copies the shown channels of the marked range; false (nothing copied)
// without a range of two samples.
bool waveCopy(const CWaveDok& doc, const CWaveEditRange& range, CWaveClipboard& clip);
// Copies, then removes the range from every channel; a range over the whole
// pool keeps its first sample. The marking is removed. True when the pool
// changed.
bool waveCut(CWaveDok& doc, CWaveEditRange& range, CWaveClipboard& clip);
// The questions before the paste dialog: the clipboard's rate and channel
// count against the document and the shown channels. False when the paste
// cannot or shall not go on (after the message).
bool wavePasteCheck(const CWaveDok& doc, const CWaveEditRange& range, const CWaveClipboard& clip);
// Pastes by the dialog's record: modes 0..2 insert (and mark the inserted
// samples), mode 3 mixes into the range. True when the pool changed.
bool wavePaste(CWaveDok& doc, CWaveEditRange& range, const CWaveClipboard& clip, const CWavePasteDlgConf& conf);
// Keeps only the range; the marking becomes the whole pool.
bool waveCrop(CWaveDok& doc, CWaveEditRange& range);

// ---- Range operations (the caller has made sure a range is marked) ----
bool waveVolume(CWaveDok& doc, const CWaveEditRange& range, const CWaveVolumeDlgConf& conf);
// Two-channel documents only.
bool waveChannelMix(CWaveDok& doc, const CWaveEditRange& range, const CWaveChannelMixDlgConf& conf);
bool waveSignalReset(CWaveDok& doc, const CWaveEditRange& range);
bool waveAddDCOffset(CWaveDok& doc, const CWaveEditRange& range, const CWaveDCOffsetDlgConf& conf);
bool waveAddSignal(CWaveDok& doc, const CWaveEditRange& range, const CWaveAddSignalDlgConf& conf);
bool waveAddNoise(CWaveDok& doc, const CWaveEditRange& range, const CWaveNoiseDlgConf& conf);

// ---- Properties ----
// What "Eigenschaften Wave-Pool" shows and returns.
struct CWavePoolProps {
  int channelFormat = 0;  // 0 mono, 1 stereo
  int size = 1;
  int sampleRate = 22050;
  double stdPitch = 440.0;
  // Read only: the import information.
  std::string srcName;
  std::string srcFolder;
  FILETIME srcTime;
  int deriveMode = -1;
};
CWavePoolProps waveGetProperties(const CWaveDok& doc);
// Applies the properties; mode is the channel-format mode when the channel
// count changes (mono to stereo 0..2, stereo to mono 0..3).
bool waveSetProperties(CWaveDok& doc, const CWavePoolProps& props, int mode);

// ---- Undo ----
// Undoes the document's newest step; false after the message.
bool waveUndo(CWaveDok& doc);
// "&Rückgängig: <title>\tStrg+Z" ("Nicht möglich" without a step).
std::string waveUndoMenuText(const CWaveDok& doc);
// "Rückgängig: <title> [Strg+Z]", the undo button's tooltip.
std::string waveUndoToolTip(const CWaveDok& doc);

// ---- Marked range in seconds ----
// The range ends rounded to 6 decimals; both -DBL_MAX without a marking.
void waveRangeToSeconds(const CWaveDok& doc, const CWaveEditRange& range, double& start, double& end);
// The marking from seconds, each end clamped into the pool.
void waveRangeFromSeconds(const CWaveDok& doc, double start, double end, CWaveEditRange& range);

// ---- Leaving the pool ----
// Writes channel 0 (and 1 of a stereo document) as WAV through a temporary
// file; the message of success or the writer's error.
bool waveExport(const CWaveDok& doc, const std::string& path, const CWaveExportDlgConf& conf);
// A new spectrum project from the whole pool or, with rangeOnly, the range.
CSpektrumDok* waveMakeSpectrum(CWaveDok& doc, const CWaveEditRange& range, bool rangeOnly);
