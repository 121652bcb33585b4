#pragma once
#include <array>

// Constants and static conversions of the spectrum window's panes that the
// documents, the spectrum view and the dialogs use without the windows. The
// pane widgets derive from these bases, so the Part names stay reachable as
// CSpektrumRegelung::PosToVisibility and the like.

// Pane indices: 0 control, 1 scale, 2 right multifunction, 3 notation,
// 4 bottom multifunction.
struct CSpektrumRahmenBase {
  static constexpr int paneCount = 5;
  static constexpr std::array<int, paneCount> defaultPaneSizes{123, 120, 290, 143, 120};
  static int getDefaultPaneSize(int pane);  // 0 for another index
};

struct CSpektrumRegelungBase {
  static int GetDefaultWidth() { return 123; }
  static int GetMinWidth() { return 43; }

  // Slider ranges.
  static constexpr int spectrumVisibilityRange = 500;
  static constexpr int midiVisibilityRange = 300;
  static constexpr int waveLineVisibilityRange = 500;
  static constexpr int tempoRange = 60;
  static constexpr int stereoRange = 500;

  // e^(pos / 70).
  static double PosToVisibility(int pos);
  // round(70 ln v), limited to the widest visibility slider; a factor that is
  // not positive gives the lowest position, NaN position 0.
  static int VisibilityToPos(double v);
  // 2^(pos / 20).
  static double PosToTimeStretch(int pos);
  // round(20 log2 v) clamped to the tempo slider's -60..60; a factor that is
  // not positive gives -60, NaN 0.
  static int TimeStretchToPos(double v);
  // Stereo-filter modes: 0 path difference in metres, 1 phase difference in
  // radians, 2 intensity ratio in dB. The two values come out ordered.
  static void StereoFilterPosToRange(int mode, int pos0, int pos1, double& lo, double& hi);
  // Positions clamped to -500..500; an unknown mode or NaN gives 0.
  static void StereoFilterRangeToPos(int mode, double lo, double hi, int& pos0, int& pos1);
};

struct CSpektrumSkalaBase {
  static int GetDefaultWidth() { return 120; }
  static int GetMaxWidth() { return -1; }  // no maximum
};

struct CSpektrumNotenBase {
  // 22 for no staff (the button bar only), else 48 n + 47: the height of n
  // staves at line distance 6 and staff distance 4. Negative n counts as 0.
  static int getHeightForStaves(int n);
};

struct CSpektrumKlavBase {
  static int GetDefaultHeight() { return 120; }
};

struct CSpektrumAmplDiagrBase {
  static int GetDefaultWidth() { return 290; }
};
