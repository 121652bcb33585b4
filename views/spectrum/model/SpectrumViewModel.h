#pragma once
#include "views/spectrum/model/MousePos.h"
#include "analysis/ToneCogn.h"
#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumViewConf.h"
#include "framework/GdiTypes.h"
#include "recognition/OTLine.h"
#include "recognition/OTStructure.h"
#include "recognition/ToneRecog.h"
#include "views/spectrum/model/CognPreview.h"
#include "views/spectrum/model/SpektrumViewState.h"
#include "views/spectrum/model/StaffLayout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CKeyInfo;
class CSpectrumViewModel;
class CSpektrumDok;
struct CSpektrumWindowMarks;
class CToneNote;
class CToneTable;

// What the view model needs of its window: the client area and scrolling of
// the view and of the amplitude pane, and the places that follow a change.
// Every default does nothing, so a test overrides what it looks at.
class CSpectrumViewHost {
 public:
  virtual ~CSpectrumViewHost() = default;
  virtual int clientWidth() const { return 0; }
  virtual int clientHeight() const { return 0; }
  virtual int scrollX() const { return 0; }
  virtual int scrollY() const { return 0; }
  virtual bool hasHorzScrollBar() const { return false; }
  virtual bool hasVertScrollBar() const { return false; }
  // The largest vertical position, 0 without a vertical bar.
  virtual int vertScrollLimit() const { return 0; }
  virtual void setScrollSizes(int /*width*/, int /*height*/) {}
  virtual void scrollTo(int /*x*/, int /*y*/) {}
  // The amplitude pane's vertical scrolling.
  virtual int amplScrollY() const { return 0; }
  virtual bool amplHasVertScrollBar() const { return false; }
  virtual int amplVertScrollLimit() const { return 0; }
  virtual void amplScrollToY(int /*y*/) {}
  // After the scroll sizes changed: the amplitude and score panes' layouts.
  virtual void paneLayoutsChanged() {}
  virtual void invalidate(bool /*resetCache*/, bool /*resetScore*/) {}
  virtual void setStatusText(const std::string& /*text*/) {}
  // Zoom sliders: positions and placement.
  virtual void setTimeSliderPos(int /*pos*/) {}
  virtual void setPitchSliderPos(int /*pos*/) {}
  virtual void layoutZoomSliders() {}
  // Switch strips to rebuild: bit 0 the view's, 1 the amplitude pane's, 2
  // the keyboard pane's.
  virtual void rebuildStrips(int /*which*/) {}
  // The keyboard pane (lower multifunction pane) repaints.
  virtual void repaintLowerPane() {}
  virtual void refreshAmplPane() {}
  // What depends on the mouse position follows, as after a move to the last
  // mouse position.
  virtual void mousePositionChanged() {}
  virtual double stopWatchSeconds() const { return 0.0; }
};

// What the program around the view supplies: the dialogs of the view's
// commands and the main frame's tone clipboard. A dialog hook returns true
// for OK; an absent dialog counts as cancelled, except the tuning and key
// results, which are then taken as measured.
struct CSpectrumViewHooks {
  // "Übernehmen" of the measured standard pitch and its deviation.
  std::function<bool(double stdPitch, double stdDev)> confirmTuning;
  // The chosen index of keys (never empty, best first), -1 "Verwerfen".
  std::function<int(const std::vector<CKeyInfo>& keys)> chooseKey;
  // Start and end in seconds, both -DBL_MAX for empty fields.
  std::function<bool(double& start, double& end)> markedRange;
  // The tone-view background's four values; stereo: the project has two
  // channels.
  std::function<bool(std::array<int, 4>& values, bool stereo)> toneViewBackground;
  // Edits the view's bar-line display in place, repainting as it goes.
  std::function<void(CSpectrumViewModel& view)> barLineView;
  // Whether the tone clipboard holds tones.
  std::function<bool()> toneClipboardFilled;
  // The score pane's chord selection: whether there is one, and a command
  // for it (40192 cut, 40194 copy, 40196 paste), which the edit menu's tone
  // clipboard entries pass on while it exists.
  std::function<bool(const CSpectrumViewModel& view)> scoreChordSelected;
  std::function<void(CSpectrumViewModel& view, int command)> scoreChordCommand;
};
CSpectrumViewHooks& spectrumViewHooks();

// The state of one spectrum window and everything that only reads or sets
// it: the mapping of samples, pitches and pixels, the staff layout, the
// marked tones and range, the view modes, the window record and the data
// access under the window's settings. The widget owns it and supplies its
// host; the document is read, never owned.
class CSpectrumViewModel : public CSpektrumViewState {
 public:
  using RampSet = std::vector<std::array<uint32_t, 256>>;
  static constexpr int kPitchRows = 880;

