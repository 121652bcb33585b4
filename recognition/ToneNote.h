#pragma once
#include "analysis/model/NoteDisplayConf.h"
#include "recognition/OTStructure.h"

#include <cstdint>

class CArchive;
class CToneTable;

// Packs n byte flags eight to a byte, least significant bit first; reading
// stores 0 or 1 and ignores the bits beyond n. Both directions.
void serializeBoolArray(CArchive& ar, uint8_t* flags, int n);

// The note record shared by all cells of one tone; owned by its table.
class CToneNote {
 public:
  static constexpr int numProfiles = 6;
  static constexpr int archiveVersion = 4;

  explicit CToneNote(CToneTable* owner);
  CToneNote(const CToneNote&) = default;
  // Copies the content; the note keeps its place in its table.
  CToneNote& operator=(const CToneNote& o) noexcept;

  CToneTable* table;
  // Index of the project voice.
  uint8_t voice = 0;
  // Wave line present in wave profile k.
  uint8_t hasWave[numProfiles] = {0, 0, 0, 0, 0, 0};
  // Wave-edit settings: suppression of the old tone, hole compensation.
  double suppressFactor = -5.0;
  double holeCompFactor = 0.0;
  uint8_t midiPitch = 60;
  uint8_t velocity = 80;
  // "[Global]" unless the user gives the note settings of its own.
  CNoteDisplayConf display;
  // -1 flat, 0 "[Global]", +1 sharp.
  int16_t preferredNotation = 0;
  // Cached attributes: all-zero structure / -FLT_MAX = not computed;
  // FLT_MAX = no wave line in profile 0.
  COTStructureCode meanOTCode;
  float meanLevel;
  float peakLevel;
  // Working fields of the spectrum view; never stored.
  int32_t viewTag = 0;
  double viewPos = 0.0;

  // Modes 0 and 1 mark the cached attributes as not computed; others do
  // nothing.
  void resetToneAttr(int mode);
  // Version 4; loading reads versions 1 to 4 (and newer ones like 4).
  // Loading refuses a MIDI pitch or velocity above 127 and a notation other
  // than -1, 0, 1 (CArchiveException); the note is unchanged then.
  void serialize(CArchive& ar);
  static int getMemSize() { return 50 + CNoteDisplayConf::getMemSize(); }

  // Position in the owning table's note list: the note's identity in undo
  // data. -1 for a note outside a table.
  int getIndex() const { return m_index; }

 private:
  friend class CToneTable;
  int m_index = -1;
};
