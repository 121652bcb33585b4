#pragma once
#include "analysis/TextMeasurer.h"
#include "framework/GdiTypes.h"

class CChordSymbol;
class CDC;
class QPaintDevice;

// Widths from the fonts Qt draws with (QFontMetrics), for the paint device
// when one is given, else for the screen.
class CQtTextMeasurer : public CTextMeasurer {
 public:
  explicit CQtTextMeasurer(QPaintDevice* device = nullptr) : m_device(device) {}
  int textWidth(const std::string& face, int height, int weight,
                const std::string& text) const override;

 private:
  QPaintDevice* m_device;
};

// Makes the core's layouts (the chord symbols of the score file) measure
// with Qt's fonts. Called once at start-up, on the user-interface thread.
void installQtTextMeasurer();

// Draws the chord symbol into r: root, raised suffix and, unless bassColour
// is CLR_NONE, the bass piece in bassColour; bold "Arial" scaled to r's
// height, transparent background. Nothing for an empty r. The dc's font,
// text colour and background mode are as before afterwards. measurer null:
// Qt's widths for the dc's device.
void drawChordSymbol(CDC* dc, const CChordSymbol& chord, COLORREF textColour,
                     COLORREF bassColour, const CRect& r, bool english, int fifths,
                     const CTextMeasurer* measurer = nullptr);
