#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/ButtonPool.h"
#include "framework/ui/GroupFrame.h"
#include "framework/ui/HelpHitTest.h"
#include "framework/ui/QtNotifyTarget.h"
#include "framework/ui/ToolTipCtrl.h"
#include "recognition/ToneTable.h"
#include "records/DiagrammKonfig.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class CSpektrumAmplDiagr;
class CSpektrumAnsicht;
class CSpektrumDok;
class CSpektrumViewConf;
class CTonInfoWaveGroup;
class QLineEdit;
class QPushButton;

// One edit field of the panel: 0 unchanged (a bracketed range), 1 absolute,
// 2 add, 3 multiply. unitScale 0 reads integers; otherwise numbers that are
// multiplied by it and rounded (seconds to samples). False when the text is
// not a valid entry.
bool parseRelativeValue(const QString& text, bool allowFactor, double unitScale, int* mode, int* absolute,
                        int* delta, double* factor);

// The tone properties panel ("Toneigenschaften") of a spectrum window: the
// counter of the marked tones, their voice, their MIDI note (volume, tone
// number, begin, duration) and the wave-line group. It lives in the right
// multifunction pane, which shows it in mode 4 of the tone view and scrolls
// it; it has no document of its own and changes the project through the
// view's operations.
class CTonInfoWnd : public QWidget, public CHelpHitTest {
  Q_OBJECT
 public:
  static constexpr int kMinSectionHeight = 18;
  static constexpr int kFirstVoiceId = 1110;
  static constexpr int kVoiceSlots = 14;
  static constexpr int kVolumeId = 1511, kPitchId = 1521, kBeginId = 1531, kDurationId = 1541;
  static constexpr int kApplyId = 1560, kNoteDisplayId = 1570;
  static constexpr COLORREF kBackground = RGB(235, 243, 251);

  explicit CTonInfoWnd(QWidget* parent = nullptr);
  ~CTonInfoWnd() override;

  static int GetDefaultWidth() { return 290; }

  // Keeps the links and builds the children inside parent at (0, 0),
  // 50 x 50 until the first layout.
  bool Create(CSpektrumDok* doc, CSpektrumAmplDiagr* host, QWidget* parent);
  // Takes over the view's state (a negative argument, rangeFlag exactly -1,
  // a null list or the panel's own list keep the stored value) and lays the
  // panel out anew; the height it needs goes to height.
  void UpdateTonInfo(int scrollX, int scrollY, int hostWidth, int panelWidth, int editProfile,
                     const std::vector<CToneRange>* tones, int rangeFlag, int rangeFirst, int rangeLast,
                     int viewSamplesPerPixel, int viewKeyHeight, int* height);
  // The view moved its marking line (A) or play cursor (B).
  void DrawTimeCursorA();
  void DrawTimeCursorB();
  // The persistent layout from and into the window record; fewer than
  // three heights or modes in a record take 100 and 0.
  void LoadSettings(const CSpektrumViewConf& record);
  void StoreSettings(CSpektrumViewConf& record) const;
  void StopBackgroundWork();
  // The keyboard focus is on one of the four edit fields.
  bool HasEditFocus() const;

  // Commands of the controls.
  void OnChangeVoice(unsigned id);
  void OnApply();
  void OnNoteDisplay();
  void OnWaveEditProperties();
  void OnDiagramConfig();
  void OnPoolCommand(int op);

  // Per marked tone: volume, tone number, begin sample and duration in
  // samples, each as (minimum, maximum).
  void getMarkedNoteRanges(std::pair<int, int>& volume, std::pair<int, int>& pitch, std::pair<int, int>& begin,
                           std::pair<int, int>& duration) const;
  // Smallest first and largest last sample of the marked tones; (1, 0)
  // without marked tones.
  void getMarkedTimeBounds(int* first, int* last) const;

  // Help ids: F1 and Shift+F1 at a point.
  unsigned OnCommandHelp() const;
  unsigned OnHelpHitTest(int x, int y) const;
  unsigned long helpHitTest(QPoint local) const override { return OnHelpHitTest(local.x(), local.y()); }
  unsigned long commandHelp() const override { return OnCommandHelp(); }

