/*
 * Carries out the editing commands on a wave document: clipboard, range operations, properties,
 * undo, export and the step to a spectrum. A changing command first checks its range, then creates
 * an EditCommand, which warns the views, records an undo step and only then touches the samples;
 * finish() marks the document, redraws and shows the collected messages. Commands that change the
 * length treat all channels alike, because both pools are indexed with the same positions. Ranges
 * include their end sample, and commands that move or remove samples also correct the caller's
 * range.
 */
#include "documents/WaveEdit.h"

#include "audio/PitchMath.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "documents/WaveUndo.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <vector>

namespace {

// String literals, so EditCommand can keep bare pointers to them until finish() shows them.
constexpr const char* kScaledRangeMsg =
    "Das Signal im ausgewählten Bereich wurde skaliert, so dass der Maximalbetrag wieder 1 ist.";
constexpr const char* kClippedRangeMsg =
    "Das Signal im ausgewählten Bereich wurde begrenzt (abgeschnitten), so dass der Maximalbetrag wieder 1 ist.";
constexpr const char* kScaledPoolMsg =
    "Das Signal des gesamten Wave-Pools wurde skaliert, so dass der Maximalbetrag wieder 1 ist.";

// Channel 0 stands for all channels, since they share one length; without a first pool the size is
// 0.
int poolSize(const CWaveDok& doc) { return doc.m_pPool[0] ? doc.m_pPool[0]->getSize() : 0; }

// The range lies inside the pool and names channels the document has.
bool rangeFits(const CWaveDok& doc, const CWaveEditRange& r) {
  // The end is inclusive: in a pool of 100 samples the last valid end is 99. Whether the range is
  // active is not tested here; commands that need a selection ask hasSelection() themselves.
  const int n = poolSize(doc);
  return waveHasSamples(doc) && r.firstChan >= 0 && r.firstChan <= r.lastChan && r.lastChan < doc.m_nNumChan &&
         r.start >= 0 && r.start <= r.end && r.end < n;
}

// One changing command: the views hear of the change first; the undo steps
// it records warn at most once; the end marks the document and shows the
// messages collected on the way. A command that runs out of memory after
// its step was recorded leaves the pool as far as it got, which that step
// takes back: marked modified, the views told.
class EditCommand {
 public:
  explicit EditCommand(CWaveDok& doc) : m_doc(doc) {
    // No message may need memory once the samples change.
    m_messages.reserve(3);
    notifyDocViews(&doc);
  }
  // Acts only when a step was recorded but neither finish() nor done() was reached, as when an
  // exception unwinds the command. A refusal before record() therefore leaves the document
  // unmarked. Exceptions are caught because one leaving a destructor would end the program.
  ~EditCommand() {
    if (m_finished || !m_changing) return;
    try {
      m_doc.setModifiedAndCheck(true);
      m_doc.UpdateAllViews(nullptr);
    } catch (...) {
      // Already on the way out of a failed command; the next update redraws.
    }
  }
  EditCommand(const EditCommand&) = delete;
  EditCommand& operator=(const EditCommand&) = delete;

  // Stores the step; when it cannot be stored the document has no older
  // steps any more, and the cache has told the user why.
  bool record(CUndoStep* step) {
    // Set whether or not the step can be stored, since the commands go on to change the pool in
    // both cases.
    m_changing = true;
    return docUndoCache().pushStep(step);
  }

  void message(const char* text) {
    // Stays within the reserved room, so push_back never allocates; a message beyond it would be
    // dropped.
    if (m_messages.size() < m_messages.capacity()) m_messages.push_back(text);
  }

  // For a command that marks the document and tells the views itself.
  void done() { m_finished = true; }

  void finish() {
    // Set first, so that the destructor does not repeat the work if an update below throws. The
    // messages come last, when the views have already been told of the new samples.
    m_finished = true;
    m_doc.setModifiedAndCheck(true);
    m_doc.UpdateAllViews(nullptr);
    for (const char* m : m_messages) AfxMessageBox(m, MB_ICONINFORMATION);
  }