  CSpectrumViewModel();

  void setDocument(CSpektrumDok* doc) { m_doc = doc; }
  CSpektrumDok* document() const { return m_doc; }
  void setHost(CSpectrumViewHost* host) { m_host = host ? host : &m_noHost; }
  CSpectrumViewHost& host() const { return *m_host; }

  // ---- Lifecycle --------------------------------------------------------
  // The persistent state and the transient fields to their defaults.
  void resetState();
  // The record's view state into the fields: the marked tones found again
  // in the tone table; every index clamped into the spectrum.
  void applyRecord(const CSpektrumViewConf& record);
  // The view's part of a record: everything the fields hold, the marked
  // tones as (start sample, ordinal) pairs. The frame and panes fill the
  // rest.
  void fillRecord(CSpektrumViewConf& record) const;
  // The reaction to a document change; hint bits say what did NOT change
  // (1 spectrum, 2 carpet, 4 marked tones, 8 standard pitch, 16 box hover),
  // 32 and 64 what did. recordApplying: a window record is being applied.
  void onUpdate(int hint, bool recordApplying = false);
  // Every sample index of the state into the spectrum.
  void clampToSpectrum();

  // ---- Geometry ---------------------------------------------------------
  int getNumSamples() const;
  int getFrqCount() const;
  int getNumChannels() const;
  int samplesToPixels(int n) const;
  int getToneKeyHeight() const;
  int getDoubleKeyHeight() const { return 2 * getToneKeyHeight(); }
  int pixelsToPitch10(int y) const;
  int pitch10ToPixels(int v) const;
  double pixelToPitch(int y) const;
  int getPitchPixelY(double pitch, bool clip) const;
  int contentHeight() const;
  // The tone view's keyboard background fills a client of this size at this
  // scroll position completely.
  bool keyboardCoversClient(int scrollX, int scrollY, int clientWidth, int clientHeight) const;
  CRect sampleRectToPixels(int scrollX, int scrollY, const CRect& r) const;
  CRect toneRectToPixels(int scrollX, int scrollY, const CRect& r) const;
  CRect getNoteRect(int scrollX, int scrollY, int start, int end, int pitch, int p) const;
  // The structure at pixel y (from the bottom) of the keyboard strip.
  COTStructure getOTStructureAtPixel(int y, const std::vector<COTStructure>& table, int* outRow = nullptr) const;
  static void getVelocityStyle(int velocity, int& value, COLORREF& colour);
  // Handles of a transpose box given as its tone-view rectangle (samples,
  // tenth rows from the top) and one or two transpositions.
  int getTransBoxHandles(int scrollX, int scrollY, const CRect& box, const std::vector<double>& transpositions,
                         std::vector<int>& xs, std::vector<int>& ys, std::vector<int>& ys2) const;
  int getBarLineStripHeight(bool lower) const;
  // The pointer at a client point with the given scroll position and keys.
  CMousePos mousePosAt(int x, int y, int scrollX, int scrollY, bool ctrl, bool shift, bool alt) const;
  // Tempo per pair of bar lines or fixed beats.
  void calcTempoCurve(std::vector<int>& samples, std::vector<double>& bpms) const;
  void getTempoCurveScale(const std::vector<double>& curve, int& bottomY, int& topY, double& minBpm,
                          double& maxBpm) const;
  // The shaded strips of carpet segments that differ from the cache.
  void getChangedCarpetRects(std::vector<CRect>& rects, std::vector<int>& states, std::vector<int>& indices) const;
  void updateScrollSizes();
  // Zoom keeping the centre; the sliders show either way.
  void setSamplesPerPixel(int spp, bool moveSlider);
  void setToneKeyHeight(int k, bool moveSlider);
  void showZoomSliders();
  void saveScrollPos();
  void restoreScrollPos();
  // System cursors the widget maps to its shapes.
  enum { cursorNone = 0, cursorSizeAll, cursorSizeNS, cursorSizeWE, cursorSizeNWSE, cursorSizeNESW, cursorArrow };
  // Edge bits of a box border hit: 4 left, 8 right, 16 top, 32 bottom.
  static int getBorderCursorId(int hit);
  static int getDragCursorId(int mode, bool inside, bool vertical);
  void enableAutoScroll(bool horizontal, bool vertical);
  void disableAutoScroll() { m_autoScroll = false; }
  // Setters of the control pane's values; true when something changed.
  bool setChannelDisplayMode(int mode);
  bool setStereoFilterRange(double lo, double hi);
  bool setVisibility(int kind, double factor);
  void setTimeStretch(double factor) { m_timeStretch = factor; }
  bool setEditProfile(int profile);

