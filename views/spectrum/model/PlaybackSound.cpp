// What playback sounds at a position: the edited spectrum or the tones as
// wave sound through the synthesiser, the tones as MIDI, the metronome.
#include "analysis/RhythmQuantization.h"
#include "analysis/ScoreContent.h"
#include "analysis/ToneCognVoice.h"
#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/NumericHelpers.h"
#include "framework/UndoCache.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/EditedSample.h"
#include "views/spectrum/model/Playback.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/WaveToneSynth.h"

#include <algorithm>
#include <cstdint>

// ---- The program's devices --------------------------------------------------

bool CPlaybackDevices::startSynth(const CSynthStartParam& p, std::string& error) {
  // On failure the text goes to error, which setPlayMode shows to the user.
  if (!m_device) {
    error = "Fehler: Kein Sound-Gerät geöffnet.";
    return false;
  }
  const std::vector<COTStructure> none;
  if (!m_synth.play(m_device, p.stereo ? 1 : 0, p.spectrum, p.latency, p.synthRate, p.phaseCorr1, p.phaseCorr2,
                    p.sample0, none, p.sample1, p.fft ? 1 : 0)) {
    error = m_synth.getError();
    return false;
  }
  return true;
}

void CPlaybackDevices::changeSamples(const CSpecSample* s0, const CSpecSample* s1) {
  m_synth.changeSamples(s0, s1, {});
}

// Click 0 is the one updateSound uses for the first beat of a bar, 1 the one for the others. A
// click that is not loaded stays silent.
void CPlaybackDevices::playClick(int which, double gain) {
  if (const CWavePool* pool = m_clicks[static_cast<size_t>(std::clamp(which, 0, 1))]) m_synth.playWavePool(pool, gain);
}

// Also returns false without a tick target, which setPlayMode treats like a missing timer.
bool CPlaybackDevices::startTimer(int periodMs, int resolutionMs) {
  m_timer.setCoalesced(true);
  return m_tickTarget && m_timer.start(m_tickTarget, periodMs, resolutionMs);
}

// ---- Sound at a position ------------------------------------------------------

namespace {

void silence(CSpecSample& s, int frqs) {
  s.setSize(frqs);
  s.resetPoints(1, 1, 1);
}

// Whether the tone through (s, c) starts at a marked tone.
bool markedTone(const CSpectrumViewModel& view, const CToneTable& table, int s, int c) {
  // The start defaults to the given cell, so that cell itself is looked up if findToneStart sets
  // nothing.
  int s0 = s, c0 = c;
  table.findToneStart(s, c, &s0, &c0);
  return view.findMarkedTone(s0, c0) >= 0;
}

}  // namespace

// Fills m_soundSamples for a position and sets m_hasSecond, which startSound and updateSound read
// to decide whether to pass a second sample. The channel display chooses what is heard.
void CPlayback::editedSamples(int position) {
  CSpektrumDok* doc = m_view.document();
  const int frqs = m_view.getFrqCount();
  CEditedSampleOptions o;
  o.profile = m_view.m_editProfile;
  o.freqBoxes = m_view.m_playFreqBoxes;
  o.toneBoxes = m_view.m_playToneBoxes;
  o.targetWaves = m_view.m_playTargetWaves;
  // The tapping is mixed in only while a notification at the end is requested.
  if (m_notifyAtEnd) {
    o.tapPeriod = m_tapPeriod;
    o.tapVolume = m_tapVolume;
  }
  CSpecSample& s0 = m_soundSamples[0];
  CSpecSample& s1 = m_soundSamples[1];
  const int display = m_view.m_channelDisplay;
  if (m_view.getNumChannels() != 2 || !doc) {
    getEditedSpecSample(m_view, 0, position, o, &s0, nullptr);
    m_hasSecond = false;
  } else if (display == 1 || display == 4 || display == 5) {
    getEditedSpecSample(m_view, -1, position, o, &s0, nullptr);
    m_hasSecond = false;
  } else if (display == 2 || display == 3) {
    // Only one channel is shown, but the sound stays stereo with the other side silent. Display 3
    // gives c = 1: sample 1 is filled and sample 0 silenced.
    const int c = display - 2;
    getEditedSpecSample(m_view, c, position, o, &m_soundSamples[static_cast<size_t>(c)], nullptr);
    silence(m_soundSamples[static_cast<size_t>(1 - c)], frqs);
    m_hasSecond = true;
  } else {
    getEditedSpecSample(m_view, -1, position, o, &s0, &s1);
    m_hasSecond = true;
  }
}

