#pragma once
#include <string>
#include <vector>

#include "bench/TranscribeRoad.h"

// The road of the measuring tool from a sound file to notes.
bool transcribeFile(const std::string& path, std::vector<TranscribedNote>& out,
                    std::string& error, int threads = 0);

// Reference notes against found notes: a found note counts for at most one
// reference note of the same pitch whose onset is within tolerance seconds
// (the nearest such note).
struct NoteScore {
  int matched = 0;
  int reference = 0;
  int found = 0;
  double precision() const { return found ? double(matched) / found : 0.0; }
  double recall() const { return reference ? double(matched) / reference : 0.0; }
  double fMeasure() const {
    const double p = precision(), r = recall();
    return p + r > 0.0 ? 2 * p * r / (p + r) : 0.0;
  }
};
NoteScore scoreNotes(const std::vector<TranscribedNote>& reference,
                     const std::vector<TranscribedNote>& found, double tolerance = 0.05);
