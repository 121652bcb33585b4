// Chord symbol entries as a project file holds them, laid onto a beat list.
#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/model/TimeSignature.h"
#include "analysis/model/VectorArchive.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 2000;

// Only the symbols are stored, because the fuzz target supplies time signature and bar lines
// itself.
std::vector<uint8_t> archiveOf(std::vector<CChordSymbolEntry> symbols) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  serializeVector(ar, symbols, 4);
  return f.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<CChordSymbolEntry> symbols;
  try {
    CMemFile f(std::vector<uint8_t>(data, data + size));
    CArchive ar(f, CArchive::load);
    serializeVector(ar, symbols, 4);
  } catch (const CArchiveException&) {
    return 0;
  }
  // The time signature and the three bar lines are fixed, so the input varies nothing but the
  // symbols. The first line is at 30, which leaves samples in front of it.
  const CTimeSignature ts{3, 4};
  CBeatList beats;
  beats.calcFromBarLines(kSamples, ts, {{30, 1, 0}, {150, 0, 0}, {900, 2, 0}});
  CChordList list;
  list.calc(&beats, kSamples, ts, 2, symbols);
  // Looks up each entry by its own start and end, so the searches also run at the borders between
  // entries.
  for (const CChordListEntry& e : list.entries) {
    (void)list.findEntry(e.start);
    (void)list.findFirstEntryFrom(e.end);
  }
  // Erasing works on the vector passed in, so each of the two calls gets a fresh copy of the
  // loaded symbols.
  std::vector<CChordSymbolEntry> copy = symbols;
  list.eraseSymbolsInSampleRange(copy, 100, 700);
  copy = symbols;
  // Covers the whole stretch, samples 0 to 1999.
  list.eraseSymbolsStartingInSampleRange(copy, 0, kSamples - 1);
  return 0;
}

// Writes one list with a single symbol and one with four.
extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const std::vector<std::vector<uint8_t>> seeds = {
      archiveOf({{0, CChordSymbol(2, 0, 0)}}),
      archiveOf({{10, CChordSymbol(9, 9, 7)}, {250, CChordSymbol(8, 7, 7)},
                 {260, CChordSymbol(3, 2, 2)}, {1500, CChordSymbol(10, 11, 11)}}),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    qsfuzz::writeFile(std::string(dir) + "/chordlist-" + std::to_string(i), seeds[i]);
  }
}
