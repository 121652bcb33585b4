#include "framework/BackgrWork.h"

#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"

#include <atomic>

namespace {
class InlineBackgrWorkService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot(r.minIntervalMs);
    return r.worker(r.arg, &prot) != 0;
  }
};

InlineBackgrWorkService g_inlineService;
std::atomic<IBackgrWorkService*> g_service{nullptr};
}  // namespace

IBackgrWorkService& backgrWorkService() {
  IBackgrWorkService* s = g_service.load();
  return s ? *s : g_inlineService;
}

void setBackgrWorkService(IBackgrWorkService* service) { g_service.store(service); }

bool doBackgrWork(BackgrWorker worker, void* arg, const std::string& cancelQuestion,
                  const std::string& description, BackgrWorkTemplate customTemplate,
                  BackgrWorkCallback callback, void* callbackData, int* closeFlag,
                  int minIntervalMs) {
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
