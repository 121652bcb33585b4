#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

// The content of the tone view: keyboard or staves, tone carpet and
// recognised tones. Sets c.waiting while a profile cache computes.
void drawToneView(CSpectrumDrawContext& c);
