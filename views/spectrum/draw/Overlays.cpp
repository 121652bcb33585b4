#include "views/spectrum/draw/Overlays.h"

void drawOverlays(CSpectrumDrawContext&) {}
