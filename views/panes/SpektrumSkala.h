#pragma once
#include "audio/ui/Claviature.h"
#include "views/panes/SidePaneSupport.h"
#include "views/panes/SpektrumPane.h"

#include <QImage>

class CDC;

// The scale pane ("Skalenfenster"), width 120 by default, no maximum: the
// frequency scale, a playable keyboard, the staff headers or the tempo
// scale, row for row beside the spectrum view and following its scrolling.
class CSpektrumSkala : public CSpektrumPane {
  Q_OBJECT
 public:
  explicit CSpektrumSkala(QWidget* parent = nullptr);
  ~CSpektrumSkala() override;
  static int GetDefaultWidth() { return 120; }
  static int GetMaxWidth() { return -1; }

  // 0 frequency scale, 1 keyboard, 2 staff headers, 3 tempo scale; decided
  // anew from the view each time.
  int GetScaleMode() const;
  // WM_APP+15: the keyboard stops sounding.
  void stopAllSound();
  // The keyboard's sound settings of the window record.
  CPaneKeyboardSound& keyboardSound() { return m_keyboardSound; }
  const CPaneKeyboardSound& keyboardSound() const { return m_keyboardSound; }

  CClaviature m_clav;
  bool m_bShowHint = true;
  bool m_bMouseInside = false;
  // The picture of the last paint.
  const QImage& buffer() const { return m_buffer; }

 protected:
  QString placeholderText() const override { return QStringLiteral("Skalenfenster"); }
  bool framedBackground() const override { return true; }
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // The staff pane's left part lines up with this pane's width.
  void resizeEvent(QResizeEvent* e) override;

 private:
  void OnDrawBuffer(CDC* dc);
  void drawFrequencyScale(CDC* dc);
  void drawKeyboardScale(CDC* dc);
  void drawStaffHeaders(CDC* dc);
  void drawTempoScale(CDC* dc);
  QImage m_buffer;
  CPaneKeyboardSound m_keyboardSound{m_clav};
};
