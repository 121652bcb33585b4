/*
 * Places the user's chord symbols on the musical grid and answers position queries on the result.
 * calc converts each symbol's sample to a musical position through the beat list, rounds it,
 * converts it back and cuts the previous chord where the new one starts. The entries come out in
 * ascending order, which the binary searches and the erase methods rely on. Each entry remembers
 * the index of its symbol, so erasing can work on the caller's symbol list.
 */
#include "analysis/ChordList.h"

#include "analysis/BeatList.h"
#include "analysis/model/TimeSignature.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

void CChordSymbolEntry::serialize(CArchive& ar) {
  int32_t version = 1;
  ar.io(version);
  if (ar.IsStoring()) {
    ar << position;
    symbol.serialize(ar);
    return;
  }
  CChordSymbolEntry r;
  ar >> r.position;
  r.symbol.serialize(ar);
  *this = r;
}

// Expects symbols ascending by position. Entry and symbol numbers can differ, because some symbols
// get no entry.
void CChordList::calc(const CBeatList* beats, int sampleCount, const CTimeSignature& ts,
                      int subdivision, const std::vector<CChordSymbolEntry>& symbols) {
  if (!beats) fatalError("CChordList::calc - No beat list specified");
  if (sampleCount < 1) fatalError("CChordList::calc - Invalid sample count");
  if (subdivision < 1 || ts.denominator < 1 || ts.numerator < 1)
    fatalError("CChordList::calc - Invalid grid");
  entries.clear();
  sampleEntry.assign(sampleCount, -1);
  if (beats->getNumBeats() == 0 || symbols.empty()) return;

  // One grid step in whole notes: denominator 4 and subdivision 2 give 1/8.
  const double grid = 1.0 / (double(ts.denominator) * subdivision);
  const double bar = ts.getBarLength().toDouble();
  // Beyond the last beat every position maps to the last beat's sample; a
  // chord that would start there cannot start after the previous one.
  const double lastBeatPos = double(beats->getNumBeats() - 1) / ts.denominator;
  int previousStart = beats->beats.front().sample;

  for (size_t k = 0; k < symbols.size(); ++k) {
    // Rounded in doubles: a far-off position from a file may not fit an int.
    double t = std::round(beats->getBeatPos(0, symbols[k].position, ts) / grid) * grid;
    // Before the first beat the stepping below would start from the first
    // beat anyway.
    t = std::max(t, 0.0);
    int s = std::max(0, beats->getSampleOfBeatPos(0, t, ts));
    // A symbol that lands on or before the previous start moves on step by step until it has a
    // later sample. With a grid of 1/8, two symbols rounded to 0.5 end up at 0.5 and 0.625.
    while (s <= previousStart && t <= lastBeatPos) {
      t += grid;
      s = std::max(0, beats->getSampleOfBeatPos(0, t, ts));
    }
    // Ends the loop rather than skipping one symbol, since those that follow lie further right.
    if (s <= previousStart || s >= sampleCount) break;
    // A chord starting on a bar line lasts the full bar: with bar length 1, t = 1 gives 2.
    const double end = (std::trunc(t / bar) + 1) * bar;
    const int last = beats->getSampleOfBeatPos(0, end, ts) - 1;
    // The bar ends before the chord would cover a single sample.
    if (last < s) continue;
    // The previous chord keeps at least one sample, because s is greater than its first sample
    // here.
    if (!entries.empty() && entries.back().end > t) {
      entries.back().end = t;
      entries.back().lastSample = s - 1;
    }
    entries.push_back({t, end, s, std::min(last, sampleCount - 1), symbols[k].symbol,
                       static_cast<int32_t>(k)});
    previousStart = s;
  }

  for (size_t i = 0; i < entries.size(); ++i)
    for (int s = std::max(0, entries[i].firstSample); s <= entries[i].lastSample; ++s)
      sampleEntry[s] = static_cast<int32_t>(i);
}

// Takes the last entry starting at or before position, then checks its end. With entries 0..1 and
// 2..3, position 1.5 finds the first one, which has already ended, so the result is -1.
int CChordList::findEntry(double position) const {
  const auto it = std::upper_bound(entries.begin(), entries.end(), position,
                                   [](double p, const CChordListEntry& e) { return p < e.start; });
  if (it == entries.begin()) return -1;
  const int i = static_cast<int>(it - entries.begin()) - 1;
  return position < entries[i].end ? i : -1;
}

int CChordList::findFirstEntryFrom(double position) const {
  const auto it = std::lower_bound(entries.begin(), entries.end(), position,
                                   [](const CChordListEntry& e, double p) { return e.start < p; });
  return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

// Removes one contiguous run, including symbols in between that have no entry of their own. A
// negative firstEntry means nothing was found.
void CChordList::eraseSymbols(std::vector<CChordSymbolEntry>& symbols, int firstEntry,
                              int lastEntry) const {
  if (firstEntry < 0) return;
  const int from = entries[firstEntry].symbolIndex;
  // Limited to the list's current size, as the symbols may have become fewer since calc ran.
  const int to = std::min(entries[lastEntry].symbolIndex, static_cast<int>(symbols.size()) - 1);
  if (from < 0 || from > to) return;
  symbols.erase(symbols.begin() + from, symbols.begin() + to + 1);
}

void CChordList::eraseSymbolsInSampleRange(std::vector<CChordSymbolEntry>& symbols,
                                           int firstSample, int lastSample) const {
  int first = -1, last = -1;
  // Entries ascend by sample, so the matches are neighbours and the first and last describe them
  // all.
  for (int i = 0; i < getNumEntries(); ++i)
    if (entries[i].firstSample >= firstSample && entries[i].lastSample <= lastSample) {
      if (first < 0) first = i;
      last = i;
    }
  eraseSymbols(symbols, first, last);
}

// A chord over samples 90..140 is erased for the range 80..100 here, but kept by
// eraseSymbolsInSampleRange because it ends outside.
void CChordList::eraseSymbolsStartingInSampleRange(std::vector<CChordSymbolEntry>& symbols,
                                                   int firstSample, int lastSample) const {
  int first = -1, last = -1;
  for (int i = 0; i < getNumEntries(); ++i)
    if (entries[i].firstSample >= firstSample && entries[i].firstSample <= lastSample) {
      if (first < 0) first = i;
      last = i;
    }
  eraseSymbols(symbols, first, last);
}
