#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

// The tone-scale profiles of the spectrum content behind the keyboard,
// computed on a worker of the view. Drawing asks for them and starts a
// calculation for what is missing; the worker asks for a repaint when done.
class CToneProfileSource {
 public:
  virtual ~CToneProfileSource() = default;
  virtual bool hasProfile(int sample) = 0;
  // Samples first, first + step, ... up to last.
  virtual void doCalc(int first, int last, int step) = 0;
  virtual void abortCalc() = 0;
  // Whether a calculation runs: a request that failed (no memory, no
  // thread) is not run again until another one comes.
  virtual bool isCalculating() { return true; }
  // One level code per tone-scale step (880), or null when not computed.
  // Only while no worker runs.
  virtual const std::vector<uint8_t>* getProfilePtr(int sample) = 0;
};

// The background and carpet layers of the last repaint of one background
// kind, so that a scroll recomputes only what came into view. key tells
// the settings the pixels were drawn with; another key makes it unusable.
struct CToneImageCache {
  QImage image;
  bool valid = false;
  QRect rect;
  QPoint scroll;
  std::vector<double> key;
};

// The content of the tone view: keyboard or staves, tone carpet or profile,
// marked range, boxes and the recognised tones. Sets c.waiting while the
// tone profiles of the visible samples are computed.
void drawToneView(CSpectrumDrawContext& c);

// The alpha of each carpet level code: level x colour intensity % x
// visibility factor, limited to 0..255.
std::array<int, 256> carpetIntensityTable(double intensityPercent, double visibility);
