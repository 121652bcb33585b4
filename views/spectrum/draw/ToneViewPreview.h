#pragma once
#include "views/spectrum/draw/SpectrumDrawContext.h"

#include <vector>

// The recognition preview of a dialog over the tone view: the previewed
// notes in their voices' colours, their wave lines and, for the holistic
// recognition, each preview voice's pitch range at both edges. The voice of
// the dialog's current page is drawn last. Nothing without a preview.
void drawToneViewPreview(CSpectrumDrawContext& c);

// The document voices whose tones give way to the preview: those of the
// preview, or every voice when the preview does not let the others sound.
// Empty without a preview. Indexed by voice number.
std::vector<bool> previewHiddenVoices(const CSpectrumViewModel& v, int voiceCount);
