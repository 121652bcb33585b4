#pragma once
// Editing recognised tones: their MIDI notes, their wave lines, new tones,
// the tone clipboard and the commands of the tone menu. Qt-free: every
// dialog comes through CToneEditHooks, and each change records one undo step
// in the document's undo cache before it is made.
#include "dialogs/records/BarLineDlgConf.h"
#include "dialogs/records/ToneWaveDlgConf.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/ToneClipNote.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CSpectrumViewModel;
class CSpektrumDok;
class CSpektrumSettings;

// A note-display field over several notes: mixed when they disagree.
struct CToneMixedValue {
  bool mixed = false;
  int value = 0;
  bool operator==(const CToneMixedValue&) const = default;
};

// Grid, smallest rest, triplets, preferred alteration.
using CToneDisplayFields = std::array<CToneMixedValue, 4>;

// "Eigenschaften Wave-Bearbeitung": the suppression factor of the old tone
// and the hole compensation. With several notes the caller fills the texts
// with their ranges ("[%.1f - %.1f]"); a text the dialog hands back empty
// means its value applies to every note.
struct CWaveEditPropRequest {
  double suppressFactor = -5.0;
  double holeCompFactor = 0.0;
  std::string suppressText;
  std::string holeText;
};

// "Eigenschaften neuer Ton".
struct CNewToneProps {
  int voice = 0;
  int velocity = 80;
  bool byRhythm = true;
  double seconds = 0.3;
  int rhythm = 4;
  bool operator==(const CNewToneProps&) const = default;
};

// What a wave-line dialog offers and edits. Scopes: 0 "Markierten Ton
// (Ausschnitt)", 1 "Markierten Ton (vollständig)", 2 "Alle markierten Töne",
// in the order offered, each with its area {first sample, first cell, last
// sample, last cell}.
struct CToneWaveDlgRequest {
  int op = 0;
  int dialogId = 0;
  int editProfile = 1;
  // What a dialog that finds the scopes itself needs: the project, the
  // marked range and the view's channels.
  const CSpektrumDok* doc = nullptr;
  bool rangeMarked = false;
  int rangeFirst = 0, rangeLast = 0;
  int curFirstChannel = 0, curLastChannel = 0;
  // The amplitude operations of a stereo project offer "L & R", left or
  // right: channels 0..1, 0..0 or 1..1.
  bool channelChoice = false;
  bool stereo = false;
  std::vector<int> scopes;
  std::vector<CToneRange> areas;
  std::vector<CToneRange> markedTones;
  // Results: an index into scopes, or (scope 0 or more) a scope code with
  // its area; and the channel range.
  int choice = 0;
  int scope = -1;
  CToneRange area{0, 0, 0, 0};
  int firstChannel = 0, lastChannel = 0;
  // The records; the dialog edits the one of its operation.
  CToneWaveFromSpecDlgConf fromSpec;
  CToneWaveAmplScaleDlgConf amplScale;
  CToneWavePitchShiftDlgConf pitchShift;
  CToneWaveSmoothDlgConf smooth;
  CToneWaveFluctDlgConf fluct;
  CToneWaveAmplVibratoDlgConf amplVibrato;
  CToneWavePitchVibratoDlgConf pitchVibrato;
  CToneWavePitchTrillDlgConf trill;
  CToneWaveTuneDlgConf tune;
};

// The dialogs of the tone commands; each returns true for OK. An absent
// dialog counts as cancelled.
struct CToneEditHooks {
  // 441 "Stimme(n) markieren"; available: per voice 1 when it shows MIDI
  // notes.
  std::function<bool(const CSpektrumDok& doc, CVoiceMarkDlgConf& conf, const std::vector<int32_t>& available)>
      voiceMark;
  // 442 "Midi-Noten Lautstärke", 443 "Midi-Noten Tonhöhe".
  std::function<bool(CMidiNoteVolumeDlgConf& conf)> midiNoteVolume;
  std::function<bool(CMidiNotePitchDlgConf& conf)> midiNotePitch;
  // 444 "Notendarstellung".
  std::function<bool(CToneDisplayFields& fields)> noteDisplay;
  // 445 "Wave-Verläufe duplizieren": the source profile, shown with the
  // current one.
  std::function<bool(const CSpektrumDok& doc, CToneWaveDuplicateDlgConf& conf, int currentProfile)> waveDuplicate;
  // 446 "Eigenschaften Wave-Bearbeitung"; several: more than one note.
  std::function<bool(CWaveEditPropRequest& request, bool several)> waveEditProps;
  // 447 "Eigenschaften neuer Ton".
  std::function<bool(const CSpektrumDok& doc, CNewToneProps& props)> newToneProps;
  // 448..459, the wave-line operations' dialogs.
  std::function<bool(CToneWaveDlgRequest& request)> toneWave;
  // The main frame's tone clipboard; null: there is none.
  std::function<std::vector<CToneClipNote>*()> toneClipboard;
  // The spectrum settings that keep the dialogs' records; null: the
  // program's own.
  std::function<CSpektrumSettings*()> settings;
  // The document's other windows repaint.
  std::function<void()> repaintOtherViews;
};
CToneEditHooks& toneEditHooks();

