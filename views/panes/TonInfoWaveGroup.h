#pragma once
#include "framework/PixelScale.h"
#include "framework/ui/ButtonPool.h"
#include "framework/ui/ToolTipCtrl.h"
#include "framework/ui/QtNotifyTarget.h"
#include "recognition/OTProfileFormat.h"
#include "recognition/ToneTable.h"
#include "records/DiagrammKonfig.h"
#include "views/spectrum/model/ProfileCache.h"

#include <QCursor>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CSpektrumAnsicht;
class CSpektrumDok;
class QImage;
class QMouseEvent;
class QPainter;
class QPushButton;
class QScrollBar;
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
  // The document's count of tone enterings when the panel was laid out.
  unsigned enterings = 0;
};

// The tone table for cell indices taken at a layout after `enterings`
// enterings: null while tones are entered and, since the cells have moved,
// after an entering until the next layout.
CToneTable* laidOutTable(CSpektrumDok* doc, unsigned enterings);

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

  // Diagram 0 overtones, 1 amplitude, 2 pitch: its rectangle (empty when
  // hidden) and the rows of the sections.
  QRect diagramRect(int diagram) const;
  bool diagramShown(int diagram) const { return m_shown[size_t(diagram)]; }
  int separatorY(int section) const { return m_sepY[size_t(section)]; }
  int labelTop(int section) const { return m_labelTop[size_t(section)]; }
  // The separator line while a drag runs (-1 none).
  int dragFeedbackY() const { return m_sepDrag >= 0 ? m_sepDragY : -1; }
  CButtonPool& pool() { return m_pool; }
  CToneEigCache& eigCache() { return m_eigCache; }
  QScrollBar* scrollBar() const { return m_scroll; }
  int scrollPos() const { return m_scrollPos; }
  // Panel x of a sample and the sample of a panel x on the shared time
  // axis.
  int xToSample(int x) const;
  int sampleToX(int sample) const;
  int pixelCountForSamples(int n) const;
  // A pool operation as its button's release runs it.
  void runPoolOperation(int op);
  // What the diagrams show instead of a wave line ("" for none).
  QString diagramMessage() const;
  // The tone's area in the edit profile (valid with the single-wave flag).
  const CToneRange& area() const { return m_area; }

  // Set by the panel: button 1711 (wave-edit properties), 1712 (diagram
  // settings), and the relayout after a separator drag.
  std::function<void()> onWaveEditProperties;
  std::function<void()> onDiagramConfig;
  std::function<void()> relayout;

 private:
  void createControls();
  void layoutSections(int left, int right);
  void layoutPitchScale();
  void setupScroll();
  void updateFreehandButtons(int diagram);
  void onScroll(int action);
  void updateTimeScale();
  CToneTable* table() const { return laidOutTable(m_ctx.doc, m_ctx.enterings); }
  int samplesOfSpectrum() const;
  double samplePeriod() const;
  double ampPixels() const;
  int hitDiagram(int x, int y) const;
  void setStatus(const QString& text) const;
  void repaint();

  // Drawing (TonInfoWaveDraw.cpp).
  void drawDiagram(QPainter& p, int d);
  void drawOvertones(QImage& img, const QRect& r);
  void drawAmplitude(QPainter& p, QImage& img, const QRect& r);
  void drawPitchBackground(QImage& img, const QRect& r);
  void drawPitch(QPainter& p, QImage& img, const QRect& r);
  void drawCommon(QPainter& p, QImage& img, const QRect& r, int d);
  void drawTimeCursors(QPainter& p);
  void drawFreehandFeedback(QPainter& p);
  void drawSeparator(QPainter& p, int section);

  // Mouse editing (TonInfoWaveMouse.cpp).
  void hover(int x, int y);
  void startRangeDrag(int s, bool shift);
  void moveRangeDrag(int x);
  void startFreehand(int d, int x, int y, int s);
  void moveFreehand(int x, int y);
  void finishFreehand();
  double freehandValue(int d, int y) const;
  void applyFreehand(int d, int mode, std::vector<int> samples, std::vector<double> values);
  void moveIntensityDrag(int y);
  void chooseCursor(int x, int y);

  QWidget* m_panel;
  CTonInfoWaveContext m_ctx;
  int m_top = 0, m_bottom = 0;
  int m_left = 0, m_right = 0;
  // The shared time axis: left edge and width of the diagrams.
  int m_axisLeft = 0, m_axisWidth = 1;
  bool m_timeScaleDirty = true;

  // Controls.
  QScrollBar* m_scroll = nullptr;
  QPushButton* m_btnWaveEdit = nullptr;
  QPushButton* m_btnDiagrams = nullptr;
  CToolTipCtrl m_toolTip;
  QtNotifyTarget m_notify;
  CButtonPool m_pool;
  CToneEigCache m_eigCache;
  bool m_eigCacheReady = false;

  // Layout.
  std::array<int, 3> m_labelTop{}, m_sepY{};
  std::array<QRect, 3> m_diag{};
  std::array<bool, 3> m_shown{};
  int m_scrollPos = 0, m_scrollLimit = 0;

  // The wave line of the single marked tone.
  CToneRange m_area{0, 0, -1, -1};
  int m_length = 0, m_pixelWidth = 0;
  std::vector<int> m_cells;
  CPixelScale m_timeScale, m_amplScale;
  COTProfileFormat m_pitchFormat;
  int m_lowPitch = 60, m_highPitch = 60, m_pitchBaseRow = 0;

  // Interaction.
  int m_hoverSep = -1;
  int m_sepDrag = -1, m_sepDragStartMouse = 0, m_sepDragStartY = 0, m_sepDragY = 0;
  bool m_rangeDrag = false, m_rangeNew = false;
  int m_rangeAnchor = 0;
  int m_intensityDrag = -1, m_intensityStartY = 0;
  double m_intensityStart = 0.0;
  int m_freehand = -1, m_freehandMode = 0;
  std::vector<int> m_fhSamples;
  std::vector<double> m_fhValues;
  std::vector<QPoint> m_fhPoints;
  std::optional<QCursor> m_cursor;
};
