/*
 * Draws a piano keyboard, horizontal or vertical, and plays its keys with the mouse or on request,
 * either as MIDI notes or as one synthesized wave sound. layout() works out the pixel span of each
 * key whenever range, size or direction change, and drawing and hit testing both read these spans.
 * In sound mode the mouse handlers change m_sounding and m_heldKey, then call afterChange(), which
 * renews the wave sound and repaints. MIDI is driven key by key through keyOn() and keyOff(),
 * while the wave sound is summed anew from all sounding keys; the functions of one kind return
 * early when the other is selected. Key indices count from m_lowest.
 */
#include "audio/ui/Claviature.h"

#include "audio/ClavSoundSettings.h"
#include "audio/DurSoundSynth.h"
#include "audio/MidiOutDevice.h"
#include "audio/PitchMath.h"
#include "audio/SampleAddition.h"
#include "audio/WaveSpectrum.h"
#include "audio/ui/ClaviatureConfigDlg.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/ToolTipCtrl.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"

#include <QGuiApplication>

#include <cmath>

// Pitch class 0 is C, so the cases are C sharp, D sharp, F sharp, G sharp and A sharp.
bool CClaviature::isBlackKey(int pitch) {
  switch (pitchClass(pitch)) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

CClaviature::CClaviature()
    : m_keyColors(88, CLR_NONE),
      m_keySpectrum(std::make_unique<CWaveSpectrum>()),
      m_synth(std::make_unique<CDurSoundSynth>()) {
  layout();
  // This spectrum serves as the format of the wave sound: updateWaveSound() takes its frequency
  // count for the sum and passes it to the synthesizer.
  CWaveInstrument::initKeySpectrum(*m_keySpectrum, 5);
}

// Ends sounding notes, releases the mouse and stops the synthesizer, but does not make the host
// repaint during destruction.
CClaviature::~CClaviature() { stopSoundMode(false); }

// Sets the pitch range, both ends included. Both ends must be white keys, because layout() gives
// the outer edges of the keyboard to the first and last key as white ones. Key colours are lost,
// since their indices refer to the old range.
void CClaviature::setPitches(int low, int high) {
  // Has to come before the range changes: the notes are ended by their index plus m_lowest, and
  // m_sounding still has the old number of keys.
  stopSoundMode(false);
  if (low > high || isBlackKey(low) || isBlackKey(high))
    fatalError("CClaviature::setPitches - Invalid pitch values");
  m_lowest = low;
  m_highest = high;
  m_keyCount = high - low + 1;
  m_keyColors.assign(m_keyCount, CLR_NONE);
  // Every semitone, black or white, adds one key width to the length. An octave is thus 12 widths
  // long, and its seven white keys share them.
  m_keyboardLength = m_keyCount * m_keyWidth;
  layout();
}

void CClaviature::setOrigin(int x, int y) {
  m_originX = x;
  m_originY = y;
}

// Only the geometry changes; colours and sounding keys stay. keyWidth is the width of a black key,
// and a white key is wider. The caller has to repaint.
void CClaviature::setSizes(int keyWidth, int keyLength) {
  if (keyWidth < 2 || keyLength < 0) fatalError("CClaviature::setSizes - Invalid size values");
  m_keyWidth = keyWidth;
  m_keyLength = keyLength;
  m_keyboardLength = m_keyCount * keyWidth;
  layout();
}

void CClaviature::setVertical(bool vertical) {
  m_vertical = vertical;
  layout();
}

// CLR_NONE gives the key back its normal white or black. The colour shows at the next draw.
void CClaviature::setKeyColor(int pitch, COLORREF c) {
  if (pitch < m_lowest || pitch > m_highest)
    fatalError("CClaviature::setKeyColor - Invalid pitch value");
  m_keyColors[pitch - m_lowest] = c;
}

void CClaviature::resetKeyColors() { m_keyColors.assign(m_keyCount, CLR_NONE); }

// Computes first and last pixel of each key along the keyboard. Black keys fill even slots of one
// key width, while white keys share the octave in nearly equal parts and so overlap the black
// slots. With w = 10 the white keys C to B start at 0, 17, 33, 50, 67, 85 and 103, and the next C
// at 120.
void CClaviature::layout() {
  const int w = m_keyWidth, kl = m_keyboardLength;
  m_blackKeyLength = roundToInt(0.66 * m_keyLength);
  int o[12];
  for (int c = 0; c < 12; ++c) o[c] = c * w;
  o[2] -= roundToInt(0.33 * w);
  o[7] -= roundToInt(0.33 * w);
  o[4] -= roundToInt(0.66 * w);
  o[11] -= roundToInt(0.66 * w);
  o[9] -= roundToInt(0.5 * w);
  m_keyStart.assign(m_keyCount, 0);
  m_keyEnd.assign(m_keyCount, 0);
  // Index of the next white key below key i. Two black keys are never neighbours, so it is one or
  // two steps down. As the lowest key is white, the result is negative only for i = 0.
  const auto whiteBelow = [&](int i) { return i >= 1 && !isBlackKey(m_lowest + i - 1) ? i - 1 : i - 2; };
  if (!m_vertical) {
    for (int i = 0; i < m_keyCount; ++i) {
      const int p = m_lowest + i;
      if (i == 0) {
        // The table cannot be used for the first key: for a keyboard starting at pitch 21 with w =
        // 10 it would give 85 - 90 = -5.
        m_keyStart[i] = 0;
      } else if (isBlackKey(p)) {
        m_keyStart[i] = i * w;
        m_keyEnd[i] = i * w + w - 1;
      } else {
        // The C at the bottom of this key's octave. It may lie below m_lowest, which makes the
        // octave's share of the position negative.
        const int c = p - pitchClass(p);
        m_keyStart[i] = o[pitchClass(p)] + (c - m_lowest) * w;
        // A white key ends one pixel before the next white key starts, so its end is known only
        // when that key is reached.
        if (const int below = whiteBelow(i); below >= 0) m_keyEnd[below] = m_keyStart[i] - 1;
      }
    }
    // No white key follows the last one, so its end is set here. Drawing adds 2 to the end of a
    // white key, which gives exactly kl, the edge of the outer frame.
    m_keyEnd[m_keyCount - 1] = kl - 2;
  } else {
    // Vertically the lowest pitch is at the bottom, so positions fall as the pitch rises, and the
    // start of a key comes from the next white key above it. For pitches 60 to 71 with w = 10, key
    // 62 ends at 102 and key 60 covers 103 to 118.
    for (int i = 0; i < m_keyCount; ++i) {
      const int p = m_lowest + i;
      if (isBlackKey(p)) {
        m_keyEnd[i] = kl - i * w - 1;
        m_keyStart[i] = m_keyEnd[i] - (w - 1);
      } else {
        const int c = p - pitchClass(p);
        m_keyEnd[i] = kl - 1 - (c - m_lowest) * w - o[pitchClass(p)];
        if (const int below = whiteBelow(i); below >= 0) m_keyStart[below] = m_keyEnd[i] + 1;
      }
    }
    m_keyEnd[0] = kl - 2;
    m_keyStart[m_keyCount - 1] = 0;
  }
}

// ---- drawing ----

CRect CClaviature::keyRect(int along0, int across0, int along1, int across1) const {
  // Turns keyboard coordinates into device coordinates. "Along" runs in the direction in which the
  // keys follow each other, "across" from the end where the black keys sit to the front of the
  // white keys. The second pair of values is exclusive.
  return m_vertical ? CRect(m_originX + across0, m_originY + along0, m_originX + across1,
                            m_originY + along1)
                    : CRect(m_originX + along0, m_originY + across0, m_originX + along1,
                            m_originY + across1);
}

void CClaviature::setPixel(CDC* dc, int along, int across, COLORREF c) const {
  const CRect r = keyRect(along, across, along + 1, across + 1);
  dc->fillRect(toQRect(r), toQColor(c));
}

// Paints in layers, each covering the one before: frame and white area, coloured white keys,
// separating lines, black keys, sound markers, labels. Changing the order would let white keys
// cover black ones.
void CClaviature::draw(CDC* dc) {
  const int w = m_keyWidth, L = m_keyLength, B = m_blackKeyLength, kl = m_keyboardLength;
  // Below these sizes there is no room for rounded key corners.
  const bool detail = L >= 10 && w >= 5;
  // Besides the size, sound mode is required because m_sounding gets its entries only in
  // startSoundMode().
  const bool markers = m_soundMode && L >= 20 && w >= 5;
  CPenSel pen(dc, m_outlineColor, 1);
  CBrushSel brush(dc, m_whiteColor);
  drawRectangle(dc, keyRect(0, 0, kl, L));
  for (int i = 0; i < m_keyCount; ++i)
    if (!isBlackKey(m_lowest + i) && m_keyColors[i] != CLR_NONE) {
      brush.setColor(m_keyColors[i]);
      // The end plus 2 lets the rectangle include the line where the next white key starts, so
      // neighbours share one outline.
      drawRectangle(dc, keyRect(m_keyStart[i], 0, m_keyEnd[i] + 2, L));
    }
  for (int i = 0; i < m_keyCount; ++i) {
    const int p = m_lowest + i;
    if (isBlackKey(p)) continue;
    const int s = m_keyStart[i];
    // The octave line lies between B and C. Horizontally that is the start of C; vertically the
    // start of a key is its upper edge, so it is the start of B. At the outer edge of the keyboard
    // it is left out.
    const bool octave = m_octaveLineColor != CLR_NONE &&
                        (m_vertical ? pitchClass(p) == 11 && i != m_keyCount - 1
                                    : pitchClass(p) == 0 && i != 0);
    pen.setColor(octave ? m_octaveLineColor : m_outlineColor, 1);
    const CRect line = keyRect(s, 0, s, L);
    drawLine(dc, line.left, line.top, line.right, line.bottom);
    if (detail) {
      // Takes away the last two pixels of the separating line and puts outline pixels on both
      // sides of it, which rounds the front corners of the two white keys.
      setPixel(dc, s, L - 1, m_whiteColor);
      setPixel(dc, s, L - 2, m_whiteColor);
      if (s > 0) {
        setPixel(dc, s - 1, L - 1, m_whiteColor);
        setPixel(dc, s - 1, L - 2, m_outlineColor);
      }
      if (s < kl - 1) {
        setPixel(dc, s + 1, L - 1, m_whiteColor);
        setPixel(dc, s + 1, L - 2, m_outlineColor);
      }
    }
  }
  pen.setColor(m_blackColor, 1);
  const auto keyColour = [&](int i) {
    return i >= 0 && i < m_keyCount && m_keyColors[i] != CLR_NONE ? m_keyColors[i] : m_whiteColor;
  };
  for (int i = 0; i < m_keyCount; ++i) {
    if (!isBlackKey(m_lowest + i)) continue;
    const int s = m_keyStart[i], e = m_keyEnd[i];
    brush.setColor(m_keyColors[i] != CLR_NONE ? m_keyColors[i] : m_blackColor);
    // Starts at 1 so that the outer frame stays visible above the black key.
    drawRectangle(dc, keyRect(s, 1, e + 1, B));
    if (detail) {
      // Along the keyboard the key below comes first horizontally, last vertically.
      setPixel(dc, s, B - 1, keyColour(m_vertical ? i + 1 : i - 1));
      // The two front corners of a black key get the colour of the white key next to them, which
      // rounds them too.
      setPixel(dc, e, B - 1, keyColour(m_vertical ? i - 1 : i + 1));
    }
  }
  if (markers) {
    // The marker of a black key lies on the key itself, that of a white key in front of the black
    // keys, where nothing covers it. With w = 10 and L = 100, B is 66, m is 2 and n is 30: black
    // markers run from 31 to 64 across the key, white ones from 68 to 97.
    const int m = roundToInt(0.2 * w), n = roundToInt(0.3 * L);
    pen.setColor(m_outlineColor, 1);
    brush.setColor(m_markerColor);
    for (int i = 0; i < m_keyCount; ++i) {
      if (!m_sounding[i]) continue;
      const int s = m_keyStart[i], e = m_keyEnd[i];
      if (isBlackKey(m_lowest + i)) drawRectangle(dc, keyRect(s + m, n + 1, e - m + 1, B - m));
      else drawRectangle(dc, keyRect(s + m + 1, B + m, e - m + 1, L - m - 1));
    }
  }
  brush.restore();
  pen.restore();
  if (m_labelColor != CLR_NONE) {
    CFont normal, bold;
    const CRect box = m_vertical ? CRect(0, 0, L - 1 - B, roundToInt(1.4 * w) - 1)
                                 : CRect(0, 0, roundToInt(1.4 * w) - 1, L - 1 - B);
    // Both fonts are fitted to the same sample text, so the labels have one size whatever their
    // octave number.
    createFittingFont(dc, &normal, box, "C8", nullptr, "Arial", 2 * w, FW_NORMAL, false, false, 0);
    createFittingFont(dc, &bold, box, "C8", nullptr, "Arial", 2 * w, FW_BOLD, true, false, 0);
    CBkModeSel bk(dc, TRANSPARENT);
    CTextColorSel color(dc, m_labelColor);
    CFontSel font(dc, &normal);
    // The last key gets no label, even if it is a C.
    for (int i = 0; i < m_keyCount - 1; ++i) {
      const int p = m_lowest + i;
      // Only C keys are labelled. Pitch 60 gives 60 / 12 - 1 = 4, so it is C4, shown in bold;
      // pitch 0 would be octave -1 and is skipped.
      if (pitchClass(p) != 0 || p / 12 - 1 < 0) continue;
      font.setFont(p == 60 ? &bold : &normal);
      drawTextCentered(dc, keyRect(m_keyStart[i] + 1, B, m_keyEnd[i] + 1, L - 1),
                       QStringLiteral("C%1").arg(p / 12 - 1));
    }
    font.restore();
    color.restore();
    bk.restore();
  }
}

// Finds the pitch at a point given relative to the same window position as the origin. Returns
// false outside the keyboard and on the last pixel of its front part, which belongs to the frame.
bool CClaviature::hitTest(int x, int y, int* pitch) const {
  const int dx = x - m_originX, dy = y - m_originY;
  const int along = m_vertical ? dy : dx, across = m_vertical ? dx : dy;
  if (along < 0 || along >= m_keyboardLength || across < 0 || across >= m_keyLength) return false;
  // In the front part only white keys count, with their real spans; further back each semitone has
  // a slot of equal width. With w = 10 and lowest pitch 60, position 18 is pitch 62 in front but
  // the black key 61 at the back.
  if (across >= m_blackKeyLength) {
    for (int i = 0; i < m_keyCount; ++i)
      if (!isBlackKey(m_lowest + i) && m_keyStart[i] <= along && along <= m_keyEnd[i]) {
        *pitch = m_lowest + i;
        return true;
      }
    return false;
  }
  *pitch = m_vertical ? m_highest - dy / m_keyWidth : m_lowest + dx / m_keyWidth;
  return *pitch >= m_lowest && *pitch <= m_highest;
}

// ---- sound ----

void CClaviature::startSoundMode(QWidget* host, int offsetX, int offsetY, QWidget* statusWindow,
                                 double standardPitch, int soundKind, CDirectSoundDevice* ds,
                                 double latency, double synthesisRate, CInstrDatabase* instrDB,
                                 const QString& instrumentName, double waveVolume,
                                 CMidiOutDevice* midi, int midiChannel, int midiInstrument,
                                 int midiVolume, bool configurable) {
  // Ends a running sound mode first, so that its notes are released on the old MIDI device and
  // channel before these are replaced.
  if (m_soundMode) stopSoundMode(true);
  const std::string prefix = "CClaviature::startSoundMode - ";
  if (!host) fatalError(prefix + "pWnd is NULL");
  // Written as a negated comparison so that NaN is refused too; the same holds for the wave
  // volume.
  if (!(standardPitch > 0)) fatalError(prefix + "Invalid std-pitch-frq");
  if (!ds) fatalError(prefix + "pDS is NULL");
  if (!instrDB) fatalError(prefix + "pInstrDB is NULL");
  if (!(waveVolume >= 0.0 && waveVolume <= 1.0)) fatalError(prefix + "Invalid wave volume");
  if (!midi) fatalError(prefix + "pMidi is NULL");
  if (midiChannel < 0 || midiChannel > 15) fatalError(prefix + "Invalid midi channel");
  if (midiInstrument < 0 || midiInstrument > 127) fatalError(prefix + "Invalid midi instrument");
  if (midiVolume < 0 || midiVolume > 127) fatalError(prefix + "Invalid midi volume");
  // Host, devices and database are not copied but used by later mouse events, so they must stay
  // alive as long as sound mode lasts.
  m_host = host;
  m_offsetX = offsetX;
  m_offsetY = offsetY;
  m_statusWindow = statusWindow;
  m_stdPitch = standardPitch;
  m_soundKind = soundKind;
  m_ds = ds;
  m_latency = latency;
  m_synthRate = synthesisRate;
  m_instrDB = instrDB;
  m_instrumentName = instrumentName;
  m_waveVolume = waveVolume;
  m_midi = midi;
  m_midiChannel = midiChannel;
  m_midiInstrument = midiInstrument;
  m_midiVolume = midiVolume;
  m_configurable = configurable;
  m_configHint.clear();
  m_configHintColor = CLR_NONE;
  m_heldKey = -1;
  // Cleared before releaseAllKeys(), which therefore sends no note to the new device.
  m_sounding.assign(m_keyCount, 0);
  releaseAllKeys();
  m_soundMode = true;
}

// Does nothing outside sound mode, so it may be called at any time. The notes are released while
// the sound settings still apply, and the repaint comes after the mode is off so that the markers
// disappear.
void CClaviature::stopSoundMode(bool repaint) {
  if (!m_soundMode) return;
  releaseAllKeys();
  capture(false);
  m_synth->stop();
  m_soundMode = false;
  if (repaint) paintNow();
}

void CClaviature::refresh(bool repaint) {
  if (!m_soundMode) return;
  releaseAllKeys();
  // With no key sounding this just stops the synthesizer.
  updateWaveSound(true);
  if (repaint) paintNow();
}

void CClaviature::changeStdPitchFrq(double frequency) {
  if (!m_soundMode) return;
  if (!(frequency > 0)) fatalError("CClaviature::changeStdPitchFrq - Invalid std-pitch-frq");
  // Only stored: a MIDI note gets the new tuning at the next keyOn(), the wave sound at its next
  // update.
  m_stdPitch = frequency;
}

void CClaviature::getSoundSettings(CClavSoundSettings& settings) const {
  // Outside sound mode the caller gets default settings, not those of the last run.
  settings = CClavSoundSettings();
  if (!m_soundMode) return;
  settings.stdPitchFrq = m_stdPitch;
  settings.soundKind = m_soundKind;
  settings.waveInstrName = m_instrumentName.toStdString();
  settings.waveVolume = m_waveVolume;
  settings.midiInstrument = m_midiInstrument;
  settings.midiVolume = m_midiVolume;
}

void CClaviature::setSoundSettings(const CClavSoundSettings& settings) {
  if (!m_soundMode || !m_configurable) return;
  // Ignored while a key sounds. If the kind changed from MIDI to wave in the meantime, keyOff()
  // would return early and the note would never end.
  if (std::find(m_sounding.begin(), m_sounding.end(), 1) != m_sounding.end()) return;
  m_stdPitch = settings.stdPitchFrq;
  m_soundKind = settings.soundKind;
  m_instrumentName = QString::fromStdString(settings.waveInstrName);
  m_waveVolume = settings.waveVolume;
  m_midiInstrument = settings.midiInstrument;
  m_midiVolume = settings.midiVolume;
}

void CClaviature::setConfigHint(const QString& text, COLORREF color) {
  if (!m_soundMode) return;
  m_configHint = text;
  m_configHintColor = color;
}

bool CClaviature::isSounding(int pitch) const {
  const int i = pitch - m_lowest;
  return m_soundMode && i >= 0 && i < m_keyCount && m_sounding[i] != 0;
}

bool CClaviature::hasWaveInstrument() const {
  return m_instrDB && m_instrDB->getInstrument(m_instrumentName.toStdString()) != nullptr;
}

bool CClaviature::playable(int pitch) const {
  if (pitch < m_lowest || pitch > m_highest) return false;
  // MIDI can play any pitch from 0 to 127, whatever wave instrument is chosen.
  if (m_soundKind == soundMidi) return pitch >= 0 && pitch <= 127;
  const CWaveInstrument* instr =
      m_instrDB ? m_instrDB->getInstrument(m_instrumentName.toStdString()) : nullptr;
  // Instrument keys count from pitch 21, so pitch 60 is key 39. A key value of 0 means that the
  // instrument cannot play this key.
  return instr && instr->getKeyValue(pitch - 21) != 0;
}

void CClaviature::keyOn(int key) {
  if (m_soundKind != soundMidi || m_midiVolume <= 0 || !m_midi) return;
  // Tuning and instrument are sent before each note, so changed settings take effect without
  // further steps. The tuning is in semitones relative to 440 Hz: 442 Hz gives 12 * log2(442 /
  // 440) = 0.0785.
  m_midi->sendFineTuning(m_midiChannel, 12.0 * std::log2(m_stdPitch / 440.0));
  m_midi->sendProgramChange(m_midiChannel, m_midiInstrument);
  m_midi->sendNote(m_midiChannel, m_lowest + key, m_midiVolume);
}

void CClaviature::keyOff(int key) {
  if (m_soundKind != soundMidi || !m_midi) return;
  // Volume 0 ends the note.
  m_midi->sendNote(m_midiChannel, m_lowest + key, 0);
}

// Ends the MIDI notes and clears the key states. The wave sound goes on until updateWaveSound() is
// called, so callers that need silence have to call that as well.
void CClaviature::releaseAllKeys() {
  for (int i = 0; i < int(m_sounding.size()); ++i)
    if (m_sounding[i]) keyOff(i);
  std::fill(m_sounding.begin(), m_sounding.end(), 0);
  m_heldKey = -1;
}

// Brings the synthesizer in line with m_sounding. True also covers MIDI and the case that no key
// sounds; false means that keys are marked but cannot be heard, whereupon callers that have just
// pressed keys release them all.
bool CClaviature::updateWaveSound(bool showErrors) {
  if (!m_soundMode || m_soundKind == soundMidi) return true;
  if (std::find(m_sounding.begin(), m_sounding.end(), 1) == m_sounding.end()) {
    m_synth->stop();
    return true;
  }
  const CWaveInstrument* instr =
      m_instrDB ? m_instrDB->getInstrument(m_instrumentName.toStdString()) : nullptr;
  if (!instr) {
    m_synth->stop();
    if (showErrors) showNoInstrument();
    return false;
  }
  const double offset = m_stdPitch == 440.0 ? 0.0 : 12.0 * std::log2(m_stdPitch / 440.0);
  CSampleAddition sum(m_keySpectrum->getFrqCount(), 1);
  CSpecSample key;
  for (int i = 0; i < m_keyCount; ++i) {
    const int p = m_lowest + i;
    // The instrument may lack a key that is still marked as sounding; such a key adds nothing to
    // the sum.
    if (!m_sounding[i] || instr->getKeyValue(p - 21) == 0) continue;
    instr->getKeySample(p - 21, offset, key);
    // The volume enters squared, so a setting of 0.5 scales the key by 0.25.
    sum.add(key, m_waveVolume * m_waveVolume);
  }
  sum.getSample(m_sum);
  // A running sound is given the new sum instead of being restarted, so keys can be added or
  // removed while it plays.
  if (m_synth->isPlaying()) {
    m_synth->changeSamples(&m_sum, nullptr, {});
    return true;
  }
  if (m_synth->play(m_ds, 0, m_keySpectrum.get(), m_latency, m_synthRate, 2, 1, &m_sum, {},
                    nullptr, 1))
    return true;
  if (showErrors) messageService().messageBox(m_synth->getError(), MB_OK | MB_ICONERROR, 0);
  return false;
}

// Replaces the set of sounding keys by the given pitches. Pitches that cannot be played are
// skipped and duplicates have no effect. An empty list silences the keyboard.
void CClaviature::playPitches(const std::vector<int>& pitches, bool repaint) {
  if (!m_soundMode) return;
  // The mouse no longer owns a key, so a later button release does not end one of these notes.
  m_heldKey = -1;
  const std::vector<int> old = m_sounding;
  std::fill(m_sounding.begin(), m_sounding.end(), 0);
  for (int p : pitches)
    if (playable(p)) m_sounding[p - m_lowest] = 1;
  bool changed = false;
  for (int i = 0; i < m_keyCount; ++i) {
    // Only differences reach the MIDI device: going from 60 and 64 to 64 and 67 ends 60 and starts
    // 67, while 64 sounds on.
    if (m_sounding[i] == old[i]) continue;
    changed = true;
    if (m_sounding[i]) keyOn(i);
    else keyOff(i);
  }
  if (!changed) return;
  // Errors are not shown here, as the call does not come from a mouse click; the keys are just
  // released.
  if (!updateWaveSound(false)) releaseAllKeys();
  if (repaint) paintNow();
}

void CClaviature::showNoInstrument() {
  std::string text =
      "Für diese Klaviatur ist im Moment kein oder kein gültiges Wave-Instrument gewählt.";
  if (m_configurable)
    text = "Für diese Klaviatur ist im Moment kein oder kein gültiges Wave-Instrument gewählt. "
           "Drücken Sie Umschalt + Maustaste, um die Klaviatur zu konfigurieren!";
  messageService().messageBox(text, MB_OK | MB_ICONERROR, 0);
}

void CClaviature::paintNow() {
  // Qt paints only from the paint handler: the host repaints the keyboard's
  // rectangle at once and draws the keyboard there.
  if (!m_host) return;
  // Width and height change places for a vertical keyboard, whose key length runs horizontally.
  const int w = m_vertical ? m_keyLength : m_keyboardLength;
  const int h = m_vertical ? m_keyboardLength : m_keyLength;
  m_host->repaint(QRect(m_offsetX + m_originX, m_offsetY + m_originY, w, h));
}

void CClaviature::capture(bool on) {
  if (on == m_captured) return;
  // The state is noted even if the mouse is not really grabbed, for instance with a hidden host,
  // so that calls with true and false stay paired.
  m_captured = on;
  if (!m_host || !m_host->isVisible() || QGuiApplication::platformName() == "offscreen") return;
  if (on) m_host->grabMouse();
  else m_host->releaseMouse();
}

bool CClaviature::keyAt(QPoint point, int* key) const {
  int pitch = 0;
  // The point is relative to the host. The offset leads to the area the keyboard is drawn in, and
  // hitTest() takes off the origin. *key is set only when the result is true.
  if (!hitTest(point.x() - m_offsetX, point.y() - m_offsetY, &pitch)) return false;
  *key = pitch - m_lowest;
  return true;
}

// Common last step of the mouse actions. If the wave sound fails, the keys are released before
// painting, so no marker shows on a silent key.
void CClaviature::afterChange() {
  if (!updateWaveSound(true)) releaseAllKeys();
  paintNow();
}

void CClaviature::OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point) {
  int key;
  if (!m_soundMode || !keyAt(point, &key)) return;
  if ((flags & Qt::ShiftModifier) && m_configurable) {
    configure();
    return;
  }
  if (m_soundKind == soundWave && !hasWaveInstrument()) {
    showNoInstrument();
    releaseAllKeys();
  } else if (playable(m_lowest + key)) {
    // A key left sounding with Ctrl may be pressed again; it then becomes the held key without a
    // second MIDI note.
    if (!m_sounding[key]) keyOn(key);
    m_sounding[key] = 1;
    m_heldKey = key;
  }
  afterChange();
  // Tested after afterChange(), because a failed wave sound has released the held key, and then
  // the mouse must not be captured.
  if (m_heldKey >= 0) capture(true);
}

