#pragma once
#include "analysis/model/Rational.h"

#include <cstdint>
#include <string>

class CArchive;

// A time signature such as 3/4; the bar length is numerator/denominator
// whole notes.
class CTimeSignature {
 public:
  int32_t numerator = 4;
  int32_t denominator = 4;

  CFraction getBarLength() const { return CFraction(numerator, denominator); }
  // "%d/%d" of numerator and denominator.
  std::string getText() const;
  // The score file's "defaultTime" text; the same as getText.
  std::string getQntXMLText() const { return getText(); }

  // version -1: the standalone form with a version word of its own (1);
  // otherwise embedded in a record of that version, without a version word.
  // Loading refuses a numerator outside 1..32 and a denominator that is not a
  // power of two up to 64 (CArchiveException).
  void serialize(CArchive& ar, int version);

  friend bool operator==(const CTimeSignature&, const CTimeSignature&) = default;
};
