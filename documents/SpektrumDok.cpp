/*
 * Sets up, opens, saves and closes a project and carries out the operations that touch several of
 * its parts: spectra, tone carpet, tone table, voices, boxes, beats and chords. When
 * m_bContentOutside is set, flags per sample and a file time track what has changed and what the
 * carpet's cache file holds. Changes that arise while the base class loads or saves are noted in
 * m_bModifyAfterLoad and m_bModifyAfterSave and turned into the modified state afterwards. The
 * beat list has to be calculated before the chord list, which is built on it.
 */
#include "documents/SpektrumDok.h"

#include "analysis/BeatRecog.h"
#include "analysis/ToneCognVoice.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "framework/DocHelpers.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/OutOfMemory.h"
#include "platform/Archive.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "recognition/RecogProfDatabase.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

std::string toLower(std::string s) {
  // std::tolower is undefined for negative values, hence the cast. The conversion goes byte by
  // byte, so multi-byte characters are not folded as a whole.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

FILETIME nowFileTime() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  // Splits the count into whole seconds and the remaining nanoseconds: 1500000000 becomes 1 and
  // 500000000.
  return fileTimeFromUnix(ns / 1000000000LL, ns % 1000000000LL);
}

// Replaces the first %s and nothing else. The argument is not scanned, so a path with a percent
// sign comes through unchanged, and a text without %s is returned as it is.
std::string formatPath(const char* fmt, const std::string& arg) {
  const std::string f = fmt;
  const size_t pos = f.find("%s");
  return pos == std::string::npos ? f : f.substr(0, pos) + arg + f.substr(pos + 2);
}

// resetVoices indexes both tables by voice number, so kVoices must not exceed their 14 entries.
constexpr uint32_t kPreset0Colours[14] = {0x808080, 0x0000FF, 0x00C800, 0xFF0000, 0xFF00FF, 0xC8C800, 0x0080FF,
                                          0x00C8C8, 0xBE0046, 0xC88000, 0x400080, 0x6464C8, 0x404080, 0x004BC8};
constexpr uint32_t kPreset1Colours[14] = {0x808080, 0x0000FF, 0xFF00FF, 0x0080FF, 0x00C800, 0x808000, 0x008080,
                                          0xC88000, 0x400080, 0x6464C8, 0x404080, 0x004BC8, 0xFF0000, 0xBE0046};

}  // namespace

CSpektrumDok::CSpektrumDok()
    : m_freqBoxes(kProfiles, BoxLists(kBoxLists)),
      m_toneBoxes(kProfiles, BoxLists(kBoxLists)),
      m_rhythmCurves(kRhythmCurves),
      m_voices(kVoices),
      m_profileNames(kProfiles) {
  m_pSpectrum[0] = std::make_unique<CWaveSpectrum>();
  m_pSpectrum[1] = std::make_unique<CWaveSpectrum>();
  m_pToneCarpet = std::make_unique<CToneCarpet>();
  m_pToneTable = std::make_unique<CToneTable>();
  m_barLineAutoConf.adaptToSound = 0;
  // The undo cache knows the document by its address; the destructor has to take it out again.
  docUndoCache().registerDoc(this, docOptions().projectUndoInFiles);
}

CSpektrumDok::~CSpektrumDok() { docUndoCache().unregisterDoc(this); }

// Channel 0 stands for the whole document, so both spectra, the carpet and the tone table need the
// same number of samples.
int CSpektrumDok::getNumSamples() const { return m_pSpectrum[0]->getSampleCount(); }

// A counter instead of a flag lets these guards nest. The destructor lowers just m_bEnteringTones;
// m_nToneEnterings keeps its new value, so two readings show whether an entry began in between.
CSpektrumDok::CEnteringTones::CEnteringTones(CSpektrumDok& doc) : m_doc(doc) {
  ++m_doc.m_bEnteringTones;
  ++m_doc.m_nToneEnterings;
}

CSpektrumDok::CEnteringTones::~CEnteringTones() { --m_doc.m_bEnteringTones; }

