/*
 * Turns the values the properties dialog returns into one undoable change of the project. The
 * command edits a copy of the current values, asks for the channel format and the release of the
 * recovery file while cancelling still leaves the spectrum untouched, then records the undo step
 * before the first change. After that it applies length, rate, channel count, pitch and phase
 * settings in this order, each helper keeping spectra, tone table and carpet in step. A guard
 * object covers the stretch between recording and the final view update, so that an exception
 * there still reaches the views.
 */
#include "views/spectrum/model/SpectrumPropsCommand.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/UndoCache.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

namespace {

// The properties step also keeps what its own archive does not: fixed bar
// lines and chord symbols cut at the new end, the notes' MIDI pitches of a
// transposition, the changed-sample and carpet flags, and the times of the
// samples a new length re-times (a new rate has the archive keep them).
// They go back in the apply, with the rest of the step.
class CUndoSpectrumProps : public CSpektrumUndoSpecProps {
 public:
  // Must be built before the project changes: the lists, flags, pitches and times are copied from
  // the document as it stands.
  CUndoSpectrumProps(CSpektrumDok* doc, const std::string& title, int newChan, int newLen, double newRate,
                     double newPitch, bool saveVoices, int stereoMode)
      : CSpektrumUndoSpecProps(doc, title, newChan, newLen, newRate, newPitch, saveVoices, stereoMode, 0),
        m_barLines(doc->m_fixedBarLines),
        m_chords(doc->m_chordSymbols),
        m_changed{doc->m_changedSamples[0], doc->m_changedSamples[1]},
        m_carpetComputed(doc->m_carpetComputed) {
    const CToneTable& table = *doc->toneTable();
    for (int i = 0; i < table.getNumNotes(); ++i) m_midiPitches.push_back(table.getNote(i)->midiPitch);
    const int oldLen = doc->getNumSamples();
    // The exact comparison works because the command passes the spectrum's own rate when the rate
    // stays. Only samples present at both lengths are kept: from 500 to 300 samples that is 300
    // times, from 500 to 800 it is 500.
    if (newLen != oldLen && newRate == doc->m_pSpectrum[0]->getSampleRate())
      for (int c = 0; c < doc->m_nNumChan; ++c) {
        const CWaveSpectrum& spec = *doc->m_pSpectrum[c];
        const int kept = std::min({newLen, oldLen, spec.getSampleCount()});
        m_times[c].reserve(static_cast<size_t>(std::max(kept, 0)));
        for (int s = 0; s < kept; ++s) m_times[c].push_back(spec.getSample(s).getTime());
      }
  }

 protected:
  // The base class goes first, since the loops below run over the notes and samples it leaves.
  // Both loops also stop at the end of the saved values, so a differing count writes nothing out
  // of range.
  void applyState(CSpektrumDok& doc) noexcept override {
    CSpektrumUndoSpecProps::applyState(doc);
    doc.m_fixedBarLines.swap(m_barLines);
    doc.m_chordSymbols.swap(m_chords);
    doc.m_changedSamples[0].swap(m_changed[0]);
    doc.m_changedSamples[1].swap(m_changed[1]);
    doc.m_carpetComputed.swap(m_carpetComputed);
    CToneTable& table = *doc.toneTable();
    for (int i = 0; i < table.getNumNotes() && i < static_cast<int>(m_midiPitches.size()); ++i)
      table.getNote(i)->midiPitch = m_midiPitches[static_cast<size_t>(i)];
    for (int c = 0; c < 2; ++c) {
      CWaveSpectrum& spec = *doc.m_pSpectrum[c];
      for (int s = 0; s < spec.getSampleCount() && s < static_cast<int>(m_times[c].size()); ++s)
        spec.getSample(s).setTime(m_times[c][static_cast<size_t>(s)]);
    }
  }

