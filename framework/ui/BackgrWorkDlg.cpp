/*
 * Runs background work behind a modal dialog: the first show starts a worker thread, whose
 * progress and final result come back as messages to onMessage. Cancelling only sets a flag; the
 * dialog stays open until the result is there, since the worker uses its members. The result is
 * also kept in atomics, so a cancel click can fetch it if the message got lost. The service runs
 * the dialog, then reports a failure once the dialog is gone.
 */
#include "framework/ui/BackgrWorkDlg.h"

#include "framework/BackgrWorkProt.h"
#include "framework/ThreadStart.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

// The object names are the contract with the dialog, which finds its controls only by them. A
// custom template may leave some out, as each lookup checks for null.
void buildStandardBackgrWorkLayout(CBackgrWorkDlg* dlg) {
  dlg->setWindowTitle(QStringLiteral("Bitte warten"));
  auto* layout = new QVBoxLayout(dlg);
  auto* text = new QLabel(QStringLiteral("In Arbeit..."), dlg);
  text->setObjectName(ctlName(1000));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setMinimumHeight(2 * text->fontMetrics().lineSpacing());
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* bar = new QProgressBar(dlg);
  bar->setObjectName(ctlName(1001));
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  row->addWidget(bar, 1);
  auto* percent = new QLabel(QStringLiteral("100 %"), dlg);
  percent->setObjectName(ctlName(1002));
  // Room for the widest text keeps the bar from changing its width as the digits grow from "0 %"
  // to "100 %".
  percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(percent);
  layout->addLayout(row);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dlg);
  cancel->setObjectName(ctlName(IDCANCEL));
  // Neither default nor auto-default, so that Enter doesn't press the cancel button.
  cancel->setAutoDefault(false);
  cancel->setDefault(false);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  dlg->setMinimumWidth(380);
}

CBackgrWorkDlg::CBackgrWorkDlg(const BackgrWorkRequest& request)
    : m_request(request),
      m_customTemplate(static_cast<bool>(request.customTemplate)),
      m_notify([this](unsigned m, WPARAM w, LPARAM l) { return onMessage(m, w, l); }) {
  // The worker's "done" is made now: posting it cannot fail, and without
  // room for it the work fails before the dialog shows.
  m_notify.reserveFinalPost();
  setModal(true);
  if (m_customTemplate) {
    m_request.customTemplate(this);
  } else {
    buildStandardBackgrWorkLayout(this);
    if (!m_request.description.empty())
      if (auto* text = findChild<QLabel*>(ctlName(1000)))
        text->setText(QString::fromStdString(m_request.description));
  }
  showPercent();
  if (auto* box = findChild<QCheckBox*>(ctlName(1003))) {
    // Set before the signal is connected, so the initial state isn't written back to the flag.
    if (m_request.closeFlag) box->setChecked(*m_request.closeFlag != 0);
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      if (m_request.closeFlag) *m_request.closeFlag = on ? 1 : 0;
    });
  }
  if (auto* cancel = findChild<QAbstractButton*>(ctlName(IDCANCEL)))
    connect(cancel, &QAbstractButton::clicked, this, [this] { onCancel(); });
}

CBackgrWorkDlg::~CBackgrWorkDlg() {
  // Destroying a joinable std::thread terminates the program, and the worker still refers to this
  // object.
  if (m_thread.joinable()) m_thread.join();
}

void CBackgrWorkDlg::notifyCallback(int event, intptr_t param) {
  if (m_customTemplate && m_request.callback) m_request.callback(this, event, param, m_request.callbackData);
}

void CBackgrWorkDlg::showPercent() {
  if (auto* bar = findChild<QProgressBar*>(ctlName(1001))) bar->setValue(m_percent);
  if (auto* text = findChild<QLabel*>(ctlName(1002))) text->setText(QStringLiteral("%1 %").arg(m_percent));
}

void CBackgrWorkDlg::showEvent(QShowEvent* e) {
  CBaseDialog::showEvent(e);
  // A dialog can be shown more than once, but the worker starts only once. The init event comes
  // first, so the callback can prepare the controls before any progress arrives.
  if (m_started) return;
  m_started = true;
  notifyCallback(BW_EVENT_INIT, 0);
  startWorker();
}