bool CSpektrumDok::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  m_dStdPitch = 440.0;
  m_nNumChan = 2;
  m_nSeparationPending = 0;
  m_nPhaseCorrMode = 2;
  m_nPhaseCorrParam = 1;
  // If encoding 0.01 rounds down, the next code is taken so that the level does not start below
  // 0.01. Code 255 has no successor, and adding 1 would wrap to 0.
  const uint8_t code = encodeLevel(0.01) < 255 && decodeLevel(encodeLevel(0.01)) < 0.01
                           ? static_cast<uint8_t>(encodeLevel(0.01) + 1)
                           : encodeLevel(0.01);
  for (int c = 0; c < 2; ++c) {
    CWaveSpectrum& spec = *m_pSpectrum[c];
    // Lines at bins 50, 100, 150 and so on in the first channel and 60, 120, 180 in the second, so
    // the two differ except at common multiples such as 300. Bin 0 stays untouched.
    const int step = c == 0 ? 50 : 60;
    for (int s = 0; s < spec.getSampleCount(); ++s) {
      CSpecSample& sample = spec.getSample(s);
      for (int f = step; f < sample.getSize(); f += step) sample[f].amplCode = code;
    }
    // Without samples the range below would be 0..-1.
    if (spec.getSampleCount() > 0) {
      spec.setSampleTimes(0, spec.getSampleCount() - 1);
      spec.correctAllPhases(m_nPhaseCorrMode, m_nPhaseCorrParam);
    }
  }
  m_pToneCarpet->setNumChan(2);
  m_pToneCarpet->setNumSamples(getNumSamples());
  m_pToneTable->setNumSamples(getNumSamples());
  resetVoices(0);
  m_profileNames[0] = "[Ist-Zustand]";
  for (int i = 1; i < kProfiles; ++i) m_profileNames[static_cast<size_t>(i)] = "Profil " + std::to_string(i + 1);
  m_nAssistScript = docOptions().assistScript;
  m_bAssistExpress = 0;
  m_nAssistStep = docOptions().assistDefaultStep(m_nAssistScript);
  m_bAssistStepWnd = 0;
  clearFileTime(&m_timeStamp);
  m_bContentOutside = 0;
  // The order matters: the chord list reads the beat list just calculated.
  calcBeatList();
  calcChordList();
  return true;
}

bool CSpektrumDok::OnOpenDocument(const std::string& path) {
  m_nSetupMode = 4;
  m_strFilePath = path;
  {
    // The block ends this file object's life before the base class opens the same path. Checking
    // here first gives an unreadable or empty file its own message.
    CDiskFile file;
    if (!file.open(path, CDiskFile::modeRead)) {
      AfxMessageBox("Fehler: Datei nicht lesbar.", MB_ICONERROR);
      return false;
    }
    if (file.getLength() == 0) {
      AfxMessageBox("Fehler: Datei enthält keinen Inhalt.", MB_ICONERROR);
      return false;
    }
  }
  if (!CDocument::OnOpenDocument(path)) return false;
  // A project without spectrum content leaves every view nothing to index.
  if (getNumSamples() <= 0 || m_pSpectrum[0]->getFrqCount() <= 0) {
    AfxMessageBox("Fehler: Das Spektrum der Datei ist leer.", MB_ICONERROR);
    return false;
  }
  if (docOptions().restoreViewLayouts && !m_windowRecords.empty()) m_nWindowRecord = 0;
  // Repairs made while loading set just this flag. Marking the document after the base class has
  // finished means that a reset of the modified state during opening cannot undo it.
  if (m_bModifyAfterLoad) {
    SetModifiedFlag(true);
    m_bModifyAfterLoad = 0;
  }
  return true;
}

// Rebuilds the records from the views open now, in their order; views that do not implement
// CSpektrumWindowOwner are skipped.
void CSpektrumDok::fillWindowRecords() {
  m_windowRecords.clear();
  for (CView* view : getViews()) {
    if (auto* owner = dynamic_cast<CSpektrumWindowOwner*>(view)) {
      m_windowRecords.emplace_back();
      owner->saveWindowLayout(m_windowRecords.back());
    }
  }
}

