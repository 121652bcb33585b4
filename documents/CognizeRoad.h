#pragma once
// The road from a sound file through the holistic tone cognition, as the
// measuring tool, the benchmark and the quality test run it: the spectrum
// and carpet of a new project (TranscribeRoad), bar lines at the default
// tempo and time signature, then cognition steps 1 to 3 with the default
// parameter set over the whole spectrum.
#include <string>
#include <vector>

#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/ToneCogn.h"
#include "analysis/ToneCognParam.h"
#include "documents/TranscribeRoad.h"

struct CognizedNote {
  double onset = 0.0;
  double offset = 0.0;
  int pitch = 0;
  int velocity = 0;
  int voiceType = 0;  // CToneCognVoice::Type
  std::string voiceName;
};

struct CognizedChord {
  double start = 0.0;
  CChordSymbol symbol;
  std::string text;
};

class CognizeRoad {
 public:
  static constexpr double defaultTempo = 120.0;  // quarter beats a minute

  // Fixed bar lines at sample 0 and one bar later at the default tempo; the
  // beat list extends them over the spectrum.
  void layBarLines() {
    const int n = road.spectrum->getSampleCount();
    const double beatSamples = 60.0 / defaultTempo * 4.0 / timeSig.denominator *
                               (1.0 / road.spectrum->getSamplePeriod());
    std::vector<CFixedBarLine> lines(2);
    lines[1].sample = static_cast<int>(std::lround(beatSamples * timeSig.numerator));
    beats.calcFromBarLines(n, timeSig, lines);
  }

  // Steps 1 to 3 over the whole spectrum; notes and chords in seconds.
  void cognize() {
    const int n = road.spectrum->getSampleCount();
    layBarLines();
    cogn.init(key, timeSig, &beats, &symbols, &chordList, road.recog.get());
    cogn.toneCogn_step1(-1, 0, n - 1, nullptr);
    cogn.toneCogn_step2(0, &param, nullptr, nullptr, nullptr, nullptr);
    std::vector<int> starts, cells;
    cogn.toneCogn_step3(0, &starts, &cells, nullptr);

    const double period = road.spectrum->getSamplePeriod();
    const double centre = road.spectrum->getPhaseTimeOffset();
    notes.clear();
    size_t g = 0;
    for (int v = 0; v < param.getNumVoices() && g < cogn.voiceNotes.size(); ++v) {
      if (!param.isActive(v)) continue;
      for (const CRecogNote& rn : cogn.voiceNotes[g])
        notes.push_back({rn.start * period + centre, (rn.end + 1) * period + centre, rn.pitch,
                         rn.velocity, param.vVoices[v].nType, param.vVoices[v].strName});
      ++g;
    }
    chords.clear();
    for (const CCognChord& c : cogn.chords)
      chords.push_back({c.first * period + centre, c.symbol, c.symbol.getText(true, key.fifths, true)});
  }

  bool run(const std::string& path, int threads, std::string& error) {
    if (!road.importSound(path, error) || !road.createSpectrum(threads, error) ||
        !road.computeCarpet(threads, error))
      return false;
    cognize();
    return true;
  }

  // The notes of one voice type as transcribed notes, for scoring.
  std::vector<TranscribedNote> notesOfType(int type) const {
    std::vector<TranscribedNote> out;
    for (const CognizedNote& n : notes)
      if (n.voiceType == type) out.push_back({n.onset, n.offset, n.pitch, n.velocity});
    return out;
  }

  TranscribeRoad road;
  CMusicKey key;
  CTimeSignature timeSig;
  CToneCognParam param;
  CBeatList beats;
  std::vector<CChordSymbolEntry> symbols;
  CChordList chordList;
  CToneCogn cogn;
  std::vector<CognizedNote> notes;
  std::vector<CognizedChord> chords;
};
