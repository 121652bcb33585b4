#pragma once
#include "audio/WavePoolPlayer.h"
#include "documents/WaveDok.h"
#include "framework/ui/BufferView.h"
#include "framework/ui/QtNotifyTarget.h"
#include "platform/Document.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/wave/model/WaveViewModel.h"

#include <QPoint>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

class CWaveRahmen;
class CWaveRegelung;
class QSlider;

// The view of a wave pool: the waveform of one or two channels over a time
// axis with the marked range, hover and play cursors and the time grid. It
// zooms by samples per pixel column, scrolls horizontally, marks ranges with
// the mouse and plays the pool with a following play cursor.
class CWaveAnsicht : public CScrollBufferView, public CView, public CWaveViewStateOwner, public CCommandTarget {
  Q_OBJECT
 public:
  static constexpr unsigned WM_POSITION = CWavePoolPlayer::WM_POSITION;  // WM_APP+10
  static constexpr unsigned WM_DOC_CHANGED = WM_APP + 14;
  static constexpr unsigned WM_STOP_ALL_SOUND = WM_APP + 15;

  explicit CWaveAnsicht(QWidget* parent = nullptr);
  ~CWaveAnsicht() override;

  CWaveViewModel& model() { return m_model; }
  const CWaveViewModel& model() const { return m_model; }
  CWaveDok* GetDocument() const;
  // Samples of channel 0; 0 without a document or channels.
  int sampleCount() const;
  int numChannels() const;
  double secondsPerSample() const;

  CWaveRahmen* getRahmen() const;
  CWaveRegelung* getRegelung() const;

  // Defaults, the control pane's slider, the note to the main frame.
  void OnInitialUpdate();
  void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
  CNotifyTarget* getNotifyTarget() override { return &m_notify; }
  void closeFrame() override;
  void titleChanged() override;
  // The player, whose thread reads the pools.
  void stopBackgroundWork() override { stopPlayer(); }
  void saveViewState(CWaveViewState& state) override;
  void restoreViewState(const CWaveViewState& state) override;

  int getColumnCount(int samples) const { return m_model.getColumnCount(samples); }
  void getChannelRange(int& first, int& last) const { m_model.getChannelRange(numChannels(), first, last); }
  bool calcLayout(CWaveLayout& layout) const;
  // The zoom, clamped to the slider's range; moveSlider sets the slider.
  void setSamplesPerPixel(int spp, bool moveSlider);
  void setChannelMode(int mode);
  // The frame's key routing; true when the view used the key.
  bool onKeyDown(bool pressed, int key, Qt::KeyboardModifiers modifiers);

  bool hasSelection() const;
  // True when a range exists afterwards (asks to mark the whole pool).
  bool ensureSelection();
  // Starts playback: with loop the marked range (else the pool), without
  // from first to the end.
  void play(bool loop, int first);
  void stopPlayer();
  bool isPlaying() const { return m_player.isPlaying() != 0; }
  CWavePoolPlayer& player() { return m_player; }
  // The number carried by the position reports of the current playback.
  int playGeneration() const { return m_generation; }
  // Shows the status text in the main frame's status bar (and keeps it).
  void setStatusText(const std::string& text);
  const std::string& statusText() const { return m_statusText; }
  // The mouse-move processing for the last mouse position.
  void mouseMoved(QPoint p);
  // Seconds on the view's stop watch; tests inject a clock.
  double stopWatchSeconds() const;
  void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
  // The drag's edge scrolling, as its 100 ms timer runs it.
  void onDragTimer();
  bool dragTimerActive() const { return m_dragTimer.isActive(); }
  // A user scroll (key or scroll bar): following pauses for 2 s.
  void noteUserScroll() { m_model.m_lastUserScroll = stopWatchSeconds(); }
  // Every scroll of the view: absent or disabled bars force 0.
  void scrollTo(int x, int y);

  // CCommandTarget: playback, grid, select all, and the editing commands.
  bool hasCommand(int id) const override;
  bool onCommand(int id) override;
  bool onUpdateCommand(int id, CCmdUI& ui) override;

  // The editing commands, clipboard and exports (WaveEditCommands.cpp).
  static bool isEditCommand(int id);
  bool onEditCommand(int id);
  bool onUpdateEditCommand(int id, CCmdUI& ui);

 protected:
  void OnDrawBuffer(CDC* dc, int scrollX, int scrollY) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  // The player posts through this target: it tags each report with the
  // generation of the playback that made it.
  class CReportTarget : public CNotifyTarget {
   public:
    explicit CReportTarget(CNotifyTarget& to) : m_to(to) {}
    void postMessage(unsigned msg, WPARAM w, LPARAM) override { m_to.postMessage(msg, w, m_gen.load()); }
    LRESULT sendMessage(unsigned msg, WPARAM w, LPARAM) override { return m_to.sendMessage(msg, w, m_gen.load()); }
    std::atomic<int> m_gen{0};

   private:
    CNotifyTarget& m_to;
  };

  LRESULT onMessage(unsigned msg, WPARAM w, LPARAM l);
  void onPosition(int pos, bool playing, int generation);
  void endDrag();
  void selectAll();
  void restartLoopIfPlaying();
  void applyScrollSizes();

  CWaveViewModel m_model;
  QtNotifyTarget m_notify;
  CReportTarget m_reports{m_notify};
  CWavePoolPlayer m_player;
  int m_generation = 0;
  QPoint m_lastMouse{0, 0};
  QTimer m_dragTimer;
  std::chrono::steady_clock::time_point m_started;
  std::function<double()> m_clock;
  std::string m_statusText;
  bool m_initialised = false;
  bool m_inScrollTo = false;
};