 private:
  CWaveDok& m_doc;
  bool m_changing = false;
  bool m_finished = false;
  std::vector<const char*> m_messages;
};

// Dereferences without a test: the caller must know that the pool exists, as a mono document may
// have no second one.
CWavePool& editPool(CWaveDok& doc, int c) { return *doc.m_pPool[c]; }

// The overflow handling of volume, paste-mix and channel mix.
void handleOverflow(CWaveDok& doc, int first, int last, int mode, EditCommand& cmd) {
  // Works on every channel of the document, not just the shown ones. Stereo scaling passes both
  // pools in one call, while clipping goes channel by channel.
  if (mode == overflowScale) {
    bool scaled;
    if (doc.m_nNumChan == 1) {
      scaled = editPool(doc, 0).scaleToFitRange(first, last, 0);
    } else {
      CWavePool* pools[2] = {doc.m_pPool[0].get(), doc.m_pPool[1].get()};
      scaled = scaleToFitStereoRange(pools, first, last, 0);
    }
    if (scaled) cmd.message(kScaledRangeMsg);
    return;
  }
  bool clipped = false;
  // The call stands before the ||, because otherwise a clipped first channel would make the loop
  // skip the second.
  for (int c = 0; c < doc.m_nNumChan; ++c) clipped = editPool(doc, c).clipRange(first, last, 0) || clipped;
  if (clipped) cmd.message(kClippedRangeMsg);
}

bool poolExceedsOne(CWaveDok& doc) {
  // The same calls as in scalePoolToFit with 1 in place of 0. addAndFit relies on this form only
  // reporting, because it still wants to undo the addition after a true result.
  if (doc.m_nNumChan == 1) return editPool(doc, 0).scaleToFit(1);
  CWavePool* pools[2] = {doc.m_pPool[0].get(), doc.m_pPool[1].get()};
  return scaleToFitStereo(pools, 1);
}

bool scalePoolToFit(CWaveDok& doc) {
  if (doc.m_nNumChan == 1) return editPool(doc, 0).scaleToFit(0);
  CWavePool* pools[2] = {doc.m_pPool[0].get(), doc.m_pPool[1].get()};
  return scaleToFitStereo(pools, 0);
}

// DC offset, added signal and noise: added to the shown channels of the
// range; a pool that then exceeds magnitude 1 is scaled as a whole, with an
// undo step over the whole pool so that one undo restores everything.
bool addAndFit(CWaveDok& doc, const CWaveEditRange& r, const std::string& title,
               const std::function<void(CWavePool&)>& add) {
  if (!rangeFits(doc, r)) return false;
  EditCommand cmd(doc);
  const auto addToShown = [&] {
    for (int c = r.firstChan; c <= r.lastChan; ++c) add(editPool(doc, c));
  };
  // The first try records only the shown channels of the range, which is enough as long as the
  // pool need not be scaled.
  const bool recorded = cmd.record(new CWaveUndoSamples(&doc, title, r.firstChan, r.lastChan, r.start, r.end));
  addToShown();
  bool scaled = false;
  // With no step stored there is nothing to keep restorable, so the pool is scaled at once.
  if (!recorded) {
    scaled = scalePoolToFit(doc);
  } else if (poolExceedsOne(doc)) {
    // Scaling changes samples outside the recorded range, so the addition is undone and repeated
    // under a wider step: for a range 100..199 in a pool of 1000 samples, the new step covers
    // 0..999 of all channels. If the undo fails, the added signal stays and the history is
    // cleared, as the narrow step could not take back the scaling.
    if (docUndoCache().undo(&doc)) {
      cmd.record(new CWaveUndoSamples(&doc, title, 0, doc.m_nNumChan - 1, 0, poolSize(doc) - 1));
      addToShown();
    } else {
      docUndoCache().clearDoc(&doc);
    }
    scaled = scalePoolToFit(doc);
  }
  if (scaled) cmd.message(kScaledPoolMsg);
  cmd.finish();
  return true;
}

}  // namespace

bool waveHasSamples(const CWaveDok& doc) {
  // A mono document may have no second pool at all.
  const int n = poolSize(doc);
  // Stereo needs two pools of equal length, because the commands use one index for both. A mono
  // document is accepted whatever its second pool holds.
  return doc.m_nNumChan >= 1 && doc.m_nNumChan <= 2 && n > 0 &&
         (doc.m_nNumChan == 1 || (doc.m_pPool[1] && doc.m_pPool[1]->getSize() == n));
}

// ---- Clipboard ----

