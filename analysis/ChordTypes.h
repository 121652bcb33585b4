#pragma once
#include <string>
#include <vector>

// The twelve chord types, by index 0..11:
//   0 root only, 1 power chord, 2 major, 3 minor, 4 sus2, 5 sus4,
//   6 major sixth, 7 minor sixth, 8 dominant seventh, 9 minor seventh,
//   10 diminished seventh, 11 augmented.
// Any other index has empty names, no tones and fits no scale tone.
constexpr int chordTypeCount = 12;

// German name shown to the user.
std::string getChordTypeName(int type);
// Short name: the suffix vocabulary of the score file and the edit dialog
// ("", "m", "7", "dim7", ...).
std::string getChordTypeXMLName(int type);
// Types 3, 7 and 9.
bool isMinorChordType(int type);

// Tones as semitone intervals above the root, and the weight of each tone
// (exact doubles: 0.341, 0.34, 1/3 or 0.3). False for an unknown type, which
// leaves both vectors untouched.
bool getChordTypeIntervals(int type, std::vector<int>& intervals, double& weight);

// 1 when the interval (0..11) above the root fits the type as a scale tone,
// else 0; 0 for an unknown type.
int chordTypeFitsInterval(int type, int interval);