  // State the pane and the tests read.
  bool isUsable() const { return m_bUsable; }
  int panelHeight() const { return m_nHeight; }
  // "Relative Änderung:" (0) and its examples (1).
  const CTextLabel& hintLabel(int i) const { return m_hintLabels[static_cast<size_t>(i)]; }
  const std::vector<CToneRange>& markedTones() const { return m_tones; }
  const std::vector<int>& shownVoices() const { return m_shownVoices; }
  const std::vector<bool>& voiceUsed() const { return m_voiceUsed; }
  QString counterText() const { return m_counterText; }
  bool singleWave() const { return m_bSingleWave; }
  int waveCount() const { return m_nWaveCount; }
  int effectiveSamplesPerPixel() const { return m_nEffSamplesPerPixel; }
  int effectiveKeyHeight() const { return m_nEffKeyHeight; }
  int midiGroupBottom() const { return m_midiGroupRect.bottom; }
  int hoveredVoice() const { return m_nHoverVoice; }
  QPushButton* voiceButton(int row) const { return m_voiceButtons[static_cast<size_t>(row)]; }
  QLineEdit* field(int row) const { return m_edits[static_cast<size_t>(row)]; }
  CButtonPool& pool() { return m_pool; }
  CTonInfoWaveGroup& waveGroup() { return *m_waveGroup; }
  const QImage& lastPaint() const { return m_offscreen; }
  // Paints the panel into its off-screen image now, as a repaint would.
  void renderOffscreen();

  // The persistent layout: section heights and free-hand modes of the three
  // diagrams, the height of the voice rating group and the diagram settings.
  std::array<int, 3> m_sectionHeights{100, 100, 100};
  std::array<int, 3> m_freehandModes{0, 0, 0};
  int m_nRatingHeight = 200;
  CDiagrammKonfig m_config;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  CSpektrumAnsicht* view() const;
  // The table the marked tones of the last layout name cells of (none
  // while tones are entered or after an entering until the next layout).
  CToneTable* table() const;
  void endInteractions();
  void computeDerived();
  int layoutVoiceGroup(int top, int width);
  int layoutMidiGroup(int top, int width);
  void fillFields();
  void updateCursor(QMouseEvent* e);
  void hoverVoiceAt(QPoint p);
  void focusField(QLineEdit* e);
  void giveFocusToView();
  void drawToolbarImage(QPainter& p, unsigned command, int x, int y) const;
  LRESULT onMessage(unsigned msg, WPARAM w, LPARAM l);

  CSpektrumDok* m_pDoc = nullptr;
  CSpektrumAmplDiagr* m_pHost = nullptr;
  CFont m_font;

  // The view state of the last update.
  std::vector<CToneRange> m_tones;
  unsigned m_nEnterings = 0;
  int m_nEditProfile = 0;
  bool m_bRangeOn = false;
  int m_nRangeFirst = 0, m_nRangeLast = 0;
  int m_nViewSamplesPerPixel = 1, m_nViewKeyHeight = 10;
  int m_nScrollX = 0, m_nScrollY = 0;
  int m_nHostWidth = 0, m_nPanelWidth = 50, m_nHeight = 50;

  // Derived by every update.
  bool m_bUsable = false;
  int m_nEffSamplesPerPixel = 1, m_nEffKeyHeight = 10;
  bool m_bSingleWave = false;
  int m_nWaveCount = 0;
  std::vector<int> m_shownVoices;
  std::vector<bool> m_voiceUsed;
  std::vector<CRect> m_voiceBoxes;
  int m_nHoverVoice = -1;
  QString m_counterText;

  // Drawn elements.
  CTextLabel m_counter;
  CGroupFrame m_voiceGroup, m_midiGroup;
  CRect m_voiceGroupRect, m_midiGroupRect;
  std::array<CTextLabel, 4> m_labels;
  std::array<CTextLabel, 2> m_unitLabels;
  std::array<CTextLabel, 2> m_hintLabels;
  QPoint m_noteDisplayImage, m_waveEditImage;

  // Controls.
  std::array<QPushButton*, kVoiceSlots> m_voiceButtons{};
  std::array<QLineEdit*, 4> m_edits{};
  QPushButton* m_apply = nullptr;
  QPushButton* m_noteDisplay = nullptr;

  CToolTipCtrl m_toolTip;
  QtNotifyTarget m_notify;
  CButtonPool m_pool;
  std::unique_ptr<CTonInfoWaveGroup> m_waveGroup;
  QImage m_offscreen;
  QPixmap m_backgroundBitmap;
};
