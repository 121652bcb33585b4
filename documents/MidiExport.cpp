/*
 * Turns the tones of a spectrum project into a MIDI file. Track 0 takes key, time signature and
 * tempo, and each voice gets its channel set-up at tick 0 before any notes. Without bar
 * information ticks are proportional to sample time, and events go straight to the tracks in loop
 * order. With it, ticks follow the musical position on the beat grid; events are collected,
 * sorted, moved forward over leading empty bars and then written. In both cases Writer picks track
 * and channel from a voice's position in the export list.
 */
#include "documents/MidiExport.h"

#include "analysis/BeatList.h"
#include "analysis/RhythmQuantization.h"
#include "analysis/ScoreContent.h"
#include "audio/MidiFile.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kMaxMicrosPerQuarter = 0x7FFFFF;

// Quarters per minute to microseconds per quarter: 120 gives 500000. Zero, negative and NaN give
// 0, which the caller treats as "no tempo event". The upper limit of 8388607 fits the three bytes
// a MIDI tempo has.
int microsPerQuarter(double tempo) {
  if (!(tempo > 0.0)) return 0;
  return std::clamp(roundToInt(60000000.0 / tempo), 1, kMaxMicrosPerQuarter);
}

// Kinds in the order events of one tick are written.
enum EventKind { kTempo = 0, kNoteOff = 1, kControl = 2, kNoteOn = 3 };

// Built by position in braces, so the order of the fields matters. The three values that start at
// -1 are left out of the file while they stay -1.
struct ExportEvent {
  int tick = 0;
  int kind = kTempo;
  int tempo = 0;
  int voicePos = 0;  // index in the export list
  int pitch = 0;     // transposed
  int velocity = 0;
  int expression = -1;
  int bendRange = -1;
  int bend = -1;
};

struct Writer {
  const CSpektrumDok& doc;
  const std::vector<int>& voices;
  std::vector<std::unique_ptr<CMidiFileTrack>> tracks;
  int notes = 0;

  // A single track serves all voices; otherwise track 0 is kept for the song data and voice
  // position 2, for example, goes to track 3.
  CMidiFileTrack& trackOf(int voicePos) {
    return *tracks[tracks.size() == 1 ? 0 : static_cast<size_t>(voicePos) + 1];
  }
  int channelOf(int voicePos) const { return doc.m_voices[static_cast<size_t>(voices[voicePos])].midiChannel; }

  // offset moves the song forward over dropped bars; it is 0 in real time. A note-off is written
  // as a note with velocity 0, the usual MIDI form, and only note-ons are counted.
  void write(const ExportEvent& e, int offset) {
    const int tick = e.tick - offset;
    switch (e.kind) {
      case kTempo:
        tracks[0]->addTempo(tick, e.tempo);
        break;
      case kNoteOn:
        trackOf(e.voicePos).addNote(tick, channelOf(e.voicePos), e.pitch, e.velocity);
        ++notes;
        break;
      case kNoteOff:
        trackOf(e.voicePos).addNote(tick, channelOf(e.voicePos), e.pitch, 0);
        break;
      default: {
        CMidiFileTrack& t = trackOf(e.voicePos);
        const int ch = channelOf(e.voicePos);
        if (e.expression != -1) t.addExpression(tick, ch, e.expression);
        // The range goes out before the bend, because a receiver reads the bend in the range that
        // is set at that moment.
        if (e.bendRange != -1) t.addPitchBendRange(tick, ch, e.bendRange);
        if (e.bend != -1) t.addPitchBend(tick, ch, e.bend);
      }
    }
  }
};

// The wave line of profile k of the tone through (s, c): its area and
// curves, or false when the note has no such line.
struct WaveCurves {
  CToneRange area{};
  std::vector<double> ampl, pitch;
};

// Any sample of the tone will do: the area is asked for from the tone's start, which is looked up
// first. True promises two non-empty curves of equal length, counted from area[0], so callers can
// use one index for both.
bool readWaveCurves(const CToneTable& table, int s, int c, int k, WaveCurves& w) {
  const CTableTone& cell = table.getCell(s, c);
  if (!cell.note || !cell.note->hasWave[k]) return false;
  int s0 = s, c0 = c;
  table.findToneStart(s, c, &s0, &c0);
  table.getNoteProfileArea(s0, c0, k, w.area);
  table.getWaveAmplCurve(w.area[0], w.area[1], w.area[2], k, -1, w.ampl);
  table.getWavePitchCurve(w.area[0], w.area[1], w.area[2], k, w.pitch);
  return !w.ampl.empty() && w.ampl.size() == w.pitch.size();
}

}  // namespace