void CClaviature::OnLButtonUp(Qt::KeyboardModifiers flags, QPoint) {
  if (!m_soundMode || m_heldKey < 0) return;
  capture(false);
  // With Ctrl the key sounds on after the button is released, which lets the user build up chords.
  // The right button silences them.
  if (!(flags & Qt::ControlModifier)) {
    keyOff(m_heldKey);
    m_sounding[m_heldKey] = 0;
  }
  m_heldKey = -1;
  afterChange();
}

void CClaviature::OnMouseMove(Qt::KeyboardModifiers flags, QPoint point) {
  int key;
  if (!m_soundMode || !keyAt(point, &key)) return;
  const int pitch = m_lowest + key;
  // The status text follows the mouse even when no key is held.
  if (m_statusWindow) {
    QString text = QStringLiteral("Ton = %1 (%2).")
                       .arg(pitch)
                       .arg(QString::fromStdString(getNoteName(pitch)));
    if (m_configurable)
      text += QStringLiteral("  Drücken Sie Umschalt + Maustaste, um die Klaviatur zu konfigurieren.");
    setWindowText(m_statusWindow, text);
  }
  // Dragging plays the keys passed over. On a key that cannot be played the old tone goes on, and
  // with Ctrl the keys already passed keep sounding.
  if (m_heldKey >= 0 && key != m_heldKey && playable(pitch)) {
    if (!(flags & Qt::ControlModifier)) {
      keyOff(m_heldKey);
      m_sounding[m_heldKey] = 0;
    }
    if (!m_sounding[key]) keyOn(key);
    m_sounding[key] = 1;
    m_heldKey = key;
    afterChange();
  }
}

