#pragma once
#include "views/spectrum/model/CognPreview.h"

class CToneCognParam;

// The holistic recognition's step-2 result as the view's preview: the staff
// voices, notes and chords as they came, and per staff voice the pitch area
// (a, b, c, d, lo, hi, shift mode, shift) of the first active recognition
// voice of param that writes into it (a default area for none).
// highlighted: index in voices of the current page's voice, or -1.
void fillCognPreview(CCognPreview& out, const CToneCognParam& param, const std::vector<int>& voices,
                     const std::vector<std::vector<CRecogNote>>& notes, int resValue,
                     const std::vector<CCognChord>& chords, int highlighted, bool variableVelocity,
                     int markedPitchRange, bool showInactiveOld);
