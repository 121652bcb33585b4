#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include <memory>

// Views that paint through an off-screen buffer of their client size: a
// subclass draws the visible area into the buffer in OnDrawBuffer and never
// paints the screen itself. Nothing survives in the buffer from one paint to
// the next; a view repaints by updating itself.

// A view without scrolling; OnDrawBuffer paints every pixel.
class CBufferView : public QWidget {
  Q_OBJECT
 public:
  explicit CBufferView(QWidget* parent = nullptr);
  ~CBufferView() override;

  // Null before the first resize.
  const QImage* getBuffer() const { return m_buffer.get(); }

 protected:
  virtual void OnDrawBuffer(CDC* memoryDC) = 0;

  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_width = 0;
  int m_height = 0;
  std::unique_ptr<QImage> m_buffer;
};

constexpr int MM_TEXT = 1;
constexpr int MM_SCALETOFIT = -1;

// A scroll view with 32-bit positions and the program's wheel rule: with
// Shift or Ctrl held the wheel is left to the view (for zooming).
class CGutScrollView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CGutScrollView(QWidget* parent = nullptr);

  // False (not handled) with Shift or Ctrl; else scrolls by wheel lines,
  // at most a page.
  bool doMouseWheel(Qt::KeyboardModifiers modifiers, int delta, QPoint point);

  // Scrolls by the given pixels; with doScroll false only tells whether it
  // would move. False when no position changes.
  virtual bool OnScrollBy(QSize scroll, bool doScroll = true) = 0;

  QSize getPageSize() const { return m_pageDev; }
  QSize getLineSize() const { return m_lineDev; }

 protected:
  void wheelEvent(QWheelEvent* e) override;

  QSize m_pageDev;
  QSize m_lineDev;
};

// The scroll view of the program's main views and panes. Every scroll
// repaints the whole view from OnDrawBuffer; no pixels are moved.
class CScrollBufferView : public CGutScrollView {
  Q_OBJECT
 public:
  explicit CScrollBufferView(QWidget* parent = nullptr);
  ~CScrollBufferView() override;

  // Viewport mode: OnDrawBuffer draws in document coordinates (the painter
  // is moved by the scroll position). On by default.
  void setViewportMode(bool on) { m_viewportMode = on; }
  // notify (a call of OnScrollNotify after every own scroll) only with own
  // scrolling.
  void setOwnScrolling(bool own, bool notify);
  void setBackColor(COLORREF color) { m_backColor = color; }
  // Takes effect at the next resize.
  void setDibBuffer(bool on) { m_dibFlag = on; }
  // The buffer when it is a pixel buffer, else null; null before a resize.
  CDibBitmap* getDibBuffer() const;
  const QImage* getBuffer() const;

  bool getViewportMode() const { return m_viewportMode; }
  bool getOwnScrolling() const { return m_ownScrolling; }
  bool getNotify() const { return m_notify; }
  COLORREF getBackColor() const { return m_backColor; }

  // Page and line sizes of 0 become a tenth of the total and of the page;
  // negative heights count as positive.
  void setScrollSizes(int mapMode, QSize total, QSize page = QSize(0, 0), QSize line = QSize(0, 0));
  // Scrolls so that the logical point is the view's top-left, clamped.
  void scrollToPosition(QPoint logical);
  void scrollToDevicePosition(QPoint device);
  void updateBars();
  // Scale-to-fit: no scrolling, both bars disabled.
  void setScaleToFitSize(QSize total);
  bool OnScrollBy(QSize scroll, bool doScroll = true) override;

  QPoint getScrollPosition() const;
  // The largest positions, 0 for a bar that is absent or disabled.
  int getHorzScrollLimit() const;
  int getVertScrollLimit() const;
  int getMapMode() const { return m_mapMode; }
  QSize getTotalSize() const { return m_totalDev; }

 protected:
  // Draws the visible area that starts at the scroll position (scrollX,
  // scrollY) into the buffer, which is filled with the background colour.
  virtual void OnDrawBuffer(CDC* memoryDC, int scrollX, int scrollY) = 0;
  // True when OnDrawBuffer writes every pixel of the buffer at this scroll
  // position, so the background fill before it can go.
  virtual bool drawsWholeBuffer(int /*scrollX*/, int /*scrollY*/) const { return false; }
  // After an own scroll when notifying is on.
  virtual void OnScrollNotify() {}

  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void setBarValues(int x, int y);
  void sendNotify();

  bool m_viewportMode = true;
  bool m_ownScrolling = false;
  bool m_notify = false;
  COLORREF m_backColor = 0xC0C0C0;
  bool m_dibFlag = false;
  int m_width = 0;
  int m_height = 0;
  std::unique_ptr<QImage> m_buffer;
  std::unique_ptr<CDibBitmap> m_dib;

  int m_mapMode = MM_TEXT;
  QSize m_totalLog;
  QSize m_totalDev;
  bool m_inUpdateBars = false;
  bool m_settingBars = false;
};