namespace {
// The shown channels of the marked range as clipboard content, built aside.
CWaveClipboard copyOfRange(const CWaveDok& doc, const CWaveEditRange& range) {
  // The caller must have checked the range; the pools are taken here without a test.
  std::vector<const CWavePool*> pools;
  for (int c = range.firstChan; c <= range.lastChan; ++c) pools.push_back(doc.m_pPool[c].get());
  return CWaveClipboard::copyOf(pools, range.start, range.end);
}
}  // namespace

bool waveCopy(const CWaveDok& doc, const CWaveEditRange& range, CWaveClipboard& clip) {
  if (!range.hasSelection() || !rangeFits(doc, range)) return false;
  // The copy is complete before clip is assigned, so a failed allocation leaves the old clipboard
  // content.
  clip = copyOfRange(doc, range);
  return true;
}

bool waveCut(CWaveDok& doc, CWaveEditRange& range, CWaveClipboard& clip) {
  if (!range.hasSelection() || !rangeFits(doc, range)) return false;
  // The clipboard takes the samples only once they have left the pool.
  CWaveClipboard copied = copyOfRange(doc, range);
  const int n = poolSize(doc);
  int first = range.start;
  // With the whole pool marked, all samples are copied but the first one stays: of 1000 samples,
  // 1..999 are removed. A pool of a single sample is copied only, and the false result tells that
  // the document did not change.
  if (first == 0 && range.end == n - 1) {
    // The pool never becomes empty.
    if (n == 1) {
      clip = std::move(copied);
      return false;
    }
    first = 1;
  }
  EditCommand cmd(doc);
  cmd.record(new CWaveUndoCutPaste(&doc, "Pool-Signal ausschneiden", 0, doc.m_nNumChan - 1, first, range.end, 0));
  // Removes from hidden channels too, although only the shown ones were copied; otherwise the
  // channels would differ in length.
  for (int c = 0; c < doc.m_nNumChan; ++c) editPool(doc, c).removeSamples(first, range.end);
  clip = std::move(copied);
  range.active = false;
  cmd.finish();
  return true;
}

bool wavePasteCheck(const CWaveDok& doc, const CWaveEditRange& range, const CWaveClipboard& clip) {
  // An active range is enough, as inserting needs only a position. wavePaste does not repeat the
  // tests of rate and channel format below, so this check has to come first; false means refused
  // or cancelled by the user.
  if (!clip.m_hasContent || !range.active || !rangeFits(doc, range)) return false;
  if (clip.m_sampleRate != doc.m_pPool[0]->getSampleRate()) {
    AfxMessageBox("Einfügen nicht möglich, da das Signal in der Zwischenablage eine andere Sample-Rate als der "
                  "aktuelle Wave-Pool besitzt.",
                  MB_ICONERROR);
    return false;
  }
  const int shown = range.shownChannels();
  if (clip.m_channelCount == 2 && shown == 1) {
    AfxMessageBox("Einfügen nicht möglich, da das Signal in der Zwischenablage Stereo-Format besitzt, der aktuelle "
                  "Wave-Pool (bzw. dessen momentane Anzeige) aber Mono ist.",
                  MB_ICONERROR);
    return false;
  }
  if (clip.m_channelCount == 1 && shown == 2 &&
      AfxMessageBox("Warnung: Das Signal in der Zwischenablage liegt nur im Mono-Format vor und wird, wenn Sie "
                    "fortfahren, gleichermaßen in beide Stereokanäle des aktuellen Wave-Pools eingefügt.",
                    MB_OKCANCEL | MB_ICONWARNING) != IDOK)
    return false;
  return true;
}

