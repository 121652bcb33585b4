#pragma once
#include <string>

// A value typed in decibels becomes the ratio 10^(x / 10). The entry is
// valid when the text is a number in its whole and the ratio is finite and
// greater than 0 (or 0 when zeroAllowed). A ratio that overflows to
// infinity is an invalid entry, not a value.
bool decibelEntryToFactor(const std::string& text, bool zeroAllowed, double* factor);
