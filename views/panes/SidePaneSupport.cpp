/*
 * Sound and drawing helpers for the side panes. CPaneKeyboardSound holds settings and standard
 * pitch back while the keyboard has no sound, hands them over at the start and takes them back at
 * the stop, so settings() answers at any time. The column tones are built as a pool of sine waves
 * by makeColumnTone and played to their end by playPaneTone.
 */
#include "views/panes/SidePaneSupport.h"

#include "app/Rahmen.h"
#include "audio/PitchMath.h"
#include "audio/SoundServices.h"
#include "audio/WavePool.h"
#include "audio/WavePoolPlayer.h"
#include "audio/ui/Claviature.h"
#include "framework/ui/GdiTools.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumPane.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QPainter>

namespace {
// The sound a pane keyboard starts with.
constexpr int kStartSoundKind = CClaviature::soundWave;
const char* const kStartInstrument = "Klavier [Std]";
}  // namespace

void startPaneKeyboardSound(CClaviature& clav, QWidget* host) {
  CRahmen* frame = mainFrame();
  CSoundServices* sound = frame ? frame->soundServices() : nullptr;
  if (!frame || !sound) return;
  // Of the values passed below, the block rate comes to 44100 / 819.2, about 53.8 per second, and
  // a MIDI channel outside 0 to 15 is clamped, so 20 becomes 15.
  const CSoundOptions& o = frame->config().sound;
  // Five blocks per window length of the instruments' 4096-point spectra.
  clav.startSoundMode(host, 0, 0, paneStatusWindow(), 440.0, kStartSoundKind, &sound->getSoundDevice(),
                      o.m_nKeyboardLatency * 0.001, 44100.0 / (4096 * 0.2), &frame->instrumentDb(),
                      QString::fromUtf8(kStartInstrument), 0.4, &sound->getMidiDevice(),
                      std::clamp(o.m_nMidiChannel, 0, 15), 0, 80, true);
  clav.setConfigHint(QStringLiteral("Nur für Klaviatur!"), RGB(192, 0, 32));
}

// Runs once: later calls return at the flag, even if the first found no sound device.
void CPaneKeyboardSound::start(QWidget* host) {
  if (m_started) return;
  m_started = true;
  startPaneKeyboardSound(m_clav, host);
  // Without sound the keyboard keeps the settings it was given for the
  // window record.
  if (!m_clav.isSoundMode()) return;
  if (m_settings) m_clav.setSoundSettings(*m_settings);
  // The pitch follows the settings because they carry a pitch of their own, which a separately set
  // one must override.
  if (m_stdPitch) m_clav.changeStdPitchFrq(*m_stdPitch);
  m_settings.reset();
  m_stdPitch.reset();
}

void CPaneKeyboardSound::stop() {
  // Set here too, so that a start after the stop does nothing.
  m_started = true;
  if (!m_clav.isSoundMode()) return;
  CClavSoundSettings s;
  m_clav.getSoundSettings(s);
  // Kept so that settings() still reports the last state once the sound is gone. It includes the
  // pitch, so a pending one is dropped.
  m_settings = s;
  m_stdPitch.reset();
  m_clav.stopSoundMode(false);
}

void CPaneKeyboardSound::setSettings(const CClavSoundSettings& s) {
  if (m_started && m_clav.isSoundMode()) return m_clav.setSoundSettings(s);
  m_settings = s;
  // The new settings bring their own pitch; an older pending one would otherwise override it.
  m_stdPitch.reset();
}

void CPaneKeyboardSound::setStdPitch(double hz) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(hz > 0)) return;
  if (m_started && m_clav.isSoundMode()) return m_clav.changeStdPitchFrq(hz);
  m_stdPitch = hz;
}

// Asks the keyboard while it sounds, otherwise puts the answer together from the pending values in
// the order start() applies them: settings first, then the pitch.
CClavSoundSettings CPaneKeyboardSound::settings() const {
  CClavSoundSettings s;
  if (m_started && m_clav.isSoundMode()) {
    m_clav.getSoundSettings(s);
    return s;
  }
  if (m_settings) {
    s = *m_settings;
  } else {
    // What the start will give.
    s.soundKind = kStartSoundKind;
    s.waveInstrName = kStartInstrument;
  }
  if (m_stdPitch) s.stdPitchFrq = *m_stdPitch;
  return s;
}

void drawPaneStripFrame(QPainter& p, const CSpektrumPane& pane, const CSpektrumAnsicht* view) {
  CButtonPoolWnd* strip = pane.switchStrip();
  if (!strip || !view || !view->model().m_showSwitchStrips) return;
  CRect r;
  COLORREF c = 0;
  strip->GetLayout(r, c);
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(toQColor(c));
  p.setBrush(Qt::NoBrush);
  // The rectangle lies one pixel outside the strip, so the pane has to draw it; the - 1 allows for
  // the extra pixel drawRect covers.
  p.drawRect(r.left, r.top, r.width() - 1, r.height() - 1);
  p.restore();
}

std::unique_ptr<CWavePool> makeColumnTone(const COTStructure& s, int n, double frequency, int level) {
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(44100);
  pool->setSize(22050);
  pool->zeroAll();
  // An n from 1 to 16 gives that harmonic alone: n = 3 at 220 Hz sounds at 660 Hz, and level 50
  // gives the amplitude 0.5 * 0.5 = 0.25. Any other n mixes all sixteen with the column's own
  // amplitudes, and level is not used.
  if (n >= 1 && n <= 16) {
    const double a = (level / 100.0) * (level / 100.0);
    pool->addSignal(waveSine, n * frequency, a, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  } else {
    for (int k = 1; k <= 16; ++k) {
      const double a = s[k - 1];
      if (a > 0.0) pool->addSignal(waveSine, k * frequency, a, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    }
  }
  return pool;
}

int paneToneLevel() {
  CRahmen* frame = mainFrame();
  return frame ? frame->config().sound.m_nToneVolume : 20;
}

void playPaneTone(QWidget*, const CWavePool& pool) {
  CRahmen* frame = mainFrame();
  // Without a main frame the global sound services are used; a frame that has none leads to the
  // message below.
  CSoundServices* sound = frame ? frame->soundServices() : &theSoundServices();
  CWaitCursor wait;
  CWavePoolPlayer player;
  if (!sound || !player.playStereo(&sound->getSoundDevice(), 0, &pool, nullptr, 0, nullptr)) {
    AfxMessageBox(sound ? player.getError() : std::string("Fehler: Kein Sound-Gerät vorhanden."),
                  MB_OK | MB_ICONERROR);
    return;
  }
  // Blocks until the tone has ended, as the local player and the caller's pool are needed until
  // then.
  player.waitUntilStopped();
}
