#pragma once
#include "audio/SpecSample.h"

class CInstrDatabase;
class CSpectrumViewModel;
class CWaveSpectrum;

// Builds one sample of the output spectrum's format holding the wave sound
// of every audible tone at index: sound modes 1 and 3 synthesise the tones
// of the edit profile by their voices' wave settings (pure overtone
// structure or instrument); mode 5 plays the tone carpet through the view's
// carpet-sound record; other modes give silence. instruments may be
// null (instrument voices are then silent).
void synthWaveToneSample(CSpectrumViewModel& view, int index, int soundMode, int profile, bool markedOnly,
                         int channel, CSpecSample& out, const CWaveSpectrum& outSpectrum,
                         const CInstrDatabase* instruments);
