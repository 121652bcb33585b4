#pragma once
#include <QWidget>

#include <functional>

class CToneWaveVibratoDlgConf;
class CToneWavePitchTrillDlgConf;

// A preview static of the wave-line dialogs: drawn off-screen by m_paint,
// which returns whether it drew a curve.
class CTonePreview : public QWidget {
 public:
  explicit CTonePreview(int id, QWidget* parent = nullptr);
  std::function<bool(QPainter&, QSize)> m_paint;
  bool m_bCurve = false;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The vibrato curve over two seconds with its axes; the curve only for
// usable values (amplitudes not negative and one positive, a positive
// frequency, a phase). True when the curve was drawn.
bool paintVibratoPreview(QPainter& p, QSize size, const CToneWaveVibratoDlgConf& conf);
// The trill's pitch shifts with the shading of its segments; the curve only
// when the texts parse and some shift is not 0.
bool paintTrillPreview(QPainter& p, QSize size, const CToneWavePitchTrillDlgConf& conf);
