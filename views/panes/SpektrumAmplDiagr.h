#pragma once
#include "views/panes/KeyboardColumns.h"
#include "views/panes/SidePaneSupport.h"
#include "views/panes/SpektrumPane.h"

#include <QImage>

#include <array>
#include <vector>

class CDC;
class CSpecSample;
class CSpectrumViewModel;
class CWaveSpectrum;
class QScrollBar;
class CSpektrumViewConf;
class CTonInfoWnd;

// The right multifunction pane ("Rechtes Multifunktionsfenster"), 290
// pixels wide by default. By the view's right-pane mode: 0 the amplitudes
// of the current sample (or the tone view's background) as one horizontal
// bar per pixel row of the view; 1 to 3 the keyboard pane's overtone
// structures turned by 90 degrees over a vertical keyboard; 4 (tone view
// only) the tone properties panel.
class CSpektrumAmplDiagr : public CSpektrumPane, public CKeyboardColumns {
  Q_OBJECT
 public:
  static constexpr int kTopOffset = 36;

  explicit CSpektrumAmplDiagr(QWidget* parent = nullptr);
  ~CSpektrumAmplDiagr() override;
  static int GetDefaultWidth();
  static int getDefaultWidth() { return GetDefaultWidth(); }

  // After a mode change: the own scrolling exists only in the frequency
  // view with modes 1 to 3; hover and trace are reset.
  void updateLayout();
  void stopAllSound();
  // The keyboard's sound settings of the window record.
  CPaneKeyboardSound& keyboardSound() { return m_keyboardSound; }
  const CPaneKeyboardSound& keyboardSound() const { return m_keyboardSound; }
  // The pane's own vertical position (0 without its scrolling).
  int ownScrollY() const;
  void scrollToY(int y);
  bool hasOwnScrolling() const;
  int clientWidth() const;
  // The drawing mode: 0, 1..3, or 4 when the panel shows.
  int mode() const;

  // The tone properties panel (mode 4 of the tone view) and what the view
  // asks of it.
  CTonInfoWnd* tonInfo() const { return m_wndTonInfo; }
  QWidget* panelHolder() const { return m_wndPanelHolder; }
  // In mode 4: the view's state to the panel, which is laid out anew; the
  // scroll range follows its height. Otherwise a repaint.
  void refreshFromSpectrum();
  // After any repaint of the view: a changed mode, marking, edit profile,
  // range or zoom lays the panel out anew; moved time cursors are drawn.
  void followView();
  void drawTonInfoTimeCursorA();
  void drawTonInfoTimeCursorB();
  bool tonInfoHasEditFocus() const;
  void tonInfoApplyEdit();
  void loadTonInfoSettings(const CSpektrumViewConf& record);
  void storeTonInfoSettings(CSpektrumViewConf& record) const;
  void stopTonInfoWork();
  // The vertical scrolling the view saves and restores: the panel's in
  // mode 4, the pitch axis's in the frequency view.
  int amplScrollY() const;
  bool amplHasVertScrollBar() const;
  int amplVertScrollLimit() const;
  void amplScrollToY(int y);

  const QImage& buffer() const { return m_buffer; }

 protected:
  QString placeholderText() const override { return QStringLiteral("Rechtes Multifunktionsfenster"); }
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void layoutPane();
  void drawAmplitudes(CDC* dc);
  // Frequency view, smoothing modes 1 (smoothed) and 2 (smoothed, in
  // alternating groups with their peaks marked).
  template <class Bar>
  void drawSmoothedAmplitudes(const CWaveSpectrum& spectrum, const CSpecSample& s, const CSpectrumViewModel& m,
                              int sy, Bar& bar);
  void drawOvertoneColumns(CDC* dc);
  // The vertical position the pitch axis follows: the view's in the tone
  // view, the pane's own in the frequency view.
  int pitchScrollY() const;
  // The structure row (0..879) of pixel row y of the pane, -1 outside.
  int rowAt(int y, COTStructure* s) const;
  void hoverAt(QPoint p);
  QImage m_buffer;
  QScrollBar* m_scroll = nullptr;
  CPaneKeyboardSound m_keyboardSound{m_clav};
  QWidget* m_wndPanelHolder = nullptr;
  CTonInfoWnd* m_wndTonInfo = nullptr;
  // A restored position waits for the panel's height.
  int m_wantedScroll = -1;
  bool m_refreshing = false;
  // What the panel showed at its last layout.
  struct Shown {
    bool panel = false;
    std::vector<std::array<int, 4>> marks;
    int profile = -1, rangeOn = -1, rangeFirst = 0, rangeLast = 0, spp = 0, keyHeight = 0;
    int markLine = -2, playCursor = -2;
    bool operator==(const Shown&) const = default;
  } m_shown;
};
