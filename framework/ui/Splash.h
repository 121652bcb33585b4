#pragma once
#include "framework/StopWatch.h"
#include "framework/ui/BaseDialog.h"

#include <QImage>

// The picture of bitmap resource id: 150 is the start picture (625 x 410,
// drawn here); any other id gives a null image.
QImage loadBitmapResource(unsigned id);

// A borderless window in the middle of the screen that shows a picture at
// exactly the picture's size.
class CSplashDlg : public CBaseDialog {
  Q_OBJECT
 public:
  // Created hidden; the low 16 bits of the id name the picture.
  explicit CSplashDlg(unsigned bitmapId);
  const QImage& picture() const { return m_picture; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  unsigned m_bitmapId;
  QImage m_picture;
};

// Shows the splash while the main window is built and keeps it up for a
// minimum time measured from the end of show(). The wait sleeps without
// handling events.
class CSplashScreen {
 public:
  CSplashScreen() = default;
  ~CSplashScreen();
  CSplashScreen(const CSplashScreen&) = delete;
  CSplashScreen& operator=(const CSplashScreen&) = delete;

  // Removes a shown splash first (waiting out its time), then shows and
  // paints the new one at once.
  void show(unsigned bitmapId, double minSeconds);
  // Waits until the minimum time has passed, then removes the window.
  void waitAndDestroy();
  CSplashDlg* window() const { return m_dlg; }

 private:
  CSplashDlg* m_dlg = nullptr;
  double m_minSeconds = 0.0;
  CStopWatch m_watch;
};
