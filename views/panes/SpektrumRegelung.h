#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/BufferView.h"
#include "framework/ui/ToolTipCtrl.h"
#include "records/PaneMetrics.h"

#include <QPixmap>

#include <array>

class QSlider;

// The control pane ("Regelungsfenster") at the left of the spectrum
// window's top row: the visibility sliders of the spectrum or background,
// the MIDI notes and the wave lines, the playback tempo, the edit-profile
// and channel-mode buttons and, while a stereo filter is shown, its range.
// Every value lives in the spectrum view.
class CEventKeys;
class CSpektrumRegelung : public CBufferView, public CSpektrumRegelungBase {
  Q_OBJECT
 public:
  static constexpr unsigned helpContext = 0x2006A;

  explicit CSpektrumRegelung(QWidget* parent = nullptr);
  ~CSpektrumRegelung() override;

  // Lays the controls out for the size and the view's state.
  void UpdateControls();
  // Applies visibility slider kind (0 spectrum or background, 1 wave lines,
  // 2 MIDI notes) to the view and shows the value.
  void ShowVisibilityText(int kind);
  // Both stereo-filter sliders for the range in the mode; keeps their distance.
  void SetStereoFilterRange(int mode, double lo, double hi);
  // Moves a slider without reporting a user's move.
  static void setSliderPos(QSlider* slider, int pos);

  // Layout results (client coordinates).
  int buttonSize() const { return m_b; }
  bool isActive() const { return m_active; }
  bool stereoFilterShown() const { return m_bStereoFilter; }
  CRect tempoButton() const { return m_rcTempo; }
  CRect profilesButton() const { return m_rcProfiles; }
  CRect profileButton(int k) const { return m_rcProfile[size_t(k)]; }
  CRect channelButton() const { return m_rcChannel; }
  CRect channelModeButton(int k) const { return m_rcChannelMode[size_t(k)]; }
  CRect stereoFilterButton() const { return m_rcStereoFilter; }
  const CToolTipCtrl& toolTips() const { return m_toolTip; }
  int stereoDistance() const { return m_nStereoDist; }

  QSlider* m_sliderSpectrum = nullptr;
  QSlider* m_sliderMidiNotes = nullptr;
  QSlider* m_sliderWaveLines = nullptr;
  QSlider* m_sliderTempo = nullptr;
  std::array<QSlider*, 2> m_sliderStereo{};
  std::array<CEventKeys*, 2> m_stereoKeys{};  // Shift moves a slider alone
  int m_nPaneSize = 123;
  int m_nHiddenSize = 123;

 protected:
  void OnDrawBuffer(CDC* dc) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void OnTempoSlider();
  void OnStereoSlider(int which);
  void drawIcon(CDC* dc, const CRect& r, int index) const;

  std::array<CRect, 3> m_rcIcon;
  CRect m_rcTempo;
  CRect m_rcProfiles;
  std::array<CRect, 6> m_rcProfile;
  CRect m_rcChannel;
  std::array<CRect, 6> m_rcChannelMode;
  bool m_bStereoFilter = false;
  CRect m_rcStereoFilter;
  CToolTipCtrl m_toolTip;
  QPixmap m_background;
  Qt::CursorShape m_nCursor = Qt::ArrowCursor;
  int m_nStereoDist = 0;
  int m_b = 1;
  int m_yb = 0;
  int m_s = 1;
  bool m_active = false;
};
