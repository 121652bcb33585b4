#pragma once
#include "framework/GdiTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

// The tooltips of areas of windows that paint themselves: each tool is a
// rectangle of a window with its text, shown when the mouse rests there.
class CToolTipCtrl : public QObject {
  Q_OBJECT
 public:
  struct Tool {
    QPointer<QWidget> window;
    unsigned id;
    CRect rect;
    QString text;
  };

  explicit CToolTipCtrl(QObject* parent = nullptr);
  // Replaces a tool of the same window and id.
  void addTool(QWidget* window, const QString& text, const CRect& rect, unsigned id);
  void delTool(QWidget* window, unsigned id);
  const std::vector<Tool>& tools() const { return m_tools; }
  // The text of the first tool of the window at the point, or empty.
  QString textAt(QWidget* window, int x, int y) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::vector<Tool> m_tools;
};

// The text of a status window: the message of a status bar, a label's or
// edit's text, else the window title.
void setWindowText(QWidget* w, const QString& text);
QString getWindowText(QWidget* w);
