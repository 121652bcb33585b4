#pragma once
#include "analysis/model/TimeSignature.h"

#include <string>
#include <vector>

class CArchive;

// How a bass voice plays within one bar: bounds in beats divide the bar into
// areas. Index 0 ("Erlaubte Tonwechsel"): the bass tone may change only at
// the bounds. Index 1 ("Erzwungene Wiederanschläge"): the tone is struck again
// at the start of each area.
class CBassBeatAreaConfig {
 public:
  enum { numPresets = 12 };

  CTimeSignature timeSig;
  // Ascending, first 0, last the numerator.
  std::vector<double> bounds;

  CBassBeatAreaConfig();

  // Two half bars for index 0 and an even numerator of at least 4, else one
  // area. `first` has no effect; it is kept for the callers' symmetry.
  void reset(int first, int index, CTimeSignature ts);
  // Keeps the bounds when only the denominator changes (result: whether it
  // did), else resets (result true).
  bool setTimeSignature(int first, int index, CTimeSignature ts);
  // Resets, then applies preset 0..11; another number leaves the reset bounds.
  void setPreset(int preset, int index, CTimeSignature ts);
  // Ends the program for a value outside 0..11.
  static std::string getPresetName(int preset);
  static void getPresetMenuGroups(std::vector<int>& first, std::vector<int>& last);
  // Inserts pos in order unless an equal bound exists.
  void insertBound(double pos);
  // The finest note value (denominator 1..32) that the bounds need.
  int getGridResolution() const;

  // Version 1. Loading refuses a count that the archive cannot hold before
  // allocating, and leaves the record unchanged when it fails.
  void serialize(CArchive& ar);

  friend bool operator==(const CBassBeatAreaConfig&, const CBassBeatAreaConfig&) = default;
};
