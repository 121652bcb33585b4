#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

// The content of the frequency view: the spectrum through the amplitude
// ramps, changed samples, the marked range, the boxes of the edit profile
// and the overtone tracks of the marked tones. Sets c.waiting while the
// stereo profiles of the visible samples are computed.
void drawFrequencyView(CSpectrumDrawContext& c);
