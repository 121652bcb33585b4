#pragma once
#include "documents/CarpetSoundConf.h"
#include "documents/ProjectRecords.h"
#include "recognition/ToneTable.h"

#include <array>
#include <vector>

// The state of a spectrum window that travels with its window record: what
// is shown, marked, zoomed and played. A default object holds the defaults a
// new window starts with.
struct CSpektrumViewState {
  static constexpr int kMarkers = 88;
  static constexpr int kVoices = 14;

  int m_viewMode = 0;        // 0 frequency view, 1 tone view
  int m_toneBackground = 0;  // tone view over 0 a keyboard ("Klaviatur"), 1 a staff ("Notensystem")
  bool m_rangeMarkOn = true;
  int m_rangeStart = 0, m_rangeEnd = 0;
  // Parallel lists: each marked tone and its active segment.
  std::vector<CToneRange> m_markedTones;
  std::vector<CToneRange> m_markedToneSegs;
  int m_playCursor = 0;
  // Per piano key from MIDI 21: the marker's sample, -1 none.
  std::array<int, kMarkers> m_markerSamples = filledMarkers();
  bool m_showSwitchStrips = true;
  // Per switch strip (the view's, the amplitude pane's, the keyboard pane's).
  std::array<bool, 3> m_stripHidden{};
  bool m_showBoxProps = true;
  bool m_showOctaveLines = true;
  bool m_showTempoCurve = false;
  // Bar lines with beat lines, bar numbers, beats, intensity.
  std::array<int, 4> m_barLineView{1, 1, 1, 20};
  std::array<bool, 4> m_timeGrid{true, false, false, false};  // 10 s, 1 s, 0.1 s, 0.01 s
  std::array<bool, 2> m_freqGrid{false, true};                // 1000 Hz, 100 Hz
  bool m_showChangedSamples = true;
  bool m_showMarkedTonesFreq = true;
  bool m_showFreqKeyboard = false;
  bool m_showStaffLines = false;
  bool m_showKeySignature = true;
  bool m_colorMidiVolume = false;
  bool m_showCarpetInfo = true;
  int m_rightPaneModeFreq = 0, m_lowerPaneModeFreq = 1;
  // Overlay 0..6, display 0..4, smoothing and harmonic-filter half windows.
  std::array<int, 4> m_toneViewBg{1, 2, 2, 10};
  int m_rightPaneModeTone = 4, m_lowerPaneModeTone = 2;
  // The control pane's kinds: 0 spectrum or tone-view background, 1 wave
  // lines, 2 MIDI notes.
  std::array<double, 3> m_visibility{100.0, 100.0, 0.9};
  int m_samplesPerPixel = 1;  // 1..20
  int m_keyHeightKeyboard = 10, m_keyHeightStaff = 6;  // 2..20
  int m_channelDisplay = 0;  // 0..5
  // The amplitude pane in the frequency view: 0 raw, 1 smoothed, 2 smoothed
  // in peak groups.
  int m_amplSmoothMode = 0;
  int m_stereoFilterKind = 0;  // 0 path ("Weg"), 1 phase, 2 intensity
  double m_stereoFilterLo = -0.015, m_stereoFilterHi = 0.015;
  double m_stereoInactiveIntensity = 0.5;
  double m_timeStretch = 1.0;
  double m_timeStretchCtrl = 0.5, m_timeStretchShift = 2.0;
  int m_editProfile = 1;  // 0..5
  std::vector<CVoiceViewFlags> m_voiceViewFlags = defaultVoiceFlags();
  int m_newToneVoice = 0;
  int m_newToneVelocity = 80;
  bool m_newToneByRhythm = true;
  double m_newToneSeconds = 0.3;
  int m_newToneRhythm = 4;
  int m_markerPitch = 60;
  // Vertical positions: frequency view (-1 at its limit), tone view over a
  // keyboard and over a staff, amplitude pane in the frequency and in the
  // tone view.
  std::array<int, 5> m_scrollPos{-1, -1, -1, 0, 0};
  bool m_playQuantized = false;
  bool m_playUniformVolume = false;
  bool m_playFreqBoxes = true, m_playToneBoxes = true;
  bool m_playTargetWaves = true;
  bool m_metronome = false;
  bool m_playMarkedOnly = false;
  bool m_followPlay = true;
  CCarpetSoundConf m_carpetSound;
  int m_soundMode = 0;

  static std::array<int, kMarkers> filledMarkers() {
    std::array<int, kMarkers> a;
    a.fill(-1);
    return a;
  }
  // Every flag on, then voice 0 not recognised.
  static std::vector<CVoiceViewFlags> defaultVoiceFlags() {
    std::vector<CVoiceViewFlags> v(kVoices);
    v[0].recognitionOn = 0;
    return v;
  }
};