// Starts the synthesiser with the sound of one position. Sound mode 2 passes both branches and
// only sends MIDI. The start parameters point into m_soundSamples and the document or view, not at
// local copies. On failure it returns false with the reason in error, and setPlayMode then resets
// the mode.
bool CPlayback::startSound(int position, std::string& error) {
  CSpektrumDok* doc = m_view.document();
  if (!doc || !doc->m_pSpectrum[0]) {
    error = "Fehler: Kein Spektrum vorhanden.";
    return false;
  }
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  // The option is in milliseconds, the synthesiser gets seconds, so the result lies between 0.05
  // and 2.
  const double latency = std::clamp(m_io.options().waveLatencyMs, 50, 2000) * 0.001;
  if (spectrumMode()) {
    m_view.initWorkSpectra();
    editedSamples(position);
    CSynthStartParam p;
    p.stereo = m_hasSecond;
    p.spectrum = &spec;
    p.latency = latency;
    // With an FFT spectrum one synthesis step covers a fifth of the window: a window of 0.05 s
    // gives 1 / 0.01 = 100 steps per second. Otherwise the rate is fixed at 50.
    p.synthRate = spec.getFFT() ? 1.0 / (0.2 * spec.getWindowDuration()) : 50.0;
    p.phaseCorr1 = doc->m_nPhaseCorrMode;
    p.phaseCorr2 = doc->m_nPhaseCorrParam;
    p.sample0 = &m_soundSamples[0];
    p.sample1 = m_hasSecond ? &m_soundSamples[1] : nullptr;
    p.fft = spec.getFFT() != 0;
    if (!m_io.startSynth(p, error)) return false;
  } else if (waveToneMode()) {
    // Both spectra must be set up first: synthWaveToneSample receives m_playSpectrum, and the
    // synthesis rate below is taken from its window.
    m_view.initWorkSpectra();
    m_view.initPlaySpectrum();
    synthWaveToneSample(m_view, position, m_view.m_soundMode, m_view.m_editProfile, m_view.m_playMarkedOnly,
                        m_view.getSingleChannel(), m_soundSamples[0], m_view.m_playSpectrum, m_io.instruments());
    m_hasSecond = false;
    CSynthStartParam p;
    p.spectrum = &m_view.m_playSpectrum;
    p.latency = latency;
    p.synthRate = 1.0 / (0.2 * m_view.m_playSpectrum.getWindowDuration());
    p.phaseCorr1 = 2;
    p.phaseCorr2 = 1;
    p.sample0 = &m_soundSamples[0];
    p.fft = true;
    if (!m_io.startSynth(p, error)) return false;
  }
  if (midiMode()) updateMidiSound(position);
  return true;
}

