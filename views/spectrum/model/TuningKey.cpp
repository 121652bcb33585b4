// The project's tuning and key estimated from the tone carpet of the marked
// range.
#include "analysis/model/KeyRecog.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/NumericHelpers.h"
#include "framework/OutOfMemory.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>

namespace {

// Carries the arguments into the background run and the outcome back. A result of 0 is success, 1
// means no usable content, and other values are reported as cancelled; it starts at 2 so that a
// run which does not reach its calculation counts as cancelled.
struct TuningWork {
  CToneRecog* recog = nullptr;
  int channel = -1;
  int first = 0, last = 0;
  double stdPitch = 440.0;
  double deviation = 0.0;
  int result = 2;
};

struct KeyWork {
  CToneRecog* recog = nullptr;
  int channel = -1;
  int first = 0, last = 0;
  int count = 3;
  std::vector<CKeyInfo> keys;
  std::vector<double> scores;
  int result = 2;
};

// Success is 1 in the return value but 0 in result. detectTuning goes by result, which also keeps
// the reason of a failure.
int detectTuningBackgr(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<TuningWork*>(arg);
  w->result = w->recog->calcStdPitchFrq(w->channel, w->first, w->last, &w->stdPitch, &w->deviation, prot);
  return w->result == 0 ? 1 : 0;
}

int detectKeyBackgr(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<KeyWork*>(arg);
  w->result = w->recog->calcKey(w->channel, w->first, w->last, w->count, w->keys, w->scores, prot);
  // A run that names no key found nothing to take.
  if (w->result == 0 && w->keys.empty()) w->result = 1;
  return w->result == 0 ? 1 : 0;
}

const char* const kCancelled = "Vorgang wurde abgebrochen.";

}  // namespace

// One shared object, made on the first call. Where a hook is unset no question is asked: the
// tuning is applied as found, or the first key of the list is taken.
CSpectrumViewHooks& spectrumViewHooks() {
  static CSpectrumViewHooks hooks;
  return hooks;
}

namespace {

// The carpet range of the marked range, inside the recogniser's samples;
// false when the recogniser cannot be set up (told to the user).
bool prepare(CSpectrumViewModel& m, int& first, int& last) {
  std::string error;
  if (!m.initToneRecog(&error)) {
    AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return false;
  }
  const int n = m.m_toneRecog.getNumSamples();
  // Having no samples is not a failure here: the range is left empty with last below first, and
  // the callers turn that into result 1 and its message without starting the work.
  if (n <= 0) {
    first = 0;
    last = -1;
    return true;
  }
  // The marked range may run backwards, and both ends are included. With 400 samples, a start of
  // 500 and an end of -3 give first 0 and last 399.
  first = std::clamp(std::min(m.m_rangeStart, m.m_rangeEnd), 0, n - 1);
  last = std::clamp(std::max(m.m_rangeStart, m.m_rangeEnd), 0, n - 1);
  return true;
}

}  // namespace

bool CSpectrumViewModel::detectTuning(bool withDialog) {
  if (!m_doc) return false;
  TuningWork w;
  if (!prepare(*this, w.first, w.last)) return false;
  w.recog = &m_toneRecog;
  w.channel = getSingleChannel();
  w.stdPitch = m_doc->m_dStdPitch;
  // Has to stand before the work starts, because shown() is asked afterwards whether a memory box
  // came up meanwhile.
  const COutOfMemoryBoxes memoryBoxes;
  if (w.last < w.first) w.result = 1;
  else doBackgrWork(detectTuningBackgr, &w, "", "Stimmung ermitteln...", {}, {}, nullptr, nullptr, 100);
  // After the memory box no second one.
  if (w.result != 0 && memoryBoxes.shown()) return false;
  if (w.result != 0) {
    AfxMessageBox(w.result == 1 ? "Fehler: Die Stimmung kann nicht ermittelt werden, da der markierte Bereich des "
                                  "Tonteppichs keinen Inhalt enthält. Sie müssen den Tonteppich erkennen, bevor Sie "
                                  "diese Funktion verwenden."
                                : kCancelled,
                  MB_OK | MB_ICONERROR);
    return false;
  }
  if (withDialog && spectrumViewHooks().confirmTuning && !spectrumViewHooks().confirmTuning(w.stdPitch, w.deviation))
    return false;
  applyTuning(w.stdPitch);
  return true;
}

// The undo step is made before setTuning, while the document still holds the old tuning. The value
// is rounded to three decimals, so 441.23456 is passed on as 441.235.
void CSpectrumViewModel::applyTuning(double stdPitch) {
  if (!m_doc) return;
  notifyDocViews(m_doc);
  docUndoCache().pushStep(new CSpektrumUndoTuning(m_doc, "Stimmung verändern"));
  m_doc->setTuning(roundToDecimals(stdPitch, 3));
  m_doc->setModified();
  m_doc->UpdateAllViews(nullptr, 5);
}

bool CSpectrumViewModel::detectKey(bool withDialog) {
  if (!m_doc) return false;
  KeyWork w;
  if (!prepare(*this, w.first, w.last)) return false;
  w.recog = &m_toneRecog;
  w.channel = getSingleChannel();
  const COutOfMemoryBoxes memoryBoxes;
  if (w.last < w.first) w.result = 1;
  else doBackgrWork(detectKeyBackgr, &w, "", "Tonart ermitteln...", {}, {}, nullptr, nullptr, 100);
  if (w.result != 0 && memoryBoxes.shown()) return false;
  if (w.result != 0) {
    AfxMessageBox(w.result == 1 ? "Fehler: Die Tonart kann nicht ermittelt werden, da der markierte Bereich des "
                                  "Tonteppichs keinen aussagekräftigen Inhalt enthält. Sie müssen den Tonteppich "
                                  "erkennen, bevor Sie diese Funktion verwenden."
                                : kCancelled,
                  MB_OK | MB_ICONERROR);
    return false;
  }
  // Without a dialog the first key is taken. An index outside the list, such as -1, ends the
  // command with the document unchanged.
  int choice = 0;
  if (withDialog && spectrumViewHooks().chooseKey) {
    choice = spectrumViewHooks().chooseKey(w.keys);
    if (choice < 0 || choice >= static_cast<int>(w.keys.size())) return false;
  }
  // The list cannot be empty here, since detectKeyBackgr turns an empty one into result 1.
  applyKey(w.keys[static_cast<size_t>(choice)]);
  return true;
}

// Key and alterations change under one undo step, pushed before either is touched. Mode 1 raises
// all alterations, and any other mode puts them back to the default, so earlier settings of the
// user do not survive.
void CSpectrumViewModel::applyKey(const CKeyInfo& key) {
  if (!m_doc) return;
  notifyDocViews(m_doc);
  docUndoCache().pushStep(new CSpektrumUndoNotation(m_doc, "Tonart/Alteration verändern"));
  m_doc->m_notationConfig.key = key.toMusicKey();
  if (key.mode == 1) m_doc->m_notationConfig.alterations.setAllRaised();
  else m_doc->m_notationConfig.alterations.setDefault();
  m_doc->setModified();
  m_doc->UpdateAllViews(nullptr, 79);
}

void CSpectrumViewModel::OnDetectTuning() {
  setViewMode(1, -1);
  if (ensureMarkedRange()) detectTuning(true);
}

// The view mode is switched first, so ensureMarkedRange already works in the new mode; without a
// range nothing is estimated.
void CSpectrumViewModel::OnDetectKey() {
  setViewMode(1, -1);
  if (ensureMarkedRange()) detectKey(true);
}
