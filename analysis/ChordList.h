#pragma once
#include "analysis/ChordSymbol.h"

#include <cstdint>
#include <vector>

class CArchive;
class CBeatList;
class CTimeSignature;

// A chord symbol the user placed at a spectrum sample.
struct CChordSymbolEntry {
  int32_t position = 0;
  CChordSymbol symbol;

  // Version 1, the position, then the chord symbol's own archive. A failed
  // load leaves the entry as it was.
  void serialize(CArchive& ar);
  friend bool operator==(const CChordSymbolEntry&, const CChordSymbolEntry&) = default;
};

inline bool lessByPosition(const CChordSymbolEntry& a, const CChordSymbolEntry& b) {
  return a.position < b.position;
}

// A chord symbol on the musical axis (whole notes from the first beat).
struct CChordListEntry {
  double start = 0.0;
  double end = 1.0;  // the next bar line, or the next chord when that comes first
  int32_t firstSample = 0;
  int32_t lastSample = 0;  // inclusive
  CChordSymbol symbol;
  int32_t symbolIndex = 0;  // of the chord symbol entry it came from
};

// The chord symbols laid onto the beat list, quantised to a grid, each
// lasting until the next bar line at most; and for every spectrum sample the
// entry that covers it.
class CChordList {
 public:
  std::vector<CChordListEntry> entries;
  std::vector<int32_t> sampleEntry;  // -1 where no chord is

  int getNumEntries() const { return static_cast<int>(entries.size()); }

  // Rebuilds both vectors. beats must not be null, sampleCount and
  // subdivision at least 1 (internal errors).
  void calc(const CBeatList* beats, int sampleCount, const CTimeSignature& timeSignature,
            int subdivision, const std::vector<CChordSymbolEntry>& symbols);
  // The entry with start <= position < end, or -1.
  int findEntry(double position) const;
  // The first entry whose start is not below position, or -1.
  int findFirstEntryFrom(double position) const;
  // Erase the chord symbol entries behind the chord list entries whose
  // sample range lies wholly inside first..last (or, for the second, whose
  // first sample does). The chord list itself is left for the caller to
  // recompute.
  void eraseSymbolsInSampleRange(std::vector<CChordSymbolEntry>& symbols, int firstSample,
                                 int lastSample) const;
  void eraseSymbolsStartingInSampleRange(std::vector<CChordSymbolEntry>& symbols,
                                         int firstSample, int lastSample) const;

 private:
  void eraseSymbols(std::vector<CChordSymbolEntry>& symbols, int firstEntry, int lastEntry) const;
};