bool CSpektrumDok::OnSaveDocument(const std::string& path) {
  m_strFilePath = path;
  // Kept so that a failed save can put it back.
  const FILETIME previous = m_timeStamp;
  const FILETIME now = nowFileTime();
  bool hint = false;
  if (m_bContentOutside) {
    // Mode 0 gives the hint on each save, mode 2 on "save as" or once enough time has passed since
    // the stored time stamp; other modes give none. With saveHintHours = 2 the limit is 7200
    // seconds.
    const int mode = docOptions().saveHintMode;
    if (mode == 0) {
      hint = true;
    } else if (mode == 2) {
      const double elapsed = fileTimeToSeconds(&now) - fileTimeToSeconds(&m_timeStamp);
      hint = m_bSaveAs || elapsed >= docOptions().saveHintHours * 3600.0;
    }
    if (hint) m_timeStamp = now;
  }
  // Has to run before the base class writes the document, so that the records match the windows as
  // they are at this save.
  fillWindowRecords();
  const bool ok = CDocument::OnSaveDocument(path);
  // storeCarpetCache sets this in mode 0 when the carpet could not be stored. The project then
  // stays modified even though the save itself may have succeeded.
  if (m_bModifyAfterSave) {
    SetModifiedFlag(true);
    m_bModifyAfterSave = 0;
  }
  if (hint) {
    if (!ok) {
      // Without this the next elapsed time would count from a save that never took place.
      m_timeStamp = previous;
    } else if (docOptions().showSaveHint) {
      docOptions().showSaveHint(std::filesystem::path(path).filename().string(), m_recoverySource.m_strFileName,
                                m_strRecoveryPath);
    }
  }
  return ok;
}

void CSpektrumDok::OnCloseDocument() {
  // Comes before the base call because closing a document in MFC may delete it; no member should
  // be used after that call.
  if (docOptions().closeAssistWnd) docOptions().closeAssistWnd();
  CDocument::OnCloseDocument();
}

bool CSpektrumDok::DoSave(const std::string& path, bool replace) {
  // An empty path means "save as". OnSaveDocument reads the flag to give the hint regardless of
  // the elapsed time in mode 2.
  m_bSaveAs = path.empty() ? 1 : 0;
  return doSaveDocument(this, path, replace, m_strSuggestedName, m_strSuggestedFolder);
}

// ---- Operations -------------------------------------------------------------

uint16_t CSpektrumDok::scaledDoubleToU16(double v) { return encodeRange16(3, v); }

// The recorded sound keeps its frequency, so its pitch relative to the new standard moves the
// opposite way. Doubling the standard pitch gives a shift of 12, and a stored pitch of 60 becomes
// 48. Both pitches must be greater than 0 because of the ratio.
void CSpektrumDok::setTuning(double newPitch) {
  // Saved before the member is overwritten, since the boxes at the end need the old and the new
  // pitch.
  const double oldPitch = m_dStdPitch;
  const double ratio = newPitch / oldPitch;
  m_dStdPitch = newPitch;
  const double shift = frqFactorToSemitones(ratio);
  CToneTable& table = *m_pToneTable;
  for (int s = 0; s < table.getNumSamples(); ++s) {
    for (CTableTone& cell : table.getSample(s).cells) {
      if (!cell.note) continue;
      for (int k = 0; k < CTableTone::numProfiles; ++k) {
        // A profile without a wave, or whose first level decodes below 0, keeps its pitch code.
        if (!cell.note->hasWave[k] || decodeLevel(cell.levelCodes[k][0]) < 0.0) continue;
        cell.pitchCodes[k] = scaledDoubleToU16(decodeRange16(3, cell.pitchCodes[k]) - shift);
      }
    }
  }
  for (BoxLists& profile : m_toneBoxes)
    for (auto& list : profile)
      for (CSpecBoxHandle& h : list) h.retune(oldPitch, newPitch);
}

