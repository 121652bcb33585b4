#pragma once
#include "framework/ui/QtNotifyTarget.h"
#include "platform/Document.h"

#include <QWidget>

#include <array>

class CButtonPoolWnd;
class CSpektrumAmplDiagr;
class CSpektrumDok;
class CSpektrumKlav;
class CSpektrumNoten;
class CSpektrumRahmen;
class CSpektrumRegelung;
class CSpektrumSkala;

// The main view of a spectrum project: the hub through which the panes of
// its window, the tool dialogs and the assistant reach the window's state.
// It holds so far the state that the frame, the control pane and the switch
// strips read and set; its drawing is a plain background.
class CSpektrumAnsicht : public QWidget, public CView {
  Q_OBJECT
 public:
  // Command ids of the view that keys reach.
  static constexpr int ID_VIEW_SWITCH_STRIPS = 40036;

  explicit CSpektrumAnsicht(QWidget* parent = nullptr);
  ~CSpektrumAnsicht() override;

  CSpektrumDok* GetDocument() const;
  int numChannels() const;

  // The panes of the view's window; null outside a spectrum frame.
  CSpektrumRahmen* getRahmen() const;
  CSpektrumRegelung* getRegelung() const;
  CSpektrumSkala* getSkala() const;
  CSpektrumAmplDiagr* getAmplDiagr() const;
  CSpektrumNoten* getNoten() const;
  CSpektrumKlav* getKlav() const;

  // Defaults, then the panes in line with them; sets m_initialised.
  void OnInitialUpdate();
  void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
  CNotifyTarget* getNotifyTarget() override { return &m_notify; }
  void closeFrame() override;
  void titleChanged() override;

  // A key pressed (down, with repeat when it was already down) or released;
  // true when the view used it, so that nothing else sees it.
  bool handleKeyDown(bool down, bool repeat, int virtualKey);

  // tone view or frequency view; background 0 keyboard, 1 staff, -1 keeps it.
  void setViewMode(bool toneView, int background);
  // The modes of the current view family.
  int getRightPaneMode() const;
  int getBottomPaneMode() const;
  void setRightPaneMode(int mode);
  void setBottomPaneMode(int mode);
  void showZoomSliders();
  void setEditProfile(int profile);
  void editProfiles();
  void editTempo();
  void editStereoFilter();
  // What the tempo and stereo-filter dialogs' OK stores: the factors, the
  // range in the view's units (kind 0 metres, 1 radians, 2 dB) and the
  // inactive intensity; the control pane's sliders follow.
  void applyTempo(double stretch, double stretchCtrl, double stretchShift);
  void applyStereoFilter(int kind, double lo, double hi, double inactiveIntensity);
  void setChannelDisplayMode(int mode);
  void setStereoFilterRange(double lo, double hi);
  void setVisibility(int kind, double factor);
  void setTimeStretch(double factor) { m_timeStretch = factor; }
  void updateSound() {}
  void invalidateView(bool resetPositions = false, bool resetCaches = false);

  // "Umschaltfenster" (Ctrl+U): all switch strips on or off.
  void OnShowSwitchStrips();
  // The shown-flags from the switch and the auto-hide options, then every
  // strip's buttons.
  void updateSwitchStrips();
  CButtonPoolWnd* switchStrip() const { return m_switchStrip; }

  // ---- State (names of the view model) ----
  int m_viewMode = 0;        // 0 frequency view, 1 tone view
  int m_toneBackground = 0;  // 0 keyboard, 1 staff
  bool m_showSwitchStrips = true;
  std::array<bool, 3> m_stripHidden{};   // auto-hide option per strip kind
  std::array<bool, 3> m_stripVisible{};  // strip kind shown now
  bool m_colorMidiVolume = false;
  int m_rightPaneModeFreq = 0, m_lowerPaneModeFreq = 1;
  int m_rightPaneModeTone = 4, m_lowerPaneModeTone = 2;
  // By the control pane's kinds: 0 spectrum or tone-view background,
  // 1 wave lines, 2 MIDI notes.
  std::array<double, 3> m_visibility{100.0, 100.0, 0.9};
  int m_channelDisplay = 0;
  int m_stereoFilterKind = 0;
  double m_stereoFilterLo = -0.015, m_stereoFilterHi = 0.015;
  double m_stereoInactiveIntensity = 0.5;
  double m_timeStretch = 1.0, m_timeStretchCtrl = 0.5, m_timeStretchShift = 2.0;
  int m_editProfile = 1;
  bool m_initialised = false;
  bool m_zoomSlidersShown = false;
  bool m_boxHit = false, m_boxDragging = false;
  bool m_contextMenu = false;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void resetState();

  CButtonPoolWnd* m_switchStrip = nullptr;
  QtNotifyTarget m_notify;
};

// The Windows virtual-key code of a Qt key (letters and digits as their
// upper-case character), 0 for keys without one.
int virtualKeyOf(int qtKey);
