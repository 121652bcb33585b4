#pragma once
#include <cstdint>
#include <string>

class CBackgrWorkProt;
class CWavePool;

// Reads the first sound track of a compressed file (MP3, WMA, the sound of
// a WMV; whatever FFmpeg decodes) into new wave pools of 32-bit floats, as
// loadWaveFile does for WAV: 16-bit PCM at the track's own rate, more than
// two channels mixed down to stereo. Returns 1 and sets *left (and *right
// for a stereo track read with keepStereo; else null); the caller owns the
// pools. Returns 0 with both pools null and the reason in error ("Fehler
// beim Laden der Datei '...'" and the reason; "Aktion abgebrochen." when
// prot asked to stop). Decodes on the calling thread; prot may be null.
int loadWMAudioFile(const std::string& path, int keepStereo, CWavePool** left,
                    CWavePool** right, std::string& error, CBackgrWorkProt* prot);

// loadWMAudioFile refusing, with ": Zu viele Samples für einen Wave-Pool."
// as the WAV reader does, a sound of more than maxFrames frames (at most
// what a pool holds, INT_MAX): before reading when the stated duration is
// longer, else as soon as the decoded frames pass the limit.
int loadWMAudioFileLimited(const std::string& path, int keepStereo, CWavePool** left,
                           CWavePool** right, std::string& error, CBackgrWorkProt* prot,
                           int64_t maxFrames);
