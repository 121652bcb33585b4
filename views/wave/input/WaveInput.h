#pragma once
#include "views/wave/model/WaveViewModel.h"

// The wave view's mouse and key tools: an event becomes a change of the
// model and an action that the widget carries out.

// The sample under client x.
inline long waveSampleAt(int x, int scrollX, int spp) { return (static_cast<long>(x) + scrollX) * spp; }

enum class CWaveClick {
  none,        // nothing happens
  beep,        // outside the pool
  dragStarted, // the drag runs: capture the mouse, start the 100 ms timer
  moveCursor,  // Alt while stopped: the play cursor moved to the sample
  playFrom,    // Alt while playing: playback restarts from the sample
};

// Left button down at sample of a pool of n samples.
CWaveClick waveLeftDown(CWaveViewModel& m, long sample, int n, bool shift, bool alt, bool playing);
// While dragging: the range from the anchor to the sample (clamped).
void waveDragTo(CWaveViewModel& m, long sample, int n);

// What a key does in the view.
struct CWaveKeyAction {
  enum Kind { none, scrollTo, scrollBy, zoom } kind = none;
  int value = 0;  // x for scrollTo, dx for scrollBy, the new spp for zoom
};
enum class CWaveKey { home, end, left, right, up, down, pageUp, pageDown, other };
// n: the pool's samples (End scrolls there; the view clamps), width: W.
CWaveKeyAction waveKeyAction(const CWaveViewModel& m, CWaveKey key, bool shift, bool ctrl, bool alt, int width,
                             int n);

// Wheel with Shift or Ctrl: the zoom steps (0: none); the rest stays.
int waveWheelSteps(CWaveViewModel& m, int delta);

// The scroll of the drag timer: the overshoot of the mouse past the edges.
int waveEdgeScroll(int mouseX, int width);