  // ---- Staff layout -----------------------------------------------------
  // Recomputed in the tone view only.
  void calcStaffLayout();
  double getStaffRowY(int staff, double offset) const { return m_staffLayout.getStaffRowY(staff, offset); }
  double getStaffPitchY(int p, double pitch) const { return m_staffLayout.getStaffPitchY(p, pitch); }

  // ---- Marks and view modes ---------------------------------------------
  int findMarkedTone(int sample, int cell) const;
  // Marked tones whose note has a wave line in profile flag.
  int countMarkedTonesFlagged(int flag) const;
  // The caller passes the tone's first cell.
  void setToneMarked(int sample, int cell, bool mark);
  void clearMarkedTones();
  // voiceFilter: a flag per voice, or null.
  void markTonesInRange(int firstSample, int lastSample, int lowPitch, int highPitch,
                        const std::vector<bool>* voiceFilter);
  void getMarkedTonesBounds(int& first, int& last) const;
  bool hasMarkedRange() const;
  // Asks to mark the whole spectrum when no range is marked.
  bool ensureMarkedRange();
  void invalidateView(bool resetCache, bool resetScore) { m_host->invalidate(resetCache, resetScore); }
  bool isMouseEditing() const;
  bool isNewTonePending() const { return m_newToneState >= 0; }
  // background -1 keeps it; false when nothing changed.
  bool setViewMode(int mode, int background);
  int getRightPaneMode() const { return m_viewMode ? m_rightPaneModeTone : m_rightPaneModeFreq; }
  int getBottomPaneMode() const { return m_viewMode ? m_lowerPaneModeTone : m_lowerPaneModeFreq; }
  bool setRightPaneMode(int mode);
  bool setBottomPaneMode(int mode);
  // The visible flags of the three strips from the switch and hidden flags.
  void updateStripVisibility();
  // Switch strip kind 0..2 auto-hidden or not; shown now or not. True when
  // the flag changed.
  bool setStripHidden(int kind, bool hidden);
  bool setStripVisible(int kind, bool visible);
  // Tones of hidden voices leave the marked tones; true when one left.
  bool removeHiddenMarkedTones();
  // The marks an edit may take, and back after its undo: the marked range
  // and tones as the edit found them; the play cursor and markers where the
  // edit's shorter length (editedLength) moved them, while they are there.
  void saveMarks(CSpektrumWindowMarks& marks) const;
  void restoreMarks(const CSpektrumWindowMarks& marks, int editedLength);

  // ---- View menu commands -----------------------------------------------
  // What the widget does after a command: bits of these.
  enum {
    repaint = 1,
    repaintResetCache = 2,
    repaintScalePane = 4,
    updateControlPane = 8,
    rebuildStripsAndSliders = 16,
    octaveLines = 32,
    refreshAmpl = 64,
    mouseState = 128,
    repaintResetScore = 256,
    // The tone-view profiles were computed under settings that changed.
    clearToneCache = 512,
  };
  static bool hasViewCommand(int id);
  // Runs a command of the table; ctrlShiftHeld for the tempo curve's second
  // flag. Returns what the widget must follow with.
  int doViewCommand(int id, bool ctrlShiftHeld = false);
  // The entry's state; false for a command without update handler.
  bool updateViewCommand(int id, bool& enabled, bool& checked) const;
  // The score pane has a chord selection that takes the tone clipboard's
  // commands.
  bool hasScoreChordSelection() const;

  // ---- Data access ------------------------------------------------------
  void getChannelRange(int& first, int& last) const;
  int getSingleChannel() const;
  // Sample index as the window shows it, sized to the frequency count; a
  // silent sample outside the spectrum.
  void getSpecSample(int index, CSpecSample& out, bool usePreview) const;
  void getBeatRangeAround(int firstSample, int lastSample, int& firstBeat, int& lastBeat) const;

