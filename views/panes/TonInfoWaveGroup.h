#pragma once
#include "recognition/ToneTable.h"
#include "views/panes/records/DiagrammKonfig.h"

#include <QCursor>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CSpektrumAnsicht;
class CSpektrumDok;
class QImage;
class QMouseEvent;
class QPainter;
class QWidget;

// What the tone properties panel hands its wave-line group at every layout.
struct CTonInfoWaveContext {
  CSpektrumDok* doc = nullptr;
  CSpektrumAnsicht* view = nullptr;
  // The panel's copy of the marked tones (first sample, first cell, last
  // sample, last cell).
  std::vector<CToneRange> marked;
  int editProfile = 0;
  bool rangeOn = false;
  int rangeFirst = 0, rangeLast = 0;
  // Effective zoom of the diagrams (the view's or the settings' own).
  int samplesPerPixel = 1;
  int keyHeight = 10;
  // The host is wide enough to show the panel.
  bool usable = false;
  // Exactly one tone marked and it has a wave line in the edit profile.
  bool singleWave = false;
  // Marked tones with a wave line in the edit profile.
  int waveCount = 0;
  // The panel's persistent layout, which the group reads and changes.
  CDiagrammKonfig* config = nullptr;
  std::array<int, 3>* sectionHeights = nullptr;
  std::array<int, 3>* freehandModes = nullptr;
};

// The wave-line group of the tone properties panel: the title frame, the
// three sections (overtone structure, amplitude, pitch) with their labels,
// diagrams, button rows and separators, the time scroll bar 1710, the
// buttons 1711 and 1712, and the mouse editing in the diagrams. Its
// controls are children of the panel.
class CTonInfoWaveGroup {
 public:
  explicit CTonInfoWaveGroup(QWidget* panel);
  ~CTonInfoWaveGroup();
  CTonInfoWaveGroup(const CTonInfoWaveGroup&) = delete;
  CTonInfoWaveGroup& operator=(const CTonInfoWaveGroup&) = delete;

  // Lays the group out from y = top across the panel's width (10 pixels in
  // from either side); returns the group's lower edge. Ends every
  // interaction first.
  int layout(const CTonInfoWaveContext& ctx, int top, int panelWidth);
  // Drags end without applying anything and release the mouse.
  void endInteractions();
  // The group into the panel's off-screen image (frames, labels,
  // separators, diagrams, time cursors).
  void paint(QPainter& painter, QImage& image);
  // The view moved its marking line or play cursor.
  void timeCursorsMoved();
  // Mouse events in panel coordinates; true when the group used them.
  bool mousePress(QMouseEvent* e);
  bool mouseMove(QMouseEvent* e);
  bool mouseRelease(QMouseEvent* e);
  bool mouseDoubleClick(QMouseEvent* e);
  void cancelMode();
  // The cursor the last move chose over the group, none outside it.
  std::optional<QCursor> cursor() const;
  // A separator, time-range, intensity or free-hand drag runs (help 0x20070).
  bool interactionActive() const;
  // Lower edge of the group's top section label: y above it belongs to the
  // panel's upper groups for context help.
  int top() const;
  void stopBackgroundWork();

  // Set by the panel: button 1711 (wave-edit properties), 1712 (diagram
  // settings), and the relayout after a separator drag.
  std::function<void()> onWaveEditProperties;
  std::function<void()> onDiagramConfig;
  std::function<void()> relayout;

 private:
  QWidget* m_panel;
  CTonInfoWaveContext m_ctx;
  int m_top = 0, m_bottom = 0;
};
