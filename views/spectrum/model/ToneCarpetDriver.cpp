#include "views/spectrum/model/ToneCarpetDriver.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/OutOfMemory.h"
#include "framework/UndoCache.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kHintCarpetSegments = 47;

const char* const kChangedSamplesText =
    "Der Tonteppich im gewünschten Bereich kann nicht direkt berechnet werden, da der Bereich Samples enthält, "
    "deren Spektruminhalt gegenüber dem Originalzustand (Wiederherstellungs-Wave-Datei) verändert wurden.\n\n"
    "Anleitung, um den Tonteppich dennoch zu berechnen: Erzeugen Sie ein neues Spektrum, das die gleiche "
    "Wiederherstellungsdatei verwendet, berechnen Sie den Tonteppich dort und speichern Sie die Datei ab (-> "
    "Speicherung des Tonteppichs im Cache). Anschließend wird der Tonteppich dann bei einer 'Berechnung' in der "
    "aktuellen Datei aus dem Cache übernommen.";
const char* const kCancelledText =
    "Die Berechnung des Tonteppichs wurde abgebrochen und ist unvollständig. Die unvollständigen Bereiche können "
    "Sie zu jeder Zeit nachberechnen.";
const char* const kDeleteQuestion =
    "Sind Sie sicher, dass Sie den Tonteppich im markierten Bereich löschen möchten?";

// The per-index flags cover the carpet, whatever the file held.
void sizeCarpetFlags(CSpektrumDok& doc) {
  const size_t n = static_cast<size_t>(std::max(doc.m_pToneCarpet->getNumSamples(), 0));
  if (doc.m_carpetComputed.size() < n) doc.m_carpetComputed.resize(n, 0);
  if (doc.m_carpetCached.size() < n) doc.m_carpetCached.resize(n, 0);
}

bool sampleChanged(const CSpektrumDok& doc, size_t i) {
  for (int c = 0; c < doc.m_nNumChan && c < 2; ++c) {
    const auto& changed = doc.m_changedSamples[c];
    if (i < changed.size() && changed[i]) return true;
  }
  return false;
}

// What follows every computation and every refusal: segments, undo cache,
// the views.
void finishCarpetChange(CSpektrumDok& doc, bool markModified) {
  doc.updateCarpetSegments();
  docUndoCache().notifySteps(&doc, 1, 0);
  if (markModified) doc.setModified();
  doc.UpdateAllViews(nullptr, kHintCarpetSegments);
}

}  // namespace

void carpetWorkerColumn(CCarpetWorkParam& work, int i) {
  // An index handed out after the cancel is left alone: the computation
  // ends with the columns that were running when it came.
  if (work.abort.load(std::memory_order_acquire)) return;
  CSpektrumDok& doc = *work.document;
  const auto compute = [&] {
    if (work.computeColumn) work.computeColumn(i, work.abort);
    else work.recogniser->calcCarpet(i, &doc.m_lock);
    work.changed.store(true, std::memory_order_relaxed);
  };
  if (!doc.m_bContentOutside) {
    compute();
    return;
  }
  // Each index is handed out once, so its bytes have one writer; the views
  // read them while they paint, under the document's lock
  // (CSpektrumDok::isCarpetComputed), so they are read and written under it
  // too. The column's cells are swapped in before its flags are set.
  const size_t s = static_cast<size_t>(i);
  bool computed = false, cached = false;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.m_lock);
    computed = doc.m_carpetComputed[s] != 0;
    cached = doc.m_carpetCached[s] != 0;
  }
  if (work.mode != 1 && !computed) return;
  if (!cached) compute();
  std::lock_guard<std::recursive_mutex> lock(doc.m_lock);
  doc.m_carpetCached[s] = 1;
  doc.m_carpetComputed[s] = 1;
}

int runCarpetWorkers(void* arg, CBackgrWorkProt* prot) {
  auto& work = *static_cast<CCarpetWorkParam*>(arg);
  if (work.clock && prot) prot->setClock(work.clock);
  work.changed = false;
  work.abort = false;
  CCarpetWorkers workers;
  workers.start([&work](int i) { carpetWorkerColumn(work, i); }, work.first, work.last, work.threads);
  work.workerCount = workers.getThreadCount();
  const int total = std::max(work.last - work.first + 1, 0);
  int result = 1;
  // Woken by the last worker's end, so a short range does not wait out a
  // polling period; the protocol keeps reports apart by its interval.
  while (!workers.waitFor(std::chrono::milliseconds(kCarpetProgressIntervalMs))) {
    // Indices handed out, not those finished.
    const double fraction = total > 0 ? static_cast<double>(workers.getHandedOutCount()) / total : 1.0;
    if (prot && !prot->setProgress(fraction)) {
      work.abort = true;
      workers.stop();
      result = 0;
      break;
    }
  }
  workers.wait();
  return result;
}