  // The recogniser bound to the document; false (and the reason in *error)
  // when the document has no spectrum to bind.
  bool initToneRecog(std::string* error = nullptr);
  // The cognition over the document's key, metre, beats and chords and the
  // recogniser; false without beats, which it cannot work on.
  bool initToneCogn();
  // Both spectra (or m_workSpectra) 5 samples in the document's format.
  void initWorkSpectra(std::array<CWaveSpectrum, 2>* pair = nullptr) const;
  void initWorkSpectra() { initWorkSpectra(&m_workSpectra); }
  // The pair (work, else m_workSpectra), set up as initWorkSpectra does
  // unless both already have frqs rows and a sample.
  std::array<CWaveSpectrum, 2>& readyWorkSpectra(std::array<CWaveSpectrum, 2>* work, int frqs);
  // The spectrum (or m_playSpectrum) in the format of the tone synthesis
  // at m_toneSampleRate.
  void initPlaySpectrum(CWaveSpectrum* spec) const;
  void initPlaySpectrum() { initPlaySpectrum(&m_playSpectrum); }
  // Gives up the document's recovery binding, after asking when ask is
  // set; true when it was given up now.
  bool releaseRestoreFileBinding(bool ask);
  // While a new tone is pending: its overtone lines from its anchor, its
  // bounds (-1 follows the tone) and its row, one entry per channel.
  void updateOvertoneLines();
  // Whether this window repaints when another one's marked tones or wave
  // lines changed.
  bool showsOtherWindowsMarks() const { return m_viewMode == 0 && m_showMarkedTonesFreq; }
  static std::string appendRecoveryDeletedNote(const std::string& text, bool released);

  // What the keyboard and amplitude panes show beside the tone view for one
  // sample: per tenth row a structure and a colour, per key a colour (all
  // COLORREF). kind is the pane's content mode: 1 spectrum, 2 tone carpet,
  // 3 tone table (nothing while tones are being entered); others and a
  // negative sample leave the rows empty.
  void getCurrentOTProfile(int sample, int kind, std::vector<COTStructure>& otStructures, double& visibility,
                           std::vector<COLORREF>& rowColours, std::vector<COLORREF>& keyColours);

  // ---- Edit commands ----------------------------------------------------
  // "Markierter Bereich": the range in seconds through its dialog; true on
  // OK.
  bool editMarkedRange();
  // "Hintergrund...": true when the dialog changed the values.
  bool editToneViewBackground();
  void editBarLineView();
  // The tone clipboard and the deletion of the marked tones (ToneEdit.h).
  void copyMarkedTones();
  void pasteMidiNotes();
  void deleteMarkedTones();

  // ---- Tuning and key ---------------------------------------------------
  // From the tone carpet of the marked range, written as undoable edits.
  // withDialog: the result is shown for confirmation first. True when the
  // project changed.
  bool detectTuning(bool withDialog);
  bool detectKey(bool withDialog);
  // The measured standard pitch (rounded to 3 decimals) as the project's
  // tuning, one undo step.
  void applyTuning(double stdPitch);
  // The key into the project's notation with its alteration set, one undo
  // step.
  void applyKey(const CKeyInfo& key);
  // The menu commands: the tone view, a marked range, then the detection
  // with its dialog.
  void OnDetectTuning();
  void OnDetectKey();

  // ---- Colours ----------------------------------------------------------
  void buildAmpRamps();
  void buildVoiceColorRamps();

