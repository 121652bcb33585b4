#pragma once
#include <string>
#include <vector>

// The one-voice pitch curve of a tone carpet as a small XML file: per
// spectrum sample its time, absolute and onset amplitude and pitch.
// levels, onsetLevels and pitches have one entry per sample (the shorter
// ones read as 0). False with "Fehler beim Schreiben der Datei '%s'." when
// the file cannot be written; the old file then stays.
bool writePitchCurveFile(const std::string& path, double stdPitch, double samplePeriod,
                         const std::vector<double>& levels, const std::vector<double>& onsetLevels,
                         const std::vector<double>& pitches, std::string& error);
