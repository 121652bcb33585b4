#pragma once

// ALSA and JACK write many lines to stderr when a machine has no sound card,
// no sequencer or no JACK server. Call before the first use of PortAudio or
// RtMidi; it keeps their errors out of stderr and keeps JACK from starting a
// server. Any thread; once per process is enough, more calls do nothing.
void silenceSoundLibraries();
