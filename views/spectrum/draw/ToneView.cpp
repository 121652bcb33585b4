#include "views/spectrum/draw/ToneView.h"

void drawToneView(CSpectrumDrawContext&) {}
