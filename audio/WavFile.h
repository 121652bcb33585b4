#pragma once
#include <cstdint>
#include <string>

class CBackgrWorkProt;
class CWavePool;

// Reads a RIFF WAVE file of 8- or 16-bit PCM, mono or stereo, into new wave
// pools. Returns 1 and sets *left (and *right for a stereo file read with
// keepStereo; else null); the caller owns the pools. Returns 0 with both
// pools null and the reason in error ("Fehler beim Laden der Datei '...'"
// and the reason; "Aktion abgebrochen." when prot asked to stop). Without
// keepStereo a stereo file becomes one pool of the channel means. prot may
// be null.
int loadWaveFile(const std::string& path, int keepStereo, CWavePool** left, CWavePool** right,
                 std::string& error, CBackgrWorkProt* prot);

// Writes pool0 (mono) or pool0 and pool1 (stereo, equal sizes) as PCM of 16
// bits (use16Bits non-zero) or 8 bits with the canonical 44-byte header.
// Returns 1, or 0 with the German reason in error.
int saveWavePoolsToWaveFile(const CWavePool* pool0, const CWavePool* pool1,
                            const std::string& path, int use16Bits, std::string& error);

// The sample conversion both PCM readers share. bytes holds frameCount
// interleaved frames of channels (1 or 2) samples of bitsPerSample (8:
// unsigned, 16: signed little-endian). Writes frameCount samples to left
// and, when right is not null, the second channel to right. A stereo source
// without right is mixed down: the mean of both samples, rounded down (8
// bits) or truncated toward zero (16 bits).
void convertPcmFrames(const uint8_t* bytes, int64_t frameCount, int channels, int bitsPerSample,
                      float* left, float* right);