void CSpektrumDok::resetVoices(int preset) {
  const int reserved = docOptions().reservedMidiChannel;
  // Runs upwards and skips channel 9, the drum channel in General MIDI, and the reserved one. With
  // 3 reserved the voices get 0, 1, 2, 4 to 8, then 10 onwards; 14 of the 16 channels remain.
  int channel = 0;
  for (int i = 0; i < kVoices; ++i) {
    CSpektrumVoice& v = m_voices[static_cast<size_t>(i)];
    v.name = i == 0 ? "[Standardstimme]" : "";
    v.colour = static_cast<int32_t>(preset == 1 ? kPreset1Colours[i] : kPreset0Colours[i]);
    while (channel == 9 || channel == reserved) ++channel;
    v.midiChannel = channel++;
    int type = -1;
    bool first = false;
    if (preset == 0) {
      if (i == 1) {
        type = 0;
        v.name = "Klavier, rechts";
      } else if (i == 2) {
        type = 1;
        v.name = "Klavier, links";
      }
    } else {
      // Voice 0 has no type, voices 1 to 3 are type 0, 4 to 11 type 1 and the rest type 2.
      type = i == 0 ? -1 : i <= 3 ? 0 : i <= 11 ? 1 : 2;
      first = i == 1 || i == 4 || i == 12;
      // The other voices keep an empty name, which the channel methods below treat as a voice not
      // in use.
      if (i == 1 || i == 4 || i == 5 || i == 12) v.name = CToneCognVoice::getTypeString(type, false);
      if (i == 4) v.name += " 1";
      if (i == 5) v.name += " 2";
    }
    // Comes last because resetVoice keeps the name, colour and channel set above and replaces the
    // rest.
    resetVoice(i, preset, type, first);
  }
}

void CSpektrumDok::resetVoice(int index, int preset, int type, bool firstOfType) {
  CSpektrumVoice& v = m_voices[static_cast<size_t>(index)];
  const std::string name = v.name;
  const int32_t colour = v.colour, channel = v.midiChannel;
  // Assigning a fresh voice also resets the fields not listed below, such as the notation; the
  // three saved values are put back right after.
  v = CSpektrumVoice();
  v.name = name;
  v.colour = colour;
  v.midiChannel = channel;
  if (index != 0) v.profile.reset(docVoiceRecog());
  v.displayMode = 2;
  v.waveSoundOn = 1;
  v.waveVolume = 1.0;
  v.soundKind = 1;
  v.soundComplete = 0;
  v.instrument = "Klavier [Std]";
  v.pitchSource = 0;
  v.midiOn = 1;
  v.midiVolume = 80;
  v.midiProgram = 0;
  v.pan = 64;
  v.midiPitchShift = 0;
  v.waveAsMidi = 0;
  v.modulateVolume = 0;
  v.modulatePitch = 1;
  // The standard voice takes none of the settings that depend on preset and type.
  if (index == 0) return;
  if (preset == 1) {
    if (type == 0) {
      v.waveSoundOn = 0;
      v.soundComplete = 1;
      v.midiOn = 1;
      v.midiVolume = 110;
      v.midiProgram = firstOfType ? 56 : 73;
      v.waveAsMidi = firstOfType ? 1 : 0;
      v.notation.display.triplets = 0;
    } else if (type == 1) {
      v.midiVolume = firstOfType ? 80 : 60;
      v.midiProgram = firstOfType ? 0 : 48;
    } else if (type == 2) {
      v.notation.clef.type = CMusicClef::bass;
    }
  } else if (type == 0 || type == 1) {
    CRecogProfDatabase* db = docOptions().recogProfiles;
    // Without a database, or if the name is not found, the profile reset above stays in place.
    if (db) {
      if (CVoiceRecogProfile* p = db->findProfile(type == 0 ? "Klavier, rechts [Std]" : "Klavier, links [Std]"))
        v.profile = *p;
    }
    if (type == 0) v.notation.barLinesThrough = 1;
    else v.notation.clef.type = CMusicClef::bass;
  }
}

// Voices without a name do not block a channel. The voice keeps its present channel if no other
// named voice uses it and it is neither 9 nor reserved; otherwise it takes the lowest free one. If
// none is free, it stays as it is.
void CSpektrumDok::assignFreeMidiChannel(int index) {
  bool used[16] = {};
  for (int i = 0; i < kVoices; ++i) {
    const CSpektrumVoice& v = m_voices[static_cast<size_t>(i)];
    if (i != index && !v.name.empty() && v.midiChannel >= 0 && v.midiChannel < 16) used[v.midiChannel] = true;
  }
  used[9] = true;
  const int reserved = docOptions().reservedMidiChannel;
  if (reserved >= 0 && reserved < 16) used[reserved] = true;
  CSpektrumVoice& v = m_voices[static_cast<size_t>(index)];
  // A channel outside 0..15 counts as taken.
  if (v.midiChannel >= 0 && v.midiChannel < 16 && !used[v.midiChannel]) return;
  for (int c = 0; c < 16; ++c) {
    if (!used[c]) {
      v.midiChannel = c;
      return;
    }
  }
}

