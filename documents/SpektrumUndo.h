#pragma once
#include "audio/SpecSample.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Undo steps of the spectrum project. Archive steps put bulk data into the
// undo cache's archive; member steps keep copies of their own and store
// nothing. An undo reads the whole step against the project as it stands
// and prepares every change (readState); only then are the views told, the
// state put in place (applyState, which cannot fail), what derives from it
// recomputed, the document marked modified and the views updated with the
// step's hint. Last the windows get back the marks the edit found.
class CSpektrumUndoStep : public CDocUndoStep<CSpektrumDok> {
 public:
  // View hints: bit sets the spectrum view interprets.
  static constexpr int kHintNotes = 0x0F;
  static constexpr int kHintVoices = 0x4F;
  static constexpr int kHintSamples = 0x0C;
  static constexpr int kHintTuning = 0x05;

 protected:
  CSpektrumUndoStep(CSpektrumDok* doc, const std::string& title, int hint);
  void beforeApply(CSpektrumDok& doc) override;
  void afterApply(CSpektrumDok& doc) final;
  // What derives from the state put back (beat and chord lists).
  virtual void recalc(CSpektrumDok&) {}

 private:
  int m_nHint;
  // Per window of the project when the step was made: its marks.
  std::vector<std::pair<const CSpektrumWindowOwner*, CSpektrumWindowMarks>> m_marks;
  int m_nEditedLength = 0;
};

// A member step: nothing in the archive.
using CSpektrumMemberStep = CSpektrumUndoStep;

// (sample, cell) of a tone-table cell.
using CToneRef = std::pair<int, int>;

// Spectrum points of a channel and sample range, with the parts selected.
class CSpektrumUndoSamples : public CSpektrumUndoStep {
 public:
  CSpektrumUndoSamples(CSpektrumDok* doc, const std::string& title, int firstChan, int lastChan, int first, int last,
                       bool level, bool phase, bool word, bool trailing);

 protected:
  void storeState(CArchive& ar, const CSpektrumDok& doc) override;
  int sizeKB(const CSpektrumDok& doc) const override;
  void readState(CArchive& ar, const CSpektrumDok& doc) override;
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  int m_nFirstChan, m_nLastChan, m_nFirst, m_nLast;
  bool m_bLevel, m_bPhase, m_bWord, m_bTrailing;
  // Read: the samples of the range, channel by channel, and their flags.
  std::vector<CSpecSample> m_samples;
  std::vector<uint8_t> m_flags;
};

class CSpektrumUndoTimeStretch : public CSpektrumUndoSamples {
 public:
  CSpektrumUndoTimeStretch(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  double m_dSampleRate;
};

class CSpektrumUndoTones : public CSpektrumUndoStep {
 public:
  CSpektrumUndoTones(CSpektrumDok* doc, const std::string& title, int first, int last,
                     const std::vector<CToneRef>& tones, bool flag, bool saveChords);

 protected:
  void storeState(CArchive& ar, const CSpektrumDok& doc) override;
  int sizeKB(const CSpektrumDok& doc) const override;
  void readState(CArchive& ar, const CSpektrumDok& doc) override;
  void applyState(CSpektrumDok& doc) noexcept override;
  void recalc(CSpektrumDok& doc) override;

 private:
  int m_nFirst, m_nLast;
  std::vector<int> m_notes;  // indices in the table
  bool m_bChords;
  std::vector<CChordSymbolEntry> m_chordSymbols;
  // Read: the note records and the samples of the range.
  std::vector<CToneNote> m_readNotes;
  std::vector<CToneTableSample> m_readSamples;
};

class CSpektrumUndoMidiNotes : public CSpektrumUndoStep {
 public:
  CSpektrumUndoMidiNotes(CSpektrumDok* doc, const std::string& title, const std::vector<CToneRef>& tones);

 protected:
  void storeState(CArchive& ar, const CSpektrumDok& doc) override;
  int sizeKB(const CSpektrumDok& doc) const override;
  void readState(CArchive& ar, const CSpektrumDok& doc) override;
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  std::vector<int> m_notes;  // indices in the table
  std::vector<CToneNote> m_readNotes;
};

class CSpektrumUndoToneVoice : public CSpektrumMemberStep {
 public:
  CSpektrumUndoToneVoice(CSpektrumDok* doc, const std::string& title, const CToneNote* note);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  CToneNote m_copy;  // with the index of the note it came from
};

class CSpektrumUndoTuning : public CSpektrumUndoStep {
 public:
  CSpektrumUndoTuning(CSpektrumDok* doc, const std::string& title);

 protected:
  void storeState(CArchive& ar, const CSpektrumDok& doc) override;
  int sizeKB(const CSpektrumDok& doc) const override;
  void readState(CArchive& ar, const CSpektrumDok& doc) override;
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  double m_dStdPitch;
  std::vector<CSpektrumDok::BoxLists> m_toneBoxes;
  // Read: every table sample with its pitch codes.
  std::vector<CToneTableSample> m_readSamples;
};

class CSpektrumUndoBox : public CSpektrumMemberStep {
 public:
  enum Op { boundsChanged = 0, propertiesChanged = 1, deleted = 2, added = 3 };
  // family 0 frequency view, 1 tone view.
  CSpektrumUndoBox(CSpektrumDok* doc, const std::string& title, int op, int family, int profile, int list,
                   int index);

