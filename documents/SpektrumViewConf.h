#pragma once
#include "audio/ClavSoundSettings.h"
#include "documents/CarpetSoundConf.h"
#include "documents/ProjectRecords.h"
#include "documents/SpecBox.h"
#include "framework/GdiTypes.h"
#include "records/DiagrammKonfig.h"

#include <array>
#include <cstdint>
#include <vector>

class CArchive;

struct CWinPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const CWinPoint&, const CWinPoint&) = default;
};

// A frame's placement in the 44 bytes the project file keeps; the windows
// map it to their geometry, so the bytes pass through load and save as read.
struct WINDOWPLACEMENT {
  uint32_t length = 44;
  uint32_t flags = 0;
  uint32_t showCmd = 0;
  CWinPoint ptMinPosition;
  CWinPoint ptMaxPosition;
  CRect rcNormalPosition;
  friend bool operator==(const WINDOWPLACEMENT&, const WINDOWPLACEMENT&) = default;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// A marked tone as records before version 15 held it.
struct CLegacyToneTriple {
  int32_t a = 0, b = 0, c = 0;
  friend bool operator==(const CLegacyToneTriple&, const CLegacyToneTriple&) = default;
};

// The layout and display state of one spectrum window of a project. The view
// fills it when the project is saved and applies it when a window is made
// for it; the members carry the view's names and defaults.
class CSpektrumViewConf {
 public:
  static constexpr int32_t kVersion = 28;
  static constexpr int kMarkers = 88;
  static constexpr int kVoices = 14;
  static constexpr int kLegacyBoxLists = 4;
  using BoxLists = std::vector<std::vector<CSpecBoxHandle>>;

  WINDOWPLACEMENT m_placement;
  // Column 0 of the first splitter; rows 0 and 1 of the second; columns 0
  // and 1 of the third.
  std::array<int32_t, 5> m_splitterSizes{};
  int32_t m_amplDiagrColWidth = -1;  // -1: as the splitter made it
  int32_t m_lowerRowsHeight = -1;
  // Control pane width, scale pane width, amplitude diagram height, staff
  // pane height, keyboard pane width.
  // Records before version 24 take the panes' defaults.
  std::array<int32_t, 5> m_paneSizes;
  // The view, the amplitude diagram, the staff pane, the keyboard pane.
  std::array<CWinPoint, 4> m_scroll{};
  int32_t m_viewMode = 0;        // 0 frequency view, otherwise tone view
  int32_t m_toneBackground = 0;  // tone view over 0 a keyboard, otherwise a staff
  int32_t m_rangeMarkOn = 1;
  int32_t m_rangeStart = 0;
  int32_t m_rangeEnd = 0;
  std::vector<CLegacyToneTriple> m_legacyMarkedTones;  // before version 15 only
  std::vector<CLegacyToneTriple> m_legacyMarkedTones2;
  std::vector<int32_t> m_markedTones;       // start samples
  std::vector<int32_t> m_markedToneCounts;  // per marked tone
  int32_t m_playCursor = 0;
  std::array<int32_t, kMarkers> m_markerSamples;  // per key from the lowest, -1 none
  int32_t m_showSwitchStrips = 1;
  std::array<int32_t, 3> m_stripHidden{0, 0, 0};
  int32_t m_showOctaveLines = 1;
  int32_t m_showBoxProps = 1;
  int32_t m_showTempoCurve = 0;
  std::array<int32_t, 4> m_barLineView{1, 1, 1, 20};
  std::array<int32_t, 4> m_timeGrid{1, 0, 0, 0};  // 10 s, 1 s, 0.1 s, 0.01 s
  std::array<int32_t, 2> m_freqGrid{0, 1};        // 1000 Hz, 100 Hz
  int32_t m_showChangedSamples = 1;
  int32_t m_showMarkedTonesFreq = 1;
  int32_t m_showFreqKeyboard = 0;
  int32_t m_showStaffLines = 0;
  int32_t m_showKeySignature = 1;
  int32_t m_colorMidiVolume = 0;
  int32_t m_showCarpetInfo = 1;
  int32_t m_rightPaneModeFreq = 0;  // 0..3
  int32_t m_lowerPaneModeFreq = 1;  // 0..2
  // Overlay 0..6, carpet drawing 0..4, smoothing and harmonic-filter half
  // windows 1..20.
  std::array<int32_t, 4> m_toneViewBg{1, 2, 2, 10};
  int32_t m_rightPaneModeTone = 4;  // 0..4
  int32_t m_lowerPaneModeTone = 2;  // 0..2
  std::array<double, 3> m_visibility{100.0, 100.0, 0.9};
  int32_t m_samplesPerPixel = 1;    // 1..20
  int32_t m_keyHeightKeyboard = 10;  // 2..20
  int32_t m_keyHeightStaff = 6;      // 2..20
  int32_t m_channelDisplay = 0;      // 0..5
  int32_t m_stereoFilterKind = 0;    // 0..2
  double m_stereoFilterLo = -0.015;
  double m_stereoFilterHi = 0.015;
  double m_stereoInactiveIntensity = 0.5;
  double m_timeStretch = 1.0;
  double m_timeStretchCtrl = 0.5;
  double m_timeStretchShift = 2.0;
  int32_t m_editProfile = 1;  // 0..5
  // Boxes of records before version 9, which loading moves into the
  // document: per family four lists, the index naming the box kind.
  BoxLists m_legacyFreqBoxes;
  BoxLists m_legacyToneBoxes;
  std::vector<CVoiceViewFlags> m_voiceViewFlags;  // 14 after loading
  int32_t m_newToneVoice = 0;
  int32_t m_newToneVelocity = 80;
  int32_t m_newToneByRhythm = 1;
  double m_newToneSeconds = 0.3;
  int32_t m_newToneRhythm = 4;
  int32_t m_markerPitch = 60;  // the marker last moved to or set
  std::array<int32_t, 5> m_scrollPos{-1, -1, -1, 0, 0};
  int32_t m_playQuantized = 0;
  int32_t m_playUniformVolume = 0;
  int32_t m_playFreqBoxes = 1;
  int32_t m_playToneBoxes = 1;
  int32_t m_playTargetWaves = 1;
  int32_t m_metronome = 0;
  int32_t m_playMarkedOnly = 0;
  int32_t m_followPlay = 1;
  CCarpetSoundHolder m_carpetSound;
  int32_t m_soundMode = 0;  // 0..5
  // The keyboards of the scale pane, the amplitude diagram, the keyboard pane.
  std::array<CClavSoundSettings, 3> m_clavSound;
  CDiagrammKonfig m_diagramm;
  std::vector<int32_t> m_panelSizes;
  std::vector<int32_t> m_panelSizes2;
  int32_t m_panelSize = 200;

  CSpektrumViewConf();

  // Stores version 28; loads every version from 1 to 28 into a fresh record
  // and takes it over only when the whole record was read. Loading refuses
  // (CArchiveException) another version, a count that is negative or that
  // the bytes left cannot hold, and box records SpecBox refuses; it normalises
  // the grids, the legacy lists and the voice flags, and brings the modes,
  // zooms and half windows that the view indexes or divides by into their
  // ranges.
  void serialize(CArchive& ar);

  friend bool operator==(const CSpektrumViewConf&, const CSpektrumViewConf&) = default;
};
