/*
 * Packs a worker and its settings into a request and hands it to the installed service, or to an
 * inline one that runs it on the calling thread. The inline path goes through runBackgrWorker,
 * which turns an escaping exception into a BackgrWorkFailure, and then through
 * reportBackgrWorkFailure, which shows it.
 */
#include "framework/BackgrWork.h"

#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "platform/MessageService.h"

#include <atomic>

namespace {
// Reports as the dialog does, so that a command sees a failed worker the
// same way on either service.
class InlineBackgrWorkService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest& r) override {
    BackgrWorkFailure failure;
    int result = 0;
    {
      // The protocol lives only in this block, so it is gone before a failure box can open.
      CBackgrWorkProt prot(r.minIntervalMs);
      result = runBackgrWorker(r, &prot, failure);
    }
    reportBackgrWorkFailure(failure);
    return result != 0;
  }
};

InlineBackgrWorkService g_inlineService;
// Null selects g_inlineService. The pointer is not owned, so an installed service must outlive its
// use here.
std::atomic<IBackgrWorkService*> g_service{nullptr};
}  // namespace

int runBackgrWorker(const BackgrWorkRequest& r, CBackgrWorkProt* prot, BackgrWorkFailure& failure) noexcept {
  try {
    return r.worker(r.arg, prot);
  } catch (const std::exception& ex) {
    failure.cause = causeToTell(ex);
    if (failure.cause == FailureCause::none) {
      // Copying the text can itself throw; in this noexcept function a second exception would end
      // the process, so it becomes a memory failure.
      try {
        failure.error = ex.what();
      } catch (...) {
        failure.cause = FailureCause::memory;
      }
    }
  } catch (...) {
    try {
      failure.error = "Unbekannter Fehler";
    } catch (...) {
      failure.cause = FailureCause::memory;
    }
  }
  return 0;
}

void reportBackgrWorkFailure(const BackgrWorkFailure& failure) {
  // The cause takes precedence over the text; with neither, no box appears.
  if (failure.cause != FailureCause::none) reportCaughtFailure(failure.cause);
  else if (!failure.error.empty()) AfxMessageBox("Fehler: " + failure.error, MB_OK | MB_ICONERROR);
}

IBackgrWorkService& backgrWorkService() {
  IBackgrWorkService* s = g_service.load();
  return s ? *s : g_inlineService;
}

void setBackgrWorkService(IBackgrWorkService* service) { g_service.store(service); }

bool doBackgrWork(BackgrWorker worker, void* arg, const std::string& cancelQuestion,
                  const std::string& description, BackgrWorkTemplate customTemplate,
                  BackgrWorkCallback callback, void* callbackData, int* closeFlag,
                  int minIntervalMs) {
  // Caught here because calling an empty std::function would throw inside the run and look like an
  // ordinary worker failure.
  if (!worker) fatalError("doBackgrWork - No worker function specified");
  BackgrWorkRequest r;
  r.worker = std::move(worker);
  r.arg = arg;
  r.cancelQuestion = cancelQuestion;
  r.description = description;
  r.customTemplate = std::move(customTemplate);
  r.callback = std::move(callback);
  r.callbackData = callbackData;
  r.closeFlag = closeFlag;
  r.minIntervalMs = minIntervalMs;
  return backgrWorkService().run(r);
}
