#pragma once
#include <QWidget>

// The notation pane has a file of its own.
#include "views/panes/SpektrumNoten.h"

class CButtonPoolWnd;
class CSpektrumAnsicht;

// The spectrum view of the frame that contains the pane, null outside one.
CSpektrumAnsicht* getSpektrumAnsicht(const QWidget* pane);

// What every side pane of the spectrum window shares: its current size and
// the size to restore after hiding, which the frame reads and writes, and
// that a click never takes the focus from the spectrum view.
class CSpektrumPane : public QWidget {
  Q_OBJECT
 public:
  // byWidth: the size is the width, else the height.
  CSpektrumPane(int defaultSize, bool byWidth, unsigned helpContext, QWidget* parent = nullptr);
  ~CSpektrumPane() override;

  unsigned helpContext() const { return m_helpContext; }
  // The pane's switch strip (kind 1 or 2), created by the frame; else null.
  CButtonPoolWnd* switchStrip() const { return m_strip; }
  void createSwitchStrip(CSpektrumAnsicht* view, int kind);

  int m_nPaneSize;
  int m_nHiddenSize;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  // A placeholder's name, written small into the pane until it is built.
  virtual QString placeholderText() const = 0;
  // The scale pane shows the main frame's background image.
  virtual bool framedBackground() const { return false; }

 private:
  bool m_byWidth;
  unsigned m_helpContext;
  CButtonPoolWnd* m_strip = nullptr;
};

// The auto-hide rule of a switch strip under the mouse at (x, y) of the
// strip's parent: shown while the mouse is strictly inside its frame,
// hidden outside when its auto-hide option is on.
void trackSwitchStrip(CSpektrumAnsicht* view, CButtonPoolWnd* strip, int x, int y);