// ---- Tone times, new tones and the clipboard --------------------------------

// Gives the tones new inclusive start and end samples. mode -1: an undo step
// (without the notes), then the change; 0: only the undo step, with the
// notes; 1: only the change. The marked tones stay marked at their new
// starts.
void applyToneTimes(CSpectrumViewModel& view, const std::vector<CToneRange>& tones, const std::vector<int>& starts,
                    const std::vector<int>& ends, const std::string& title, int mode);
// The pending new tone into the table (keys X with wave lines, V without).
bool insertTone(CSpectrumViewModel& view, bool withWaveLines);
void copyMarkedTones(CSpectrumViewModel& view);
bool pasteMidiNotes(CSpectrumViewModel& view);

// ---- MIDI-note operations -----------------------------------------------------

// Ops 13..22 of the tone panel on the marked tones.
void handleToneMidiOp(CSpectrumViewModel& view, int op);
bool quantizeMidiNotes(CSpectrumViewModel& view, const std::vector<CToneRange>& tones, bool startOnly);
// end: align the ends (else the starts) to the note under the mouse.
bool alignMidiNotes(CSpectrumViewModel& view, bool end);

// ---- Wave-line operations -----------------------------------------------------

// The scopes a wave-line dialog offers for the marked tones and wave line k.
void getToneWaveScopes(const CSpectrumViewModel& view, int k, std::vector<int>& scopes,
                       std::vector<CToneRange>& areas);
// Ops 23..37 with their dialog; true when the document changed.
bool handleToneWaveOp(CSpectrumViewModel& view, int op);
// One operation on one tone (a marked-tone entry); request holds the
// record of the operation.
void doToneWaveOp(CSpectrumViewModel& view, int op, const CToneWaveDlgRequest& request, const CToneRange& tone,
                  const CToneRange& wholeArea, const CToneRange& area, int firstChannel, int lastChannel);
// "Wave-Verlauf (um)definieren (Y/C)" from the pending new tone's curve.
bool defineWaveLine(CSpectrumViewModel& view);

// ---- Commands of the tone menu ------------------------------------------------

bool hasToneEditCommand(int id);
// Runs the command; true when the id is one of the tone menu's.
bool doToneEditCommand(CSpectrumViewModel& view, int id);
bool updateToneEditCommand(const CSpectrumViewModel& view, int id, bool& enabled);

void markTonesInRangeCommand(CSpectrumViewModel& view);
void markVoicesCommand(CSpectrumViewModel& view);
bool changeToneVoice(CSpectrumViewModel& view, int voice);
bool midiNoteVolumeCommand(CSpectrumViewModel& view);
bool midiNotePitchCommand(CSpectrumViewModel& view);
bool toneNoteDisplayCommand(CSpectrumViewModel& view);
bool duplicateWaveLinesCommand(CSpectrumViewModel& view);
bool deleteWaveLinesCommand(CSpectrumViewModel& view, bool contextTone);
bool waveEditPropertiesCommand(CSpectrumViewModel& view);
bool splitTonesCommand(CSpectrumViewModel& view, bool contextTone);
bool uniteTonesCommand(CSpectrumViewModel& view);
bool duplicateTonesCommand(CSpectrumViewModel& view, bool contextTone);
bool deleteTonesCommand(CSpectrumViewModel& view, bool contextTone);
bool newTonePropertiesCommand(CSpectrumViewModel& view);
