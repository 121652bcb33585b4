#include "views/spectrum/draw/FrequencyView.h"

void drawFrequencyView(CSpectrumDrawContext&) {}