bool wavePaste(CWaveDok& doc, CWaveEditRange& range, const CWaveClipboard& clip, const CWavePasteDlgConf& conf) {
  if (!clip.m_hasContent || !range.active || !rangeFits(doc, range) || conf.m_nMode < 0 || conf.m_nMode > 3)
    return false;
  const int m = clip.getSampleCount();
  const int clipChannels = std::clamp(static_cast<int>(clip.m_channelCount), 1, 2);
  if (m <= 0 || static_cast<int>(clip.m_codes[clipChannels - 1].size()) != m) return false;
  // Mixing needs a range; without one the dialog never offers it.
  if (conf.m_nMode == 3 && !range.hasSelection()) return false;
  // A mono clipboard feeds both shown channels: for the second one, min(1, 0) picks codes 0 again.
  const auto source = [&](int shownIndex) -> const std::vector<uint16_t>& {
    return clip.m_codes[std::min(shownIndex, clipChannels - 1)];
  };
  EditCommand cmd(doc);
  if (conf.m_nMode == 3) {
    // Covers all channels, because the overflow handling below may change hidden ones as well.
    cmd.record(new CWaveUndoSamples(&doc, "Pool-Signal einfügen", 0, doc.m_nNumChan - 1, range.start, range.end));
    for (int c = range.firstChan; c <= range.lastChan; ++c) {
      const std::vector<uint16_t>& codes = source(c - range.firstChan);
      CWavePool& p = editPool(doc, c);
      for (int k = 0; k <= range.end - range.start; ++k) {
        // The range sets the length: a shorter clipboard is continued with zeros, so the old
        // signal there is still multiplied by its factor, and a longer one is cut off.
        const double in = k < m ? CWaveClipboard::decodeSample(codes[static_cast<size_t>(k)]) : 0.0;
        p[range.start + k] = static_cast<float>(conf.m_dPasteFactor * in + conf.m_dOldFactor * p[range.start + k]);
      }
    }
    handleOverflow(doc, range.start, range.end, conf.m_nOverflow, cmd);
  } else {
    // Mode 0 inserts before the range, 1 behind it and 2 replaces it. For the range 100..199 that
    // gives at = 100, 200 and 100, with lastRemoved = 99, 199 and 199. A lastRemoved of at - 1
    // means that nothing is removed.
    const int at = conf.m_nMode == 1 ? range.end + 1 : range.start;
    const int lastRemoved = conf.m_nMode == 2 ? range.end : at - 1;
    // Every channel gets its room before any changes, so that the channels
    // never differ in length.
    const size_t grown = static_cast<size_t>(poolSize(doc) - (lastRemoved - at + 1) + m);
    for (int c = 0; c < doc.m_nNumChan; ++c) editPool(doc, c).getSamples().reserve(grown);
    cmd.record(new CWaveUndoCutPaste(&doc, "Pool-Signal einfügen", 0, doc.m_nNumChan - 1, at, lastRemoved, m));
    for (int c = 0; c < doc.m_nNumChan; ++c) {
      CWavePool& p = editPool(doc, c);
      if (lastRemoved >= at) p.removeSamples(at, lastRemoved);
      p.insertSamples(at, m);
    }
    // The gap was opened in every channel, but only the shown ones receive the clipboard samples.
    for (int c = range.firstChan; c <= range.lastChan; ++c) {
      const std::vector<uint16_t>& codes = source(c - range.firstChan);
      CWavePool& p = editPool(doc, c);
      for (int k = 0; k < m; ++k) p[at + k] = static_cast<float>(CWaveClipboard::decodeSample(codes[k]));
    }
    // Marks the pasted samples, wherever the mode has put them.
    range.active = true;
    range.start = at;
    range.end = at + m - 1;
  }
  cmd.finish();
  return true;
}

bool waveCrop(CWaveDok& doc, CWaveEditRange& range) {
  if (!range.hasSelection() || !rangeFits(doc, range)) return false;
  EditCommand cmd(doc);
  cmd.record(new CWaveUndoCrop(&doc, "Auf Bereich beschneiden", 0, doc.m_nNumChan - 1, range.start, range.end));
  for (int c = 0; c < doc.m_nNumChan; ++c) editPool(doc, c).cropToRange(range.start, range.end);
  // The kept samples now begin at index 0: a crop to 100..199 leaves the range 0..99.
  range.active = true;
  range.start = 0;
  range.end = poolSize(doc) - 1;
  cmd.finish();
  return true;
}

// ---- Range operations ----

bool waveVolume(CWaveDok& doc, const CWaveEditRange& r, const CWaveVolumeDlgConf& conf) {
  if (!rangeFits(doc, r)) return false;
  EditCommand cmd(doc);
  // Wider than the loop below, which scales only the shown channels, because handleOverflow can
  // change the others too.
  cmd.record(new CWaveUndoSamples(&doc, "Lautstärke", 0, doc.m_nNumChan - 1, r.start, r.end));
  for (int c = r.firstChan; c <= r.lastChan; ++c) editPool(doc, c).scaleRange(r.start, r.end, conf.m_dFactor);
  handleOverflow(doc, r.start, r.end, conf.m_nOverflow, cmd);
  cmd.finish();
  return true;
}

