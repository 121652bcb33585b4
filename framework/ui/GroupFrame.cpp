/*
 * Paints an etched group frame with a caption, and a text label, straight through a CDC. Both
 * constructors create a small font of their own and point m_font at it, so text has a font before
 * any setFont. Both draw methods hand their text to one helper, which clips it to its rectangle
 * and puts back the attributes it changed.
 */
#include "framework/ui/GroupFrame.h"

#include <QFontMetrics>

void createSmallDialogFont(CFont* font) {
  // 8 points at 96 dots per inch.
  createFont(font, "MS Sans Serif", -11, FW_NORMAL, false, false, 0);
}

namespace {

void drawSingleLine(CDC* dc, const CFont* font, COLORREF color, const CRect& r, const QString& text,
                    int lines = Qt::TextSingleLine) {
  // Selectors do nothing at destruction, so a return before the restore() calls would leave the
  // painter changed.
  CFontSel fontSel(dc, font);
  CBkModeSel bk(dc, TRANSPARENT);
  CTextColorSel textColor(dc, color);
  dc->save();
  dc->setClipRect(toQRect(r), Qt::IntersectClip);
  dc->drawTextColored(toQRect(r), Qt::AlignLeft | Qt::AlignTop | lines, text);
  dc->restore();
  textColor.restore();
  bk.restore();
  fontSel.restore();
}

}  // namespace

CGroupFrame::CGroupFrame() : m_font(&m_ownFont) { createSmallDialogFont(&m_ownFont); }

void CGroupFrame::setRect(const RECT& r) { setRectNormalized(&m_rect, r.left, r.top, r.right, r.bottom); }

void CGroupFrame::draw(CDC* dc) const {
  if (!m_visible) return;
  const CRect& r = m_rect;
  const QFontMetrics fm(m_font->font(), dc->device());
  const int h = fm.height();
  const int lineY = r.top + h / 2;
  const int textLeft = r.left + 6;
  // The gap leaves two pixels on each side of the caption: with left 0 and an advance of 40 it
  // runs from 6 to 50, the text from 8 to 48.
  int textEnd = textLeft + fm.horizontalAdvance(m_caption) + 4;
  if (textEnd >= r.right - 6) textEnd = r.right - 6;
  if (r.right - r.left < 30 || lineY > r.bottom - 4) return;

  CPenSel pen(dc, short(13));
  drawLine(dc, r.left, lineY, textLeft + 1, lineY);
  drawLine(dc, r.left, lineY, r.left, r.bottom - 1);
  drawLine(dc, r.left, r.bottom - 2, r.right - 1, r.bottom - 2);
  drawLine(dc, r.right - 2, lineY, r.right - 2, r.bottom - 1);
  drawLine(dc, textEnd, lineY, r.right - 1, lineY);
  // The same outline in a second colour, one pixel further right and down.
  pen.setPalettePen(15);
  drawLine(dc, r.left + 1, lineY + 1, textLeft + 1, lineY + 1);
  drawLine(dc, r.left + 1, lineY + 1, r.left + 1, r.bottom - 2);
  drawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
  drawLine(dc, r.right - 1, lineY, r.right - 1, r.bottom);
  drawLine(dc, textEnd, lineY + 1, r.right - 2, lineY + 1);
  pen.restore();

  drawSingleLine(dc, m_font, paletteColors[m_enabled ? 12 : 13],
                 CRect(textLeft + 2, r.top, textEnd - 2, r.bottom), m_caption);
}

CTextLabel::CTextLabel() : m_font(&m_ownFont) { createSmallDialogFont(&m_ownFont); }

void CTextLabel::setRect(const RECT& r) { setRectNormalized(&m_rect, r.left, r.top, r.right, r.bottom); }

void CTextLabel::draw(CDC* dc) const {
  if (!m_visible) return;
  drawSingleLine(dc, m_font, m_enabled ? m_color : paletteColors[13], m_rect, m_text,
                 m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}
