/*
 * Carries out frame work that reaches across windows: it sends a stop message to the views of all
 * open documents, switches between frame and help window as the mouse moves, and shows a hint when
 * a further window opens maximized. The views are reached by walking templates, documents and
 * views. The mouse part is polled by a timer that must be started again after its option changes.
 */
#include "app/FrameServices.h"

#include "app/HelpWnd.h"
#include "app/Rahmen.h"
#include "app/WelcomeDlg.h"
#include "framework/ui/WndHelpers.h"
#include "platform/Document.h"

#include <QApplication>
#include <QCursor>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

namespace {
constexpr unsigned WM_STOP_SOUND = WM_APP + 15;

// Without a subwindow among the parents, the top-level window stands in; null gives null.
QWidget* frameWindowOf(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget())
    if (qobject_cast<QMdiSubWindow*>(p)) return p;
  return w ? w->window() : nullptr;
}
}  // namespace

void CRahmen::stopAllSound() {
  if (!AfxGetApp()) return;
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    for (CDocument* d : t->getDocuments())
      for (CView* v : d->getViews())
        if (CNotifyTarget* target = v->getNotifyTarget()) target->sendMessage(WM_STOP_SOUND, 0, 0);
}

void CRahmen::startHelpSwitchTimer() {
  m_helpSwitchTimer.stop();
  // The property lets the connection be made once; otherwise each restart would add another
  // handler.
  if (!m_helpSwitchTimer.property("connected").toBool()) {
    m_helpSwitchTimer.setProperty("connected", true);
    connect(&m_helpSwitchTimer, &QTimer::timeout, this, [this] { onHelpSwitchTimer(); });
  }
  if (config().misc.m_bHelpSwitchByMouse) m_helpSwitchTimer.start(500);
}

void CRahmen::onHelpSwitchTimer() {
  QWidget* under = QApplication::topLevelAt(QCursor::pos());
  QWidget* help = m_help ? m_help->getHelpWindow() : nullptr;
  const int state = under == this ? 1 : (under && under == help) ? 2 : 0;
  if (state == m_mouseOver) return;
  // Stored before the checks below, so a switch refused during a drag is not tried again until the
  // pointer changes windows.
  m_mouseOver = state;
  if (QWidget::mouseGrabber() || QGuiApplication::mouseButtons() != Qt::NoButton || !m_help) return;
  if (state == 1 && help && QApplication::activeWindow() == help) m_help->switchActivationByMouse(false);
  else if (state == 2 && QApplication::activeWindow() == this) m_help->switchActivationByMouse(true);
}

void CRahmen::onNewWindowDlg(QWidget* frameWindow) {
  // Not over a progress or question dialog of the work that opened the
  // window: the hint waits until that dialog (and any after it) has gone.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // Either object may be destroyed while the dialog is open. The later call starts from the top
    // and so waits for a following dialog too.
    QPointer<CRahmen> self(this);
    QPointer<QWidget> window(frameWindow);
    callAfterModal(modal, [self, window] {
      if (self && window) self->onNewWindowDlg(window);
    });
    return;
  }
  if (!frameWindow || !frameWindow->isMaximized()) return;
  if (config().misc.m_bHintOff[CMiscOptions::hintNewWindow]) return;
  // Views are compared by their enclosing window, so several views inside the new window do not
  // count as another one.
  QWidget* own = frameWindowOf(frameWindow);
  bool another = false;
  if (AfxGetApp())
    for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
      for (CDocument* d : t->getDocuments())
        for (CView* v : d->getViews())
          if (auto* w = dynamic_cast<QWidget*>(v); w && frameWindowOf(w) != own) another = true;
  if (!another) return;
  bool dontShow;
  if (runNewWindowDialog) {
    dontShow = runNewWindowDialog();
  } else {
    CNewWindowDlg d(this);
    d.exec();
    dontShow = d.m_bDontShow;
  }
  config().misc.m_bHintOff[CMiscOptions::hintNewWindow] = dontShow;
}