 private:
  std::vector<CFixedBarLine> m_barLines;
  std::vector<CChordSymbolEntry> m_chords;
  std::vector<uint8_t> m_changed[2];
  std::vector<uint8_t> m_carpetComputed;
  // One entry per note, matched by its index in the tone table.
  std::vector<uint8_t> m_midiPitches;
  // Per channel; empty when the length stays or the rate changes, and then the apply sets no
  // times.
  std::vector<double> m_times[2];
};

// Without a settings hook, or when it returns null, the static record still remembers the chosen
// mode until the program ends.
CSpektrumSettings& settingsRecord() {
  static CSpektrumSettings fallback;
  const auto& get = spectrumPropsHooks().settings;
  CSpektrumSettings* s = get ? get() : nullptr;
  return s ? *s : fallback;
}

void waitCursor(bool on) {
  if (const auto& w = spectrumPropsHooks().waitCursor) w(on);
}

// Tones that run from before the new end into it.
void deleteCrossingTones(CToneTable& table, int newLen) {
  // At or beyond the table's end there is no sample newLen to look at, so nothing can cross it.
  if (newLen <= 0 || newLen >= table.getNumSamples()) return;
  // Removing a tone may change the cells of this sample, so the scan starts over with a fresh
  // reference after each removal and ends when a pass finds none.
  for (bool again = true; again;) {
    again = false;
    const CToneTableSample& first = table.getSample(newLen);
    for (int c = 0; c < first.getNumTones(); ++c) {
      // A cell without a predecessor starts at newLen itself and so does not cross the cut.
      if (first.cells[static_cast<size_t>(c)].prev < 0) continue;
      int s0 = 0, c0 = 0;
      table.findToneStart(newLen, c, &s0, &c0);
      table.removeTone(s0, c0, nullptr);
      again = true;
      break;
    }
  }
}

// With a new length of 100, a box starting at 100 goes and one from 90 to 120 ends at 100.
void cutBoxes(std::vector<CSpektrumDok::BoxLists>& family, int newLen) {
  for (auto& profile : family)
    for (auto& list : profile) {
      std::erase_if(list, [newLen](const CSpecBoxHandle& h) { return h.first >= newLen; });
      for (CSpecBoxHandle& h : list) h.end = std::min(h.end, newLen);
    }
}

// An empty vector stays empty; otherwise added samples get 0.
void resizeFlags(std::vector<uint8_t>& flags, int n) {
  if (!flags.empty()) flags.resize(static_cast<size_t>(n), 0);
}

// Crossing tones go first, while the table still has the samples behind the new end. The same
// function serves for growing and for going back to the old length.
void applySize(CSpektrumDok& doc, int newLen) {
  deleteCrossingTones(*doc.toneTable(), newLen);
  doc.m_pToneCarpet->setNumSamples(newLen);
  doc.toneTable()->setNumSamples(newLen);
  for (int c = 0; c < doc.m_nNumChan; ++c) {
    doc.m_pSpectrum[c]->setSampleCount(newLen);
    doc.m_pSpectrum[c]->setSampleTimes(0, -1);
    resizeFlags(doc.m_changedSamples[c], newLen);
  }
  resizeFlags(doc.m_carpetComputed, newLen);
  cutBoxes(doc.m_freqBoxes, newLen);
  cutBoxes(doc.m_toneBoxes, newLen);
  std::erase_if(doc.m_fixedBarLines, [newLen](const CFixedBarLine& b) { return b.sample >= newLen; });
  for (std::vector<float>& curve : doc.m_rhythmCurves)
    if (!curve.empty()) curve.resize(static_cast<size_t>(newLen), 0.0f);
  std::erase_if(doc.m_chordSymbols, [newLen](const CChordSymbolEntry& e) { return e.position >= newLen; });
}

// A longer size that memory cannot hold goes back to the old one, which
// needs none: no part of the project stays at another length.
void applySizeWhole(CSpektrumDok& doc, int oldLen, int newLen) {
  try {
    applySize(doc, newLen);
  } catch (const std::bad_alloc&) {
    if (newLen > oldLen) applySize(doc, oldLen);
    // Thrown on so that the command stops and its guard tells the views.
    throw;
  }
}

// A command that runs out of memory after its step was recorded leaves the
// project as far as it got, which the step takes back: modified, the views
// told.
class PropsInProgress {
 public:
  explicit PropsInProgress(CSpektrumDok& doc) : m_doc(doc) {}
  // Runs during stack unwinding, where a second exception would end the program; hence the
  // catch-all.
  ~PropsInProgress() {
    if (m_done) return;
    try {
      m_doc.setModified();
      m_doc.UpdateAllViews(nullptr, 72);
      waitCursor(false);
    } catch (...) {
    }
  }
  PropsInProgress(const PropsInProgress&) = delete;
  PropsInProgress& operator=(const PropsInProgress&) = delete;
  void done() { m_done = true; }

