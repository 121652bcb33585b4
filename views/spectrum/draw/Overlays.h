#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

// The feedback of the mouse editing modes, drawn last from the view's state:
// overtone lines, box frame, tone hover frame, note-drag feedback, bar-line
// drag, rubber band, new tone. Drawing them twice leaves the image as it was.
void drawOverlays(CSpectrumDrawContext& c);