void CBackgrWorkDlg::startWorker() {
  try {
    m_thread = startThread([this] {
      int result = 0;
      {
        // The inner scope destroys the progress object before the result is published.
        CBackgrWorkProt prot(&m_notify, m_request.minIntervalMs);
        result = runBackgrWorker(m_request, &prot, m_failure);
      }
      while (m_questionOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // The loop above holds the result back while the cancel question is open, so that the dialog
      // doesn't end beneath the message box. The result is stored before the flag: whoever sees
      // the flag set also reads the right result.
      m_workerResult.store(result);
      m_workerEnded.store(true);
      m_notify.postFinal(WM_BACKGRWORK_DONE, static_cast<WPARAM>(static_cast<intptr_t>(result)), 0);
    });
  } catch (const std::exception& e) {
    // No thread (no memory or no room for one more): the work fails as a
    // worker that ran out does, and the dialog ends through its loop.
    const FailureCause cause = failureCauseOf(e);
    // An exception without a cause of its own counts as a thread failure, so the cause never stays
    // none here.
    m_failure.cause = cause == FailureCause::none ? FailureCause::thread : cause;
    m_workerEnded.store(true);
    m_notify.postFinal(WM_BACKGRWORK_DONE, 0, 0);
  }
}

LRESULT CBackgrWorkDlg::onMessage(unsigned msg, WPARAM wParam, LPARAM) {
  // A progress report carries the percent in wParam; the answer is 0 once cancelling was
  // requested, otherwise 1. An unchanged percent doesn't touch the controls.
  if (msg == WM_APP + 7) {
    const int percent = static_cast<int>(wParam);
    if (percent != m_percent) {
      m_percent = percent;
      showPercent();
    }
    return m_cancelRequested.load() ? 0 : 1;
  }
  if (msg == WM_BACKGRWORK_DONE) {
    // The result can come twice, once through onCancel and once as a late message; the second is
    // dropped.
    if (m_resultArrived) return 0;
    // Posting is the worker's last step, so this wait is short. After it, m_failure can be read
    // without a lock.
    if (m_thread.joinable()) m_thread.join();
    m_resultArrived = true;
    const int result = static_cast<int>(static_cast<intptr_t>(wParam));
    if (result == 0) {
      end(IDCANCEL, 0);
    } else if (m_request.closeFlag && *m_request.closeFlag == 0) {
      // The work succeeded but the close flag is 0, so the dialog stays open for the user. The
      // display goes to 100 even if the last report was, say, 97.
      m_percent = 100;
      showPercent();
      if (auto* cancel = findChild<QAbstractButton*>(ctlName(IDCANCEL)))
        cancel->setText(QStringLiteral("Schließen"));
      m_finished = true;
    } else {
      end(IDOK, 1);
    }
  }
  return 0;
}

void CBackgrWorkDlg::end(int code, int success) {
  // The callback hears of the end while the dialog is still open. The base class's done is called
  // directly, past the override's check.
  notifyCallback(BW_EVENT_END, success);
  CBaseDialog::done(code);
}

// Button, Escape and window close all come here. The order of the checks matters: a finished
// dialog closes with success, a result already handled is ignored, and only a running worker is
// asked to stop.
void CBackgrWorkDlg::onCancel() {
  if (m_finished) {
    end(IDOK, 1);
    return;
  }
  if (m_resultArrived) return;
  // The worker has ended and its result was lost on the way (Qt found no
  // memory to queue it): the dialog takes the result from here.
  if (m_workerEnded.load()) {
    onMessage(WM_BACKGRWORK_DONE, static_cast<WPARAM>(static_cast<intptr_t>(m_workerResult.load())), 0);
    return;
  }
  if (!m_request.cancelQuestion.empty()) {
    m_questionOpen = true;
    const int answer = AfxMessageBox(m_request.cancelQuestion + "\n\nMöchten Sie wirklich abbrechen?",
                                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    m_questionOpen = false;
    // Yes only sets the flag. If the worker had already returned success and was waiting for the
    // answer, the work still counts as successful.
    if (answer == IDYES) m_cancelRequested = true;
  } else {
    m_cancelRequested = true;
  }
}

// Enter and OK must not end the dialog while the worker still uses it.
void CBackgrWorkDlg::accept() {
  if (m_finished) end(IDOK, 1);
}

void CBackgrWorkDlg::reject() { onCancel(); }

void CBackgrWorkDlg::done(int r) {
  if (m_resultArrived) CBaseDialog::done(r);
}

void CBackgrWorkDlg::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open; only end closes it.
  e->ignore();
  onCancel();
}

void CBackgrWorkDlg::paintEvent(QPaintEvent* e) {
  CBaseDialog::paintEvent(e);
  if (m_customTemplate && m_request.callback) {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    // The painter lives on this stack frame, so the callback may use the pointer only during the
    // call.
    notifyCallback(BW_EVENT_PAINT, reinterpret_cast<intptr_t>(&p));
  }
}

void CBackgrWorkDlg::onLinkClicked(int linkId) { notifyCallback(BW_EVENT_LINK, linkId); }

bool QtBackgrWorkService::run(const BackgrWorkRequest& request) {
  BackgrWorkFailure failure;
  int code;
  {
    // The scope destroys the dialog before the failure is reported; the failure is copied out
    // first.
    CBackgrWorkDlg dlg(request);
    code = dlg.exec();
    failure = dlg.getWorkerFailure();
  }
  reportBackgrWorkFailure(failure);
  return code == IDOK;
}
