/*
 * Turns the averaged key levels of each harmony area into accompaniment notes and, for the voice
 * marked bFirst, into the chord list. Control runs from voice to bar to harmony area to rhythm
 * area to grid step. The phase reads run.bassTrack, so bass tones must be there before it, and it
 * fills chords and run.chordTrack, which the melody phase reads. Voices are linked through
 * run.groupTracks: a group start writes its top tones there and later voices pick from them, so
 * the ascending voice order matters.
 */
#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/ToneCognRun.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <map>

namespace {
// Keeps a MIDI key within 21..108, so that key - 21 is a valid index 0..87 into the level tables.
int clampKey(int k) { return std::clamp(k, 21, 108); }

// A tone selection: keys ascending with their values.
struct Selection {
  std::vector<int> keys;
  std::vector<double> values;
};
}  // namespace

void CToneCogn::accompPhase(Step2Run& run) {
  const int numVoices = run.params.getNumVoices();
  CPitchAreaConfig noArea;
  noArea.set(0, 0, 0, 0);
  const CPitchAreaConfig& bassArea = numVoices > 2 ? run.params.vVoices[2]._pitchArea() : noArea;
  auto sampleOf = [&](double pos) { return beatList->getSampleOfBeatPos(0, pos, timeSig); };

  for (int v = 0; v < numVoices; ++v) {
    CToneCognVoice& voice = run.params.vVoices[v];
    if (voice.nType != CToneCognVoice::accompaniment) continue;
    const CToneCognAccompParams& ap = voice.accompSection;
    const bool active = run.isActive(v);
    // Set when a later active accompaniment voice does not start a group itself and so depends on
    // the tones of this one. Voice 1 counts as a group start even without its flag.
    bool groupFlag = false;
    if (ap.bGroupStart || v == 1)
      for (int w = v + 1; w < numVoices && !groupFlag; ++w)
        groupFlag = run.isActive(w) && run.params.vVoices[w].nType == CToneCognVoice::accompaniment &&
                    run.params.vVoices[w].accompSection.bGroupStart == 0;
    // An inactive voice is still worked through when it has to deliver the chords or the group
    // tones; its notes are never written.
    if (!active && !voice.bFirst && !groupFlag) continue;
    const CPitchAreaConfig& area = ap._pitchArea;
    std::vector<CRecogNote> scratch;
    std::vector<CRecogNote>& notes = active ? voiceNotes[run.group[v]] : scratch;
    // Index into notes of the latest note of each pitch, kept across bars so that a repeated pitch
    // can cut the one before it.
    std::vector<int> lastOfPitch(numKeys, -1);

    for (int bar = run.firstBar; bar <= run.lastBar; ++bar) {
      const double barPos = bar * run.barLen;
      // A copy for each bar, because the chord list adds bounds and changes areas that must not
      // carry over into the next bar.
      CAccompHarmRhythmConfig cfg = ap.accompConfig;
      if (run.mode >= 1 && run.mode <= 3) {
        double h = timeSig.numerator;
        bool firstChord = true;
        for (int e = chordList->findFirstEntryFrom(barPos);
             e >= 0 && e < chordList->getNumEntries() &&
             chordList->entries[e].start < barPos + run.barLen;
             ++e) {
          // Chord starts snap to quarters of a beat: 1.3 beats into the bar gives roundToInt(5.2)
          // * 0.25 = 1.25.
          const double bound =
              roundToInt((chordList->entries[e].start - barPos) / run.beatLen * 4) * 0.25;
          cfg.addHarmBound(bound);
          if (firstChord) h = (chordList->entries[e].start - barPos) / run.beatLen;
          firstChord = false;
        }
        if (run.mode == 1 || run.mode == 2) {
          // Rhythm areas that begin before the first chord of the bar become rests. With that
          // chord at beat 2, the areas starting at 0 and 1 fall silent.
          for (size_t j = 0; j < cfg.rhythmAreas.size() && j < cfg.rhythmBounds.size(); ++j)
            if (cfg.rhythmBounds[j] < h) cfg.rhythmAreas[j].type = CAccompPatternRecord::rest;
          if (run.mode == 2)
            for (CAccompPatternRecord& r : cfg.rhythmAreas) r.toneSelection = 2;
        }
      }
      for (size_t hi = 0; hi + 1 < cfg.harmBounds.size(); ++hi) {
        const double posA = barPos + cfg.harmBounds[hi] * run.beatLen;
        const double posB = barPos + cfg.harmBounds[hi + 1] * run.beatLen;
        int a = 0, b = 0;
        if (!mapRange(posA, posB, a, b)) continue;
        // The mean leaves out the last nSustainWin samples but keeps at least sample a. For
        // 100..200 and a window of 30 it covers 100..170, for 100..120 just sample 100.
        const int e = std::max(a, b - nSustainWin);
        std::vector<double> avg(numKeys, 0.0);
        for (int k = 21; k <= 108; ++k)
          if (area.getWeight(k) != 0.0 || bassArea.getWeight(k) != 0.0)
            avg[k - 21] = meanSustain(k, a, e);

        std::map<int, int> bassCounts;
        for (int s = a; s <= b; ++s)
          if (run.bassTrack[s - nFirst] >= 0) ++bassCounts[run.bassTrack[s - nFirst]];
        int bassPitch = -1, bassCount = 0;
        // The map runs upwards and the comparison is strict, so the lower pitch wins a tie;
        // without any bass tone the pitch stays -1.
        for (const auto& [pitch, count] : bassCounts)
          if (count > bassCount) {
            bassCount = count;
            bassPitch = pitch;
          }

        CChordSymbol symbol;
        bool hasChord = false;
        if (run.mode == 1 || run.mode == 2) {
          const int entry = chordList->findEntry(posA);
          if (entry >= 0) {
            symbol = chordList->entries[entry].symbol;
            hasChord = true;
          }
        } else {
          hasChord = chordRecog.analyzeChord(21, avg, area, bassArea, bassPitch, symbol);
        }
        if (voice.bFirst && hasChord) {
          chords.push_back({a, b, symbol});
          // Stores the index into chords for each sample; mapRange has already made sure that a..b
          // lies inside the step-1 range.
          for (int s = a; s <= b; ++s) run.chordTrack[s - nFirst] = int(chords.size()) - 1;
        }
        if (!active && !groupFlag) continue;

        bool chordTone[12] = {};
        if (hasChord) {
          std::vector<int> tones;
          symbol.getTones(tones);
          for (int t : tones) chordTone[modPositive(t, 12)] = true;
        }
        // The three lists match toneSelection: 0 loud tones, 1 loud chord tones, 2 all chord tones
        // however soft. The threshold tests the weighted level, while the stored value is
        // unweighted.
        Selection raw[3];
        for (int k = clampKey(area.a); k <= clampKey(area.d); ++k) {
          const double w = area.getWeight(k);
          const double av = avg[k - 21];
          const bool loud = w * av >= ap._dThr;
          const bool inChord = chordTone[modPositive(k, 12)];
          if (loud) raw[0].keys.push_back(k), raw[0].values.push_back(av);
          if (loud && inChord) raw[1].keys.push_back(k), raw[1].values.push_back(av);
          if (inChord) raw[2].keys.push_back(k), raw[2].values.push_back(av);
        }
        if (ap.bNoSemitones) removeSemitoneNeighbours(raw[0].keys, raw[0].values);
        Selection sel[3];
        for (int i = 0; i < 3; ++i)
          translateTonesPitchArea(area, raw[i].keys, raw[i].values, sel[i].keys, sel[i].values);
        // Repeated because the translation can return other keys than it was given, which may
        // again lie a semitone apart.
        if (ap.bNoSemitones) removeSemitoneNeighbours(sel[0].keys, sel[0].values);

        for (size_t j = 0; j + 1 < cfg.rhythmBounds.size() && j < cfg.rhythmAreas.size(); ++j) {
          // A rhythm area is used just with the harmony area that holds it completely, as the
          // tones are chosen per harmony area.
          if (cfg.rhythmBounds[j] < cfg.harmBounds[hi] ||
              cfg.rhythmBounds[j + 1] > cfg.harmBounds[hi + 1])
            continue;
          const CAccompPatternRecord& pat = cfg.rhythmAreas[j];
          const double rPosA = barPos + cfg.rhythmBounds[j] * run.beatLen;
          const double rPosB = barPos + cfg.rhythmBounds[j + 1] * run.beatLen;
          int rA = sampleOf(rPosA);
          int rB = sampleOf(rPosB) - 1;
          if (!clipRange(rA, rB)) continue;
          const bool G = groupFlag || ((ap.bGroupStart || v == 1) && pat.specialTonesActive);
          // Cleared before the rest test, so that a rest also leaves -1 behind and later voices
          // find no old tones there.
          if (G)
            for (auto& track : run.groupTracks)
              std::fill(track.begin() + (rA - nFirst), track.begin() + (rB - nFirst) + 1, -1);
          if (pat.type == CAccompPatternRecord::rest) continue;
          const Selection& chosen = sel[std::clamp(pat.toneSelection, 0, 2)];
          if (G) {
            bool taken[12] = {};
            int r = 0;
            // Takes up to four tones from the top, one per pitch class. Keys 48, 55, 60, 64 give
            // the tracks 64, 60, 55; 48 is dropped as the octave of 60, and track 3 stays -1.
            for (int i = int(chosen.keys.size()) - 1; i >= 0 && r < 4; --i) {
              const int pc = modPositive(chosen.keys[i], 12);
              if (taken[pc]) continue;
              taken[pc] = true;
              std::fill(run.groupTracks[r].begin() + (rA - nFirst),
                        run.groupTracks[r].begin() + (rB - nFirst) + 1, chosen.keys[i]);
              ++r;
            }
          }
          if (!active) continue;
          std::vector<int> toneKeys = chosen.keys;
          std::vector<double> toneValues = chosen.values;
          if (pat.specialTonesActive) {
            const int m = (rA + rB) / 2 - nFirst;
            std::vector<int> groupKeys;
            for (int r = 0; r < 4; ++r)
              if (r < int(pat.specialTones.size()) && pat.specialTones[r] &&
                  run.groupTracks[r][m] != -1)
                groupKeys.push_back(run.groupTracks[r][m]);
            // None of the wanted tracks has a tone here, so the last filled track, the lowest
            // group tone, stands in.
            if (groupKeys.empty())
              for (int r = 3; r >= 0; --r)
                if (run.groupTracks[r][m] != -1) {
                  groupKeys.push_back(run.groupTracks[r][m]);
                  break;
                }
            combineGroupTones(area, chosen.keys, chosen.values, groupKeys, toneKeys, toneValues);
          }
          if (toneKeys.empty()) continue;

          // A held chord is one step over the whole area; otherwise a step is 1/grid of a whole
          // note, so grid 8 gives 0.125.
          const double step = pat.type == CAccompPatternRecord::heldChord
                                  ? rPosB - rPosA
                                  : 1.0 / std::max(1, pat.grid);
          const int numTones = int(toneKeys.size());
          int broken = pat.brokenDirection == 0 ? 0 : numTones - 1;
          int dir = pat.brokenDirection == 0 ? 1 : -1;
          for (int k = 0;; ++k) {
            // Computed from k rather than summed up, so rounding errors do not pile up over a long
            // area.
            const double tA = rPosA + k * step;
            double tB = rPosA + (k + 1) * step;
            const bool lastStep = tB >= rPosB;
            if (lastStep) tB = rPosB;
            const int sA = std::max(rA, sampleOf(tA));
            const int sB = std::min(rB, sampleOf(tB) - 1);
            bool wroteBroken = false;
            // A step shorter than one sample writes nothing, and the broken chord then does not
            // move on either.
            if (sB >= sA) {
              const bool isBroken = pat.type == CAccompPatternRecord::brokenChords;
              for (int t = isBroken ? broken : 0; t < (isBroken ? broken + 1 : numTones); ++t) {
                CRecogNote note;
                note.start = sA;
                note.end = sB;
                if (isBroken && pat.sustain == 1) note.end = rB;
                if (isBroken && pat.sustain == 2) note.end = b;
                note.pitch = toneKeys[t];
                note.velocity = calcVelocity(voice, toneValues[t]);
                int& prev = lastOfPitch[std::clamp(note.pitch - 21, 0, numKeys - 1)];
                // Notes of one pitch must not overlap: a 60 held until sample 500 ends at 419 when
                // the next 60 starts at 420.
                if (prev >= 0 && notes[prev].end >= note.start) notes[prev].end = note.start - 1;
                prev = int(notes.size());
                notes.push_back(note);
              }
              wroteBroken = isBroken;
            }
            if (lastStep) break;
            // The index swings between the ends without repeating them: three tones run 0, 1, 2,
            // 1, 0. A single tone must stay out, as numTones - 2 would be -1.
            if (wroteBroken && numTones >= 2) {
              broken += dir;
              if (broken >= numTones) {
                broken = numTones - 2;
                dir = -1;
              } else if (broken < 0) {
                broken = 1;
                dir = 1;
              }
            }
          }
        }
      }
    }
  }
}
