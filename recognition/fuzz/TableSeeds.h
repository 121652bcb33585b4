#pragma once
// Tone tables for the seeds of the table targets, and the walks that follow
// a load.
#include "platform/Archive.h"
#include "recognition/ToneTable.h"

#include <cstdlib>
#include <vector>

namespace qsfuzz {

// Appends a tone of n cells from sample s, active from a0 to a1, with a line
// of profile k present on [from, to] (k < 0: no line).
inline void addTone(CToneTable& t, int s, int n, int a0, int a1, int k, int from, int to) {
  CToneNote* note = t.addNote();
  if (k >= 0) note->hasWave[k] = 1;
  std::vector<CTableTone> cells(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CTableTone& c = cells[i];
    const int ss = s + i;
    c.note = note;
    c.active = ss >= a0 && ss <= a1;
    if (k >= 0 && ss >= from && ss <= to) {
      c.levelCodes[k][0] = 200;
      c.levelCodes[k][1] = 180;
      c.pitchCodes[k] = static_cast<uint16_t>(30000 + ss);
      c.otCodes[k].m_codes[1] = static_cast<uint8_t>(130 + ss);
    }
  }
  int first = -1;
  t.insertTone(cells, s, &first);
}

// Five samples, three tones, two of them overlapping.
inline void buildSeedTable(CToneTable& t, int numChan) {
  t.setNumChan(numChan);
  t.setNumSamples(5);
  addTone(t, 0, 3, 0, 2, 0, 1, 2);
  addTone(t, 1, 4, 2, 3, 2, 1, 4);
  addTone(t, 4, 1, 4, 4, -1, 0, 0);
}

// Walks every tone once from its first cell, as saving does.
inline void walkTable(const CToneTable& t) {
  std::vector<int> idx;
  for (int s = 0; s < t.getNumSamples(); ++s)
    for (int c = 0; c < t.getSample(s).getNumTones(); ++c) {
      if (t.getCell(s, c).prev != -1) continue;
      t.getToneCellIndices(s, c, idx);
      CToneRange range;
      t.getToneRange(s + static_cast<int>(idx.size()) - 1, idx.back(), range);
    }
}

// What loads must also save and load again.
inline void storeAndReload(CToneTable& t) {
  CMemFile file;
  CArchive out(file, CArchive::store);
  t.serialize(out);
  CMemFile again(file.detach());
  CArchive in(again, CArchive::load);
  CToneTable reloaded;
  try {
    reloaded.serialize(in);
  } catch (const CArchiveException&) {
    std::abort();
  }
}

}  // namespace qsfuzz
