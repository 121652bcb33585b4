#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

#include <QString>

// One full repaint of the spectrum view in its order of layers: content
// (frequency or tone view), bar lines and beats, time grid, instrument
// markers, tempo curve, segment weights, waiting strip, velocity legend,
// switch strip frame, marking line and play cursor, overlays last.
void drawSpectrumBuffer(CSpectrumDrawContext& c);

// The layers, each on its own.
void drawBarLinesAndBeats(CSpectrumDrawContext& c);
// kind 0 bar line on a fixed bar line, 1 bar line from the beats, 2 fixed
// bar line inside a bar.
void drawBarLine(CSpectrumDrawContext& c, int sample, int kind, const QString& label);
void drawTimeGrid(CSpectrumDrawContext& c);
void drawInstrumentMarkers(CSpectrumDrawContext& c);
void drawTempoCurve(CSpectrumDrawContext& c);
void drawSegmentWeights(CSpectrumDrawContext& c);
void drawWaitingStrip(CSpectrumDrawContext& c);
void drawVelocityLegend(CSpectrumDrawContext& c);
void drawMarkLine(CSpectrumDrawContext& c);
void drawPlayCursor(CSpectrumDrawContext& c);
