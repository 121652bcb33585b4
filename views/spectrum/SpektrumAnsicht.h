#pragma once
#include "documents/SpektrumDok.h"
#include "framework/StopWatch.h"
#include "framework/ui/BufferView.h"
#include "framework/ui/QtNotifyTarget.h"
#include "platform/Document.h"
#include "views/spectrum/model/KeyStateTracker.h"
#include "views/spectrum/model/MousePos.h"
#include "views/spectrum/model/Playback.h"
#include "views/spectrum/model/ProfileCache.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneCarpetDriver.h"
#include "views/spectrum/draw/SpectrumDrawContext.h"
#include "views/spectrum/draw/ToneView.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <array>
#include <optional>

class CButtonPoolWnd;
class CPopupMenu;
class CPaneKeyboardSound;
struct CSpectrumPreviewHooks;
class CSpektrumAmplDiagr;
class CSpektrumKlav;
class CSpektrumNoten;
class CSpektrumRahmen;
class CSpektrumRegelung;
class CSpektrumSkala;
class QSlider;

// The stereo cache as the frequency view reads it.
class CStereoCacheProfiles : public CStereoProfileSource {
 public:
  explicit CStereoCacheProfiles(CStereoCache& cache) : m_cache(cache) {}
  bool hasProfile(int sample) override { return m_cache.hasProfile(sample); }
  void doCalc(int first, int last, int step) override { m_cache.doCalc(first, last, step); }
  void abortCalc() override { m_cache.abortCalc(); }
  bool isCalculating() override { return m_cache.isCalculating(); }
  double getProfileValue(int sample, int point) override { return m_cache.getProfileValue(sample, point); }
  const std::vector<uint8_t>* getProfileCodes(int sample) override { return m_cache.getProfilePtr(sample); }

 private:
  CStereoCache& m_cache;
};