 private:
  CSpektrumDok& m_doc;
  bool m_done = false;
};

// Runs before a format change, so the document's channel count still tells whether the phases are
// corrected as a pair or alone.
void applyRate(CSpektrumDok& doc, double rate) {
  for (int c = 0; c < doc.m_nNumChan; ++c) {
    doc.m_pSpectrum[c]->setSampleRate(rate);
    doc.m_pSpectrum[c]->setSampleTimes(0, -1);
  }
  if (doc.m_nNumChan == 2) {
    CWaveSpectrum* pair[2] = {doc.m_pSpectrum[0].get(), doc.m_pSpectrum[1].get()};
    correctPhasesStereoRange(pair, 1, doc.getNumSamples() - 1, doc.m_nPhaseCorrMode, doc.m_nPhaseCorrParam);
  } else {
    doc.m_pSpectrum[0]->correctAllPhases(doc.m_nPhaseCorrMode, doc.m_nPhaseCorrParam);
  }
}

// One point of both channels as one: 0 mean, 1 left, 2 right, 3 difference.
CSpecPoint mergePoint(const CSpecPoint& l, const CSpecPoint& r, int mode) {
  if (mode == 1) return l;
  if (mode == 2) return r;
  // std::polar is undefined for a negative magnitude, hence the lower bound of 0.
  const std::complex<double> a = std::polar(std::max(decodeLevel(l.amplCode), 0.0), decodeRange8(1, l.phaseCode));
  const std::complex<double> b = std::polar(std::max(decodeLevel(r.amplCode), 0.0), decodeRange8(1, r.phaseCode));
  const std::complex<double> m = mode == 3 ? a - b : (a + b) * 0.5;
  CSpecPoint out = l;
  out.amplCode = encodeLevel(std::abs(m));
  out.phaseCode = encodePhase(std::arg(m));
  return out;
}

// Both spectrum objects must exist, even for a mono project, as both are dereferenced here.
void applyFormat(CSpektrumDok& doc, int newChan, int mode) {
  CWaveSpectrum& left = *doc.m_pSpectrum[0];
  CWaveSpectrum& right = *doc.m_pSpectrum[1];
  const int n = left.getSampleCount();
  if (newChan == 2) {
    right.copyFormat(left);
    right.setSampleCount(n);
    for (int s = 0; s < n; ++s) {
      CSpecSample& l = left.getSample(s);
      CSpecSample& r = right.getSample(s);
      // The copy comes before the resets: in mode 2 the left sample is emptied, and the right one
      // has to hold its points by then.
      r = l;
      if (mode == 1) r.resetPoints(1, 0, 0);
      if (mode == 2) l.resetPoints(1, 0, 0);
    }
    right.setSampleTimes(0, -1);
    if (!doc.m_changedSamples[0].empty()) doc.m_changedSamples[1] = doc.m_changedSamples[0];
    for (int s = 0; s < doc.m_pToneCarpet->getNumSamples(); ++s) doc.m_pToneCarpet->getSample(s).convertToStereo(mode);
  } else {
    // Merges into the left channel in place, as far as both channels have samples and points.
    for (int s = 0; s < n && s < right.getSampleCount(); ++s) {
      auto& lp = left.getSample(s).getPoints();
      const auto& rp = right.getSample(s).getPoints();
      for (size_t i = 0; i < lp.size() && i < rp.size(); ++i) lp[i] = mergePoint(lp[i], rp[i], mode);
    }
    // Shrunk only after the merge has read it.
    right.setSampleCount(10);
    doc.m_changedSamples[1].clear();
    for (int s = 0; s < doc.m_pToneCarpet->getNumSamples(); ++s) doc.m_pToneCarpet->getSample(s).convertToMono(mode);
  }
  CToneTable& table = *doc.toneTable();
  for (int s = 0; s < table.getNumSamples(); ++s)
    for (CTableTone& cell : table.getSample(s).cells) {
      if (newChan == 2) cell.convertToStereo(mode);
      else cell.convertToMono(mode);
    }
  // Document, carpet and tone table each hold a channel count; the three must agree.
  doc.m_nNumChan = newChan;
  doc.m_pToneCarpet->setNumChan(newChan);
  table.setNumChan(newChan);
}

}  // namespace

CSpectrumPropsHooks& spectrumPropsHooks() {
  static CSpectrumPropsHooks hooks;
  return hooks;
}

CSpectrumPropsValues currentSpectrumProps(const CSpektrumDok& doc) {
  CSpectrumPropsValues v;
  v.format = doc.m_nNumChan == 2 ? 1 : 0;
  v.size = doc.getNumSamples();
  v.sampleRate = roundToDecimals(doc.m_pSpectrum[0]->getSampleRate(), 6);
  v.stdPitch = doc.m_dStdPitch;
  // Parameters 0 to 3 become -1 to 2, and mode 1 takes the free value -2. The end of the command
  // reverses this.
  v.phaseCorr = doc.m_nPhaseCorrMode == 1 ? -2 : doc.m_nPhaseCorrParam - 1;
  v.recoveryLinked = doc.m_bContentOutside != 0;
  v.recoveryPath = doc.m_strRecoveryPath;
  return v;
}

