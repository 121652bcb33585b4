/*
 * Gives rectangles inside a widget their own tooltips, and reads or writes the text of several
 * widget kinds through one pair of functions. addTool() stores the area and installs this object
 * as the window's event filter; eventFilter() then answers the tooltip events by searching the
 * stored list.
 */
#include "framework/ui/ToolTipCtrl.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolTip>

#include <algorithm>

CToolTipCtrl::CToolTipCtrl(QObject* parent) : QObject(parent) {}

void CToolTipCtrl::addTool(QWidget* window, const QString& text, const CRect& rect, unsigned id) {
  delTool(window, id);
  // A replaced tool moves to the end; where areas overlap, the earlier entry wins.
  m_tools.push_back({window, id, rect, text});
  window->installEventFilter(this);
}

// The event filter stays installed, as other tools of the window may need it.
void CToolTipCtrl::delTool(QWidget* window, unsigned id) {
  std::erase_if(m_tools, [&](const Tool& t) { return t.window == window && t.id == id; });
}

QString CToolTipCtrl::textAt(QWidget* window, int x, int y) const {
  for (const Tool& t : m_tools)
    if (t.window == window && t.rect.contains(x, y)) return t.text;
  return QString();
}

bool CToolTipCtrl::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ToolTip) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return false;
  auto* help = static_cast<QHelpEvent*>(e);
  // The window pointer turns null when its widget is destroyed, so a leftover tool matches no live
  // widget.
  for (const Tool& t : m_tools)
    if (t.window == w && t.rect.contains(help->pos().x(), help->pos().y())) {
      // Qt hides the tip once the mouse leaves the rectangle passed here.
      QToolTip::showText(help->globalPos(), t.text, w, QRect(t.rect.left, t.rect.top, t.rect.width(), t.rect.height()));
      return true;
    }
  QToolTip::hideText();
  return false;
}

void setWindowText(QWidget* w, const QString& text) {
  if (auto* bar = qobject_cast<QStatusBar*>(w)) {
    if (text.isEmpty()) bar->clearMessage();
    else bar->showMessage(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(text);
  } else if (w) {
    w->setWindowTitle(text);
  }
}

QString getWindowText(QWidget* w) {
  if (auto* bar = qobject_cast<QStatusBar*>(w)) return bar->currentMessage();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return w ? w->windowTitle() : QString();
}