 protected:
  void readState(CArchive& ar, const CSpektrumDok& doc) override;
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  int m_nOp, m_nFamily, m_nProfile, m_nList, m_nIndex;
  CSpecBoxHandle m_copy;
  // Read: the list as the undo leaves it.
  std::vector<CSpecBoxHandle> m_list;
};

class CSpektrumUndoBoxes : public CSpektrumMemberStep {
 public:
  CSpektrumUndoBoxes(CSpektrumDok* doc, const std::string& title, int family, int profile);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  int m_nFamily, m_nProfile;
  CSpektrumDok::BoxLists m_lists;
};

class CSpektrumUndoVoices : public CSpektrumMemberStep {
 public:
  CSpektrumUndoVoices(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  std::vector<CSpektrumVoice> m_voices;
};

class CSpektrumUndoNotation : public CSpektrumMemberStep {
 public:
  CSpektrumUndoNotation(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;
  void recalc(CSpektrumDok& doc) override;

 private:
  CNotationConfig m_notation;
  CNoteViewConf m_noteView;
  CStaffViewConf m_staffView;
};

class CSpektrumUndoVoiceNotation : public CSpektrumMemberStep {
 public:
  CSpektrumUndoVoiceNotation(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  std::vector<CSpektrumVoice> m_voices;
  CNotationConfig m_notation;
};

class CSpektrumUndoBarLines : public CSpektrumMemberStep {
 public:
  CSpektrumUndoBarLines(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;
  void recalc(CSpektrumDok& doc) override;

 private:
  std::vector<CFixedBarLine> m_barLines;
};

class CSpektrumUndoBarLineAuto : public CSpektrumMemberStep {
 public:
  CSpektrumUndoBarLineAuto(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;
  void recalc(CSpektrumDok& doc) override;

 private:
  CBarLineAutoConf m_conf;
};

class CSpektrumUndoChords : public CSpektrumMemberStep {
 public:
  CSpektrumUndoChords(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;
  void recalc(CSpektrumDok& doc) override;

 private:
  std::vector<CChordSymbolEntry> m_chordSymbols;
};

class CSpektrumUndoProfiles : public CSpektrumMemberStep {
 public:
  CSpektrumUndoProfiles(CSpektrumDok* doc, const std::string& title);

 protected:
  void applyState(CSpektrumDok& doc) noexcept override;

 private:
  std::vector<std::string> m_names;  // profiles 1..5
};

// Spectrum properties ("Eigenschaften"): channel format, spectrum sample
// rate, length and reference pitch. The state the change loses goes into the
// archive, boxes, rhythm curves and voice bytes into members. When the
// length shrinks through tones, which the change deletes, the table's
// samples before the new end are kept too: the cut samples link into them.
class CSpektrumUndoSpecProps : public CSpektrumUndoStep {
 public:
  // saveVoices: keep the voice bytes of the notes; stereoMode: the caller's
  // conversion when the new format is stereo (2: the channel moved to the
  // right, which the undo takes back from there); extra is kept for the
  // caller.
  CSpektrumUndoSpecProps(CSpektrumDok* doc, const std::string& title, int newChan, int newLen, double newRate,
                         double newPitch, bool saveVoices, int stereoMode, int extra);
  ~CSpektrumUndoSpecProps() override;
  // Code 1: the tone carpet was recomputed after this step.
  void notify(int code, int value) override;

  static constexpr const char* kCarpetLostHint =
      "Hinweis: Seit der Bearbeitung der Spektrumeigenschaften hat sich der Tonteppich geändert - der ursprüngliche "
      "Tonteppich im alten Kanalformat kann deswegen nicht mehr komplett wiederhergestellt werden und wird (im "
      "erforderlichen Ausschnitt) gelöscht. Bitte erneut berechnen.";

 protected:
  void storeState(CArchive& ar, const CSpektrumDok& doc) override;
  int sizeKB(const CSpektrumDok& doc) const override;
  void readState(CArchive& ar, const CSpektrumDok& doc) override;
  void beforeApply(CSpektrumDok& doc) override;
  void applyState(CSpektrumDok& doc) noexcept override;
  void recalc(CSpektrumDok& doc) override;

 private:
  bool formatChanges() const { return m_nNewChan != m_nOldChan || m_dNewRate != m_dOldRate; }
  int commonLength() const { return std::min(m_nOldLen, m_nNewLen); }
  bool carpetLost() const { return m_nNewChan != m_nOldChan && m_bCarpetChanged; }
  // Mono to stereo with the channel moved to the right.
  bool movedRight() const { return m_nOldChan == 1 && m_nNewChan == 2 && m_nStereoMode == 2; }
  struct Prepared;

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
  std::vector<CToneTableSample> m_tableHead;
  std::unique_ptr<Prepared> m_prepared;
};
