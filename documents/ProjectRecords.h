#pragma once
#include "analysis/model/MusicClef.h"

#include <cstdint>
#include <vector>

class CArchive;

// Plain records of the spectrum project besides its spectra and tones. Every
// loader reads into a fresh record and brings damaged values into the range
// the dialogs allow, since views index and divide with them.

// The three check columns of the dialog "Stimmen", per view window and voice.
class CVoiceViewFlags {
 public:
  int32_t recognitionOn = 1;  // "Erkennung"
  int32_t shown = 1;          // "Anzeige"
  int32_t soundOn = 1;        // "Sound"

  // Three int32, no version.
  void serialize(CArchive& ar);
  friend bool operator==(const CVoiceViewFlags&, const CVoiceViewFlags&) = default;
};

// "Darstellung Akkordsymbole".
class CNoteViewConf {
 public:
  int32_t chordSymbolSize = 100;  // %, 1..100
  int32_t chordNaming = 0;        // 0 German (H), 1 international (B)
  int32_t showBassTone = 1;
  int32_t chordSpelling = 0;      // 0 "korrekt", 1 "einfach"

  // Version 2; showBassTone from version 2.
  void serialize(CArchive& ar);
  friend bool operator==(const CNoteViewConf&, const CNoteViewConf&) = default;
};

// One staff row of the tone view's background.
class CStaffRowConf {
 public:
  int32_t colour = 0;  // RGB colour reference, red in the low byte
  CMusicClef clef;
  int32_t transposition = 0;  // semitones, -128..128
  int32_t barLinesThrough = 0;

  // Version 1 (not checked), colour, transposition, bar lines, the clef.
  void serialize(CArchive& ar);
  friend bool operator==(const CStaffRowConf&, const CStaffRowConf&) = default;
};

class CStaffViewConf {
 public:
  static constexpr int kRows = 4;
  int32_t rowCount = 2;  // rows shown, 1..4
  std::vector<CStaffRowConf> rows;
  int32_t showLedgerLines = 1;
  int32_t ledgerIntensity = 20;  // %
  int32_t showAlterationArrows = 1;
  int32_t arrowSpacing = 15;     // pixels, 5..100
  int32_t arrowIntensity = 75;   // %
  int32_t arrowColour = 0xff0000;
  int32_t arrowShadowColour = 0xffc88c;

  CStaffViewConf();
  // Version 4. Loading brings the rows to exactly four.
  void serialize(CArchive& ar);
  friend bool operator==(const CStaffViewConf&, const CStaffViewConf&) = default;
};

// "Automatische Taktstriche".
class CBarLineAutoConf {
 public:
  static constexpr int kSoundFeatures = 3;  // onsets, drums, harmony changes
  // 1 bars follow the sound's tempo, 0 the even division.
  int32_t adaptToSound = 0;
  int32_t maxTempoChangeBars = 10;   // %
  int32_t maxTempoChangeFixed = 50;  // %
  std::vector<int32_t> soundFeatures;

  // Three sound features, then reset(1).
  CBarLineAutoConf();
  // adaptToSound 1 for legacy 0, 0 for legacy 1; 10, 50; every feature on.
  void reset(int legacy);
  // Version 1. Loading keeps exactly three sound features, since each names
  // one rhythm curve.
  void serialize(CArchive& ar);
  friend bool operator==(const CBarLineAutoConf&, const CBarLineAutoConf&) = default;
};
