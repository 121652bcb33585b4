#pragma once
#include <cstdint>

// Code tables of the spectrum drawing, made once.
// The code of the mono mix of two level codes: [left * 256 + right].
const uint8_t* spectrumMixTable();
// The code of a point of the 0 Hz row as it compares with others (the
// constant part is signed; its size is what counts).
const uint8_t* spectrumZeroHzTable();
