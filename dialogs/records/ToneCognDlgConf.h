#pragma once
#include <cstdint>
#include <string>

class CArchive;

// The tone-cognition dialog's own view settings, kept in the spectrum
// settings.
struct CToneCognDlgConf {
  int32_t m_bExtended = 0;
  int32_t m_bKeepMelodies = 1;
  int32_t m_bShowKeyboard = 1;
  int32_t m_nNoteViewMode = 0;  // 0..4
  int32_t m_bShowInactiveOld = 0;

  // Version 5 and the five fields. Each older version lacks one more field:
  // 4 the extended flag, 3 also show-inactive, 2 also the note-view mode,
  // 1 also keep-melodies. Loading reads into a default record and takes it
  // over only when read whole; values are brought into range.
  void serialize(CArchive& ar);
  // "vollständig", "mittel", "klein", "aus (nur Akkorde)", "wie vor Dialog";
  // another mode is an internal error.
  static std::string getNoteViewModeString(int mode);
  bool operator==(const CToneCognDlgConf&) const = default;
};

// The control that the assistant's current step explains: kind 0 none, 1..20
// a control; voice type 0 melody, 1 accompaniment, 2 bass, -1 the dialog.
struct CToneCognAssistStepId {
  CToneCognAssistStepId() = default;
  CToneCognAssistStepId(int32_t kind, int32_t voiceType) : m_nKind(kind), m_nVoiceType(voiceType) {}
  int32_t m_nKind = 0;
  int32_t m_nVoiceType = -1;
  bool operator==(const CToneCognAssistStepId&) const = default;
};