// Brings the running sound to the current position, the mark line in mode 1 and the play cursor in
// mode 2. Ticks, mark line moves and option toggles all come through here. It never starts the
// synthesiser; if that is not running, only the MIDI part takes effect.
void CPlayback::updateSound() {
  if (m_view.m_playMode == 0) return;
  const int p = m_view.m_playMode == 1 ? m_view.m_markLine : m_view.m_playCursor;
  if (p < 0) return;
  CSpektrumDok* doc = m_view.document();
  if (m_io.synthPlaying()) {
    if (!spectrumMode()) {
      synthWaveToneSample(m_view, p, m_view.m_soundMode, m_view.m_editProfile, m_view.m_playMarkedOnly,
                          m_view.getSingleChannel(), m_soundSamples[0], m_view.m_playSpectrum, m_io.instruments());
      m_io.changeSamples(&m_soundSamples[0], nullptr);
    } else {
      editedSamples(p);
      const int last = m_view.m_lastSoundSample;
      // Clicks only when moving forward, for a beat after the last sounded sample and up to p.
      // With last = 100 and p = 105 a beat at 103 clicks, one at 100 does not click again. After
      // setPlayMode last is -1, so the first update is silent.
      if (m_view.m_metronome && doc && doc->m_beatList.getNumBeats() > 0 && last >= 0 && p > last) {
        const int b = doc->m_beatList.findBeat(last + 1);
        if (b >= 0 && doc->m_beatList.beats[static_cast<size_t>(b)].sample <= p)
          m_io.playClick(doc->m_beatList.beats[static_cast<size_t>(b)].beat == 0 ? 0 : 1,
                         fromDecibel(m_io.options().metronomeVolumeDb));
      }
      m_io.changeSamples(&m_soundSamples[0], m_hasSecond ? &m_soundSamples[1] : nullptr);
    }
  }
  if (midiMode()) {
    // Where MIDI sounds together with the synthesiser it is held back by the latency: with 80 ms
    // the position comes due at now + 0.08 and onPlayTick sounds it. MIDI alone goes out at once.
    const int latency = m_io.options().midiLatencyMs;
    if ((m_view.m_soundMode == 3 || m_view.m_soundMode == 4) && latency > 0)
      m_midiDelayQueue.emplace_back(m_io.now() + latency * 0.001, p);
    else
      updateMidiSound(p);
  }
  // Set last, because the metronome above needs the previous position.
  m_view.m_lastSoundSample = p;
}

// Sends the MIDI state of each named voice for one sample, up to the kVoices the view can hold.
// Does nothing without a document or MIDI device, which midiOfVoice relies on.
void CPlayback::updateMidiSound(int index) {
  CSpektrumDok* doc = m_view.document();
  if (!doc || !m_io.midi()) return;
  m_view.initToneRecog();
  const int voices = std::min<int>(static_cast<int>(doc->m_voices.size()), CSpektrumViewState::kVoices);
  for (int v = 0; v < voices; ++v)
    if (!doc->m_voices[static_cast<size_t>(v)].name.empty()) midiOfVoice(v, index);
}

