#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"

#include <QString>

// Drawn elements of panes that paint everything themselves: an etched group
// frame with a caption and a single-line text label. Value objects; the
// pane places them and calls draw from its paint code.

// The own font of both: "MS Sans Serif" (matched), 8 points, normal.
void createSmallDialogFont(CFont* font);

class CGroupFrame {
 public:
  CGroupFrame();
  CGroupFrame(const CGroupFrame&) = delete;
  CGroupFrame& operator=(const CGroupFrame&) = delete;

  // right and bottom are raised to at least left and top.
  void setRect(const RECT& r);
  void getRect(RECT& r) const { r = m_rect; }
  void setText(const QString& caption) { m_caption = caption; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  void setVisible(bool visible) { m_visible = visible; }
  // Owned by the caller; null goes back to the own font.
  void setFont(const CFont* font) { m_font = font ? font : &m_ownFont; }

  void draw(CDC* dc) const;

 private:
  RECT m_rect;
  QString m_caption;
  bool m_enabled = true;
  bool m_visible = true;
  const CFont* m_font;
  CFont m_ownFont;
};

class CTextLabel {
 public:
  CTextLabel();
  CTextLabel(const CTextLabel&) = delete;
  CTextLabel& operator=(const CTextLabel&) = delete;

  void setRect(const RECT& r);
  void getRect(RECT& r) const { r = m_rect; }
  void setText(const QString& text) { m_text = text; }
  const QString& text() const { return m_text; }
  const CFont* font() const { return m_font; }
  // Breaks the text at spaces to stay within the rectangle's width.
  void setWordWrap(bool on) { m_wordWrap = on; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  void setVisible(bool visible) { m_visible = visible; }
  void setFont(const CFont* font) { m_font = font ? font : &m_ownFont; }
  void setColor(COLORREF color) { m_color = color; }

  void draw(CDC* dc) const;

 private:
  RECT m_rect;
  QString m_text;
  bool m_enabled = true;
  bool m_visible = true;
  bool m_wordWrap = false;
  COLORREF m_color = 0;
  const CFont* m_font;
  CFont m_ownFont;
};
