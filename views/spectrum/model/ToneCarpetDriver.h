#pragma once
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"

#include <atomic>
#include <functional>

class CSpectrumViewModel;
class CSpektrumDok;
class CToneRecog;

// The state of one tone-carpet computation, shared by the controlling
// worker and the carpet workers; it lives on the stack of calcToneCarpet.
struct CCarpetWorkParam {
  CSpektrumDok* document = nullptr;
  CToneRecog* recogniser = nullptr;
  // 0 restore (the whole spectrum, accepted indices only), 1 range.
  int mode = 1;
  int first = 0;
  int last = -1;
  // Threads to start (0: one per processor) and how many did start.
  int threads = 0;
  int workerCount = 0;
  std::atomic<bool> changed{false};
  std::atomic<bool> abort{false};
  // Replaces the recogniser's column computation (tests count with it);
  // abort is the computation's flag.
  std::function<void(int index, const std::atomic<bool>& abort)> computeColumn;
  // The progress protocol's clock, when set.
  CBackgrWorkProt::Clock clock;
};

// What the window supplies to a computation: the progress dialog (template
// 193 and its hook) and the "close after computing" flag. Tests leave the
// dialog out and may replace the column computation and the clock.
struct CCarpetRunOptions {
  BackgrWorkTemplate dialogTemplate;
  BackgrWorkCallback dialogHook;
  void* hookData = nullptr;
  int* closeFlag = nullptr;
  int threads = 0;
  std::function<void(int index, const std::atomic<bool>& abort)> computeColumn;
  CBackgrWorkProt::Clock clock;
};

// Computes the tone carpet of the view's document. mode 0 restores the
// whole spectrum (first and last ignored), mode 1 computes first..last.
// True when it was computed completely; a refusal, a cancel or a failed
// store has told the user why.
bool calcToneCarpet(CSpectrumViewModel& view, int mode, int first, int last, const CCarpetRunOptions& options = {});

// The controlling worker of a computation (arg: CCarpetWorkParam): 1 when
// every index was handed out and finished, 0 when cancelled. Never returns
// before every carpet worker has ended.
int runCarpetWorkers(void* arg, CBackgrWorkProt* prot);

// One index of a computation, on a carpet worker; nothing once the
// computation is cancelled. The flags are read and written under the
// document's lock.
void carpetWorkerColumn(CCarpetWorkParam& work, int index);

// Takes over the cached carpet of first..last.
void acceptCarpetSegment(CSpectrumViewModel& view, int first, int last);

// Deletes the carpet of first..last after asking; returns the answer.
int deleteCarpetRange(CSpectrumViewModel& view, int first, int last);

// Whether the document's carpet misses columns that it once had (accepted
// but not in the cache), so that opening it recomputes them.
bool carpetNeedsRestore(const CSpektrumDok& doc);

// The progress dialog's minimum interval between two reports.
constexpr int kCarpetProgressIntervalMs = 100;
