/*
 * Measures and draws chord symbols with Qt. drawChordSymbol lets layoutChordSymbol split the chord
 * into placed pieces, using text widths from a measurer, and then paints them one by one. Unless
 * the caller gives a measurer, one for the target's own device is used, so that the widths fit its
 * resolution.
 */
#include "analysis/ui/ChordSymbolDraw.h"

#include "analysis/ChordSymbol.h"
#include "framework/ui/GdiTools.h"

#include <QFontMetrics>

int CQtTextMeasurer::textWidth(const std::string& face, int height, int weight,
                               const std::string& text) const {
  CFont font;
  createFont(&font, face.c_str(), height, weight, false, false, 0);
  const QFontMetrics fm =
      m_device ? QFontMetrics(font.font(), m_device) : QFontMetrics(font.font());
  return fm.horizontalAdvance(QString::fromStdString(text));
}

void installQtTextMeasurer() {
  // Static because only its address is handed over, and it has to outlive this call.
  static const CQtTextMeasurer measurer;
  setTextMeasurer(&measurer);
}

void drawChordSymbol(CDC* dc, const CChordSymbol& chord, COLORREF textColour,
                     COLORREF bassColour, const CRect& r, bool english, int fifths,
                     const CTextMeasurer* measurer) {
  if (r.isEmpty()) return;
  const CQtTextMeasurer qtMeasurer(dc->device());
  const auto pieces = layoutChordSymbol(chord, r, english, fifths, bassColour != CLR_NONE,
                                        measurer ? *measurer : qtMeasurer);
  CBkModeSel bkMode(dc, TRANSPARENT);
  CTextColorSel colour(dc, textColour);
  CFont font;
  // fontSel needs a font before the loop, so the first piece's is taken; this relies on the layout
  // giving at least one piece.
  createFont(&font, "Arial", pieces.front().fontHeight, FW_BOLD, false, false, 0);
  CFontSel fontSel(dc, &font);
  for (const CChordSymbolPiece& piece : pieces) {
    createFont(&font, "Arial", piece.fontHeight, FW_BOLD, false, false, 0);
    fontSel.setFont(&font);
    colour.setColor(piece.bass ? bassColour : textColour);
    const QRect rect = toQRect(piece.rect);
    // Saved for each piece, since clips intersect: without the restore, one piece's clip would cut
    // off the next.
    dc->save();
    dc->setClipRect(rect, Qt::IntersectClip);
    dc->drawTextColored(rect,
                        Qt::AlignLeft | Qt::TextSingleLine |
                            (piece.raised ? Qt::AlignTop : Qt::AlignVCenter),
                        QString::fromStdString(piece.text));
    dc->restore();
  }
  fontSel.restore();
  colour.restore();
  bkMode.restore();
}
