/*
 * Keeps a tone's note record: its initial state, its assignment and its archive form. Loading
 * works on a copy of the note and assigns it back only after the checks, so a failure changes
 * nothing, and fields that are not stored survive a load.
 */
#include "recognition/ToneNote.h"

#include "platform/Archive.h"

#include <cfloat>

void serializeBoolArray(CArchive& ar, uint8_t* flags, int n) {
  // The byte count rounds up: 6 flags take one byte, 9 take two. Flags 1, 0, 1, 0, 0, 0 give the
  // byte 5.
  for (int j = 0; 8 * j < n; ++j) {
    uint8_t byte = 0;
    if (ar.IsStoring()) {
      for (int i = 0; i < 8 && 8 * j + i < n; ++i)
        if (flags[8 * j + i]) byte |= static_cast<uint8_t>(1u << i);
      ar << byte;
    } else {
      ar >> byte;
      for (int i = 0; i < 8 && 8 * j + i < n; ++i) flags[8 * j + i] = (byte >> i) & 1u;
    }
  }
}

CToneNote::CToneNote(CToneTable* owner) : table(owner) {
  display.setGlobal();
  resetToneAttr(0);
}

// Members are copied by hand, so a new one must be added here; otherwise loading, which ends in
// this assignment, loses it.
CToneNote& CToneNote::operator=(const CToneNote& o) noexcept {
  const int keep = m_index;
  table = o.table;
  voice = o.voice;
  for (int k = 0; k < numProfiles; ++k) hasWave[k] = o.hasWave[k];
  suppressFactor = o.suppressFactor;
  holeCompFactor = o.holeCompFactor;
  midiPitch = o.midiPitch;
  velocity = o.velocity;
  display = o.display;
  preferredNotation = o.preferredNotation;
  meanOTCode = o.meanOTCode;
  meanLevel = o.meanLevel;
  peakLevel = o.peakLevel;
  viewTag = o.viewTag;
  viewPos = o.viewPos;
  m_index = keep;
  return *this;
}

void CToneNote::resetToneAttr(int mode) {
  if (mode != 0 && mode != 1) return;
  COTStructure zero;
  zero.clear();
  meanOTCode.encode(zero);
  meanLevel = -FLT_MAX;
  peakLevel = -FLT_MAX;
}

void CToneNote::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{archiveVersion} << voice;
    serializeBoolArray(ar, hasWave, numProfiles);
    ar << suppressFactor << holeCompFactor << midiPitch << velocity;
    display.serialize(ar);
    ar << preferredNotation;
    ar.Write(meanOTCode.m_codes, sizeof meanOTCode.m_codes);
    ar << meanLevel << peakLevel;
    return;
  }
  CToneNote r(*this);
  int32_t v = 0;
  ar >> v >> r.voice;
  serializeBoolArray(ar, r.hasWave, numProfiles);
  ar >> r.suppressFactor >> r.holeCompFactor >> r.midiPitch >> r.velocity;
  if (v >= 3) {
    r.display.serialize(ar);
    ar >> r.preferredNotation;
    // Applied after the display settings are read, so it replaces whatever they held for triplets.
    if (v == 3) r.display.triplets = CNoteDisplayConf::globalByte;
  } else {
    r.display.setGlobal();
    r.preferredNotation = 0;
  }
  // Clears the cache copied from this note, so a version 1 record ends up as not computed.
  r.resetToneAttr(0);
  if (v >= 2) {
    ar.readExact(r.meanOTCode.m_codes, sizeof r.meanOTCode.m_codes);
    ar >> r.meanLevel >> r.peakLevel;
  }
  if (r.midiPitch > 127 || r.velocity > 127 || r.preferredNotation < -1 ||
      r.preferredNotation > 1)
    throw CArchiveException(CArchiveException::badFormat, "ungültige Note");
  *this = r;
}