// Moves named voices whose channel is shared, reserved or invalid, with a message for each. Of two
// voices sharing a channel the earlier one moves: if voices 1 and 4 both use channel 2, voice 1
// gets a free one, and voice 4 then has no partner and stays.
bool CSpektrumDok::repairMidiChannels() {
  const int reserved = docOptions().reservedMidiChannel;
  bool moved = false;
  for (int i = 0; i < kVoices; ++i) {
    CSpektrumVoice& v = m_voices[static_cast<size_t>(i)];
    if (v.name.empty()) continue;
    int partner = -1;
    for (int j = 0; j < kVoices && partner < 0; ++j)
      if (j != i && !m_voices[static_cast<size_t>(j)].name.empty() &&
          m_voices[static_cast<size_t>(j)].midiChannel == v.midiChannel)
        partner = j;
    std::string notice;
    if (partner >= 0) {
      notice = "Hinweis: Die Stimme '" + v.name + "' in der geladenen Datei verwendet denselben Midi-Kanal wie Stimme '" +
               m_voices[static_cast<size_t>(partner)].name +
               "' und wird deshalb auf einen unbenutzten Midi-Kanal umgesetzt.\n\nDer Midi-Kanal ist einstellbar im "
               "Dialog 'Stimmen'.";
    } else if (v.midiChannel == reserved) {
      notice = "Hinweis: Die Stimme '" + v.name +
               "' in der geladenen Datei verwendet denselben Midi-Kanal, der bereits als allgemeiner Midi-Kanal "
               "reserviert ist, und wird deshalb auf einen unbenutzten Midi-Kanal umgesetzt.\n\nDer Midi-Kanal der "
               "Stimmen ist einstellbar im Dialog 'Stimmen'. Der allgemeine Midi-Kanal ist einstellbar unter 'Extras / "
               "Optionen / Sound'.";
    } else if (v.midiChannel == 9 || v.midiChannel < 0 || v.midiChannel > 15) {
      // Channel 10 is the drums', and channels outside 0..15 do not exist.
      notice = "Hinweis: Die Stimme '" + v.name +
               "' in der geladenen Datei verwendet einen ungültigen Midi-Kanal und wird deshalb auf einen "
               "unbenutzten Midi-Kanal umgesetzt.\n\nDer Midi-Kanal ist einstellbar im Dialog 'Stimmen'.";
    } else {
      continue;
    }
    AfxMessageBox(notice, MB_ICONINFORMATION);
    // Built anew for each voice because earlier turns may have taken channels. The voice's own
    // channel counts as used too, so it cannot be chosen again.
    bool used[16] = {};
    used[9] = true;
    if (reserved >= 0 && reserved < 16) used[reserved] = true;
    for (const CSpektrumVoice& w : m_voices)
      if (!w.name.empty() && w.midiChannel >= 0 && w.midiChannel < 16) used[w.midiChannel] = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[c]) {
        v.midiChannel = c;
        break;
      }
    }
    moved = true;
    // This just notes the change; OnOpenDocument marks the document once loading is over.
    m_bModifyAfterLoad = 1;
  }
  return moved;
}

// Multiplies the curves switched on in soundFeatures, point by point: 0.5 and 0.8 give 0.4. With
// none switched on, the weights stay at 1. The first curve sets the length; points beyond it are
// ignored, and a shorter curve leaves the remaining weights unchanged.
void CSpektrumDok::calcSegmentWeights(std::vector<double>& out) const {
  out.assign(m_rhythmCurves.empty() ? 0 : m_rhythmCurves[0].size(), 1.0);
  for (size_t c = 0; c < m_rhythmCurves.size(); ++c) {
    if (c >= m_barLineAutoConf.soundFeatures.size() || !m_barLineAutoConf.soundFeatures[c]) continue;
    const auto& curve = m_rhythmCurves[c];
    for (size_t j = 0; j < out.size() && j < curve.size(); ++j) out[j] *= curve[j];
  }
}