bool waveChannelMix(CWaveDok& doc, const CWaveEditRange& r, const CWaveChannelMixDlgConf& conf) {
  if (doc.m_nNumChan != 2 || !rangeFits(doc, r)) return false;
  EditCommand cmd(doc);
  cmd.record(new CWaveUndoSamples(&doc, "Stereokanäle abmischen", 0, 1, r.start, r.end));
  // Works on both channels whatever the range shows. Both old values are read before either is
  // written, since the right result needs the old left one. With all four factors 0.5, the values
  // 0.8 and 0.2 give 0.5 in both channels.
  CWavePool& left = editPool(doc, 0);
  CWavePool& right = editPool(doc, 1);
  for (int i = r.start; i <= r.end; ++i) {
    // The old values as the clipboard's codes hold them.
    const double l = CWaveClipboard::decodeSample(CWaveClipboard::encodeSample(left[i]));
    const double rr = CWaveClipboard::decodeSample(CWaveClipboard::encodeSample(right[i]));
    left[i] = static_cast<float>(conf.m_dA * l + conf.m_dB * rr);
    right[i] = static_cast<float>(conf.m_dC * l + conf.m_dD * rr);
  }
  handleOverflow(doc, r.start, r.end, conf.m_nOverflow, cmd);
  cmd.finish();
  return true;
}

bool waveSignalReset(CWaveDok& doc, const CWaveEditRange& r) {
  if (!rangeFits(doc, r)) return false;
  EditCommand cmd(doc);
  // Zeroing cannot raise a magnitude, so no overflow handling follows and a step over the shown
  // channels is enough.
  cmd.record(new CWaveUndoSamples(&doc, "Signal Reset", r.firstChan, r.lastChan, r.start, r.end));
  for (int c = r.firstChan; c <= r.lastChan; ++c) editPool(doc, c).zeroRange(r.start, r.end);
  cmd.finish();
  return true;
}

bool waveAddDCOffset(CWaveDok& doc, const CWaveEditRange& r, const CWaveDCOffsetDlgConf& conf) {
  const double dc = conf.m_dValue;
  return addAndFit(doc, r, "DC-Anteil hinzufügen", [&](CWavePool& p) {
    // A wave of frequency 0 without modulation stays at one phase, so it adds a constant; the
    // offset goes in as the amplitude.
    p.addSignalInRange(r.start, r.end, waveSine, 0.0, dc, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0);
  });
}

bool waveAddSignal(CWaveDok& doc, const CWaveEditRange& r, const CWaveAddSignalDlgConf& s) {
  const WaveShapeFunc shape = waveShapeByNumber(s.m_nShape);
  // Besides unknown numbers, shapes above 2 are refused even if a function exists for them.
  if (!shape || s.m_nShape > 2) return false;
  // Converted once out here, because the lambda runs for each shown channel and again after an
  // overflow.
  const double phase = degToRad(s.m_dPhase), amPhase = degToRad(s.m_dAMPhase), fmPhase = degToRad(s.m_dFMPhase);
  return addAndFit(doc, r, "Signal hinzufügen", [&](CWavePool& p) {
    if (s.m_nShape != 0) {
      p.addSignalInRange(r.start, r.end, shape, s.m_dFrequency, s.m_dAmplitude, phase, s.m_dAMAmplitude,
                         s.m_dAMFrequency, amPhase, s.m_dFMAmplitude, s.m_dFMFrequency, fmPhase);
      return;
    }
    // Shape 0 is a sum of sines. At 100 Hz, amplitude 0.6, three harmonics and m_bDecreasing, it
    // adds 100 Hz at 0.6, 200 Hz at 0.3 and 300 Hz at 0.2. Multiplying the phase by k shifts all
    // harmonics by the same time, and the FM amplitude grows with the frequency, so the relative
    // deviation stays equal.
    for (int k = 1; k <= s.m_nHarmonics; ++k) {
      const double div = s.m_bDecreasing ? k : 1.0;
      p.addSignalInRange(r.start, r.end, waveSine, k * s.m_dFrequency, s.m_dAmplitude / div, k * phase,
                         s.m_dAMAmplitude / div, s.m_dAMFrequency, amPhase, k * s.m_dFMAmplitude, s.m_dFMFrequency,
                         fmPhase);
    }
  });
}

bool waveAddNoise(CWaveDok& doc, const CWaveEditRange& r, const CWaveNoiseDlgConf& conf) {
  return addAndFit(doc, r, "Rauschen hinzufügen",
                   [&](CWavePool& p) { p.addNoise(r.start, r.end, conf.m_dAmplitude); });
}

