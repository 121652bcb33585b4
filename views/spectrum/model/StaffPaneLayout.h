#pragma once
#include "analysis/model/MusicKey.h"
#include "framework/GdiTypes.h"

#include <array>
#include <climits>
#include <string>
#include <vector>

class CSpektrumDok;
class CTextMeasurer;
class CVoiceViewFlags;

// Where the staff-notation pane under the spectrum view puts its staves:
// one staff per shown voice, each with its label, header and the rows the
// tone carpet is painted into. Layout y counts from the top of the pane's
// scrollable content; the top 22 pixels are the button and chord bars.
struct CStaffPaneLayout {
  static constexpr int kNone = INT_MIN;
  static constexpr int kKeys = 88;
  static constexpr int kRows = 880;
  static constexpr int kBarHeight = 22;

  // Document voice of each staff, from the top.
  std::vector<int> voices;
  std::vector<std::string> labels;
  // The standard voice is the first staff and the tone table holds tones of
  // another shown voice: its notes are clipped to its own half.
  bool standardClip = false;
  int lineDist = 6;      // L
  int halfLineDist = 3;  // L / 2
  int staffDist = 4;     // D, in line distances
  std::vector<CRect> nameRects;
  int headerX = 0;
  std::vector<int> staffY;  // middle lines
  int layoutHeight = 0;
  // Where the widest staff header ends, before the spare-room shift.
  int headerWidth = 0;

  // Per staff and spelling (0 all lowered, 1 the project's, 2 all raised):
  // the staff position of each key from MIDI 21, and for each tenth of a
  // semitone the lower end and the upper end of its pixel run.
  using KeyTable = std::array<std::array<int, kKeys>, 3>;
  using RowTable = std::array<std::array<int, kRows>, 3>;
  std::vector<KeyTable> keyPos;
  std::vector<RowTable> rowEnd, rowTop;
  // Any shown voice paints the tone carpet into its staff.
  bool anyCarpet = false;

  int count() const { return static_cast<int>(voices.size()); }
  int neededHeight() const { return layoutHeight + kBarHeight; }
  // The staff of a document voice, -1 when it is not shown.
  int staffOfVoice(int voice) const;
};

// The whole layout. viewOffset: x of the spectrum view's left edge in the
// pane; labels are measured in bold "Arial" of height 2L.
void calcStaffPaneLayout(CStaffPaneLayout& layout, const CSpektrumDok& doc,
                         const std::vector<CVoiceViewFlags>& viewFlags, int viewOffset,
                         const CTextMeasurer& measurer);

// The voice's key: the project's moved by the voice's transposition.
CMusicKey staffVoiceKey(const CSpektrumDok& doc, int voice);

// The header of one staff at header x: clef x, the x of each key-signature
// accidental and the time signature's x.
struct CStaffHeaderPlace {
  int clefX = 0;
  std::vector<int> accidentalX;
  std::vector<int> accidentalPos;
  char accidental = 0;
  int timeX = 0;
};
CStaffHeaderPlace placeStaffHeader(const CSpektrumDok& doc, int voice, int headerX, int L);

// Palette-blended staff colour: the voice's colour by the colour intensity
// over silver for the standard voice, over black for the others.
COLORREF staffColourOf(const CSpektrumDok& doc, int voice);

// Whether staff i's bar lines run through to the next staff: its voice has
// the flag, it is not the last staff, and every used voice between it and
// the next shown one has the flag too.
bool isStaffConnected(const CStaffPaneLayout& layout, const CSpektrumDok& doc, int staff);

// The button rectangles for the view offset; empty (hidden) below 100
// pixels of room. The needs are the widths the buttons' texts take: a
// button too narrow for its text is no button, so where the halves are
// too narrow the buttons take their needs one after the other, and one
// without room is empty too. False when no button shows.
bool staffPaneButtonRects(int viewOffset, CRect& voices, CRect& noteDisplay, int voicesNeed = 0, int noteNeed = 0);