int calcAverageTempo(const CSpektrumDok& doc) {
  const std::vector<CBeatEntry>& beats = doc.m_beatList.beats;
  if (beats.empty() || !doc.m_pSpectrum[0]) return 120;
  const double duration =
      (beats.back().sample - beats.front().sample) * doc.m_pSpectrum[0]->getSamplePeriod();
  // One beat (or beats on one sample) give no duration to divide by.
  if (!(duration > 0.0)) return 120;
  // n beats enclose n - 1 intervals of 1/den whole note each. Nine beats over 4 s with den 4 give
  // 8 / 4 * 4 * 60 / 4 = 120 quarters a minute; with den 8 the result is 60.
  const int den = std::max(1, doc.m_notationConfig.timeSignature.denominator);
  const double tempo = (static_cast<double>(beats.size()) - 1.0) / den * 4.0 * 60.0 / duration;
  return std::clamp(roundToInt(tempo), 10, 720);
}

std::vector<int> getExportVoices(const CSpektrumDok& doc, int voicesMode,
                                 const std::vector<CVoiceViewFlags>& viewFlags) {
  std::vector<int> list;
  if (voicesMode == 2) {
    list.push_back(0);
    return list;
  }
  // Voice 0 is exported only through mode 2, and alone. A voice without a name is skipped, and in
  // mode 1 so is one beyond the end of viewFlags.
  for (int v = 1; v < CSpektrumDok::kVoices && v < static_cast<int>(doc.m_voices.size()); ++v) {
    if (doc.m_voices[static_cast<size_t>(v)].name.empty()) continue;
    if (voicesMode == 1 &&
        (v >= static_cast<int>(viewFlags.size()) || !viewFlags[static_cast<size_t>(v)].shown))
      continue;
    list.push_back(v);
  }
  return list;
}