// ---- Properties ----

CWavePoolProps waveGetProperties(const CWaveDok& doc) {
  CWavePoolProps p;
  // 0 stands for mono and 1 for stereo; the clamp keeps a document without channels at 0.
  p.channelFormat = std::clamp(doc.m_nNumChan - 1, 0, 1);
  p.size = poolSize(doc);
  p.sampleRate = doc.m_pPool[0] ? doc.m_pPool[0]->getSampleRate() : 22050;
  p.stdPitch = doc.m_dStdPitch;
  p.srcName = doc.m_strSrcName;
  p.srcFolder = doc.m_strSrcFolder;
  p.srcTime = doc.m_srcTime;
  p.deriveMode = doc.m_nDeriveMode;
  return p;
}

bool waveSetProperties(CWaveDok& doc, const CWavePoolProps& props, int mode) {
  if (!waveHasSamples(doc) || props.size < 1 || props.sampleRate < 1 || props.channelFormat < 0 ||
      props.channelFormat > 1)
    return false;
  const int oldChannels = doc.m_nNumChan;
  const int newChannels = props.channelFormat + 1;
  const bool changesChannels = newChannels != oldChannels;
  // The mode counts only when the number of channels changes: 0..3 for the way to mono, 0..2 for
  // the way to stereo.
  if (changesChannels && (mode < 0 || mode > (newChannels == 1 ? 3 : 2))) return false;
  // The views stop playing before the pools are touched: reserving below
  // may move the samples the player reads.
  EditCommand cmd(doc);
  // The channel change and its undo work on the second pool, which a mono
  // document keeps small.
  if (!doc.m_pPool[1]) {
    doc.m_pPool[1] = std::make_unique<CWavePool>();
    doc.m_pPool[1]->setSize(10);
  }
  const int oldSize = poolSize(doc);
  const int oldRate = doc.m_pPool[0]->getSampleRate();

  int deriveMode = doc.m_nDeriveMode;
  // Worked out before anything changes, as it compares with the old size and rate. A new size or
  // rate, or a change to stereo, ends the link to the file. A pool taken whole and then mixed down
  // keeps the mode, so mode 2 is stored as 2. If only the standard pitch changes, the old value
  // stays.
  if (!doc.m_strSrcName.empty()) {
    const bool sameSamples = props.size == oldSize && props.sampleRate == oldRate;
    if (!sameSamples) deriveMode = -1;
    else if (changesChannels && newChannels == 1)
      deriveMode = deriveMode == CWaveDok::kWholeFile ? mode : -1;
    else if (changesChannels) deriveMode = -1;
  }

  // A size the memory cannot hold is refused before anything changes.
  try {
    // Takes in both pools whenever either the old or the new format is stereo. On failure no step
    // has been recorded yet, so the return leaves the document unmarked.
    for (int c = 0; c < std::max(oldChannels, newChannels); ++c) editPool(doc, c).getSamples().reserve(props.size);
  } catch (const std::exception&) {
    AfxMessageBox(fmt::format("Fehler: Für einen Wave-Pool von {} Samples reicht der Arbeitsspeicher nicht.",
                              props.size),
                  MB_ICONERROR);
    return false;
  }
  cmd.record(new CWaveUndoProperties(&doc, "Eigenschaften", newChannels, props.size, changesChannels ? mode : 0));
  // Only the existing channels are resized here; a new second channel gets its size and rate from
  // the left one below.
  for (int c = 0; c < oldChannels; ++c) {
    editPool(doc, c).setSize(props.size);
    editPool(doc, c).setSampleRate(props.sampleRate);
  }
  if (changesChannels && newChannels == 1) {
    CWavePool& left = editPool(doc, 0);
    const CWavePool& right = editPool(doc, 1);
    for (int i = 0; i < props.size; ++i)
      left[i] = static_cast<float>(getWavePoolStToMoSample(&left, &right, mode, i));
  } else if (changesChannels) {
    CWavePool& left = editPool(doc, 0);
    CWavePool& right = editPool(doc, 1);
    // Mode 0 puts the mono signal into both channels, 1 leaves the right one silent and 2 the left
    // one.
    if (mode == 1) {
      right.setSampleRate(left.getSampleRate());
      right.setSize(left.getSize());
      right.zeroAll();
    } else {
      right = left;
      if (mode == 2) left.zeroAll();
    }
  }
  doc.m_nNumChan = newChannels;
  if (newChannels == 1) {
    // The unused second pool shrinks to a small remainder and gives its memory back.
    editPool(doc, 1).setSize(10);
    editPool(doc, 1).getSamples().shrink_to_fit();
  }
  doc.m_dStdPitch = props.stdPitch;
  // finish() would break the derivation and overwrite the mode worked out above, so the document
  // is marked here with false instead.
  cmd.done();
  doc.setModifiedAndCheck(false);
  doc.m_nDeriveMode = deriveMode;
  doc.UpdateAllViews(nullptr);
  return true;
}

