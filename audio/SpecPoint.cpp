/*
 * Resets and archives the coded fields of a point; the archive does not record which fields were
 * chosen, so loading needs the same flags as storing.
 */
#include "audio/SpecPoint.h"

#include "framework/FastMath.h"
#include "platform/Archive.h"

void CSpecPoint::reset(int ampl, int phase, int frqOffset) {
  if (ampl) amplCode = defaultAmplCode;
  if (phase) phaseCode = defaultPhaseCode;
  if (frqOffset) frqOffsetCode = defaultFrqOffsetCode;
}

void CSpecPoint::serialize(CArchive& ar, int version, int ampl, int phase, int frqOffset) {
  if (ar.IsStoring()) {
    if (ampl) ar << amplCode;
    if (phase) ar << phaseCode;
    if (frqOffset) ar << frqOffsetCode;
    return;
  }
  if (version >= 6) {
    if (ampl) ar >> amplCode;
    if (phase) ar >> phaseCode;
  } else {
    // Both fields pass through this buffer, decoded to a value and coded again on the 8-bit scale.
    uint16_t code = 0;
    if (ampl) {
      ar >> code;
      amplCode = encodeLevel(decodeRange16(0, code));
    }
    if (phase) {
      ar >> code;
      phaseCode = encodeRange8(1, decodeRange16(2, code));
    }
  }
  if (frqOffset) ar >> frqOffsetCode;
}

uint8_t encodePhase(double phase) { return encodeRange8(1, phase); }
