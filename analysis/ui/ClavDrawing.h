#pragma once
#include <vector>

#include "framework/GdiTypes.h"

class QPainter;

// A horizontal piano keyboard drawn into another window's picture, without
// sound: every semitone takes the key width along the keyboard, white keys
// widen under their black neighbours. The drawing and hit test of the
// program's keyboard, for the controls of this folder.
class CClavDrawing {
 public:
  CClavDrawing();

  // low and high white keys, low <= high; else the program ends.
  void setPitches(int low, int high);
  void setOrigin(int x, int y);
  // keyWidth >= 2, keyLength >= 0; else the program ends.
  void setSizes(int keyWidth, int keyLength);
  void setOutlineColor(COLORREF c) { m_outline = c; }
  // CLR_NONE: no octave lines.
  void setOctaveLineColor(COLORREF c) { m_octaveLine = c; }
  void resetKeyColors();
  // A pitch outside the range ends the program. CLR_NONE: normal colour.
  void setKeyColor(int pitch, COLORREF c);

  int getKeyCount() const { return m_high - m_low + 1; }
  int getBlackKeyLength() const { return m_blackLength; }
  // First and last pixel of key i along the keyboard, relative to the origin.
  int keyStart(int i) const { return m_starts[i]; }
  int keyEnd(int i) const { return m_ends[i]; }

  void draw(QPainter* dc) const;
  // Black keys and the back of white keys by their semitone slot, the front
  // part by the white keys' extents. False outside the keyboard.
  bool hitTest(int x, int y, int* pitch) const;

 private:
  void layout();

  int m_low = 21, m_high = 108;
  int m_x = 0, m_y = 0;
  int m_w = 10, m_length = 880, m_keyLength = 50, m_blackLength = 33;
  COLORREF m_outline = RGB(200, 200, 200);
  COLORREF m_octaveLine = CLR_NONE;
  std::vector<COLORREF> m_keyColors;
  std::vector<int> m_starts, m_ends;
};