// ---- Undo ----

bool waveUndo(CWaveDok& doc) {
  if (docUndoCache().undo(&doc)) return true;
  AfxMessageBox(docUndoCache().getLastError(), MB_OK | MB_ICONERROR);
  return false;
}

namespace {
std::string undoTitle(const CWaveDok& doc) {
  const std::string t = docUndoCache().getUndoText(&doc);
  // The cache returns an empty text when it has no step to name; menu and tooltip then show this
  // one.
  return t.empty() ? "Nicht möglich" : t;
}
}  // namespace

// The & marks the access key and the tab sets off the shortcut, which only a menu understands; the
// tooltip does without both.
std::string waveUndoMenuText(const CWaveDok& doc) { return "&Rückgängig: " + undoTitle(doc) + "\tStrg+Z"; }

std::string waveUndoToolTip(const CWaveDok& doc) { return "Rückgängig: " + undoTitle(doc) + " [Strg+Z]"; }

// ---- Marked range in seconds ----

void waveRangeToSeconds(const CWaveDok& doc, const CWaveEditRange& range, double& start, double& end) {
  if (!range.active || !waveHasSamples(doc)) {
    // Both values at -DBL_MAX say that there is no range.
    start = end = -DBL_MAX;
    return;
  }
  const double p = doc.m_pPool[0]->getSamplePeriod();
  // Six decimals are fine enough to find the sample again: at 22050 Hz, sample 1 becomes 0.000045
  // s, and 0.000045 * 22050 = 0.99 rounds back to 1. The end is the time of the last marked
  // sample, not of the one after it.
  start = roundToDecimals(range.start * p, 6);
  end = roundToDecimals(range.end * p, 6);
}

void waveRangeFromSeconds(const CWaveDok& doc, double start, double end, CWaveEditRange& range) {
  if (!waveHasSamples(doc)) return;
  const double p = doc.m_pPool[0]->getSamplePeriod();
  const int last = poolSize(doc) - 1;
  // Seconds up to 1e6 at rates up to 100000 exceed an int: clamp first.
  const auto toSample = [&](double s) { return static_cast<int>(std::clamp(std::round(s / p), 0.0, double(last))); };
  range.active = true;
  range.start = toSample(start);
  range.end = toSample(end);
}

// ---- Leaving the pool ----

bool waveExport(const CWaveDok& doc, const std::string& path, const CWaveExportDlgConf& conf) {
  std::string error;
  if (!waveHasSamples(doc)) {
    error = "Fehler: Der Wave-Pool enthält keine Samples.";
  } else if (saveWavePoolsToWaveFile(doc.m_pPool[0].get(), doc.m_nNumChan == 2 ? doc.m_pPool[1].get() : nullptr,
                                     path, conf.m_nSampleWidth == 0 ? 0 : 1, error) == 1) {
    AfxMessageBox("Export erfolgreich durchgeführt.", MB_ICONINFORMATION);
    return true;
  }
  AfxMessageBox(error, MB_ICONERROR);
  return false;
}

CSpektrumDok* waveMakeSpectrum(CWaveDok& doc, const CWaveEditRange& range, bool rangeOnly) {
  if (!waveHasSamples(doc)) return nullptr;
  // Without rangeOnly a marked range is ignored and the whole pool is used, up to the inclusive
  // index size - 1.
  if (rangeOnly) {
    if (!range.hasSelection() || !rangeFits(doc, range)) return nullptr;
    return docContentCache().createNewSpectrum(&doc, range.start, range.end, true, true, -1, 0);
  }
  return docContentCache().createNewSpectrum(&doc, 0, poolSize(doc) - 1, true, false, -1, 0);
}
