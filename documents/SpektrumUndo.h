#pragma once
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "recognition/ToneNote.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>


// Undo steps of the spectrum project. Archive steps put bulk data into the
// undo cache's archive; member steps keep copies of their own and store
// nothing. Every restore tells the views first, then puts the state back,
// recomputes what derives from it, marks the document modified and updates
// the views with the step's hint.
class CSpektrumUndoStep : public CUndoStep {
 public:
  // View hints: bit sets the spectrum view interprets.
  static constexpr int kHintNotes = 0x0F;
  static constexpr int kHintVoices = 0x4F;
  static constexpr int kHintSamples = 0x0C;
  static constexpr int kHintTuning = 0x05;

 protected:
  CSpektrumUndoStep(CSpektrumDok* doc, const std::string& title);
  void beginRestore();
  void finishRestore(int hint);

  CSpektrumDok* m_pDoc;
};

// A member step: nothing in the archive.
class CSpektrumMemberStep : public CSpektrumUndoStep {
 public:
  void store(CArchive&) override {}
  int getSizeKB() override { return 0; }

 protected:
  using CSpektrumUndoStep::CSpektrumUndoStep;
};

// (sample, cell) of a tone-table cell.
using CToneRef = std::pair<int, int>;

// Spectrum points of a channel and sample range, with the parts selected.
class CSpektrumUndoSamples : public CSpektrumUndoStep {
 public:
  CSpektrumUndoSamples(CSpektrumDok* doc, const std::string& title, int firstChan, int lastChan, int first, int last,
                       bool level, bool phase, bool word, bool trailing);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 protected:
  // Reads the range, then tells the views, calls before (may be empty) and
  // puts the samples in place.
  void restoreRange(CArchive& ar, const std::function<void()>& before);

  int m_nFirstChan, m_nLastChan, m_nFirst, m_nLast;
  bool m_bLevel, m_bPhase, m_bWord, m_bTrailing;
};

class CSpektrumUndoTimeStretch : public CSpektrumUndoSamples {
 public:
  CSpektrumUndoTimeStretch(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  double m_dSampleRate;
};

class CSpektrumUndoTones : public CSpektrumUndoStep {
 public:
  CSpektrumUndoTones(CSpektrumDok* doc, const std::string& title, int first, int last,
                     const std::vector<CToneRef>& tones, bool flag, bool saveChords);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  int m_nFirst, m_nLast;
  std::vector<CToneNote*> m_notes;
  bool m_bFlag, m_bChords;
  std::vector<CChordSymbolEntry> m_chordSymbols;
};

class CSpektrumUndoMidiNotes : public CSpektrumUndoStep {
 public:
  CSpektrumUndoMidiNotes(CSpektrumDok* doc, const std::string& title, const std::vector<CToneRef>& tones);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  std::vector<CToneNote*> m_notes;
};

class CSpektrumUndoToneVoice : public CSpektrumMemberStep {
 public:
  CSpektrumUndoToneVoice(CSpektrumDok* doc, const std::string& title, CToneNote* note);
  void restore(CArchive& ar) override;

 private:
  CToneNote* m_pNote;
  CToneNote m_copy;
};

class CSpektrumUndoTuning : public CSpektrumUndoStep {
 public:
  CSpektrumUndoTuning(CSpektrumDok* doc, const std::string& title);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;

 private:
  double m_dStdPitch;
  std::vector<CSpektrumDok::BoxLists> m_toneBoxes;
};

class CSpektrumUndoBox : public CSpektrumMemberStep {
 public:
  enum Op { boundsChanged = 0, propertiesChanged = 1, deleted = 2, added = 3 };
  // family 0 frequency view, 1 tone view.
  CSpektrumUndoBox(CSpektrumDok* doc, const std::string& title, int op, int family, int profile, int list,
                   int index);
  void restore(CArchive& ar) override;

 private:
  std::vector<CSpecBoxHandle>& boxList() const;

  int m_nOp, m_nFamily, m_nProfile, m_nList, m_nIndex;
  CSpecBoxHandle m_copy;
};

class CSpektrumUndoBoxes : public CSpektrumMemberStep {
 public:
  CSpektrumUndoBoxes(CSpektrumDok* doc, const std::string& title, int family, int profile);
  void restore(CArchive& ar) override;