void CSpektrumDok::calcBeatList() {
  const CTimeSignature& ts = m_notationConfig.timeSignature;
  // Just the value 1 fits the beats to the sound; otherwise they follow from the fixed bar lines
  // and the time signature. The percentages become factors, so 10 gives 1.1.
  if (m_barLineAutoConf.adaptToSound == 1) {
    CWaitCursor wait;
    std::vector<double> weights;
    calcSegmentWeights(weights);
    m_beatList.calcBeats(getNumSamples(), ts, m_fixedBarLines, weights, 1.1, &CBeatRecog::distFunc1,
                         1 + m_barLineAutoConf.maxTempoChangeBars / 100.0,
                         1 + m_barLineAutoConf.maxTempoChangeFixed / 100.0, 80);
  } else {
    m_beatList.calcFromBarLines(getNumSamples(), ts, m_fixedBarLines);
  }
}

void CSpektrumDok::calcChordList() {
  m_chordList.calc(&m_beatList, getNumSamples(), m_notationConfig.timeSignature, 2, m_chordSymbols);
}

// Returns the index at which a bar line at s keeps the list sorted, or -1 if one lies too close.
// Relies on the list being sorted by sample, so checking the two neighbours is enough.
int CSpektrumDok::findBarLineInsertPos(int s) const {
  const auto it = std::lower_bound(m_fixedBarLines.begin(), m_fixedBarLines.end(), s,
                                   [](const CFixedBarLine& b, int v) { return b.sample < v; });
  const int k = static_cast<int>(it - m_fixedBarLines.begin());
  const int count = static_cast<int>(m_fixedBarLines.size());
  // With a sample period of 0.01 the distance is 10 samples. For lines at 100 and 200, s = 150
  // gives 1, while s = 195 gives -1.
  const int t = static_cast<int>(std::lround(0.1 / m_pSpectrum[0]->getSamplePeriod()));
  if (k > 0 && std::abs(s - m_fixedBarLines[static_cast<size_t>(k - 1)].sample) <= t) return -1;
  if (k < count && std::abs(s - m_fixedBarLines[static_cast<size_t>(k)].sample) <= t) return -1;
  return k;
}

// Both ranges include their ends, and -1 for both ends means the whole range. The document is
// marked as modified in any case, the samples just when the content lies outside the project.
void CSpektrumDok::markChangedSamples(int c0, int c1, int s0, int s1) {
  setModified();
  if (!m_bContentOutside) return;
  if (c0 == -1 && c1 == -1) {
    c0 = 0;
    c1 = m_nNumChan - 1;
  }
  c0 = std::max(c0, 0);
  c1 = std::min(c1, 1);
  for (int c = c0; c <= c1; ++c) {
    auto& flags = m_changedSamples[c];
    int a = s0, b = s1;
    if (a == -1 && b == -1) {
      a = 0;
      b = static_cast<int>(flags.size()) - 1;
    }
    a = std::max(a, 0);
    // Ranges reaching past the flags are cut: 90..150 with 100 flags marks 90..99. A range that is
    // empty after cutting marks nothing.
    b = std::min(b, static_cast<int>(flags.size()) - 1);
    for (int s = a; s <= b; ++s) flags[static_cast<size_t>(s)] = 1;
  }
}

int CSpektrumDok::getExampleSongIndex() const {
  if (!m_bContentOutside) return -1;
  const std::string name = toLower(m_recoverySource.m_strFileName);
  for (int i = 0; i < 2; ++i)
    if (name == toLower(docOptions().exampleSongs[i])) return i;
  return -1;
}

bool CSpektrumDok::isCarpetComputed(int s) const {
  // This answer does not look at s, so an index out of range also counts as computed. With content
  // outside, such an index counts as not computed.
  if (!m_bContentOutside) return true;
  // The carpet workers set the flags while the views paint.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return s >= 0 && s < static_cast<int>(m_carpetComputed.size()) && m_carpetComputed[static_cast<size_t>(s)] != 0;
}

