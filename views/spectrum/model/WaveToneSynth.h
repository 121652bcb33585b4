#pragma once
#include "audio/SpecSample.h"

#include "audio/WaveSpectrum.h"

#include <array>

class CInstrDatabase;
class CSpectrumViewModel;
class CToneTable;
class CWaveSpectrum;

// Builds one sample of the output spectrum's format holding the wave sound
// of every audible tone at index: sound modes 1 and 3 synthesise the tones
// of the edit profile by their voices' wave settings (pure overtone
// structure or instrument); mode 5 plays the tone carpet through the view's
// carpet-sound record; other modes give silence. instruments may be
// null (instrument voices are then silent). work: scratch spectra in the
// project's format (null: the view's, which only the view's thread may
// use).
void synthWaveToneSample(CSpectrumViewModel& view, int index, int soundMode, int profile, bool markedOnly,
                         int channel, CSpecSample& out, const CWaveSpectrum& outSpectrum,
                         const CInstrDatabase* instruments, std::array<CWaveSpectrum, 2>* work = nullptr);

// The spectrum index and cell in the actual profile 0 that a tone's cell
// (index, cell) of an edit profile sounds like: the index mapped from the
// note's extent in the edit profile onto its extent in profile 0. False
// when the note has no line in either profile or the tone does not reach
// the mapped index.
bool mapToActualProfile(const CToneTable& table, int index, int cell, int profile, int& srcIndex, int& srcCell);

// The spectral profile of a tone as it sounds in edit profile (1..5): the
// tone's overtone peaks (or, with completeCut, the whole comb at its pitch)
// cut out of the source samples at the source cell in profile 0, scaled to
// the destination cell's structure and shifted to targetPitch (-DBL_MAX:
// the destination cell's own exact pitch). channel -1 with two sources
// computes both channels. work: scratch spectra in the project's format
// (null: the view's). Inconsistent arguments end the program.
void getWaveToneSampleProfMod(CSpectrumViewModel& view, int channel, int srcIndex, int srcCell, int dstIndex,
                              int dstCell, int profile, double targetPitch, const CSpecSample* src0,
                              const CSpecSample* src1, CSpecSample* out0, CSpecSample* out1,
                              std::array<CWaveSpectrum, 2>* work, bool completeCut);
