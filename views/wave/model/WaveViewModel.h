#pragma once
#include "records/WaveViewState.h"

#include <string>
#include <vector>

// The wave window's state without widgets: the marked range, the cursors,
// the zoom, the channel display mode, the time grid, following the playback.
// Every rule that only reads or sets these fields lives here; the view
// routes events to it and shows what it says.

// How a curve of the waveform sits in the view: y = centre - v * scale, the
// positive scale for v >= 0, the negative one below.
struct CWaveCurve {
  int centre = 0;
  int posScale = 0;
  int negScale = 0;
  int yOf(double v) const;
  // The value at y, with the scale of y's side of the centre line.
  double valueAt(int y) const;
};

struct CWaveLayout {
  int kind = 1;    // 1 one band, 2 two bands
  int curves = 1;  // 1 or 2
  int mid = 0;
  CWaveCurve curve[2];
};

struct CWaveViewModel {
  // Zoom limits: the control pane's slider runs from -1001 to -1.
  static constexpr int sliderMin = -1001;
  static constexpr int sliderMax = -1;

  int m_selActive = 1;
  int m_selStart = 0;
  int m_selEnd = 0;
  int m_hoverSample = -1;
  int m_playCursor = 0;
  int m_grid10s = 1;
  int m_grid1s = 0;
  int m_grid01s = 0;
  int m_grid001s = 0;
  int m_samplesPerPixel = 500;
  int m_channelMode = 0;
  int m_wheelRest = 0;
  double m_lastUserScroll = 0.0;
  int m_dragging = 0;
  int m_dragAnchor = 0;
  int m_keepOneSample = 0;
  int m_followPlayback = 1;
  int m_rangePlaying = 0;
  int m_playingMarks = 0;

  // The defaults a new window starts with.
  void setDefaults() { *this = CWaveViewModel{}; }

  // A range of at least two samples is marked.
  bool hasSelection() const { return m_selActive && m_selStart != m_selEnd; }
  // ceil(samples / spp): the scroll width in pixels.
  int getColumnCount(int samples) const;
  // First and last shown channel for a document of numChannels.
  void getChannelRange(int numChannels, int& first, int& last) const;
  // False when the view is lower than 10 pixels.
  bool calcLayout(int height, int numChannels, CWaveLayout& layout) const;
  // Clamps the range, hover and play cursor to at most n - 1 (n >= 1).
  void clampToPool(int n);

  // Fields 14..24 of a stored window state, both ways.
  void fillState(CWaveViewState& s) const;
  void takeState(const CWaveViewState& s);

  // The grid commands 40041..40045; false for another id.
  bool gridCommand(int id);
  bool gridChecked(int id) const;

  // The range of the slider, as samples per column.
  static int clampSamplesPerPixel(int spp);
};

// The texts of the status bar.
std::string waveZoomText(int spp);
std::string waveValueText(double seconds, double value);
std::string waveRangeText(int first, int last, double secondsPerSample);

// The time grid's lines in the columns start..end of a view whose first
// visible column is scrollX: a line per column that reaches a grid time,
// with the coarsest level reached (0 = 0.01 s .. 3 = 10 s) and its label.
// p: seconds per sample. No line is ever drawn at 0 s.
struct CWaveGridLine {
  int x = 0;
  int level = 0;
  std::string text;
};
std::vector<CWaveGridLine> waveGridLines(const CWaveViewModel& m, int scrollX, int start, int end, double p);

// Where the view scrolls to follow the play cursor, or the current x when
// it stays. followMode 0 turns the page at the edge, 1 scrolls on.
struct CFollowInput {
  int pos = 0;            // play position in samples
  int spp = 1;
  int scrollX = 0;
  int width = 0;          // view width in pixels
  int scrollLimit = 0;    // largest x
  int followMode = 0;
  int intervalMs = 50;    // the player's report interval
};
int followScrollX(const CFollowInput& in);
