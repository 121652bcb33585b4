/*
 * Converts typed decibels to a ratio and writes the output only after every check, so rejected
 * text leaves it unchanged.
 */
#include "dialogs/records/DecibelEntry.h"

#include "framework/NumericHelpers.h"

#include <cmath>

bool decibelEntryToFactor(const std::string& text, bool zeroAllowed, double* factor) {
  double x;
  if (!stringToDouble(text, &x)) return false;
  const double f = fromDecibel(x);
  // An entry such as -4000 underflows to 0, so zeroAllowed decides it.
  if (!std::isfinite(f) || f < 0.0 || (f == 0.0 && !zeroAllowed)) return false;
  *factor = f;
  return true;
}
