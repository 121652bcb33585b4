#pragma once
#include "analysis/model/MusicChord.h"
#include "analysis/model/MusicClef.h"
#include "analysis/model/MusicKey.h"
#include "framework/GdiTypes.h"

#include <array>
#include <functional>
#include <vector>

class CBeatList;
class CTimeSignature;
class CToneNote;

struct CStaffPoint {
  int x = 0, y = 0;
  friend bool operator==(const CStaffPoint&, const CStaffPoint&) = default;
};

// What the notes of a staff are drawn with: music-font characters at their
// reference point (baseline-left, or baseline-centre when centred) and pen
// lines of width 1 that leave out their last point. The pane draws into its
// buffer; tests record the calls.
class CStaffCanvas {
 public:
  virtual ~CStaffCanvas() = default;
  virtual void glyph(int x, int y, unsigned char c, COLORREF colour, bool centred) = 0;
  virtual void line(int x1, int y1, int x2, int y2, COLORREF colour) = 0;
  virtual void bezier(const std::array<CStaffPoint, 4>& points, COLORREF colour) = 0;
};

// Per chord of a staff's content: its x, the bar counter of its bar and its
// place in a triplet group (-1 none).
struct CStaffChordPlaces {
  std::vector<int> x, bar, triplet;
};

// Places the content that starts at beat firstBeat on the pane's time axis.
// barNotePercent: room between bar line and notes, in % of the bar.
void placeStaffChords(const std::vector<CMusicChord>& chords, const CBeatList& beats, int firstBeat,
                      const CTimeSignature& ts, int barNotePercent,
                      const std::function<int(int sample)>& sampleToX, CStaffChordPlaces& out);

// One staff's notes: y0 its middle line in client pixels, L the line
// distance. isMarked tells the heads whose tone is marked (highlight colour).
// Every head of a tone goes to heads/headTones.
struct CStaffNoteStyle {
  int y0 = 0;
  int lineDist = 6;
  CMusicClef clef;
  CMusicKey key;
  COLORREF colour = 0;
  COLORREF highlight = RGB(255, 180, 0);
};
void drawStaffNotes(CStaffCanvas& canvas, const CStaffNoteStyle& style,
                    const std::vector<CMusicChord>& chords, const CStaffChordPlaces& places,
                    const std::function<bool(const CToneNote*)>& isMarked, std::vector<CStaffPoint>& heads,
                    std::vector<const CToneNote*>& headTones);
