#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cfloat>
#include <memory>
#include <vector>

class QMenu;

// Items of a diagram, told apart by their class when drawn.
class CDiagramItem {
 public:
  virtual ~CDiagramItem() = default;
};

class CDiagramHLine : public CDiagramItem {
 public:
  CDiagramHLine(COLORREF color, int penWidth, double y) : color(color), penWidth(penWidth), y(y) {}
  COLORREF color;
  int penWidth;
  double y;
};

class CDiagramVLine : public CDiagramItem {
 public:
  CDiagramVLine(COLORREF color, int penWidth, double x) : color(color), penWidth(penWidth), x(x) {}
  COLORREF color;
  int penWidth;
  double x;
};

class CDiagramLine : public CDiagramItem {
 public:
  CDiagramLine(COLORREF color, int penWidth, double x1, double y1, double x2, double y2)
      : color(color), penWidth(penWidth), x1(x1), y1(y1), x2(x2), y2(y2) {}
  COLORREF color;
  int penWidth;
  double x1, y1, x2, y2;
};

class CDiagramPoint : public CDiagramItem {
 public:
  enum { cross = 0, circle = 1 };
  CDiagramPoint(int kind, int size, COLORREF color, int penWidth, double x, double y)
      : kind(kind), size(size), color(color), penWidth(penWidth), x(x), y(y) {}
  int kind;
  int size;  // pixels
  COLORREF color;
  int penWidth;
  double x, y;
};

// A filled rectangle with a frame, both blended by their alpha (255 opaque).
class CDiagramRect : public CDiagramItem {
 public:
  void setFrameColor(COLORREF c) { m_frameColor = c; }
  void setFrameAlpha(int a) { m_frameAlpha = a; }
  void setFillColor(COLORREF c) { m_fillColor = c; }
  void setFillAlpha(int a) { m_fillAlpha = a; }
  // (x1, y1) as given; the opposite corner is (max(x1, x2), max(y1, y2)).
  void setRect(double x1, double y1, double x2, double y2);
  void getRect(double& x1, double& y1, double& x2, double& y2) const;
  COLORREF getFrameColor() const { return m_frameColor; }
  int getFrameAlpha() const { return m_frameAlpha; }
  COLORREF getFillColor() const { return m_fillColor; }
  int getFillAlpha() const { return m_fillAlpha; }

 private:
  COLORREF m_frameColor = 0;
  int m_frameAlpha = 255;
  COLORREF m_fillColor = 0xFFFFFF;
  int m_fillAlpha = 255;
  double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
};

// A function drawn pixel column by pixel column; subclasses live with the
// dialogs that use them.
class CDiagramGraph : public CDiagramItem {
 public:
  static constexpr double noValue = -DBL_MAX;
  // The graph's y at x; noValue where it has none. previousX is the x of
  // the previous pixel column, noValue for the first.
  virtual double getValue(double x, double previousX) = 0;
  COLORREF color = 255;
  int penWidth = 3;
};

// An x/y diagram: a plot with a grid at round tick values, labels, axis
// titles and owned items; zoom with a rubber band and a history of areas,
// zoom-back commands and a 1:1 option in a context menu; the value position
// under the mouse in a status window. User-interface thread only.
class CDiagramWindow : public QWidget {
  Q_OBJECT
 public:
  enum { cmdZoomBack = 50100, cmdZoomAllBack = 50101, cmdAspect11 = 50102 };

  explicit CDiagramWindow(QWidget* parent = nullptr);
  ~CDiagramWindow() override;

  // The window owns the item. Neither repaints.
  void addItem(CDiagramItem* item);
  void clearItems();
  // The area becomes the history's only entry. margin -1.0 keeps the margin
  // fraction; a null title keeps the title.
  void setArea(double xmin, double xmax, double ymin, double ymax, double margin,
               const QString* xTitle, const QString* yTitle);

  // How a host switches the options on (off after construction).
  void enableZoom(bool on) { m_zoomEnabled = on; }
  void enableAspectOption(bool on) { m_aspectEnabled = on; }
  void setPositionWindow(QWidget* w) { m_positionWindow = w; }
  // The pause after the first zoom's hint (1.5 s).
  void setZoomHintSeconds(double s) { m_zoomHintSeconds = s; }

  // The context menu's entries for the current state (empty: not shown).
  void fillContextMenu(QMenu* menu) const;
  // 50100, 50101, 50102; false for other ids.
  bool onCommand(int id);