// Works out the complete wanted state of the voice's channel, a velocity and an owner for each of
// the 128 keys, and hands all of it to the channel state at the end. Keys that no tone claims keep
// velocity 0. The notes come from the recognition preview, the quantised score or the tone table,
// in that order of preference.
void CPlayback::midiOfVoice(int v, int index) {
  CSpektrumDok* doc = m_view.document();
  CMidiChannelState& ms = *m_io.midi();
  const CSpektrumVoice& voice = doc->m_voices[static_cast<size_t>(v)];
  const int ch = voice.midiChannel;
  ms.setVolume(ch, voice.midiVolume);
  ms.setPan(ch, voice.pan);
  ms.setTuning(ch, doc->m_dStdPitch);
  ms.setProgram(ch, voice.midiProgram);
  // Plain notes use full expression and the centred pitch bend 0x2000, which also undoes what an
  // earlier wave line set on this channel.
  if (!voice.waveAsMidi) {
    ms.setExpression(ch, 127);
    ms.setPitchBendRange(ch, 2);
    ms.setPitchBend(ch, 0x2000);
  }
  // owner tells which notes hold a key, so that two notes following each other on one key differ
  // even at equal velocity.
  std::array<int, 128> velocity{}, owner{};
  auto sound = [&](int pitch, int vel, int tag, bool maxTag) {
    const int key = voice.midiPitchShift + pitch;
    // Shifted pitches outside the MIDI range are dropped, not moved to the nearest key.
    if (key < 0 || key > 127) return;
    if (m_view.m_playUniformVolume) vel = getUniformMidiVelocity();
    velocity[static_cast<size_t>(key)] = std::max(velocity[static_cast<size_t>(key)], vel);
    int& o = owner[static_cast<size_t>(key)];
    // Preview notes keep the largest tag, table notes add theirs up, so the result does not depend
    // on their order. The sum is unsigned because it may overflow, which would be undefined for
    // int.
    o = maxTag ? std::max(o, tag) : static_cast<int>(static_cast<unsigned>(o) + static_cast<unsigned>(tag));
  };

  const CCognPreview& preview = m_view.m_cognPreview;
  int previewIndex = -1;
  if (m_view.m_cognPreviewItem >= 0)
    for (size_t k = 0; k < preview.voices.size(); ++k)
      if (preview.voices[k] == v) previewIndex = static_cast<int>(k);
  const CToneTable* table = doc->toneTable();
  // With no marked tones the option has no effect and everything sounds.
  const bool anyMarked = m_view.m_playMarkedOnly && !m_view.m_markedTones.empty();

  if (previewIndex >= 0) {
    // A voice in the preview sounds only its proposed notes. If its MIDI is off it stays silent
    // and does not fall back to the table.
    if (voice.midiOn && static_cast<size_t>(previewIndex) < preview.notes.size())
      for (const CRecogNote& n : preview.notes[static_cast<size_t>(previewIndex)]) {
        int first = n.start, last = n.end;
        if (voice.waveAsMidi && n.hasWaveData) first = n.waveStart, last = n.waveEnd;
        else if (n.work[1]) first = n.work[2], last = n.work[3];
        // Both ends belong to the note. The tag is the start plus one, so a note starting at
        // sample 0 still differs from an unowned key.
        if (first <= index && index <= last) sound(n.pitch, n.velocity, first + 1, true);
      }
  } else if ((m_view.m_cognPreviewItem < 0 || preview.playOthers) &&
             isVoiceAudible(doc->m_voices, m_view.m_voiceViewFlags, v) && table && index >= 0 &&
             index < table->getNumSamples()) {
    // The tone table is used if no preview is shown or the preview lets other voices play, and
    // only for an audible voice and an index inside the table.
    const int profile = std::clamp(m_view.m_editProfile, 0, CToneNote::numProfiles - 1);
    const CBeatList& beats = doc->m_beatList;
    const CToneTableSample& ts = table->getSample(index);
    // Makes a non-negative 30-bit number from the note's address; the lowest four bits are left
    // out. It serves only to tell notes apart.
    auto noteIdentity = [](const CToneNote* note) {
      return static_cast<int>((reinterpret_cast<uintptr_t>(note) >> 4) & 0x3fffffff);
    };
    // Voices played as wave lines are left out, since they follow the measured curves sample by
    // sample. Beats and a usable time signature are needed to place the notes in bars.
    const bool quantised = m_view.m_playQuantized && beats.getNumBeats() > 0 && !voice.waveAsMidi &&
                           CBeatList::isUsableTimeSignature(doc->m_notationConfig.timeSignature);
    if (quantised) {
      // Finds the extent of the voice's active tones at this sample. If there are none, spanLast
      // stays -1 and no quantised note sounds.
      int spanFirst = INT32_MAX, spanLast = -1;
      for (int c = 0; c < ts.getNumTones(); ++c) {
        const CTableTone& cell = ts.cells[static_cast<size_t>(c)];
        if (!cell.note || cell.note->voice != v || !cell.active) continue;
        CToneRange r{};
        table->getToneRange(index, c, r);
        spanFirst = std::min(spanFirst, r[0]);
        spanLast = std::max(spanLast, r[2]);
      }
      if (spanLast >= 0) {
        int firstBeat = 0, lastBeat = -1;
        m_view.getBeatRangeAround(spanFirst, spanLast, firstBeat, lastBeat);
        while (firstBeat > 0 && beats.beats[static_cast<size_t>(firstBeat)].beat != 0) --firstBeat;
        while (lastBeat > firstBeat && beats.beats[static_cast<size_t>(lastBeat)].beat != 0) --lastBeat;
        // Both ends have been moved back to the first beat of a bar. In four-beat bars starting at
        // beats 4 and 8, a range of 5 to 9 becomes 4 to 8, one whole bar. A range that does not
        // start on a bar or spans no beats is not played.
        if (firstBeat >= 0 && lastBeat > firstBeat && beats.beats[static_cast<size_t>(firstBeat)].beat == 0) {
          QuantisedNotes* cached = nullptr;
          for (QuantisedNotes& q : m_quantCache)
            if (q.voice == v && q.firstBeat == firstBeat && q.lastBeat == lastBeat) cached = &q;
          // Quantising is done once per voice and bar range; later ticks in the same bars reuse
          // the result. setPlayMode empties the cache, so a new start quantises afresh.
          if (!cached) {
            // The voice's notes of these bars as the score quantises them.
            QuantisedNotes q;
            q.voice = v;
            q.firstBeat = firstBeat;
            q.lastBeat = lastBeat;
            const CTimeSignature& sig = doc->m_notationConfig.timeSignature;
            std::vector<int32_t> starts, ends, pitches, alterations, cells;
            std::vector<CToneNote*> notes;
            extractTableTones(beats, firstBeat, lastBeat, table, v, starts, ends, pitches, alterations, notes, &cells);
            // sampleTimes is indexed from this sample onward, which the lookup below has to
            // subtract again.
            q.beatSample = beats.beats[static_cast<size_t>(firstBeat)].sample;
            beats.getSubdivisionSamples(firstBeat, lastBeat, sig, q.sampleTimes);
            if (!starts.empty()) {
              std::vector<double> startTimes, endTimes;
              getToneRhythmTimes(starts, ends, q.beatSample, q.sampleTimes, startTimes, endTimes);
              std::vector<CFraction> Q, E;
              quantizeToneRhythmTimes(beats, firstBeat, lastBeat, starts, ends, startTimes, endTimes, notes, sig,
                                      voice.notation.display, samplePeriod(), Q, E);
              // Stops at the shortest of the lists. A missing cell is stored as -1, and such a
              // note passes the filter for marked tones.
              for (size_t k = 0; k < notes.size() && k < Q.size() && k < E.size(); ++k)
                if (notes[k])
                  q.notes.push_back({notes[k], starts[k], k < cells.size() ? cells[k] : -1, Q[k].toDouble(),
                                     E[k].toDouble()});
            }
            // A voice keeps the ranges it plays through; older ones go.
            std::erase_if(m_quantCache, [v](const QuantisedNotes& o) { return o.voice == v; });
            m_quantCache.push_back(std::move(q));
            // Taken only after push_back, which may move the vector's elements.
            cached = &m_quantCache.back();
          }
          // Translates the sample into score time: with beatSample 400, index 450 reads entry 50.
          // Samples outside the bars sound nothing.
          const int at = index - cached->beatSample;
          if (at >= 0 && at < static_cast<int>(cached->sampleTimes.size())) {
            const double pos = cached->sampleTimes[static_cast<size_t>(at)];
            for (const QuantisedNotes::Note& n : cached->notes) {
              // The end is exclusive, so at 1.0 a note from 0 to 1 has ended and one from 1 to 2
              // has begun.
              if (pos < n.q || pos >= n.e) continue;
              if (anyMarked && n.cell >= 0 && m_view.findMarkedTone(n.start, n.cell) < 0) continue;
              sound(n.note->midiPitch, n.note->velocity, noteIdentity(n.note), false);
            }
          }
        }
      }
    } else {
      for (int c = 0; c < ts.getNumTones(); ++c) {
        const CTableTone& cell = ts.cells[static_cast<size_t>(c)];
        const CToneNote* note = cell.note;
        if (!note || note->voice != v) continue;
        // A plain voice needs the cell to be active; a wave voice needs a wave in the edited
        // profile that is present at this sample.
        if (!voice.waveAsMidi ? !cell.active : (!note->hasWave[profile] || !cell.isPresent(profile))) continue;
        if (anyMarked && !markedTone(m_view, *table, index, c)) continue;
        sound(note->midiPitch, note->velocity, noteIdentity(note), false);
        if (voice.waveAsMidi) {
          // The wave line at i gives expression and pitch bend, measured
          // against the whole line.
          int s0 = index, c0 = c;
          table->findToneStart(index, c, &s0, &c0);
          CToneRange area{};
          table->getNoteProfileArea(s0, c0, profile, area);
          std::vector<double> ampl, pitch;
          table->getWaveAmplCurve(area[0], area[1], area[2], profile, -1, ampl);
          table->getWavePitchCurve(area[0], area[1], area[2], profile, pitch);
          // Offset into the curves, which begin at the first sample of the line's area. The
          // translation runs only if both curves have the same length and contain this offset.
          const int at = index - area[0];
          if (!ampl.empty() && ampl.size() == pitch.size() && at >= 0 && at < static_cast<int>(ampl.size())) {
            int expression = 127, range = 2, bend = 0x2000;
            CToneRecog::translateWaveProfileToMidiPlay(voice.modulateVolume != 0, voice.modulatePitch != 0,
                                                       note->midiPitch, ampl, pitch, at, &expression, &range, &bend);
            // Expression and bend apply to the whole channel, so if several tones sound at this
            // sample the last cell decides.
            ms.setExpression(ch, expression);
            ms.setPitchBendRange(ch, range);
            ms.setPitchBend(ch, bend);
          }
        }
      }
    }
  }
  // Goes through all keys, including those with velocity 0, so that notes which no longer belong
  // to this position are passed on too.
  for (int key = 0; key < 128; ++key) ms.setNote(ch, key, velocity[static_cast<size_t>(key)], owner[static_cast<size_t>(key)]);
}

