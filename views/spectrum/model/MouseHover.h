#pragma once
#include "framework/GdiTypes.h"
#include "views/spectrum/model/MousePos.h"

#include <array>
#include <string>
#include <vector>

class CSpectrumViewModel;

// What lies under the pointer in the spectrum view, and the arithmetic of
// the view's wheel and edge scrolling. Client coordinates with the scroll
// position (sx, sy).

// A box of the edit profile in the current view: code 0 none, 1 inside, 2 a
// transposition box's shift handle, else the OR of 4 left, 8 right, 16 top
// and 32 bottom border.
struct CBoxHit {
  int code = 0;
  int kind = 0, index = -1, handle = -1;
};
CBoxHit hitTestBoxes(const CSpectrumViewModel& v, int x, int y, int sx, int sy);
// A box's client rectangle in the current view.
CRect boxClientRect(const CSpectrumViewModel& v, int kind, int index, int sx, int sy);

// A tone in the tone view: code 0 none, 1 a note's body, 2 its start, 3 its
// end, 4 a wave line's move handle, 5 its start, 6 its end; the tone as its
// first sample and cell.
struct CToneHit {
  int code = 0;
  std::array<int, 2> tone{-1, -1};
};
CToneHit hitTestTones(const CSpectrumViewModel& v, const CMousePos& p, int sy);

// The index of the fixed bar line under the pointer, -1 none. right and
// bottom: the visible limits (last visible column and row).
int hitTestBarLine(const CSpectrumViewModel& v, int x, int y, int sx, int sy, int right, int bottom);

// The hit rectangles of the automatic bar lines (the beat list's bar lines
// that no fixed line sets), for their tooltips.
void getBarLineHitRects(const CSpectrumViewModel& v, int sx, int sy, int right, int bottom, std::vector<CRect>& rects);

// The status text for the pointer with the hover fields of the model
// (m_toneHit, m_hoverTone, m_barLineHit); empty outside the data.
std::string hoverStatusText(const CSpectrumViewModel& v, const CMousePos& p);
// "Bereich: ..." of the marked range.
std::string rangeStatusText(const CSpectrumViewModel& v);

// The edge scrolling of the timer: pointer (x, y) in a client of w × h.
// While a drag scrolls (autoScroll) by the overshoot beyond the client on
// the enabled axes; else in the playback mouse mode (with the pointer in
// the window and a client wider than 90) by its depth in a 30-pixel margin.
struct CAutoScrollState {
  bool autoScroll = false, horizontal = false, vertical = false;
  bool tracked = false;
  int playMode = 0;
};
std::array<int, 2> autoScrollDelta(const CAutoScrollState& s, int x, int y, int w, int h);

// Adds a wheel delta to the rest and takes the whole steps of 120 out
// (toward zero).
int takeWheelSteps(int& rest, int delta);
