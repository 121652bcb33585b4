#pragma once
#include "documents/SpektrumViewConf.h"

#include <QPointer>
#include <QSplitter>
#include <QWidget>

class CDocument;
class CWaveAnsicht;
class CWaveRegelung;
class QMdiArea;
class CSpectrumCommands;

// The window of a wave pool: a splitter with the control pane on the left
// and the wave view on the right. Key presses reach the view's key handler
// before anything else.
class CWaveRahmen : public QWidget {
  Q_OBJECT
 public:
  // Makes the panes and attaches the view to doc (which may be null).
  explicit CWaveRahmen(CDocument* doc, QWidget* parent = nullptr);
  ~CWaveRahmen() override;

  CWaveAnsicht* getAnsicht() const { return m_ansicht; }
  CWaveRegelung* getRegelung() const { return m_regelung; }
  QSplitter* splitter() const { return m_splitter; }
  // The sub-window around the frame, or the frame itself.
  QWidget* keyWindow() const { return m_window ? m_window.data() : const_cast<CWaveRahmen*>(this); }
  void watchKeysOf(QWidget* window);

  // The window shows its document's title.
  void updateTitle();
  // The view joins the document, shows and gets its initial update.
  void initialUpdate(CDocument* doc, bool makeVisible);
  // False when the last window of a modified pool must stay open.
  bool canCloseFrame();

  // The frame's placement as 11 int32 (44 bytes) and back.
  void fillPlacement(std::array<int32_t, 11>& out) const;
  void applyPlacement(const std::array<int32_t, 11>& in);
  int controlPaneWidth() const;
  void setControlPaneWidth(int w);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QSplitter* m_splitter = nullptr;
  CWaveRegelung* m_regelung = nullptr;
  CWaveAnsicht* m_ansicht = nullptr;
  QPointer<QWidget> m_window;
  WINDOWPLACEMENT m_placement;
  QRect m_placedGeometry;
  bool m_placed = false;
};

// The command registry of the wave windows around area, made at the first
// call; its entries stand in the main window's menus while a wave window
// is active.
CSpectrumCommands* waveCommandsOf(QMdiArea* area);
// A wave frame for doc in a new sub-window of the area; null without one.
CWaveRahmen* createWaveFrame(CDocument* doc, QMdiArea* area);
// The entries of the wave window's menus: playback, grid, select all
// (here) and the editing commands (WaveEditCommands.cpp).
void assembleWaveMenus(CSpectrumCommands& commands);
void assembleWaveEditMenus(CSpectrumCommands& commands);