// ---- The assistant's post-processing set-up ------------------------------------

void CPlayback::preparePostProcessing(bool prepare) {
  CSpektrumDok* doc = m_view.document();
  if (!doc) return;
  notifyDocViews(doc);
  // The undo step is created before any voice is changed, so it is built from the old state.
  docUndoCache().pushStep(
      new CSpektrumUndoVoices(doc, prepare ? "Nachbearbeitung vorbereiten" : "Nachbearbeitung - wieder alle Stimmen"));
  const int voices = std::min<int>(static_cast<int>(doc->m_voices.size()), CSpektrumViewState::kVoices);
  auto named = [&](int v) { return v >= 0 && v < voices && !doc->m_voices[static_cast<size_t>(v)].name.empty(); };
  // Enlarges the flag list on first use, so each voice below kVoices has an entry.
  auto flags = [&](int v) -> CVoiceViewFlags& {
    if (m_view.m_voiceViewFlags.size() < CSpektrumViewState::kVoices)
      m_view.m_voiceViewFlags.resize(CSpektrumViewState::kVoices);
    return m_view.m_voiceViewFlags[static_cast<size_t>(v)];
  };
  const CToneCognParam& cogn = doc->m_toneCognParam;
  // Calls each with the score voice and type of every recognition voice. It ends early if the
  // assignment list is shorter than the voice count, and skips voices outside 1 to 13 or without a
  // name.
  auto cognVoices = [&](auto&& each) {
    for (int i = 0; i < cogn.getNumVoices(); ++i) {
      if (static_cast<size_t>(i) >= cogn.vnScoreVoice.size()) break;
      const int v = cogn.vnScoreVoice[static_cast<size_t>(i)];
      if (v >= 1 && v <= 13 && named(v)) each(v, cogn.vVoices[static_cast<size_t>(i)].nType);
    }
  };
  if (prepare) {
    m_view.m_metronome = false;
    m_view.m_showTempoCurve = false;
    // All named voices are switched off first, so only those switched on again below remain.
    for (int v = 0; v < voices; ++v)
      if (named(v)) flags(v).shown = flags(v).soundOn = 0;
    cognVoices([&](int v, int type) {
      if (type != CToneCognVoice::melody && type != CToneCognVoice::bass) return;
      flags(v).shown = flags(v).soundOn = 1;
      CSpektrumVoice& voice = doc->m_voices[static_cast<size_t>(v)];
      voice.displayMode = 1;
      // Turns on plain MIDI notes, because midiOfVoice does not quantise voices played as wave
      // lines.
      voice.midiOn = 1;
      voice.waveAsMidi = 0;
    });
    m_view.m_playQuantized = true;
  } else {
    for (int v = 0; v < voices; ++v)
      if (named(v)) flags(v).shown = flags(v).soundOn = 1;
    cognVoices([&](int v, int type) {
      if (type == CToneCognVoice::melody) doc->m_voices[static_cast<size_t>(v)].displayMode = 2;
    });
  }
  // Runs for both directions, after all voice changes, so the views update from the finished
  // state.
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x4F);
}
