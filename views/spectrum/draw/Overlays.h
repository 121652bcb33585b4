#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

// The feedback of the mouse editing modes, drawn last from the view's state:
// overtone lines, box frame, tone hover frame, note-drag feedback, bar-line
// drag, rubber band, new tone. Every pixel is inverted against its pen
// colour (NOT-XOR), so drawing an overlay twice leaves the image as it was.
void drawOverlays(CSpectrumDrawContext& c);

// Each overlay on its own; nothing when its state is inactive.
void drawOvertoneLines(CSpectrumDrawContext& c);
void drawBoxFrame(CSpectrumDrawContext& c);
void drawToneHoverFrame(CSpectrumDrawContext& c);
void drawNoteDragFeedback(CSpectrumDrawContext& c);
void drawBarLineDrag(CSpectrumDrawContext& c);
void drawRubberBand(CSpectrumDrawContext& c);
void drawNewTone(CSpectrumDrawContext& c);
