/*
 * Builds two lookup tables on first use and keeps them until the program ends, so the returned
 * pointers stay valid.
 */
#include "views/spectrum/draw/SpectrumCodeTables.h"

#include "framework/FastMath.h"

#include <cmath>
#include <vector>

const uint8_t* spectrumMixTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256);
    // The mean is taken of the decoded levels, not of the codes themselves.
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b)
        t[static_cast<size_t>(a * 256 + b)] =
            encodeLevel(0.5 * (decodeLevel(static_cast<uint8_t>(a)) + decodeLevel(static_cast<uint8_t>(b))));
    return t;
  }();
  return table.data();
}

const uint8_t* spectrumZeroHzTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256);
    for (int a = 0; a < 256; ++a) t[static_cast<size_t>(a)] = encodeLevel(std::fabs(decodeLevel(static_cast<uint8_t>(a))));
    return t;
  }();
  return table.data();
}
