#pragma once
#include "framework/ui/BufferView.h"
#include "views/spectrum/model/ChordBar.h"
#include "views/spectrum/model/StaffNotes.h"
#include "views/spectrum/model/StaffPaneLayout.h"

#include <QMenu>
#include <QPointer>

#include <vector>

class CSpektrumAnsicht;
class CSpektrumDok;
class CToneNote;
class QPushButton;

// What the pane asks of the spectrum view when the mouse acts on it. The
// defaults set the view's state directly; the program's playback and range
// dragging replace them, tests record the calls.
struct CStaffPaneViewCalls {
  std::function<void(CSpektrumAnsicht&, int sample, int flag)> setMarkLine;
  std::function<void(CSpektrumAnsicht&)> toggleMarkLineFixed;
  std::function<void(CSpektrumAnsicht&, int sample, int a, int b, int c)> setPlayCursor;
  std::function<void(CSpektrumAnsicht&, int mode, int kind)> setPlayMode;
  std::function<void(CSpektrumAnsicht&, int sample, bool extend, bool snap, bool fromPane)> updateRangeMark;
  std::function<void(CSpektrumAnsicht&, int voice, int mode)> configureVoice;
};
CStaffPaneViewCalls& staffPaneViewCalls();

struct CChordClipEntry;
// The chord clipboard: the main frame's, shared by every spectrum window.
std::vector<CChordClipEntry>& chordClipboard();

// The notation pane ("Notenbildfenster") under the spectrum view: the
// recognised tones as a score on the view's time axis, one staff per shown
// voice, the tone carpet coloured into the staves that ask for it, and the
// chord bar on top where chord symbols are edited. It scrolls vertically
// only; its columns follow the spectrum view's scrolling and zoom.
class CSpektrumNoten : public CScrollBufferView {
  Q_OBJECT
 public:
  static constexpr COLORREF kPaneColour = RGB(211, 230, 245);
  static constexpr COLORREF kHeaderColour = RGB(234, 242, 251);
  static constexpr COLORREF kHighlight = RGB(255, 180, 0);

  explicit CSpektrumNoten(QWidget* parent = nullptr);
  ~CSpektrumNoten() override;

  static int getHeightForStaves(int n);
  int getNeededHeight() const { return m_layout.neededHeight(); }
  unsigned helpContext() const { return 131180; }

  void calcLayout();
  void layoutButtons();
  int calcStaffHeaderWidth() const { return m_layout.count() ? m_layout.headerWidth : 0; }
  void setHighlightedVoices(const std::vector<int>& voices);
  void scrollToVoice(int voice);
  // A document change: the hover state goes, the pane repaints.
  void OnUpdate();
  // The view's scroll position, zoom, marks or cursors changed: the pane
  // draws again. (The scroll area's own update() never reaches the
  // viewport, which holds the drawing.)
  void redraw() { viewport()->update(); }

  int getViewOffset() const;
  int xToSample(int x) const;
  int sampleToX(int sample) const;

  bool hasChordSelection() const { return m_mouseInside && m_sel.any(); }
  int getChordSelectionKind() const;
  // A single-chord command (40184 ... 40199) on the selection.
  void chordCommand(int id);

  // State for the frame, the view and tests.
  const CStaffPaneLayout& layout() const { return m_layout; }
  const CChordBarSel& chordSel() const { return m_sel; }
  bool popupOpen() const { return m_popupOpen; }
  QMenu* chordPopup() const { return m_popup; }
  QPushButton* voicesButton() const { return m_voicesButton; }
  QPushButton* noteDisplayButton() const { return m_noteButton; }
  // Every note head of a tone the last drawing placed, and its tone.
  const std::vector<CStaffPoint>& headPoints() const { return m_headPoints; }
  const std::vector<const CToneNote*>& headTones() const { return m_headTones; }
  // The note whose heads the last drawing framed as the hovered tone's.
  const CToneNote* framedHoverNote() const { return m_framedHoverNote; }
  // Columns whose tone colours the last drawing computed.
  int toneColourColumns() const { return m_toneColourColumns; }
  // The view's horizontal scroll position that the last drawing followed.
  int drawnViewScrollX() const { return m_drawnViewScrollX; }
  // The cursor the pane shows: 0 the arrow, else IDC_HAND (32649).
  int cursorId() const { return m_cursor; }
  // The chord popup for the selection at the screen point (no menu when
  // nothing is selected).
  void OnContextMenu(const QPoint& global);

  int m_nPaneSize;
  int m_nHiddenSize;

 protected:
  void OnDrawBuffer(CDC* dc, int scrollX, int scrollY) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  CSpektrumAnsicht* view() const;
  CSpektrumDok* doc() const;
  void setSel(const CChordBarSel& sel);
  void drawStaves(CDC& dc, int scrollY);
  void drawChordBar(CDC& dc);
  void drawToneColours(CDC& dc, int scrollY, int viewOffset, int viewScrollX);
  void drawOverlays(CDC& dc);
  void drawChordSymbolInBar(CDC& dc, int start, int end, const CChordSymbol& symbol, COLORREF colour);
  int bufferWidth() const;
  int bufferHeight() const;
  // The cache's key: everything the tone colours depend on besides the
  // scroll positions.
  std::vector<double> toneColourKey(int viewOffset) const;

  CStaffPaneLayout m_layout;
  std::vector<int> m_highlighted;
  CChordBarSel m_sel;
  bool m_mouseInside = false;
  bool m_popupOpen = false;
  int m_cursor = 0;
  QPointer<QMenu> m_popup;
  QPushButton* m_voicesButton = nullptr;
  QPushButton* m_noteButton = nullptr;
  std::vector<CStaffPoint> m_headPoints;
  std::vector<const CToneNote*> m_headTones;
  const CToneNote* m_framedHoverNote = nullptr;
  // The view column as it was after the tone colours were drawn.
  struct ToneColourCache {
    QImage image;
    bool valid = false;
    CRect rect;
    int viewScrollX = 0, scrollY = 0;
    std::vector<double> key;
  } m_cache;
  int m_toneColourColumns = 0;
  int m_drawnViewScrollX = 0;
  bool m_layoutDone = false;
  int m_layoutOffset = INT_MIN;
};
