#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

#include <array>
#include <string>

class CSpecBoxHandle;

// The order in which the box lists of a family are drawn: frequency view
// bridge, transpose, isolation, volume; tone view 0..3.
extern const std::array<int, 4> kFreqBoxDrawOrder;
extern const std::array<int, 4> kToneBoxDrawOrder;

// Fill colour (ARGB) of a box kind in a family (0 frequency view, 1 tone view).
uint32_t boxFillColor(int family, int kind);

// A box of the current edit profile of the view's family, list kind, entry
// index: the fill pass, the label pass or both.
void drawBox(CSpectrumDrawContext& c, int kind, int index, bool fill, bool labels);
// All lists of the current profile in the family's order, one pass.
void drawBoxes(CSpectrumDrawContext& c, bool fill, bool labels);

// The box's pixel rectangle in the current view family.
CRect boxPixelRect(const CSpectrumDrawContext& c, const CSpecBoxHandle& h);
// The label of an isolation or volume box: "* %.1f" / "* (%.1f)" per factor.
std::string factorLabel(const double factors[2], bool two);
// The label of a transposition: "+ %.1f" / "- %.1f" per shift.
std::string shiftLabel(double semitones);
std::string shiftLabel(const double semitones[2], bool two);
