#pragma once
#include "analysis/model/AlterationSet.h"
#include "analysis/model/MusicKey.h"
#include "documents/ProjectRecords.h"

#include <array>
#include <climits>
#include <vector>

// Where the staves of the tone view place every piano key and every
// tenth-semitone row. The staves lie over the keyboard's pitch axis, so
// tones, notes, keys and staves agree. Pixel rows are top-down content
// pixels; key 0 is MIDI 21, row 0 the lowest tenth-semitone row.
// Spellings: 0 all black keys lowered, 1 the project's alteration set, 2 all
// raised; a spelling preference p (-1, 0, +1) addresses entry p + 1.
struct CStaffLayout {
  static constexpr int kKeys = 88;
  static constexpr int kRows = 880;
  static constexpr int kSpellings = 3;
  // A row outside the content.
  static constexpr int kNoRow = INT_MIN;

  template <size_t N>
  using PerSpelling = std::array<std::array<int, N>, kSpellings>;

  // Proportions the drawing reads.
  double m_pitchOffsetScale = 1.0;
  double m_tenth = 0.1;
  double m_seventh = 1.0 / 7;
  double m_headHalfHeight = 0.7714285714285715;  // diatonic steps
  double m_bandHalfHeight = 0.46285714285714286;
  int m_drawSteps = 5;
  double m_fontSizeFactor = 0.5;

  double m_staffLineDist = 0.0;  // two diatonic steps
  double m_staffStep = 0.0;      // one diatonic step: key height × 12 / 7
  double m_lineWidthKeyboard = 0.0;
  double m_lineWidthStaff = 0.0;
  // Per staff row: the y of its middle line.
  std::vector<double> m_staffRefY;
  PerSpelling<kKeys> m_keyStaff{};
  PerSpelling<kKeys> m_keyStaffPos{};  // diatonic steps from the middle line
  PerSpelling<kKeys> m_keyAlteration{};
  PerSpelling<kKeys> m_keyAccidental{};  // 0: no accidental needed
  // Per staff row; 0 and -1 for a row that got no key.
  std::vector<int> m_staffPosMin, m_staffPosMax;
  PerSpelling<kKeys> m_keyHeadTop{}, m_keyHeadBottom{};
  PerSpelling<kRows> m_rowBottomY{}, m_rowTopY{};
  // Per staff row, per position from its minimum.
  std::vector<std::vector<int>> m_staffBandTop, m_staffBandBottom;
  int m_minBandHeight = INT_MAX;
  // The music font's size for the staff; the widget makes the font.
  double m_fontSize = 0.0;

  // Middle line minus offset diatonic steps (upwards positive).
  double getStaffRowY(int staff, double offset) const;
  // A fractional MIDI pitch under spelling preference p; half a semitone
  // off its key moves one diatonic step.
  double getStaffPitchY(int p, double pitch) const;
};

// What the layout is made from: the tone view's key height and the
// project's staff rows (from the top), key and alteration set.
struct CStaffLayoutInput {
  int keyHeight = 10;
  std::vector<CStaffRowConf> rows;
  CMusicKey key;
  CAlterationSet alterations;
};

void calcStaffLayout(CStaffLayout& layout, const CStaffLayoutInput& in);