// Each entry of voices must be a valid index into doc.m_voices, as the set-up loop uses it
// unchecked. Without a tone table the file is still written, with song data and voice set-up but
// no notes.
CMidiExportResult exportMidiFile(const CSpektrumDok& doc, const CMidiExportDlgConf& conf,
                                 const std::vector<int>& voices, int editProfile,
                                 const std::string& path) {
  CMidiExportResult result;
  const CToneTable* table = doc.toneTable();
  const CWaveSpectrum* spectrum = doc.m_pSpectrum[0].get();
  const double period = spectrum ? spectrum->getSamplePeriod() : 0.0;
  const CTimeSignature& ts = doc.m_notationConfig.timeSignature;
  const int num = std::max(1, ts.numerator);
  const int den = std::max(1, ts.denominator);
  const int k = std::clamp(editProfile, 0, CToneNote::numProfiles - 1);
  const CBeatList& beatList = doc.m_beatList;
  const bool barInfo = conf.m_nBarInfo != 0 && !beatList.beats.empty();
  const int averageTempo = calcAverageTempo(doc);

  const std::vector<int32_t>& resolutions = conf.m_vResolutions;
  const int division = resolutions.empty()
                           ? 96
                           : resolutions[static_cast<size_t>(std::clamp<int>(
                                 conf.m_nResolutionIndex, 0, static_cast<int>(resolutions.size()) - 1))];
  const int format = conf.m_nFileFormat == 0 ? 0 : 1;

  Writer w{doc, voices, {}, 0};
  const size_t trackCount = format == 0 ? 1 : voices.size() + 1;
  for (size_t i = 0; i < trackCount; ++i) w.tracks.push_back(std::make_unique<CMidiFileTrack>());

  CMidiFileTrack& meta = *w.tracks[0];
  meta.addKeySignature(0, doc.m_notationConfig.key.fifths, doc.m_notationConfig.key.minor);
  meta.addTimeSignature(0, ts.numerator, ts.denominator);
  // Stored records may hold anything; the divisions below need a sane range.
  const double stretch = std::clamp(conf.m_dStretch, 0.01, 100.0);
  const double dynStretch = std::clamp(conf.m_dDynStretch, 0.01, 100.0);
  int tempoMicros = 0;
  // Without bars the tempo is never 0, which the real-time branch relies on when it divides by it.
  // With bars, mode 0 writes one tempo for the whole song, and mode 1 leaves 0 here and derives
  // tempo events from the beats further down.
  if (!barInfo) {
    tempoMicros = microsPerQuarter(std::clamp(conf.m_nTempo, 10, 720));
  } else if (conf.m_nTempoMode == 0) {
    tempoMicros = microsPerQuarter(conf.m_nUniformTempo > 0 ? std::clamp(conf.m_nUniformTempo, 10, 720)
                                                            : averageTempo);
  }
  if (tempoMicros != 0) meta.addTempo(0, tempoMicros);

  for (size_t i = 0; i < voices.size(); ++i) {
    const CSpektrumVoice& v = doc.m_voices[static_cast<size_t>(voices[i])];
    CMidiFileTrack& t = w.trackOf(static_cast<int>(i));
    if (format == 1) t.addTrackName(0, v.name);
    t.addVolume(0, v.midiChannel, v.midiVolume);
    // Full expression to begin with, so a voice without volume modulation is not held down by an
    // earlier value on its channel.
    t.addExpression(0, v.midiChannel, 127);
    t.addPan(0, v.midiChannel, v.pan);
    if (conf.m_nTuning == 1 && doc.m_dStdPitch > 0.0)
      t.addTuning(0, v.midiChannel, 12.0 * std::log2(doc.m_dStdPitch / 440.0));
    t.addProgramChange(0, v.midiChannel, v.midiProgram);
  }

  // The reverse of voices: for the list {3, 5}, voicePos[3] is 0 and voicePos[5] is 1. The voices
  // that stay at -1 are not exported, and voiceOf returns null for their notes.
  std::vector<int> voicePos(CSpektrumDok::kVoices, -1);
  for (size_t i = 0; i < voices.size(); ++i)
    if (voices[i] >= 0 && voices[i] < CSpektrumDok::kVoices)
      voicePos[static_cast<size_t>(voices[i])] = static_cast<int>(i);
  auto voiceOf = [&](const CToneNote* note) -> const CSpektrumVoice* {
    if (!note || note->voice >= CSpektrumDok::kVoices || voicePos[note->voice] < 0) return nullptr;
    return &doc.m_voices[note->voice];
  };

  if (table && !barInfo) {
    // Real time: ticks follow the samples at the record's tempo.
    const int n = table->getNumSamples();
    // Seconds per sample over seconds per quarter, times ticks per quarter: a period of 0.01 s at
    // 500000 microseconds and division 96 gives 1.92, so sample 100 lands on tick 192, two
    // quarters in.
    const double ticksPerSample = period * stretch / (tempoMicros * 0.000001) * division;
    // t stands for the border between samples t - 1 and t. The ends of the sample before are
    // written first, then the starts of the next at the same tick, so a repeated pitch is released
    // before it sounds again. t = n exists only for the last ends. Nothing is sorted here, so this
    // order is the file's order.
    for (int t = 0; t <= n; ++t) {
      for (int back = 1; back >= 0; --back) {
        const int s = t - back;
        if (s < 0 || s >= n) continue;
        const int tick = roundToInt(t * ticksPerSample);
        const CToneTableSample& sample = table->getSample(s);
        for (int c = 0; c < sample.getNumTones(); ++c) {
          const CTableTone& cell = sample.cells[static_cast<size_t>(c)];
          const CSpektrumVoice* voice = voiceOf(cell.note);
          if (!voice) continue;
          const int pos = voicePos[cell.note->voice];
          const bool wave = voice->waveAsMidi != 0;
          bool ends = false, starts = false, control = false;
          if (back == 1) {
            ends = wave ? table->isWaveEnd(s, c, k) : table->isToneEnd(s, c);
          } else {
            control = wave && cell.note->hasWave[k] && cell.isPresent(k);
            starts = wave ? table->isWaveStart(s, c, k) : table->isToneStart(s, c);
          }
          if (!ends && !starts && !control) continue;
          const int pitch = cell.note->midiPitch + voice->midiPitchShift;
          if (pitch < 0 || pitch > 127) continue;
          if (ends) w.write({tick, kNoteOff, 0, pos, pitch}, 0);
          if (control && (voice->modulateVolume || voice->modulatePitch)) {
            WaveCurves curves;
            // The curves start at the tone's first sample, not at s, so the index is the distance
            // from area[0]; -1 means there is no curve to play.
            const int index = readWaveCurves(*table, s, c, k, curves) ? s - curves.area[0] : -1;
            if (index >= 0 && index < static_cast<int>(curves.ampl.size()) &&
                cell.note->midiPitch <= 127) {
              int expression = 0, range = 0, bend = 0;
              CToneRecog::translateWaveProfileToMidiPlay(voice->modulateVolume != 0,
                                                         voice->modulatePitch != 0,
                                                         cell.note->midiPitch, curves.ampl,
                                                         curves.pitch, index, &expression,
                                                         &range, &bend);
              ExportEvent e{tick, kControl, 0, pos, pitch};
              if (voice->modulateVolume) e.expression = expression;
              if (voice->modulatePitch) {
                // The range is sent once at the start of the wave, the bend at each of its
                // samples.
                if (starts) e.bendRange = range;
                e.bend = bend;
              }
              w.write(e, 0);
            }
          }
          if (starts) w.write({tick, kNoteOn, 0, pos, pitch, cell.note->velocity}, 0);
        }
      }
    }
  } else if (table && barInfo) {
    // The beat grid: ticks follow each sample's musical position between
    // the first and the last bar line of the beat list.
    const std::vector<CBeatEntry>& beats = beatList.beats;
    // Only the stretch between the first and the last bar line is exported. With fewer than two
    // bar lines no events arise.
    int firstBeat = -1, lastBeat = -1;
    for (int b = 0; b < beatList.getNumBeats(); ++b)
      if (beats[static_cast<size_t>(b)].beat == 0) {
        if (firstBeat < 0) firstBeat = b;
        lastBeat = b;
      }
    std::vector<ExportEvent> events;
    if (firstBeat >= 0 && lastBeat > firstBeat) {
      std::vector<double> positions;
      beatList.getSubdivisionSamples(firstBeat, lastBeat, ts, positions);
      const int firstSample = beats[static_cast<size_t>(firstBeat)].sample;
      auto position = [&](int s) {
        const int i = s - firstSample;
        if (i >= 0 && i < static_cast<int>(positions.size())) return positions[static_cast<size_t>(i)];
        return beatList.getBeatPos(firstBeat, s, ts);
      };
      // Positions are in whole notes: 0.75 at division 96 gives 288.
      auto tickAt = [&](double wholeNotes) { return roundToInt(division * wholeNotes * 4.0); };
      for (size_t i = 0; i < voices.size(); ++i) {
        const int pos = static_cast<int>(i);
        const CSpektrumVoice& voice = doc.m_voices[static_cast<size_t>(voices[i])];
        std::vector<int32_t> starts, ends, pitches, alterations, cells;
        std::vector<CToneNote*> notes;
        extractTableTones(beatList, firstBeat, lastBeat, table, voices[i], starts, ends, pitches,
                          alterations, notes, &cells);
        // Wave voices take their times from the wave's own area and are not quantized; the control
        // events need the position of each sample.
        if (voice.waveAsMidi) {
          for (size_t j = 0; j < starts.size(); ++j) {
            const CToneNote* note = notes[j];
            if (!note || !note->hasWave[k]) continue;
            const int pitch = note->midiPitch + voice.midiPitchShift;
            if (pitch < 0 || pitch > 127) continue;
            WaveCurves curves;
            if (!readWaveCurves(*table, starts[j], cells[j], k, curves)) continue;
            const int first = curves.area[0];
            events.push_back({tickAt(position(first)), kNoteOn, 0, pos, pitch, note->velocity});
            for (int x = 0; x < static_cast<int>(curves.ampl.size()); ++x) {
              int expression = 0, range = 0, bend = 0;
              CToneRecog::translateWaveProfileToMidiPlay(voice.modulateVolume != 0,
                                                         voice.modulatePitch != 0, note->midiPitch,
                                                         curves.ampl, curves.pitch, x, &expression,
                                                         &range, &bend);
              ExportEvent e{tickAt(position(first + x)), kControl, 0, pos, pitch};
              if (voice.modulateVolume) e.expression = expression;
              if (voice.modulatePitch) {
                if (x == 0) e.bendRange = range;
                e.bend = bend;
              }
              if (e.expression != -1 || e.bendRange != -1 || e.bend != -1) events.push_back(e);
            }
            events.push_back({tickAt(position(curves.area[2] + 1)), kNoteOff, 0, pos, pitch});
          }
        } else {
          std::vector<double> startTimes, endTimes;
          getToneRhythmTimes(starts, ends, firstSample, positions, startTimes, endTimes);
          if (conf.m_nQuantize == 1) {
            std::vector<CFraction> q, e;
            quantizeToneRhythmTimes(beatList, firstBeat, lastBeat, starts, ends, startTimes,
                                    endTimes, notes, ts, voice.notation.display, period, q, e);
            for (size_t j = 0; j < starts.size(); ++j) {
              startTimes[j] = q[j].toDouble();
              endTimes[j] = e[j].toDouble();
            }
          }
          for (size_t j = 0; j < starts.size(); ++j) {
            if (!notes[j]) continue;
            const int pitch = notes[j]->midiPitch + voice.midiPitchShift;
            if (pitch < 0 || pitch > 127) continue;
            const int on = tickAt(startTimes[j]);
            // At least one tick long: if both ends round to 100, the note-off moves to 101. On the
            // same tick it would sort before its note-on and the note would never be released.
            const int off = std::max(on + 1, tickAt(endTimes[j]));
            events.push_back({on, kNoteOn, 0, pos, pitch, notes[j]->velocity});
            events.push_back({off, kNoteOff, 0, pos, pitch});
          }
        }
      }
      // At one tick, releases come before new notes so that a repeated pitch is not cut off, and
      // controls before notes so that a note starts with its own bend. The stable sort keeps equal
      // events in the order they were added.
      auto byTickThenKind = [](const ExportEvent& a, const ExportEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
      };
      std::stable_sort(events.begin(), events.end(), byTickThenKind);

      // Leading empty bars are dropped; the bar of the last beat always stays.
      const int lastIndex = lastBeat - firstBeat;
      const double barWhole = static_cast<double>(num) / den;
      int dropped = 0;
      if (!events.empty()) {
        // With 4 beats a bar and lastIndex 12, i takes 1 and 2. If the first event is at tick 800
        // and a bar has 384 ticks, both bars before 768 are dropped, and the event is written at
        // 32. Set-up events already in the tracks are not moved.
        for (int i = 1; i * num < lastIndex; ++i) {
          if (tickAt(i * barWhole) > events.front().tick) break;
          dropped = i;
        }
      }
      const int offset = tickAt(dropped * barWhole);

      if (conf.m_nTempoMode == 1 && !events.empty()) {
        const int lastTick = events.back().tick;
        const int from = firstBeat + dropped * num;
        std::vector<int> points;
        // The tempo may change only at these beats. The first and last are always included, so
        // there is at least one pair, and the first lies at the offset, which puts a tempo at tick
        // 0.
        for (int b = from; b <= lastBeat; ++b) {
          const CBeatEntry& e = beats[static_cast<size_t>(b)];
          if (b == from || b == lastBeat || e.fixed ||
              (doc.m_barLineAutoConf.adaptToSound == 1 && e.beat == 0))
            points.push_back(b);
        }
        for (size_t p = 0; p + 1 < points.size(); ++p) {
          const int a = points[p] - firstBeat, b = points[p + 1] - firstBeat;
          const int tick = tickAt(a * (1.0 / den));
          if (tick > lastTick) break;
          const int samples =
              std::max(1, beats[static_cast<size_t>(points[p + 1])].sample -
                              beats[static_cast<size_t>(points[p])].sample);
          // One average tempo for the stretch between two points: 200 samples of 0.01 s over 4
          // beats with den 4 are 2 s for 4 quarters, so 500000 with dynStretch 1. A larger
          // dynStretch plays slower.
          const int micros = std::clamp(
              roundToInt(samples * period * dynStretch * 1000000.0 / ((b - a) * (1.0 / den) * 4.0)),
              1, kMaxMicrosPerQuarter);
          events.push_back({tick, kTempo, micros});
        }
        // The tempo events were appended behind the notes, so a second sort is needed; their kind
        // puts them first in their tick.
        std::stable_sort(events.begin(), events.end(), byTickThenKind);
      }
      for (const ExportEvent& e : events) w.write(e, offset);
    }
  }

  CMidiFile file;
  file.setFormat(format);
  file.setDivision(division);
  // Passed as raw pointers: w keeps the tracks and, being declared before file, outlives it.
  for (auto& t : w.tracks) file.addTrack(t.get());
  if (!file.write(path)) {
    result.error = file.getError();
    return result;
  }
  result.written = true;
  result.notes = w.notes;
  return result;
}