  // State, as laid out.
  bool isValidView() const { return m_valid; }
  CRect getPlotRect() const { return CRect(m_plotLeft, m_plotTop, m_plotRight, m_plotBottom); }
  const std::vector<int>& getXTickPixels() const { return m_xTickPixels; }
  const std::vector<int>& getYTickPixels() const { return m_yTickPixels; }
  const std::vector<int>& getXSubTickPixels() const { return m_xSubPixels; }
  const std::vector<int>& getYSubTickPixels() const { return m_ySubPixels; }
  const std::vector<QString>& getXLabels() const { return m_xLabels; }
  const std::vector<QString>& getYLabels() const { return m_yLabels; }
  struct Area {
    double xmin, ymin, xmax, ymax;
  };
  Area getViewArea() const { return {m_xmin, m_ymin, m_xmax, m_ymax}; }
  Area getTickArea() const { return {m_tickX0, m_tickY0, m_tickX1, m_tickY1}; }
  const std::vector<Area>& getHistory() const { return m_history; }
  bool isAspect11() const { return m_aspect11; }
  CRect getRubberBand() const { return CRect(m_bandLeft, m_bandTop, m_bandRight, m_bandBottom); }
  bool isDragging() const { return m_bandLeft >= 0; }
  int xToPixel(double x) const;
  int yToPixel(double y) const;
  double pixelToX(int px) const;
  double pixelToY(int py) const;

  static bool isValidRange(double min, double max);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  struct Ticks {
    double first, last;
    int count;
    double step;
    int exp;
    std::vector<QString> labels;
  };
  static Ticks chooseTicks(double min, double max);
  static Ticks ticksWithStep(double min, double max, double step, int exp);
  void setView(double xmin, double xmax, double ymin, double ymax, double margin,
               const QString* xTitle, const QString* yTitle);
  void applyTicks(const Ticks& x, const Ticks& y);
  void layoutPixels();
  void applyHistoryEntry(const Area& a);
  void applyLast();
  void drawBuffer(CDC* dc);
  void drawItems(CDC* dc);
  void drawLabels(CDC* dc);
  void cancelDrag();
  double clampX(double x) const;
  double clampY(double y) const;

  // Range limits.
  double m_minMagnitude = 1e-12, m_maxMagnitude = 1e12, m_minRelWidth = 1e-6;
  int m_minBand = 10;
  COLORREF m_borderColor = 0x000000, m_marginColor = 0xF0F0FF, m_plotFrameColor = 0x000000,
           m_plotBackColor = 0xC8FFFF;
  COLORREF m_xGridColor = 0x808080, m_yGridColor = 0x808080, m_xSubGridColor = 0xC8C8C8,
           m_ySubGridColor = 0xC8C8C8, m_xLabelColor = 0, m_yLabelColor = 0;
  double m_margin = 0.1;
  double m_xmin = 0, m_ymin = 0, m_xmax = 1, m_ymax = 1;
  double m_tickX0 = 0, m_tickY0 = 0, m_tickX1 = 1, m_tickY1 = 1;
  int m_xTicks = 11, m_yTicks = 11, m_xSub = 3, m_ySub = 3;
  QString m_xTitle, m_yTitle;
  std::vector<QString> m_xLabels, m_yLabels;
  QPointer<QWidget> m_positionWindow;
  std::vector<std::unique_ptr<CDiagramItem>> m_items;
  std::vector<Area> m_history;
  bool m_zoomEnabled = false, m_aspectEnabled = false, m_aspect11 = false;
  int m_clientWidth = 300, m_clientHeight = 200;
  std::unique_ptr<CDibBitmap> m_buffer;
  bool m_valid = false;
  int m_bandLeft = -1, m_bandTop = -1, m_bandRight = -1, m_bandBottom = -1;
  bool m_zoomHintShown = false, m_showZoomHint = false, m_menuClose = false;
  int m_plotLeft = 0, m_plotTop = 0, m_plotRight = 0, m_plotBottom = 0;
  std::vector<int> m_xTickPixels, m_yTickPixels;
  int m_xSubTotal = 0, m_ySubTotal = 0;
  std::vector<int> m_xSubPixels, m_ySubPixels;
  int m_xExp = -1, m_yExp = -1;
  double m_zoomHintSeconds = 1.5;
};