void CClaviature::OnRButtonDown(Qt::KeyboardModifiers flags, QPoint point) {
  int key;
  // Ignored while the left button holds a key, so that the key is not taken away from under the
  // drag.
  if (!m_soundMode || !keyAt(point, &key) || m_heldKey >= 0) return;
  if ((flags & Qt::ShiftModifier) && m_configurable) {
    configure();
    return;
  }
  releaseAllKeys();
  updateWaveSound(true);
  paintNow();
}

// Ends the held key as a button release would, but without regard to Ctrl, since no modifier state
// is passed. Keys left sounding earlier stay.
void CClaviature::OnCancelMode() {
  if (!m_soundMode || m_heldKey < 0) return;
  capture(false);
  keyOff(m_heldKey);
  m_sounding[m_heldKey] = 0;
  m_heldKey = -1;
  afterChange();
}

void CClaviature::configure() {
  if (!m_soundMode) return;
  // All sound must end before the dialog opens: the dialog gets the same MIDI device and channel,
  // and a note still sounding could not be ended once the sound kind has changed.
  releaseAllKeys();
  updateWaveSound(true);
  paintNow();
  CClaviatureConfigDlg dlg(m_instrDB, m_midi, m_midiChannel, m_configHint, m_configHintColor,
                           m_host);
  dlg.m_frequency = roundToDecimals(m_stdPitch, 3);
  dlg.m_soundKind = m_soundKind;
  dlg.m_instrumentName = m_instrumentName;
  // The dialog works in whole percent, so accepting it can change a finer volume slightly: 0.756
  // is shown as 76 and comes back as 0.76. The pitch frequency is likewise rounded to three
  // decimals.
  dlg.m_waveVolumePercent = roundToInt(m_waveVolume * 100.0);
  dlg.m_midiInstrument = m_midiInstrument;
  dlg.m_midiVolume = m_midiVolume;
  // On cancel the settings keep their exact former values, without the rounding; the keys stay
  // released.
  if (dlg.exec() != QDialog::Accepted) return;
  m_stdPitch = dlg.m_frequency;
  m_soundKind = dlg.m_soundKind;
  m_instrumentName = dlg.m_instrumentName;
  m_waveVolume = dlg.m_waveVolumePercent * 0.01;
  m_midiInstrument = dlg.m_midiInstrument;
  m_midiVolume = dlg.m_midiVolume;
}
