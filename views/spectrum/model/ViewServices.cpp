// The window's recogniser, cognition and work spectra, and the recovery
// binding of its project.
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <mutex>

namespace {
// Carpet colours of the left and right channel: teal and orange.
constexpr COLORREF kLeftColour = 0x808000;
constexpr COLORREF kRightColour = 0x0080FF;
}  // namespace

bool CSpectrumViewModel::initToneRecog(std::string* error) {
  // While a worker enters tones the recogniser is the worker's.
  if (m_doc && m_doc->isEnteringTones()) return false;
  CToneTable* table = m_doc ? m_doc->toneTable() : nullptr;
  if (!m_doc || !m_doc->m_pSpectrum[0] || !m_doc->m_pToneCarpet || !table) {
    if (error) *error = "Das Projekt hat kein Spektrum.";
    return false;
  }
  CWaveSpectrum* left = m_doc->m_pSpectrum[0].get();
  CWaveSpectrum* right = m_doc->m_nNumChan == 2 ? m_doc->m_pSpectrum[1].get() : nullptr;
  // A project file may hold parts of different lengths; the recogniser
  // would end the program on them.
  const int n = left->getSampleCount();
  if ((right && (right->getSampleCount() != n || right->getFrqCount() != left->getFrqCount())) ||
      m_doc->m_pToneCarpet->getNumSamples() != n || table->getNumSamples() != n) {
    if (error)
      *error = "Fehler: Spektrum, Tonteppich und Tontabelle des Projekts passen nicht zueinander; die "
               "Tonerkennung ist nicht möglich.";
    return false;
  }
  if (!(m_doc->m_dStdPitch > 0.0) || m_doc->m_nPhaseCorrMode < 0 || m_doc->m_nPhaseCorrMode > 2) {
    if (error) *error = "Fehler: Ungültige Stimmung oder Phasenkorrektur; die Tonerkennung ist nicht möglich.";
    return false;
  }
  return m_toneRecog.init(left, right, m_doc->m_pToneCarpet.get(), table, m_doc->m_dStdPitch, 0,
                          m_doc->m_nPhaseCorrMode, m_doc->m_nPhaseCorrParam, kLeftColour, kRightColour, error);
}

bool CSpectrumViewModel::initToneCogn() {
  // The cognition ends the program on an empty beat list.
  if (!m_doc || m_doc->m_beatList.getNumBeats() == 0) return false;
  m_toneCogn.init(m_doc->m_notationConfig.key, m_doc->m_notationConfig.timeSignature, &m_doc->m_beatList,
                  &m_doc->m_chordSymbols, &m_doc->m_chordList, &m_toneRecog);
  return true;
}

void CSpectrumViewModel::initWorkSpectra(std::array<CWaveSpectrum, 2>* pair) const {
  if (!pair) pair = const_cast<std::array<CWaveSpectrum, 2>*>(&m_workSpectra);
  for (CWaveSpectrum& s : *pair) {
    s.setSampleCount(5);
    if (m_doc && m_doc->m_pSpectrum[0]) s.copyFormat(*m_doc->m_pSpectrum[0]);
  }
}

std::array<CWaveSpectrum, 2>& CSpectrumViewModel::readyWorkSpectra(std::array<CWaveSpectrum, 2>* work, int frqs) {
  std::array<CWaveSpectrum, 2>& ws = work ? *work : m_workSpectra;
  for (const CWaveSpectrum& w : ws)
    if (w.getFrqCount() != frqs || w.getSampleCount() < 1) {
      initWorkSpectra(&ws);
      break;
    }
  return ws;
}

void CSpectrumViewModel::initPlaySpectrum(CWaveSpectrum* spec) const {
  if (!spec) spec = const_cast<CWaveSpectrum*>(&m_playSpectrum);
  // A rate the options cannot hold plays at the default one.
  const int rate = m_toneSampleRate == 44100 || m_toneSampleRate == 11025 ? m_toneSampleRate : 22050;
  const int f = 44100 / rate;
  const int n = 4096 / f;
  spec->init(5, n / 2 + 1);
  spec->setFFTFrqs(44100 / f, n);
  spec->setWaveSampleRate(44100 / f);
  spec->setFFT(1);
  spec->setWindow(1, 2.0);
  spec->setPhaseTimeOffset(spec->getWindowDuration() / 2.0);
}

bool CSpectrumViewModel::releaseRestoreFileBinding(bool ask) {
  if (!m_doc || !m_doc->m_bContentOutside) return false;
  if (ask &&
      AfxMessageBox("Die gewünschte Änderung erfordert das Aufheben der Bindung zur Wiederherstellungsdatei. "
                    "Dadurch wird in Zukunft der komplette Spektruminhalt und Tonteppich direkt in der "
                    "Projektdatei (*.fspec-Datei) gespeichert, wodurch diese sehr groß werden kann.\n\n"
                    "Das Aufheben der Bindung kann nicht mehr rückgängig gemacht werden (es sei denn, Sie "
                    "speichern das aktuelle Spektrumprojekt nicht ab).\n\nMöchten Sie fortfahren?",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  notifyDocViews(m_doc);
  docUndoCache().announceChange(m_doc);
  docUndoCache().clearDoc(m_doc);
  // Without the binding every column counts as computed: the columns the
  // project does not use (deleted, or never taken over from the cache)
  // must be empty, or they would show and be saved.
  bool cleared = false;
  if (CToneCarpet* carpet = m_doc->m_pToneCarpet.get()) {
    std::lock_guard<std::recursive_mutex> lock(m_doc->m_lock);
    for (int s = 0; s < carpet->getNumSamples(); ++s) {
      if (m_doc->isCarpetComputed(s) || carpet->getSample(s).getNumPitches() == 0) continue;
      carpet->getSample(s).clear();
      cleared = true;
    }
  }
  m_doc->m_bContentOutside = 0;
  m_doc->setModified();
  m_doc->UpdateAllViews(nullptr, cleared ? 47 : 15);
  return true;
}

std::string CSpectrumViewModel::appendRecoveryDeletedNote(const std::string& text, bool released) {
  return released ? text + " (Wiederherstellung bleibt gelöscht!)" : text;
}

void CSpectrumViewModel::updateOvertoneLines() {
  if (m_newToneState < 0) return;
  m_newToneLines.clear();
  if (m_newToneRow < 0 || m_newToneRow >= kPitchRows || !initToneRecog()) return;
  const int last = m_toneRecog.getNumSamples() - 1;
  if (m_newToneAnchor < 0 || m_newToneAnchor > last) return;
  const int left = m_newToneStart < 0 ? -1 : std::clamp(m_newToneStart, 0, m_newToneAnchor);
  const int right = m_newToneEnd < 0 ? -1 : std::clamp(m_newToneEnd, m_newToneAnchor, last);
  m_toneRecog.buildOTLines(m_newToneAnchor, left, right, m_newToneRow, false, m_newToneLines);
}
