#pragma once
#include "framework/OutOfMemory.h"
#include "platform/NotifyTarget.h"

#include <cstdint>
#include <functional>
#include <string>

class CBackgrWorkProt;
class CBackgrWorkDlg;

// Posted by the worker thread when the worker has returned: wParam its
// result, lParam 0.
constexpr unsigned WM_BACKGRWORK_DONE = WM_APP + 8;

// Non-zero for success, 0 for failure or a honoured stop.
using BackgrWorker = std::function<int(void* arg, CBackgrWorkProt* prot)>;
// Events of a custom progress dialog: 0 initialised (param 0), 1 painted
// (param: the QPainter* of the dialog), 2 link clicked (param: the link id),
// 3 ending (param 1 success, 0 failure).
enum : int { BW_EVENT_INIT = 0, BW_EVENT_PAINT = 1, BW_EVENT_LINK = 2, BW_EVENT_END = 3 };
using BackgrWorkCallback =
    std::function<void(CBackgrWorkDlg* dlg, int event, intptr_t param, void* data)>;
// Builds the controls of a custom progress dialog: the progress bar ctl1001,
// the percent text ctl1002, the Cancel button ctl2 and, when wanted, the
// close check box ctl1003.
using BackgrWorkTemplate = std::function<void(CBackgrWorkDlg* dlg)>;

struct BackgrWorkRequest {
  BackgrWorker worker;
  void* arg = nullptr;
  std::string cancelQuestion;
  std::string description;
  BackgrWorkTemplate customTemplate;
  BackgrWorkCallback callback;
  void* callbackData = nullptr;
  int* closeFlag = nullptr;
  int minIntervalMs = 100;
};

// Runs background work. The program installs the progress dialog; without
// one the worker runs on the calling thread and reports to no window.
class IBackgrWorkService {
 public:
  virtual ~IBackgrWorkService() = default;
  // True when the worker succeeded (and the user closed the dialog).
  virtual bool run(const BackgrWorkRequest& request) = 0;
};

// How a worker ended when an exception left it: a failure the guard tells
// (memory or a thread ran out, a size fault: failureCauseOf), or another
// failure with its text.
struct BackgrWorkFailure {
  FailureCause cause = FailureCause::none;
  std::string error;
  bool failed() const { return cause != FailureCause::none || !error.empty(); }
};
// Runs the request's worker; an exception that leaves it is taken into
// failure and counts as failure (0): it must never end the worker's thread,
// and with it the program. For the services.
int runBackgrWorker(const BackgrWorkRequest& request, CBackgrWorkProt* prot, BackgrWorkFailure& failure) noexcept;
// The German box for a failure (none for none). On the user-interface
// thread, after the work, inside the command that ran it: a failure of
// failureCauseOf asks the command watch as the guard does (the work may have
// changed the project before it failed) and counts as the guard's box.
void reportBackgrWorkFailure(const BackgrWorkFailure& failure);

IBackgrWorkService& backgrWorkService();
// Null restores the service without a window.
void setBackgrWorkService(IBackgrWorkService* service);

// Runs the worker while a modal progress dialog shows its progress and lets
// the user cancel; true when the worker returned non-zero. A null worker is
// fatal.
bool doBackgrWork(BackgrWorker worker, void* arg, const std::string& cancelQuestion,
                  const std::string& description, BackgrWorkTemplate customTemplate,
                  BackgrWorkCallback callback, void* callbackData, int* closeFlag,
                  int minIntervalMs);
