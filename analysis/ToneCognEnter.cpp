/*
 * Writes the chords and notes held by the object into the chord symbol list and the tone table.
 * Old symbols and tones of the handled voices are cleared from the step-1 range first, then each
 * note is built as a row of cells, inserted, and measured if it carries a wave. The order is
 * fixed: measuring addresses cells by their place in the table, so a tone must be inserted before
 * its levels can be read.
 */
#include "analysis/ChordList.h"
#include "analysis/ToneCogn.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "recognition/ToneTable.h"

#include <algorithm>

namespace {
// The encoding of wave-line pitch values in the tone table.
constexpr int wavePitchRange = 3;
}  // namespace

int CToneCogn::toneCogn_step3(int waveSlot, std::vector<int>* outStarts,
                              std::vector<int>* outCells, CBackgrWorkProt* progress) {
  if (!bInit) fatalError("CToneCogn::toneCogn_step3 - Not init");
  const int first = nFirst, last = nLast;
  // A slot outside 1..numProfiles - 1 falls back to slot 0, the one that measureOTAmpl fills.
  const int slot = waveSlot > 0 && waveSlot < CToneNote::numProfiles ? waveSlot : 0;
  CToneCognSource& src = *m_source;
  if (!src.getToneTable()) fatalError("CToneCogn::toneCogn_step3 - No tone table");
  CToneTable& table = *src.getToneTable();

  if (bChordsValid == 1) {
    chordList->eraseSymbolsStartingInSampleRange(*chordSymbols, first, last);
    for (const CCognChord& chord : chords) {
      CChordSymbolEntry entry;
      entry.position = chord.first;
      entry.symbol = chord.symbol;
      // The binary search needs the list sorted by position and inserting at its result keeps it
      // so. A symbol already at that position stays.
      const auto it = std::lower_bound(chordSymbols->begin(), chordSymbols->end(), entry,
                                       [](const CChordSymbolEntry& a, const CChordSymbolEntry& b) {
                                         return a.position < b.position;
                                       });
      if (it != chordSymbols->end() && it->position == entry.position) continue;
      chordSymbols->insert(it, entry);
    }
  }

  auto handled = [&](const CTableTone& cell) {
    return cell.note &&
           std::find(voiceIds.begin(), voiceIds.end(), cell.note->voice) != voiceIds.end();
  };
  for (int s = std::max(0, first); s <= last && s < table.getNumSamples(); ++s) {
    // c stands still after a removal or a cut, because the cells move up and the one now at index
    // c has yet to be looked at.
    for (int c = 0; c < table.getSample(s).getNumTones();) {
      if (!handled(table.getCell(s, c))) {
        ++c;
        continue;
      }
      int s0 = 0, c0 = 0;
      table.findToneStart(s, c, &s0, &c0);
      CToneRange range = {s0, c0, s0 - 1, c0};
      table.findActiveSegment(s0, c0, range);
      const int a = range[0], b = range[2];
      int sNew = 0, cNew = 0;
      // For a range 100..200, a tone at 120..150 is removed, one at 80..150 is given the limits
      // 80..99 and one at 180..250 the limits 201..250.
      if (a >= first && b <= last) {
        table.removeTone(s0, c0, nullptr);
      } else if (a < first && first <= b) {
        table.extendTone(s0, c0, a, first - 1, &sNew, &cNew, nullptr);
      } else if (first <= a && a <= last && last < b) {
        table.extendTone(s0, c0, last + 1, b, &sNew, &cNew, nullptr);
      } else {
        // The active part lies outside the range, so the tone is kept and must be stepped over, or
        // the loop would not end.
        ++c;
      }
    }
  }

  if (outStarts) outStarts->clear();
  if (outCells) outCells->clear();
  int total = 0;
  for (const auto& notes : voiceNotes)
    for (const CRecogNote& note : notes) total += note.hasWaveData ? 1 : 0;
  int done = 0;
  const int numChan = table.getNumChan();
  for (size_t g = 0; g < voiceNotes.size(); ++g) {
    for (const CRecogNote& rn : voiceNotes[g]) {
      const bool wave = rn.hasWaveData != 0;
      int s0 = rn.start, s1 = rn.end;
      // The cells span note and wave together, but just the note's own samples are active. Note
      // 100..149 with wave 95..160 gives 66 cells, 50 of them active.
      if (wave) {
        s0 = std::min(s0, rn.waveStart);
        s1 = std::max(s1, rn.waveEnd);
      }
      s0 = std::max(s0, 0);
      s1 = std::min(s1, table.getNumSamples() - 1);
      if (s1 < s0) continue;
      CToneNote* note = table.addNote();
      note->voice = uint8_t(voiceIds[g]);
      if (wave) {
        // Slot 0 is marked as well, since the measurement goes there even when another slot was
        // asked for.
        note->hasWave[0] = 1;
        note->hasWave[slot] = 1;
      }
      note->midiPitch = uint8_t(std::clamp(rn.pitch, 0, 127));
      note->velocity = uint8_t(std::clamp(rn.velocity, 0, 127));
      note->preferredNotation = 0;

      std::vector<CTableTone> cells(size_t(s1 - s0 + 1));
      for (int s = s0; s <= s1; ++s) {
        CTableTone& cell = cells[s - s0];
        cell.note = note;
        cell.active = s >= rn.start && s <= rn.end ? 1 : 0;
      }
      if (wave) {
        for (int s = std::max(s0, rn.waveStart); s <= std::min(s1, rn.waveEnd); ++s) {
          const size_t w = size_t(s - rn.waveStart);
          if (w >= rn.wave.size()) break;
          CTableTone& cell = cells[s - s0];
          const uint16_t code = encodeRange16(
              wavePitchRange, src.getFinePitch(std::min<int>(rn.wave[w], numKeys * 10 - 1)));
          for (int ch = 0; ch < numChan; ++ch) {
            // The levels start at zero and the pitch comes from the fine pitch step; the
            // measurement below works on these cells.
            cell.levelCodes[0][ch] = encodeLevel(0.0);
            cell.levelCodes[slot][ch] = encodeLevel(0.0);
          }
          cell.pitchCodes[0] = code;
          cell.pitchCodes[slot] = code;
        }
      }
      int firstCell = -1;
      table.insertTone(cells, s0, &firstCell);
      if (wave) {
        for (int s = std::max(s0, rn.waveStart); s <= std::min(s1, rn.waveEnd); ++s) {
          // The column of a tone can differ from sample to sample, so it is looked up each time
          // from the tone's start.
          const int c = table.getCellAt(s0, firstCell, s);
          if (c < 0) break;
          src.measureOTAmpl(s, c);
          if (slot != 0) {
            CTableTone& cell = table.getCell(s, c);
            for (int ch = 0; ch < 2; ++ch) cell.levelCodes[slot][ch] = cell.levelCodes[0][ch];
            cell.pitchCodes[slot] = cell.pitchCodes[0];
            cell.otCodes[slot] = cell.otCodes[0];
          }
        }
      }
      if (outStarts) outStarts->push_back(s0);
      if (outCells) outCells->push_back(firstCell);
      if (wave) {
        // Asked after the note is complete, so a stop leaves whole tones in the table and matching
        // entries in the out lists. Four wave notes report 0, 0.25, 0.5 and 0.75.
        const bool goOn = !progress || progress->setProgress(double(done) / std::max(1, total));
        ++done;
        if (!goOn) return 0;
      }
    }
  }
  return 1;
}
