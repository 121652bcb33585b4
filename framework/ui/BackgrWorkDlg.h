#pragma once
#include "framework/BackgrWork.h"
#include "framework/ui/BaseDialog.h"
#include "framework/ui/QtNotifyTarget.h"

#include <atomic>
#include <string>
#include <thread>

// The modal progress dialog of background work: it starts the worker on a
// thread of its own when it first shows, shows the reported percent, takes
// cancel requests (after an optional question) and ends only when the
// worker's result has arrived.
class CBackgrWorkDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CBackgrWorkDlg(const BackgrWorkRequest& request);
  ~CBackgrWorkDlg() override;

  int getPercent() const { return m_percent; }
  bool isCancelRequested() const { return m_cancelRequested.load(); }
  // The worker succeeded and the dialog waits for "Schließen".
  bool isFinishedWaiting() const { return m_finished; }
  // How an exception ended the worker, none when none did.
  const BackgrWorkFailure& getWorkerFailure() const { return m_failure; }

  void accept() override;
  void reject() override;
  // Ignored until the worker's result has arrived.
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void onLinkClicked(int linkId) override;

 private:
  LRESULT onMessage(unsigned msg, WPARAM wParam, LPARAM lParam);
  void showPercent();
  void onCancel();
  void startWorker();
  void end(int code, int success);
  void notifyCallback(int event, intptr_t param);

  BackgrWorkRequest m_request;
  bool m_customTemplate;
  int m_percent = 0;
  std::atomic<bool> m_cancelRequested{false};
  std::atomic<bool> m_questionOpen{false};
  // The worker's result, set as it ends, for a "done" that never arrives.
  std::atomic<int> m_workerResult{0};
  std::atomic<bool> m_workerEnded{false};
  bool m_finished = false;
  bool m_resultArrived = false;
  bool m_started = false;
  BackgrWorkFailure m_failure;
  QtNotifyTarget m_notify;
  std::thread m_thread;
};

// The standard controls: "Bitte warten", the description (ctl1000), the
// progress bar (ctl1001), the percent (ctl1002) and "Abbrechen" (ctl2).
void buildStandardBackgrWorkLayout(CBackgrWorkDlg* dlg);

// The program's background-work service: the progress dialog above.
class QtBackgrWorkService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest& request) override;
};