 private:
  int m_nFamily, m_nProfile;
  CSpektrumDok::BoxLists m_lists;
};

class CSpektrumUndoVoices : public CSpektrumMemberStep {
 public:
  CSpektrumUndoVoices(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  std::vector<CSpektrumVoice> m_voices;
};

class CSpektrumUndoNotation : public CSpektrumMemberStep {
 public:
  CSpektrumUndoNotation(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  CNotationConfig m_notation;
  CNoteViewConf m_noteView;
  CStaffViewConf m_staffView;
};

class CSpektrumUndoVoiceNotation : public CSpektrumMemberStep {
 public:
  CSpektrumUndoVoiceNotation(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  std::vector<CSpektrumVoice> m_voices;
  CNotationConfig m_notation;
};

class CSpektrumUndoBarLines : public CSpektrumMemberStep {
 public:
  CSpektrumUndoBarLines(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  std::vector<CFixedBarLine> m_barLines;
};

class CSpektrumUndoBarLineAuto : public CSpektrumMemberStep {
 public:
  CSpektrumUndoBarLineAuto(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  CBarLineAutoConf m_conf;
};

class CSpektrumUndoChords : public CSpektrumMemberStep {
 public:
  CSpektrumUndoChords(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  std::vector<CChordSymbolEntry> m_chordSymbols;
};

class CSpektrumUndoProfiles : public CSpektrumMemberStep {
 public:
  CSpektrumUndoProfiles(CSpektrumDok* doc, const std::string& title);
  void restore(CArchive& ar) override;

 private:
  std::vector<std::string> m_names;  // profiles 1..5
};

// Spectrum properties ("Eigenschaften"): channel format, spectrum sample
// rate, length and reference pitch. The state the change loses goes into the
// archive, boxes, rhythm curves and voice bytes into members.
class CSpektrumUndoSpecProps : public CSpektrumUndoStep {
 public:
  // saveVoices: keep the voice bytes of the notes; stereoMode: the caller's
  // conversion when the new format is stereo; extra is kept for the caller.
  CSpektrumUndoSpecProps(CSpektrumDok* doc, const std::string& title, int newChan, int newLen, double newRate,
                         double newPitch, bool saveVoices, int stereoMode, int extra);
  void store(CArchive& ar) override;
  int getSizeKB() override;
  void restore(CArchive& ar) override;
  // Code 1: the tone carpet was recomputed after this step.
  void notify(int code, int value) override;

  static constexpr const char* kCarpetLostHint =
      "Hinweis: Seit der Bearbeitung der Spektrumeigenschaften hat sich der Tonteppich geändert - der ursprüngliche "
      "Tonteppich im alten Kanalformat kann deswegen nicht mehr komplett wiederhergestellt werden und wird (im "
      "erforderlichen Ausschnitt) gelöscht. Bitte erneut berechnen.";

 private:
  bool formatChanges() const { return m_nNewChan != m_nOldChan || m_dNewRate != m_dOldRate; }
  int commonLength() const { return std::min(m_nOldLen, m_nNewLen); }
  void storeCut(CArchive& ar);
  void storeCommon(CArchive& ar);
  void storePitches(CArchive& ar);
  struct Restored;
  void readArchive(CArchive& ar, Restored& r);

  int m_nOldChan, m_nOldLen;
  double m_dOldRate, m_dOldPitch;
  CMusicKey m_oldKey;
  int m_nOldPhaseMode, m_nOldPhaseParam;
  std::string m_strOldRecoveryPath;
  int m_nNewChan, m_nNewLen;
  double m_dNewRate, m_dNewPitch;
  int m_nStereoMode, m_nExtra;
  bool m_bLevel = false, m_bPhase = false, m_bWord = false, m_bTrailing = false;
  bool m_bBoxes = false, m_bCut = false, m_bCurves = false, m_bVoices = false;
  bool m_bCarpetChanged = false;
  std::vector<CSpektrumDok::BoxLists> m_freqBoxes, m_toneBoxes;
  std::vector<std::vector<float>> m_rhythmCurves;
  std::vector<uint8_t> m_noteVoices;
};

// Stores the step. When it cannot be stored the cache has dropped the
// project's older steps: the user hears so once per project.
bool pushStepWarned(CSpektrumDok* doc, CUndoStep* step);
