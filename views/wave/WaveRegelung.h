#pragma once
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <array>

class CWaveAnsicht;
class QSlider;

// The narrow control pane left of the wave view: the time-zoom slider and
// the five buttons of the stereo display modes.
class CWaveRegelung : public QWidget {
  Q_OBJECT
 public:
  static constexpr int defaultWidth = 61;
  static constexpr int minWidth = 21;
  static constexpr int helpContext = 131177;
  static const char* const toolTexts[8];

  explicit CWaveRegelung(QWidget* parent = nullptr);

  // The wave view of the parent frame.
  CWaveAnsicht* getAnsicht() const;
  void setAnsicht(CWaveAnsicht* view) { m_view = view; }
  QSlider* slider() const { return m_slider; }
  const std::array<QRect, 5>& buttonRects() const { return m_buttonRects; }
  // The tool text at a point of the pane, or empty.
  QString toolTextAt(QPoint p) const;
  bool toolTipsActive() const { return m_width >= minWidth; }

  QSize sizeHint() const override { return QSize(defaultWidth, 100); }

 signals:
  // The pane became wider than the default: the frame narrows it again.
  void tooWide();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void layoutControls();

  CWaveAnsicht* m_view = nullptr;
  QSlider* m_slider = nullptr;
  std::array<QRect, 5> m_buttonRects{};
  std::array<QRect, 8> m_toolRects{};
  QPixmap m_background;
  int m_width = defaultWidth;
};