  // ---- Transient state --------------------------------------------------
  int m_markLine = -1;
  bool m_markLineFixed = false;
  int m_hoverSample = -1, m_hoverRow = -1;
  double m_overtoneFund = -1.0;
  int m_overtoneSel = 0;
  bool m_showTempoCurveAlt = false;
  CStaffLayout m_staffLayout;
  // The spelling (-1, 0, +1) of each note that the staves drew from the
  // bars' reading in the last repaint; hovering finds a note where it is
  // drawn.
  std::unordered_map<const CToneNote*, int> m_staffSpellings;
  // The spelling the staves show the note in: the drawn one while bars are
  // defined, else the note's preferred notation; -1..1.
  int staffSpelling(const CToneNote& note) const;
  bool m_initialised = false;
  std::array<bool, 3> m_stripVisible{true, true, true};
  bool m_zoomSlidersShown = false;
  double m_zoomShowTime = 0.0;
  // Mouse editing.
  bool m_autoScroll = false, m_autoScrollH = false, m_autoScrollV = false;
  // What the pointer is on: a box border or inside (0 none), a tone part
  // (0 none; 1 note, 2 its start, 3 its end, 4 wave line, 5 its start, 6 its
  // end).
  int m_boxHit = 0;
  bool m_boxDragging = false;
  int m_toneHit = 0;
  bool m_toneDragging = false;
  // The tone popup was opened on an unmarked tone: its commands act on
  // that tone only.
  bool m_contextToneOnly = false;
  int m_barLineHit = -1;
  bool m_barLineDragging = false;
  bool m_rubberBand = false;
  // The box under the pointer or dragged: its list and index in the edit
  // profile of the view family.
  int m_boxKind = 0, m_boxIndex = -1;
  // The tone under the pointer: its first sample and cell.
  std::array<int, 2> m_hoverTone{-1, -1};
  // A drag of the marked tones' notes: semitones and sample shifts; with
  // copy the notes are copied on release.
  int m_dragPitch = 0, m_dragStartShift = 0, m_dragEndShift = 0;
  bool m_dragCopy = false;
  // A drag of the marked tones' wave lines: per marked tone the line's area
  // (first sample -1 when the tone has none), semitones and sample shifts.
  std::vector<CToneRange> m_dragWaveAreas;
  double m_dragWavePitch = 0.0;
  int m_dragWaveStartShift = 0, m_dragWaveEndShift = 0;
  int m_barLineDragSample = -1;
  // Left and right in samples, top and bottom in content pixels.
  CRect m_rubberRect;
  bool m_keyAudition = false;
  int m_rangeDrag = -1;
  int m_visibilityDrag = -1;
  int m_newToneState = -1;
  int m_newToneAnchor = -1, m_newToneRow = -1;
  int m_newToneStart = -1, m_newToneEnd = -1;
  std::vector<std::vector<COTLine>> m_newToneLines;
  // ---- Mouse operations: hover, presses, drags ----
  // Last client point of a move or press; the auto-scroll timer replays it.
  std::array<int, 2> m_lastMouse{0, 0};
  bool m_mouseTracked = false;
  int m_cursorId = 0;
  // Set before a popup shows; the next left press is ignored.
  bool m_ignoreClick = false;
  int m_boxHandle = -1;
  // Box drag: grab offsets, copy made at the press, the range and the shift
  // handle's value at the press.
  std::array<int, 2> m_boxGrab{0, 0};
  bool m_boxCopy = false;
  CRect m_boxStartRect;
  double m_boxHandleStart = 0.0;
  int m_barLineGrabSample = -1;
  // Rubber band anchor: sample and absolute pixel row.
  std::array<int, 2> m_rubberStart{0, 0};
  int m_rangeAnchorStart = -1, m_rangeAnchorEnd = -1;
  bool m_rangeKeepEmpty = false;
  int m_visibilityDragY = 0, m_visibilityDragPos = 0;
  // Tone drag: pointer sample and row from the bottom at the press; a
  // Ctrl-press on a marked note unmarks it when released without moving.
  int m_dragStartSample = 0, m_dragStartRow = 0;
  bool m_dragToggleMark = false;
  // Wheel delta not yet used, in wheel units.
  int m_wheelRest = 0;
  int m_playMode = 0, m_playKind = 0;
  int m_lastSoundSample = -1;
  // The preview of a registered tool dialog: a channel's previewed sample.
  std::function<void(int channel, int index, CSpecSample& out)> m_previewDialog;
  bool m_previewOn = false;
  // The kind of recognition result shown: -1 none, else a preview (the
  // holistic dialog sets 1), and the result itself.
  int m_cognPreviewItem = -1;
  CCognPreview m_cognPreview;
  // Valid flags of the tone view's two carpet images (keyboard, staff).
  std::array<bool, 2> m_bufferValid{};
  // Raised whenever the stereo and tone profile caches must start afresh;
  // their workers drop what they computed for an older number.
  unsigned m_profileCacheEpoch = 0;
  CToneRecog m_toneRecog;
  CToneCogn m_toneCogn;
  std::array<CWaveSpectrum, 2> m_workSpectra;
  CWaveSpectrum m_playSpectrum;
  // The sound options' rate of recognised tones: 44100, 22050 or 11025.
  int m_toneSampleRate = 22050;
  // 4 ramps from white to black, teal, orange and red (0x00RRGGBB).
  RampSet m_ampRamps;
  // 15 voice slots × 10 ramps (0x00RRGGBB); 15 × 4 ramps (COLORREF).
  std::vector<RampSet> m_voicePixelRamps;
  std::vector<RampSet> m_voiceColorRamps;

 private:
  const CToneTable* toneTable() const;
  bool isCell(int sample, int cell) const;
  const CToneNote* noteAt(int sample, int cell) const;
  std::vector<int> toneStartsAt(int sample) const;
  void channelSample(int channel, int index, bool usePreview, CSpecSample& out) const;

  CSpektrumDok* m_doc = nullptr;
  CSpectrumViewHost m_noHost;
  CSpectrumViewHost* m_host = &m_noHost;
};