// Collects the runs of samples whose computed and cached flags differ, as matching start and end
// lists with inclusive ends. Flags missing from a shorter list count as 0.
void CSpektrumDok::updateCarpetSegments() {
  if (!m_bContentOutside) return;
  m_carpetSegStart.clear();
  m_carpetSegEnd.clear();
  const int n = m_pToneCarpet->getNumSamples();
  int state = -1;
  for (int s = 0; s < n; ++s) {
    const size_t i = static_cast<size_t>(s);
    const int computed = i < m_carpetComputed.size() ? m_carpetComputed[i] : 0;
    const int cached = i < m_carpetCached.size() ? m_carpetCached[i] : 0;
    // The computed flag also separates the two kinds of difference. Computed 1, 1, 0, 0, 1 against
    // cached 0, 0, 1, 0, 1 gives the runs 0..1 and 2..2, not one run 0..2.
    const int next = computed != cached ? computed : -1;
    if (next == state) continue;
    if (state >= 0) m_carpetSegEnd.push_back(s - 1);
    if (next >= 0) m_carpetSegStart.push_back(s);
    state = next;
  }
  // Closes a run that reaches the last sample; without it the start list would be one entry
  // longer.
  if (state >= 0) m_carpetSegEnd.push_back(n - 1);
}

bool CSpektrumDok::storeCarpetCache(int mode) {
  // Nothing to store counts as success, so callers can go on.
  if (!m_bContentOutside || !m_bCarpetChanged) return true;
  CSpektrumContentCache& cache = docContentCache();
  std::string path;
  bool ok = false;
  // Without a file of its own the search names a free one.
  cache.searchContFile(1, m_recoverySource, m_recoveryFormat, path);
  std::string label, question;
  // loadCarpetFromCache uses mode 1 for other open documents, so the question has to name the
  // project it is about.
  if (mode == 1) {
    label = GetTitle();
    question = formatPath(
        "Warnung: Das Abbrechen dieses Vorgangs kann - wenn Sie diese Datei ('%s') nicht erneut speichern - dazu "
        "führen, dass der Tonteppich beim erneuten Laden dieser Datei neu berechnet werden muss, was viel Zeit in "
        "Anspruch nimmt.",
        label);
  } else {
    question =
        "Warnung: Das Abbrechen dieses Vorgangs kann - wenn Sie diese Datei nicht erneut speichern - dazu führen, "
        "dass der Tonteppich beim erneuten Laden dieser Datei neu berechnet werden muss, was viel Zeit in Anspruch "
        "nimmt.";
  }
  // Created before the call so that it can tell whether a memory box appeared during it; the same
  // pattern is used when loading.
  const COutOfMemoryBoxes memoryBoxes;
  const int result = cache.saveLoadCarpetContFile(true, path, &m_recoverySource, &m_recoveryFormat,
                                                  m_pToneCarpet.get(), m_carpetCached, label, question, nullptr);
  if (result == 0) {
    // The remembered time lets loadCarpetFromCache recognise the file as already in memory. If it
    // cannot be read, the store counts as failed and m_bCarpetChanged stays set.
    if (getFileWriteTime(path, &m_carpetCacheTime)) {
      m_bCarpetChanged = 0;
      ok = true;
    } else {
      AfxMessageBox(formatPath("Fehler beim Lesen des Datums der Datei '%s'.", path), MB_ICONERROR);
      clearFileTime(&m_carpetCacheTime);
    }
  } else if (memoryBoxes.shown()) {
    // After the memory box no second one.
  } else if (result == 1) {
    AfxMessageBox("Aktion abgebrochen.", MB_ICONERROR);
  } else {
    std::string text = formatPath("Fehler beim Speichern des Tonteppichs in Cache-Datei '%s'.", path);
    if (!cache.lastSaveFailure().empty()) text += " " + cache.lastSaveFailure();
    AfxMessageBox(text, MB_ICONERROR);
  }
  if (ok) return true;
  // Mode 0 leaves the marking to OnSaveDocument, which does it after the base class has finished;
  // other modes mark the document at once.
  if (mode == 0) m_bModifyAfterSave = 1;
  else setModified();
  return false;
}