bool spectrumPropertiesCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  const CSpectrumPropsHooks& hooks = spectrumPropsHooks();
  if (!doc || !doc->m_pSpectrum[0] || !hooks.properties) return false;
  const CSpectrumPropsValues old = currentSpectrumProps(*doc);
  CSpectrumPropsValues v = old;
  if (!hooks.properties(*doc, v)) return false;

  const int oldChan = doc->m_nNumChan, newChan = v.format == 1 ? 2 : 1;
  const int oldLen = old.size, newLen = std::max(v.size, 1);
  const double oldRate = doc->m_pSpectrum[0]->getSampleRate();
  // The dialog shows a rounded rate, so it is compared with the rounded old one. A rate of 1000/3
  // appears as 333.333333; left alone, the exact value stays instead of the rounded one.
  const double newRate = std::abs(v.sampleRate - old.sampleRate) > 0.0001 ? v.sampleRate : oldRate;
  const bool pitchChanged = std::abs(v.stdPitch - old.stdPitch) > 0.001;
  const double newPitch = pitchChanged ? v.stdPitch : doc->m_dStdPitch;
  // A transposition counts only together with a new standard pitch.
  const int transpose = pitchChanged ? v.transpose : 0;
  const bool pathChanged = v.recoveryLinked && v.recoveryPath != old.recoveryPath;

  int formatMode = 0;
  if (newChan != oldChan) {
    CSpektrumSettings& settings = settingsRecord();
    CSpektrumChannelFormatDlgConf& conf = newChan == 1 ? settings.m_toMono : settings.m_toStereo;
    int mode = conf.m_nMode;
    if (!hooks.channelFormat || !hooks.channelFormat(newChan == 1, mode)) return false;
    // Remembered at once, even if the release of the recovery file is refused below.
    conf.m_nMode = mode;
    formatMode = mode;
  }

  bool released = false;
  const bool unlinked = old.recoveryLinked && !v.recoveryLinked;
  // A new format, length or rate cannot keep the recovery binding; refusing its release cancels
  // the whole command.
  if (doc->m_bContentOutside && (newChan != oldChan || newLen != oldLen || newRate != oldRate || unlinked)) {
    // "Verweis löschen" asked already in the dialog.
    if (!view.releaseRestoreFileBinding(!unlinked)) return false;
    released = true;
  }
  // Giving up the link alone already changed the project, but needs no step here.
  if (newChan == oldChan && newLen == oldLen && newRate == oldRate && !pitchChanged &&
      v.phaseCorr == old.phaseCorr && !pathChanged)
    return released;

  waitCursor(true);
  notifyDocViews(doc);
  docUndoCache().pushStep(new CUndoSpectrumProps(doc, CSpectrumViewModel::appendRecoveryDeletedNote("Eigenschaften", released),
                                                 newChan, newLen, newRate, newPitch, transpose != 0, formatMode));
  PropsInProgress applying(*doc);
  // Length and rate come before the format: a new right channel then copies a left one already cut
  // and re-timed, and a merge meets two channels treated alike.
  if (newLen != oldLen) applySizeWhole(*doc, oldLen, newLen);
  if (newRate != oldRate) applyRate(*doc, newRate);
  if (newChan != oldChan) applyFormat(*doc, newChan, formatMode);
  if (pitchChanged) {
    doc->setTuning(newPitch);
    if (transpose != 0) {
      doc->m_notationConfig.key.transpose(transpose);
      CToneTable& table = *doc->toneTable();
      for (int i = 0; i < table.getNumNotes(); ++i) {
        CToneNote* note = table.getNote(i);
        // The sum is an int, so it cannot wrap before the clamp: 22 - 5 gives 21, 107 + 3 gives
        // 108. Clamping loses the original pitch, which is why the undo step stores pitches
        // instead of transposing back.
        note->midiPitch = static_cast<uint8_t>(std::clamp(note->midiPitch + transpose, 21, 108));
      }
      for (CChordSymbolEntry& e : doc->m_chordSymbols) e.symbol.transpose(transpose);
    }
  }
  if (v.phaseCorr == -2) {
    doc->m_nPhaseCorrMode = 1;
    doc->m_nPhaseCorrParam = 0;
  } else {
    doc->m_nPhaseCorrMode = 2;
    doc->m_nPhaseCorrParam = v.phaseCorr + 1;
  }
  if (pathChanged) doc->m_strRecoveryPath = v.recoveryPath;
  // Recomputed once bar lines and chord symbols have their final state, and still under the guard.
  doc->calcBeatList();
  doc->calcChordList();
  applying.done();
  doc->setModified();
  // 72 is 64 plus bit 8, which tells the views that the standard pitch did not change.
  doc->UpdateAllViews(nullptr, pitchChanged ? 64 : 72);
  waitCursor(false);
  return true;
}
