#pragma once
#include "documents/SpektrumDokTemplate.h"
#include "framework/ui/KeyRepeatWatch.h"
#include "views/spectrum/SpectrumCommands.h"

#include <QPointer>
#include <QSplitter>
#include <QWidget>

#include <array>

class CDocument;
class CSpektrumAmplDiagr;
class CSpektrumAnsicht;
class CSpektrumKlav;
class CSpektrumNoten;
class CSpektrumRahmen;
class CSpektrumRegelung;
class CSpektrumSkala;
class QMdiArea;
class QMdiSubWindow;

// The row splitter of the spectrum window: dragging the bar under the top
// row takes the space from the notation row only, so the bottom
// multifunction pane keeps its height.
class CSpektrumSplitter : public QSplitter {
  Q_OBJECT
 public:
  explicit CSpektrumSplitter(QWidget* parent = nullptr);
  // Row 0 dragged to height y, from the sizes the drag started with.
  void TrackRowSize(int y, int row);

  CSpektrumRahmen* m_pFrame = nullptr;

 protected:
  QSplitterHandle* createHandle() override;

 private:
  friend class CSpektrumSplitterHandle;
  QList<int> m_dragStart;
};

// The frame of a spectrum project window: six panes in three splitters (the
// control, scale and spectrum view in the top row; the notation and the
// bottom multifunction pane under it; the right multifunction pane beside
// them over the full height). Side panes keep their pixel sizes; only the
// spectrum view takes up a resize. Every key of the window reaches the
// spectrum view first.
class CSpektrumRahmen : public QWidget, public CSpektrumFrameLayout, public CCommandTarget {
  Q_OBJECT
 public:
  // Pane indices.
  enum { paneRegelung = 0, paneSkala = 1, paneAmplDiagr = 2, paneNoten = 3, paneKlav = 4 };
  // Commands that show or hide the panes.
  static constexpr std::array<int, 5> paneCommands{40020, 40021, 40022, 40023, 40024};

  // Makes the panes and attaches the view to doc (which may be null).
  explicit CSpektrumRahmen(CDocument* doc, QWidget* parent = nullptr);
  ~CSpektrumRahmen() override;

  CSpektrumAnsicht* getAnsicht() const { return m_ansicht; }
  CSpektrumRegelung* getRegelung() const { return m_regelung; }
  CSpektrumSkala* getSkala() const { return m_skala; }
  CSpektrumNoten* getNoten() const { return m_noten; }
  CSpektrumKlav* getKlav() const { return m_klav; }
  CSpektrumAmplDiagr* getAmplDiagr() const { return m_amplDiagr; }

  // The right multifunction pane's width; 0 hides it.
  void setRightPaneWidth(int cx) override;
  // The notation and bottom multifunction rows' heights; 0 hides a row.
  void setBottomRowHeights(int cyNoten, int cyKlav);
  bool isPaneShown(int pane) const;
  void showPane(int pane, bool show);
  // The size pane 0..4 has now (0 for another index).
  int paneSize(int pane) const;
  // The size each pane has, or returns to when shown: what the window
  // record keeps per pane; setting it leaves the splitters as they are.
  std::array<int32_t, 5> paneRestoreSizes() const;
  void setPaneRestoreSizes(const std::array<int32_t, 5>& sizes);
  // The frame's part of a window record: placement, splitters, pane sizes.
  void fillWindowRecord(CSpektrumViewConf& record) const;

  // False when the window must stay open: the last window of a modified
  // project asks whether to save it, and Cancel or a failed save keep it.
  bool canCloseFrame();
  // Stops every worker of the view and the panes that reads the project,
  // the playback and the panes' keyboard sound, and returns when they have
  // stopped: at the frame's end, before any pane or the view (whose end may
  // delete the project) goes, when the project closes first, and when the
  // program quits, before the main window's devices and sounds go.
  void stopAllWork();
  // The window shows its project's title.
  void updateTitle();

  // Keys of this window go to the view before anything else sees them:
  // the frame watches the window it sits in (itself without one).
  void watchKeysOf(QWidget* window);
  // In the program the "&Ansicht" entries carry the pane keys and Ctrl+U;
  // the frame's own would make them ambiguous.
  void dropOwnShortcuts();

  // The pane commands (shown or hidden, checked when shown).
  bool hasCommand(int id) const override;
  bool onCommand(int id) override;
  bool onUpdateCommand(int id, CCmdUI& ui) override;

  // CSpektrumFrameLayout
  void initialUpdate(CDocument* doc, bool makeVisible) override;
  void setWindowPlacement(const WINDOWPLACEMENT& placement) override;
  void setSplitterSize(int splitter, int index, int size) override;
  void recalcSplitterLayout(int splitter) override;
  void setLowerRowsHeight(int height) override;
  void restoreWindowLayout(const CSpektrumViewConf& record) override;

  QSplitter* outerSplitter() const { return m_outer; }
  CSpektrumSplitter* rowSplitter() const { return m_rows; }
  QSplitter* topSplitter() const { return m_top; }
  QWidget* keyWindow() const { return m_window ? m_window.data() : const_cast<CSpektrumRahmen*>(this); }

  bool m_bSplittersCreated = false;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QSplitter* splitterAt(int index) const;
  int& hiddenSize(int pane);
  void applyDefaultSizes();
  // True when the view took the key.
  bool keyToView(QKeyEvent* e, bool down);

  QSplitter* m_outer = nullptr;
  CSpektrumSplitter* m_rows = nullptr;
  QSplitter* m_top = nullptr;
  CSpektrumRegelung* m_regelung = nullptr;
  CSpektrumSkala* m_skala = nullptr;
  CSpektrumAnsicht* m_ansicht = nullptr;
  CSpektrumNoten* m_noten = nullptr;
  CSpektrumKlav* m_klav = nullptr;
  CSpektrumAmplDiagr* m_amplDiagr = nullptr;
  bool m_defaultsApplied = false;
  std::array<QList<int>, 3> m_pendingSizes;
  // The placement last applied and the window's geometry and state right
  // after it: an unmoved window saves those bytes again.
  WINDOWPLACEMENT m_placement;
  QRect m_placedGeometry;
  Qt::WindowStates m_placedState;
  bool m_placed = false;
  QPointer<QWidget> m_window;
  // A key press the view took at its shortcut check: its press event is
  // dropped where it arrives.
  QPointer<QObject> m_swallowTarget;
  int m_swallowKey = 0;
  int m_checkedKey = 0;
  CKeyRepeatWatch m_repeats;
};

// The command registry of the main window around area, made with the
// spectrum menus at the first call; it follows the active window, whose
// project the main window's title names. Null without a main window.
CSpectrumCommands* spectrumCommandsOf(QMdiArea* area);

// A spectrum frame for doc in a new sub-window of the area (owned by it),
// null without an area.
CSpektrumFrameLayout* createSpektrumFrame(CDocument* doc, QMdiArea* area);