bool CSpektrumDok::loadCarpetFromCache() {
  if (!m_bContentOutside) return true;
  // Loading replaces the carpet in memory, so changes not yet stored would be lost.
  if (m_bCarpetChanged) fatalError("CSpektrumDok::loadCarpetFromCache - m_bCarpetChanged is TRUE");
  if (CWinApp* app = AfxGetApp()) {
    for (CDocTemplate* tmpl : app->getDocTemplates()) {
      for (CDocument* d : tmpl->getDocuments()) {
        auto* other = dynamic_cast<CSpektrumDok*>(d);
        // Other open projects write their changed carpets first, so that the search below can find
        // them. If one of them fails, nothing is loaded here.
        if (other && other != this && !other->storeCarpetCache(1)) return false;
      }
    }
  }
  // Clears the samples together with their cached flags and then updates the segments, which
  // depend on those flags. The cleared time keeps a later call from taking the empty carpet for
  // the file's content.
  const auto emptyCarpet = [this] {
    for (int s = 0; s < m_pToneCarpet->getNumSamples(); ++s) m_pToneCarpet->getSample(s).clear();
    std::fill(m_carpetCached.begin(), m_carpetCached.end(), uint8_t{0});
    updateCarpetSegments();
    clearFileTime(&m_carpetCacheTime);
  };
  CSpektrumContentCache& cache = docContentCache();
  std::string path;
  // Having no cache file is not an error: the carpet is simply empty and still has to be computed.
  if (!cache.searchContFile(1, m_recoverySource, m_recoveryFormat, path)) {
    emptyCarpet();
    return true;
  }
  FILETIME fileTime;
  if (!getFileWriteTime(path, &fileTime)) {
    AfxMessageBox(formatPath("Fehler beim Lesen des Datums der Datei '%s'.", path), MB_ICONERROR);
    emptyCarpet();
    return false;
  }
  // The same time means that the carpet in memory already matches this file, so reading it again
  // is skipped.
  if (fileTimeToTicks(fileTime) == fileTimeToTicks(m_carpetCacheTime)) return true;
  // The file's head is read into copies and compared: the project's own
  // descriptions (its time stamp, its separation parameters) stay.
  CWaveFileDesc fileWave = m_recoverySource;
  CSpecCreateDesc fileCreate = m_recoveryFormat;
  const COutOfMemoryBoxes memoryBoxes;
  int result = cache.saveLoadCarpetContFile(false, path, &fileWave, &fileCreate, m_pToneCarpet.get(),
                                            m_carpetCached, "", "", &m_lock);
  if (result == 0 && !(fileWave == m_recoverySource && fileCreate.equals(m_recoveryFormat, 1))) {
    // Replaced between the search and the read: its carpet is not this project's.
    for (int s = 0; s < m_pToneCarpet->getNumSamples(); ++s) {
      // Taken for each sample instead of the whole loop, so other threads waiting for the lock can
      // get in between.
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      m_pToneCarpet->getSample(s).clear();
    }
    std::fill(m_carpetCached.begin(), m_carpetCached.end(), uint8_t{0});
    // Leads to the error message below and to clearing the remembered time.
    result = 2;
  }
  // Done before the result is checked, because a cancelled or failed load may already have changed
  // the cached flags.
  updateCarpetSegments();
  if (result == 0) {
    // This time was read before the content. If the file is replaced in the meantime, its time
    // differs at the next call and it is loaded again.
    m_carpetCacheTime = fileTime;
    return true;
  }
  // After the memory box no second one.
  if (result == 1 && !memoryBoxes.shown())
    AfxMessageBox(
        "Das Laden des Tonteppichs aus der Cache-Datei wurde abgebrochen, so dass dieser möglicherweise "
        "unvollständig ist. Sie können die unvollständigen Teile zu jeder Zeit nachladen (Menü: 'Tonteppich "
        "erkennen')",
        MB_ICONERROR);
  else if (result != 1 && !memoryBoxes.shown())
    AfxMessageBox(formatPath("Es ist ein Fehler beim Laden des Tonteppichs aus der Cache-Datei '%s' aufgetreten, so "
                             "dass dieser möglicherweise unvollständig ist. Sie können die unvollständigen Teile zu "
                             "jeder Zeit wiederherstellen (Menü: 'Tonteppich erkennen')",
                             path),
                  MB_ICONERROR);
  // The carpet may be incomplete, so the next call must not skip the file as unchanged.
  clearFileTime(&m_carpetCacheTime);
  return false;
}

// Takes over the spectrum and destroys the previous one, so pointers to samples of the old one
// become invalid. The carpet and the tone table are not resized here; the caller has to keep their
// sample counts in step.
void CSpektrumDok::setSpectrum(int channel, std::unique_ptr<CWaveSpectrum> spectrum) {
  if (channel < 0 || channel > 1 || !spectrum) fatalError("CSpektrumDok::setSpectrum : Invalid channel");
  m_pSpectrum[channel] = std::move(spectrum);
}