// The main view of a spectrum project: the hub through which the panes of
// its window, the tool dialogs and the assistant reach the window's state.
// The state and everything that only reads or sets it live in the model;
// the view routes events to it and shows what it says.
class CSpektrumAnsicht : public CScrollBufferView,
                         public CView,
                         public CSpektrumWindowOwner,
                         public CCommandTarget,
                         private CSpectrumViewHost {
  Q_OBJECT
 public:
  // Command ids of the view that keys reach.
  static constexpr int ID_VIEW_SWITCH_STRIPS = 40036;
  // Application messages of the view.
  static constexpr unsigned WM_PLAY_TICK = WM_APP + 6;
  static constexpr unsigned WM_VOICE_MENU_ITEM = WM_APP + 11;
  static constexpr unsigned WM_DEFERRED_SETUP = WM_APP + 13;
  static constexpr unsigned WM_DOC_CHANGED = WM_APP + 14;
  static constexpr unsigned WM_STOP_ALL_SOUND = WM_APP + 15;

  explicit CSpektrumAnsicht(QWidget* parent = nullptr);
  ~CSpektrumAnsicht() override;

  CSpectrumViewModel& model() { return m_model; }
  const CSpectrumViewModel& model() const { return m_model; }
  CKeyStateTracker& keyState() { return m_keys; }
  // Shift, Ctrl and Alt of the last key or mouse event, which the view's own
  // moves (timer, updates) go by.
  Qt::KeyboardModifiers lastModifiers() const { return m_lastModifiers; }
  // The profiles drawing reads; a finished worker repaints the view.
  CStereoCache& stereoCache() { return m_stereoCache; }
  CToneCache& toneCache() { return m_toneCache; }

  CSpektrumDok* GetDocument() const;
  int numChannels() const;

  // The panes of the view's window; null outside a spectrum frame.
  CSpektrumRahmen* getRahmen() const;
  CSpektrumRegelung* getRegelung() const;
  CSpektrumSkala* getSkala() const;
  CSpektrumAmplDiagr* getAmplDiagr() const;
  CSpektrumNoten* getNoten() const;
  CSpektrumKlav* getKlav() const;

  // Defaults, then the project's window record being applied, then the
  // panes in line with them. The follow-up (missing carpet, set-up or
  // new-window hint) waits for the update that shows the window: a new
  // project's window is updated hidden when it is made, and again when it
  // is shown with the project's set-up kind.
  void OnInitialUpdate(bool shown = true);
  void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
  // The window became the active one: an assistant that follows the active
  // window shows this project's step (or closes when the project has none
  // shown).
  void OnActivateView();
  CNotifyTarget* getNotifyTarget() override { return &m_notify; }
  void closeFrame() override;
  void titleChanged() override;
  // The frame stops the work of its panes with the view's.
  void stopBackgroundWork() override;
  // The view's own workers: the profile caches, playback's timer and
  // synthesiser.
  void stopViewWork();

  // The window record: the frame's placement and splitters, the panes and
  // the view's state. Parts no window holds yet pass through as read.
  void saveWindowLayout(CSpektrumViewConf& record) override;
  // Scrolls the view to the record's position (y -1: its vertical limit);
  // an axis without scroll bar goes to 0.
  void restoreWindowLayout(const CSpektrumViewConf& record);
  // The model's marks, for an edit's undo; the windows showing them repaint.
  void saveMarks(CSpektrumWindowMarks& marks) const override;
  void restoreMarks(const CSpektrumWindowMarks& marks, int editedLength) override;
  // The keyboards of the scale, amplitude and keyboard panes, in the
  // record's order; null where the frame lacks the pane.
  std::array<CPaneKeyboardSound*, 3> paneKeyboards() const;

  // A key pressed (down, with repeat when it was already down) or released,
  // with the modifiers its event carries; true when the view used it, so that
  // nothing else sees it.
  bool handleKeyDown(bool down, bool repeat, int virtualKey, Qt::KeyboardModifiers modifiers);

  // tone view or frequency view; background 0 keyboard, 1 staff, -1 keeps it.
  void setViewMode(bool toneView, int background);
  int getRightPaneMode() const { return m_model.getRightPaneMode(); }
  int getBottomPaneMode() const { return m_model.getBottomPaneMode(); }
  void setRightPaneMode(int mode);
  void setBottomPaneMode(int mode);
  void showZoomSliders();
  void setSamplesPerPixel(int spp) { m_model.setSamplesPerPixel(spp, true); }
  void setToneKeyHeight(int k) { m_model.setToneKeyHeight(k, true); }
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
  void setTimeStretch(double factor) { m_model.setTimeStretch(factor); }
  void updateSound() { m_playback.updateSound(); }
  void invalidateView(bool resetCache = false, bool resetScore = false);
  // After marked tones or wave lines changed: the document's other windows
  // that show them, and this window's amplitude and score panes.
  void invalidateOtherViews();
  // The spectrum (or the model's) in the synthesis format at the sound
  // options' rate of recognised tones.
  void initPlaySpectrum(CWaveSpectrum* spec = nullptr);

  // "Umschaltfenster" (Ctrl+U): all switch strips on or off.
  void OnShowSwitchStrips();
  // The shown-flags from the switch and the auto-hide options, then every
  // strip's buttons.
  void updateSwitchStrips();
  CButtonPoolWnd* switchStrip() const { return m_switchStrip; }
  QSlider* timeZoomSlider() const { return m_timeZoomSlider; }
  QSlider* pitchZoomSlider() const { return m_pitchZoomSlider; }
  QTimer* timer1() { return &m_timer1; }

  // The commands of the view's menus.
  bool hasCommand(int id) const override;
  bool onCommand(int id) override;
  bool onUpdateCommand(int id, CCmdUI& ui) override;

  // The commands on the project through the main frame: undo and the
  // assistant.
  static bool hasDocCommand(int id);
  bool onDocCommand(int id);
  bool onUpdateDocCommand(int id, CCmdUI& ui);
  // The exports: "&Midi-Export..." (with Ctrl+Shift the pitch curve) and
  // "Notene&xport...".
  static bool hasExportCommand(int id);
  bool onExportCommand(int id);
  bool onUpdateExportCommand(int id, CCmdUI& ui);
  void OnMidiExport();
  void OnNoteExport();
  void exportPitchCurve();
  // Where the frequency view reads the stereo-filter profiles: the view's
  // stereo cache unless another source is set; null draws without them.
  void setStereoProfiles(CStereoProfileSource* source) { m_stereoProfiles = source; }

  // The recognition commands and the voices dialogs.
  static bool hasRecogCommand(int id);
  bool onRecogCommand(int id);
  bool onUpdateRecogCommand(int id, CCmdUI& ui);
  // "Bereich: Tonteppich lös&chen...": the carpet of the marked range.
  void OnDeleteToneCarpet();
  // "Erzeuge Wave-Pool aus Spektrum/erkannten Tönen" (also of the range).
  static bool hasPoolCommand(int id);
  bool onPoolCommand(int id);
  bool onUpdatePoolCommand(int id, CCmdUI& ui);
  // The instrument markers ("Extras/Wave-Instrumente definieren") and the
  // definition of an instrument's tones from them.
  static bool hasInstrumentCommand(int id);
  bool onInstrumentCommand(int id);
  bool onUpdateInstrumentCommand(int id, CCmdUI& ui);
  // The tone menu, the tone popup and the voice popup (40127..40153,
  // 40400..40413).
  static bool hasToneEditCommand(int id);
  bool onToneEditCommand(int id);
  bool onUpdateToneEditCommand(int id, CCmdUI& ui);
  // The menu "Bo&xen": new boxes, properties, duplicates, deletion and
  // stretching (SpektrumAnsichtBoxes.cpp).
  static bool hasBoxCommand(int id);
  bool onBoxCommand(int id);
  bool onUpdateBoxCommand(int id, CCmdUI& ui);
  // The filters of the marked range and the sound edits volume, time
  // stretching and pitch shifting (SpektrumAnsichtFilters.cpp).
  static bool hasFilterCommand(int id);
  bool onFilterCommand(int id);
  bool onUpdateFilterCommand(int id, CCmdUI& ui);
  // What a filter dialog's preview asks of this view: the marked range shown
  // through the dialog's callback.
  CSpectrumPreviewHooks filterPreviewHooks();
  // The chord popup of the staff pane (40184 ... 40199, the range entries
  // as their single partners) and, while a chord is selected there, cut,
  // copy, paste and the chord keys.
  static bool hasChordCommand(int id);
  bool onChordCommand(int id);
  bool onUpdateChordCommand(int id, CCmdUI& ui);
  bool onChordKey(int virtualKey);
  // "Optionen Stimme" for one voice (mode -2 from the score pane and the
  // assistant); true on OK.
  bool configureVoice(int voice, int mode);
  // "Stimmen": the voices and this window's switches; true on OK.
  bool editVoices();

  // The fixed bar lines: the "Ta&kt" menu and the bar-line popup.
  static bool hasBarLineCommand(int id);
  bool onBarLineCommand(int id);
  bool onUpdateBarLineCommand(int id, CCmdUI& ui);
  // The project's settings: "Notendarstellung" and "Eigenschaften".
  static bool hasSettingsCommand(int id);
  bool onSettingsCommand(int id);
  bool onUpdateSettingsCommand(int id, CCmdUI& ui);
  void OnSpectrumProperties();
  // ---- Playback and previews (SpektrumAnsichtPlay.cpp) ----
  static bool hasPlayCommand(int id);
  bool onPlayCommand(int id);
  bool onUpdatePlayCommand(int id, CCmdUI& ui);
  CPlayback& playback() { return m_playback; }
  CPlaybackHookedDevices& playbackDevices() { return m_playIo; }
  void setPlayMode(int mode, int kind) { m_playback.setPlayMode(mode, kind); }
  // The tool dialogs' previews and the assistant's post-processing set-up.
  void setPreviewDialog(std::function<void(int channel, int index, CSpecSample& out)> preview);
  void clearPreviewDialog();
  void setPreviewMode(int mode, bool setCursor);
  bool getPreviewMode() const { return m_playback.getPreviewMode(); }
  // What a tool dialog with sound preview (volume, pitch shifting, the
  // filters, the channel separation) is given of this view. Its preview
  // starts at the range's start when startsAtRange, else at the play cursor.
  CSpectrumPreviewHooks previewHooks(bool startsAtRange = true);
  void preparePostProcessing(bool prepare);
  // Fixes the mouse marking line (after the hint, unless switched off) or
  // releases it.
  void toggleMarkLineFixed();

  // A switch strip's context menu is open.
  bool m_contextMenu = false;

  // ---- Tone carpet and the set-up of a new window (SpektrumAnsichtSetup.cpp) ----
  // The carpet under its progress dialog (mode 0 restore, 1 first..last);
  // true when computed completely.
  bool calcToneCarpet(int mode, int first, int last);
  void acceptCarpetSegment(int first, int last);
  int deleteCarpetRange(int first, int last);
  // Threads and, in tests, the column computation of the next computations.
  CCarpetRunOptions& carpetRunOptions() { return m_carpetRunOptions; }
  // WM_APP+13: the set-up of a new window of the given kind.
  LRESULT onDeferredSetup(int kind);
  // x 0 and the lowest frequencies, on the axes that scroll.
  void scrollToLowest();
  // The pitch range of the holistic preview's current voice in sight
  // (SpektrumAnsichtCognLayout.cpp).
  void scrollToCognPreviewItem();

  // ---- Mouse: hover, buttons, wheel, auto-scroll (SpektrumAnsichtMouse.cpp) ----
  // The pointer at a client point, with the modifiers of the event it
  // belongs to.
  CMousePos mousePos(int x, int y, Qt::KeyboardModifiers modifiers = {}) const;
  // The move handler's work at a client point: drags follow, otherwise the
  // hover state. Also run by key changes during a drag with the key's
  // modifiers, and by the auto-scroll timer and a range drag's start with
  // m_lastMouse and the modifiers of the last event.
  void onMouseMoveAt(int x, int y, Qt::KeyboardModifiers modifiers);
  // Ends whatever mouse operation runs (also Esc, focus loss, a popup).
  void endMouseOperation(bool cancel);

  // ---- Drags of boxes, bar lines, rubber band, range, key audition,
  // visibility and the new tone's bounds (SpektrumAnsichtDrags.cpp) ----
  // Each press answers whether its operation started; moves and ends act
  // only on a running operation.
  bool pressBox(const CMousePos& p);
  void moveBoxDrag(const CMousePos& p);
  void endBoxDrag(bool cancel);
  bool startBarLineDrag(const CMousePos& p);
  void moveBarLineDrag(const CMousePos& p);
  void endBarLineDrag(bool cancel);
  void startRubberBand(const CMousePos& p);
  void moveRubberBand(const CMousePos& p);
  void endRubberBand(bool cancel);
  // Starts a range drag (also from the staff pane's chord bar: snapped and
  // fromScore).
  void updateRangeMark(int sample, bool extend, bool snapped, bool fromScore);
  void moveRangeDrag(const CMousePos& p);
  void endRangeDrag(bool cancel);
  // The chord segment or half-beat segment of a sample; chordIndex -1 when
  // no chord covers it.
  void getBeatSegment(int sample, int& first, int& last, int& chordIndex, bool atStart) const;
  void startKeyAudition(const CMousePos& p);
  void moveKeyAudition(const CMousePos& p);
  void endKeyAudition(bool cancel);
  void startVisibilityDrag(const CMousePos& p);
  void moveVisibilityDrag(const CMousePos& p);
  void endVisibilityDrag(bool cancel);
  void startNewToneDrag(const CMousePos& p);
  void moveNewToneDrag(const CMousePos& p);
  void endNewToneDrag(bool cancel);

  // ---- Drags of MIDI notes and wave lines, note insertion by click
  // (SpektrumAnsichtToneDrags.cpp) ----
  // A left press on the hovered tone (m_toneHit, m_hoverTone).
  void pressTone(const CMousePos& p);
  void startToneDrag(int sample, int row, bool toggleMark, bool ctrl, bool shift);
  void moveToneDrag(const CMousePos& p);
  void endToneDrag(bool cancel);
  // A left click with V or B held (tone view).
  void insertNoteByClick(const CMousePos& p, bool keyV, bool keyB);

  // ---- Single-key commands and popups (SpektrumAnsichtKeys.cpp,
  // SpektrumAnsichtPopups.cpp) ----
  // The popup for a client point (right button released without a drag, or
  // the keyboard's menu key with the pointer's position).
  void openContextMenu(int x, int y);
  // The popup open now (it goes when it closes), null when none is.
  QMenu* contextPopup() const { return m_popup; }
  // The window's accelerators Esc, Enter, F2, F3, Shift+F6 and Shift+F7
  // (40200..40205).
  static bool hasKeyCommand(int id);
  bool onKeyCommand(int id);
  bool onUpdateKeyCommand(int id, CCmdUI& ui);
  // An edit field of the window's panes has the focus: letters are its.
  bool panelHasEditFocus() const;

 protected:
  void OnDrawBuffer(CDC* memoryDC, int scrollX, int scrollY) override;
  bool drawsWholeBuffer(int scrollX, int scrollY) const override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // Keys act through handleKeyDown only (the scroll area's arrows would
  // scroll where the view's keys must not).
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // CSpectrumViewHost
  int clientWidth() const override;
  int clientHeight() const override;
  int scrollX() const override;
  int scrollY() const override;
  bool hasHorzScrollBar() const override;
  bool hasVertScrollBar() const override;
  int vertScrollLimit() const override;
  void setScrollSizes(int width, int height) override;
  void scrollTo(int x, int y) override;
  void invalidate(bool resetCache, bool resetScore) override;
  void setStatusText(const std::string& text) override;
  void setTimeSliderPos(int pos) override;
  void setPitchSliderPos(int pos) override;
  void layoutZoomSliders() override;
  void rebuildStrips(int which) override;
  void repaintLowerPane() override;
  void refreshAmplPane() override;
  int amplScrollY() const override;
  bool amplHasVertScrollBar() const override;
  int amplVertScrollLimit() const override;
  void amplScrollToY(int y) override;
  void paneLayoutsChanged() override {}
  double stopWatchSeconds() const override { return m_stopWatch.getSeconds(); }

  // Timer 1: auto-scroll while the mouse drags.
  void onTimer1();
  LRESULT onMessage(unsigned msg, WPARAM wParam, LPARAM lParam);
  // Hint bits 1 and 2 set: the spectrum or the carpet did not change, so
  // the stereo or the tone cache keeps its profiles.
  void initProfileCaches(int hint);
  // Samples per cache, the default of the miscellaneous options.
  static constexpr int kProfileCacheSize = 5000;
  void updateControlPane();
  // After the initial update: a missing carpet, then the set-up or the
  // main frame's new-window hint.
  void startFollowUp();
  void postNewWindowHint();
  void markSampleRange(int first, int last);
  void computeCarpetAndCo(bool express);

  // Keys and popups (SpektrumAnsichtKeys.cpp, SpektrumAnsichtPopups.cpp).
  bool navigationKey(int virtualKey, bool shift, bool ctrl, bool alt);
  bool letterKey(int virtualKey, Qt::KeyboardModifiers modifiers);
  bool acceleratorKey(int virtualKey, bool shift, bool ctrl, bool alt);
  void showPopup(CPopupMenu* menu, int x, int y);
  LRESULT OnDrawVoiceMenuItem(WPARAM wParam, LPARAM record);
  QPointer<QMenu> m_popup;

  CSpectrumViewModel m_model;
  CKeyStateTracker m_keys;
  // The pending new tone as Y's last release left it: a held Y whose
  // repeats come as release and press takes it up again.
  struct {
    bool valid = false;
    int anchor = -1, row = -1, start = -1, end = -1;
  } m_releasedNewTone;
  CStopWatch m_stopWatch;
  // Playback's devices and state; set up by initPlayback.
  void initPlayback();
  LRESULT onPlayTick(WPARAM timerId);
  CPlaybackHookedDevices m_playIo;
  CPlayback m_playback{m_model, m_playIo};
  CButtonPoolWnd* m_switchStrip = nullptr;
  QSlider* m_timeZoomSlider = nullptr;
  QSlider* m_pitchZoomSlider = nullptr;
  QTimer m_timer1;
  QtNotifyTarget m_notify;
  // The record the window was made from: what no window part holds yet
  // goes back into the project unchanged.
  std::optional<CSpektrumViewConf> m_sourceRecord;
  bool m_applyingRecord = false;
  CCarpetRunOptions m_carpetRunOptions;
  CStereoProfileSource* m_stereoProfiles = nullptr;
  // The tone view's background and carpet of the last repaint, per
  // background kind.
  std::array<CToneImageCache, 2> m_toneImages;
  // Last, so that their workers stop before anything they post to goes.
  CStereoCache m_stereoCache;
  CToneCache m_toneCache;
  CStereoCacheProfiles m_stereoCacheProfiles{m_stereoCache};

  // ---- The mouse's events and own state (SpektrumAnsichtMouse.cpp) ----
 public:
  // Beeps at presses outside the data, and the last hover status text.
  int mouseBeepCount() const { return m_mouseBeeps; }
  const std::string& hoverStatusText() const { return m_hoverStatus; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  void setupMouse();
  void mousePositionChanged() override;
  void leftButtonDown(const CMousePos& p);
  void rightButtonDown(const CMousePos& p);
  void leftDoubleClick(const CMousePos& p);
  void soundFrequencyAt(const CMousePos& p);
  void mouseBeep();
  void applyCursor();
  QString toolTipAt(QPoint p) const;
  int m_mouseBeeps = 0;
  std::string m_hoverStatus;
  bool m_inMouseMove = false;
  // The modifiers of the last key or mouse event: moves without an event of
  // their own (timer, commands) go on with them, not with the keyboard as it
  // is by then.
  Qt::KeyboardModifiers m_lastModifiers;
};

// The Qt cursor shape of a cursor id of the model (CSpectrumViewModel::cursor...).
Qt::CursorShape cursorShapeOf(int cursorId);

// The Windows virtual-key code of a Qt key (letters and digits as their
// upper-case character), 0 for keys without one. Shift with a digit gives
// the digit as a German keyboard labels the keys ("!" 1, "=" 0).
int virtualKeyOf(int qtKey);
// The virtual key of a key event. The digits of the top row go by the key's
// place, whatever character the layout puts on it; the other keys by their
// character. Events without a scan code go by virtualKeyOf(key).
int virtualKeyOf(const QKeyEvent& e);