bool calcToneCarpet(CSpectrumViewModel& view, int mode, int first, int last, const CCarpetRunOptions& options) {
  CSpektrumDok* doc = view.document();
  if (!doc || !doc->m_pToneCarpet) return false;
  const int n = doc->m_pToneCarpet->getNumSamples();
  if (mode == 0) {
    first = 0;
    last = n - 1;
  }
  // The workers write per-index flags: the range stays inside the carpet.
  first = std::max(first, 0);
  last = std::min(last, n - 1);
  std::string error;
  if (!view.initToneRecog(&error)) {
    AfxMessageBox(error, MB_ICONERROR);
    return false;
  }
  notifyDocViews(doc);
  if (mode != 0) docUndoCache().announceChange(doc);
  if (doc->m_bContentOutside) {
    sizeCarpetFlags(*doc);
    if (!doc->m_bCarpetChanged && !doc->loadCarpetFromCache()) {
      finishCarpetChange(*doc, true);
      return false;
    }
    sizeCarpetFlags(*doc);
    // The cache's carpet belongs to the unchanged sound: no column computed
    // from changed content may join it.
    for (int i = first; i <= last; ++i) {
      const size_t s = static_cast<size_t>(i);
      const bool computes = mode == 1 || doc->m_carpetComputed[s];
      if (computes && !doc->m_carpetCached[s] && sampleChanged(*doc, s)) {
        AfxMessageBox(kChangedSamplesText);
        finishCarpetChange(*doc, true);
        return false;
      }
    }
  }

  CCarpetWorkParam work;
  work.document = doc;
  work.recogniser = &view.m_toneRecog;
  work.mode = mode;
  work.first = first;
  work.last = last;
  work.threads = options.threads;
  work.computeColumn = options.computeColumn;
  work.clock = options.clock;
  // An empty cancel question: "Abbrechen" stops without asking.
  const COutOfMemoryBoxes memoryBoxes;
  bool ok = doBackgrWork(runCarpetWorkers, &work, "", "", options.dialogTemplate, options.dialogHook,
                         options.hookData, options.closeFlag, kCarpetProgressIntervalMs);
  // After the memory box no second one.
  if (!ok && !memoryBoxes.shown()) AfxMessageBox(kCancelledText, MB_ICONINFORMATION);
  if (doc->m_bContentOutside && work.changed) doc->m_bCarpetChanged = 1;
  finishCarpetChange(*doc, mode != 0);
  if (mode == 0 && !doc->storeCarpetCache(2)) ok = false;
  return ok;
}

void acceptCarpetSegment(CSpectrumViewModel& view, int first, int last) {
  CSpektrumDok* doc = view.document();
  if (!doc || !doc->m_pToneCarpet) return;
  CWaitCursor wait;
  notifyDocViews(doc);
  docUndoCache().announceChange(doc);
  sizeCarpetFlags(*doc);
  const int n = static_cast<int>(doc->m_carpetComputed.size());
  for (int i = std::max(first, 0); i <= last && i < n; ++i) doc->m_carpetComputed[static_cast<size_t>(i)] = 1;
  doc->updateCarpetSegments();
  doc->setModified();
  doc->UpdateAllViews(nullptr, kHintCarpetSegments);
}

int deleteCarpetRange(CSpectrumViewModel& view, int first, int last) {
  const int answer = AfxMessageBox(kDeleteQuestion, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  CSpektrumDok* doc = view.document();
  if (answer != IDYES || !doc || !doc->m_pToneCarpet) return answer;
  CWaitCursor wait;
  notifyDocViews(doc);
  docUndoCache().announceChange(doc);
  const int n = doc->m_pToneCarpet->getNumSamples();
  first = std::max(first, 0);
  last = std::min(last, n - 1);
  if (!doc->m_bContentOutside) {
    {
      std::lock_guard<std::recursive_mutex> lock(doc->m_lock);
      for (int i = first; i <= last; ++i) doc->m_pToneCarpet->getSample(i).clear();
    }
    docUndoCache().notifySteps(doc, 1, 0);
  } else {
    // The cache keeps its columns; the project just stops using them.
    sizeCarpetFlags(*doc);
    for (int i = first; i <= last; ++i) doc->m_carpetComputed[static_cast<size_t>(i)] = 0;
  }
  doc->updateCarpetSegments();
  doc->setModified();
  doc->UpdateAllViews(nullptr, kHintCarpetSegments);
  return answer;
}

bool carpetNeedsRestore(const CSpektrumDok& doc) {
  if (!doc.m_bContentOutside) return false;
  for (size_t i = 0; i < doc.m_carpetComputed.size(); ++i)
    if (doc.m_carpetComputed[i] && (i >= doc.m_carpetCached.size() || !doc.m_carpetCached[i])) return true;
  return false;
}
