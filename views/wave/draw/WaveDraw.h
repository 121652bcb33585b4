#pragma once
#include "views/wave/model/WaveViewModel.h"

class CDC;

// The samples the wave view draws: one or two channels of n samples.
struct CWaveDrawData {
  const float* channel[2] = {nullptr, nullptr};
  int numChannels = 0;
  int n = 0;
  double secondsPerSample = 0.0;
  // A pool without samples or channels shows only the background.
  bool empty() const { return n <= 0 || numChannels <= 0 || !channel[0]; }
};

struct CWaveViewport {
  int scrollX = 0;  // first visible column
  int width = 0;
  int height = 0;
};

// The waveform into the view's buffer, which holds the background already:
// marked range, curves, zero lines, range borders, time grid with labels
// and both cursors.
void drawWaveView(CDC& dc, const CWaveViewModel& m, const CWaveDrawData& d, const CWaveViewport& vp);

// The grid colours (COLORREF) of the levels 0.01 s, 0.1 s, 1 s, 10 s.
extern const unsigned waveGridColors[4];
// Channel 0 and 1 curve colours (COLORREF) of a stereo pool.
extern const unsigned waveChannelColors[2];
constexpr unsigned waveRangeColor = 0xFFC8C8;
