#pragma once
#include "views/panes/KeyboardColumns.h"
#include "views/panes/SidePaneSupport.h"
#include "views/panes/SpektrumPane.h"

#include <QImage>

#include <vector>

class CDC;
class QScrollBar;

// The bottom multifunction pane ("Unteres Multifunktionsfenster"): over a
// horizontal keyboard the overtone structure of every tenth of a semitone
// at the view's marking line (or play cursor), as the view's bottom-pane
// mode chooses it: 880 columns, 16 overtone rows, a strip of column
// colours and the keys in their colours. The mouse reads values, plays
// keys, hears a column (right button) and traces the fundamentals that feed
// a pitch (left button).
class CSpektrumKlav : public CSpektrumPane, public CKeyboardColumns {
  Q_OBJECT
 public:
  static constexpr int kColumns = 880;

  explicit CSpektrumKlav(QWidget* parent = nullptr);
  ~CSpektrumKlav() override;
  static int GetDefaultHeight() { return 120; }

  // WM_APP+15: the keyboard stops sounding.
  void stopAllSound();
  // The keyboard's sound settings of the window record.
  CPaneKeyboardSound& keyboardSound() { return m_keyboardSound; }
  const CPaneKeyboardSound& keyboardSound() const { return m_keyboardSound; }
  // The horizontal scroll position and the client height without the bar.
  int scrollX() const;
  bool hasHorzScrollBar() const;
  void scrollToX(int x);
  int clientHeight() const;
  // The offset in columns of overtone n (1..16) above its fundamental.
  static int overtoneOffset(int n);

  const QImage& buffer() const { return m_buffer; }

 protected:
  QString placeholderText() const override { return QStringLiteral("Unteres Multifunktionsfenster"); }
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void layoutPane();
  void OnDrawBuffer(CDC* dc);
  // The hover read-out of the mouse at p; sets the hover column, the
  // cursor and the view's overtone lines.
  void hoverAt(QPoint p);
  QImage m_buffer;
  QScrollBar* m_scroll = nullptr;
  CPaneKeyboardSound m_keyboardSound{m_clav};
};
