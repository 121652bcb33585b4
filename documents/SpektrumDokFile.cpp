// The ".fspec" project file of CSpektrumDok.
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "audio/WaveSpectrumSaver.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/OutOfMemory.h"
#include "framework/StringHelpers.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "platform/SafeSave.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Shown by the header checks in Serialize. Counts that cannot fit the file take the other path and
// throw CArchiveException::badFormat.
constexpr const char* kBadFormat = "Fehler: Ungültiges Dateiformat.";
constexpr const char* kCancelled = "Aktion abgebrochen.";
constexpr const char* kStoreWarning =
    "Warnung: Das Abbrechen des Speicherns kann unter ungünstigen Bedingungen (wenig Speicherplatz) dazu führen, "
    "dass die entsprechende Datei ungültig wird und sich erst nach einem erneuten kompletten Speichern wieder "
    "korrekt laden lässt!";
// The carpet's pitch scale: tenths of a semitone over the 88 keys.
constexpr int kCarpetPitchSteps = 880;

// Does not return, so a check that calls it needs no else branch. The message is already shown
// when the exception leaves; a caller that catches it should not show another.
[[noreturn]] void fail(const std::string& text) {
  AfxMessageBox(text, MB_ICONERROR);
  throw CUserException();
}

// Reads through a fixed 32-bit local, so the width in the file does not depend on the type of the
// member that receives the value.
int32_t readInt(CArchive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

// A count of elements of at least minBytes each that the rest of the file
// can hold; anything else ends the load as a damaged file.
int32_t dokReadCount(CArchive& ar, uint64_t minBytes) {
  const int32_t n = readInt(ar);
  // The sign is tested before the cast, which would turn a negative count into a huge one. The
  // product is formed in 64 bits: 1000 elements of at least 4 bytes need 4000 bytes left. Callers
  // size their vectors by the result, so the bound must hold before they allocate.
  if (n < 0 || static_cast<uint64_t>(n) * minBytes > ar.bytesLeft())
    throw CArchiveException(CArchiveException::badFormat, "count");
  return n;
}

void serializeFlags(CArchive& ar, std::vector<uint8_t>& flags) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(flags.size());
  } else {
    const int32_t n = readInt(ar);
    // Flags are counted eight to a byte, rounded up: 9 flags need (9 + 7) / 8 = 2 bytes.
    // dokReadCount cannot express less than one byte per element, hence the separate check.
    if (n < 0 || (static_cast<uint64_t>(n) + 7) / 8 > ar.bytesLeft())
      throw CArchiveException(CArchiveException::badFormat, "count");
    flags.assign(static_cast<size_t>(n), 0);
  }
  // Works in place in both directions, so on loading the vector must already have its final size
  // here.
  serializeBoolArray(ar, flags.data(), static_cast<int>(flags.size()));
}

// legacyKinds: handles still in the old format take their list index as kind.
void serializeBoxProfiles(CArchive& ar, std::vector<CSpektrumDok::BoxLists>& profiles, bool freq,
                          bool legacyKinds = false) {
  // The layout is three nested levels, each led by its count: profiles, lists, boxes. The loading
  // half below has to read them in the same order.
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(profiles.size());
    for (auto& lists : profiles) {
      ar << static_cast<int32_t>(lists.size());
      for (auto& list : lists) {
        ar << static_cast<int32_t>(list.size());
        for (auto& h : list) freq ? h.serializeFreq(ar, -1) : h.serializeTone(ar);
      }
    }
    return;
  }
  // The minimum of 4 bytes holds for profiles and lists because even an empty one brings its own
  // 32-bit count.
  const int32_t p = dokReadCount(ar, 4);
  profiles.assign(static_cast<size_t>(p), {});
  for (auto& lists : profiles) {
    lists.resize(static_cast<size_t>(dokReadCount(ar, 4)));
    for (size_t l = 0; l < lists.size(); ++l) {
      // Kinds beyond the four lists are refused by the handle.
      const int kind = legacyKinds ? static_cast<int>(std::min<size_t>(l, CSpektrumDok::kBoxLists)) : -1;
      // With legacyKinds a box in list 2 gets kind 2, while lists 4, 5 and so on all pass 4.
      // Without it the handle gets -1, as it does on saving.
      lists[l].resize(static_cast<size_t>(dokReadCount(ar, 4)));
      for (auto& h : lists[l]) freq ? h.serializeFreq(ar, kind) : h.serializeTone(ar);
    }
  }
  // The views index six profiles of four lists.
  profiles.resize(CSpektrumDok::kProfiles);
  for (auto& lists : profiles) lists.resize(CSpektrumDok::kBoxLists);
}

// Carries the arguments to a job and its outcome back. It lives on runJob's stack and travels as a
// void pointer, so the jobs may use it only while doBackgrWork runs. A result of 0 means that no
// early end was recorded.
struct JobContext {
  CSpektrumDok* doc;
  CArchive* ar;
  int version;
  int oldFormat = 0;  // spectra of files before version 7 hold frequency offsets
  int result = 0;     // 1 stopped by the user, 2 failed
  std::string reason{};  // why a write failed, for the user
};

// Runs a job's body, which returns false when the user stopped it, and keeps
// in the context why it ended early.
template <class Body>
int guardedJob(void* arg, Body body) {
  auto* ctx = static_cast<JobContext*>(arg);
  try {
    // A job reports 1 for finished and 0 for ended early; the context tells the two early ends
    // apart.
    if (body(*ctx)) return 1;
    ctx->result = 1;
  } catch (const std::exception& ex) {
    // The exception stops here and becomes a result and a text, from which runJob builds the
    // message once the work has ended.
    ctx->result = 2;
    ctx->reason = writeFailureReason(ex);
  }
  return 0;
}

int spectrumJob(void* arg, CBackgrWorkProt* prot) {
  return guardedJob(arg, [prot](JobContext& ctx) {
    for (int c = 0; c < ctx.doc->m_nNumChan; ++c) {
      // Two channels share one progress bar: channel 0 fills 0 to 0.5, channel 1 fills 0.5 to 1. A
      // single channel leaves the range alone.
      if (ctx.doc->m_nNumChan == 2 && prot) prot->setSubRange(c * 0.5, c * 0.5 + 0.5);
      if (!ctx.doc->m_pSpectrum[c]->serializeContent(*ctx.ar, ctx.version, ctx.oldFormat, prot)) return false;
    }
    return true;
  });
}

// Writes or reads just the flagged samples, without their indices. A load finds its place only
// through the same flags, which Serialize therefore handles earlier, in the content-cache block.
int editedSamplesJob(void* arg, CBackgrWorkProt* prot) {
  return guardedJob(arg, [prot](JobContext& ctx) {
    CArchive& ar = *ctx.ar;
    for (int c = 0; c < ctx.doc->m_nNumChan; ++c) {
      if (ctx.doc->m_nNumChan == 2 && prot) prot->setSubRange(c * 0.5, c * 0.5 + 0.5);
      CWaveSpectrum& spec = *ctx.doc->m_pSpectrum[c];
      const std::vector<uint8_t>& flags = ctx.doc->m_changedSamples[c];
      const int n = spec.getSampleCount();
      for (int i = 0; i < n; ++i) {
        // A sample beyond the end of the flags counts as unedited. On loading this cannot occur,
        // as Serialize has already compared both sizes.
        if (static_cast<size_t>(i) < flags.size() && flags[static_cast<size_t>(i)]) {
          CSpecSample& sample = spec.getSample(i);
          // On loading, the stored point count only goes into the check; the loop below runs over
          // the points the sample already has, so the spectrum must have its shape before this job
          // starts.
          if (ar.IsStoring()) ar << static_cast<int32_t>(sample.getSize());
          else spec.checkSamplePoints(readInt(ar));
          for (CSpecPoint& pt : sample.getPoints()) pt.serialize(ar, ctx.version, 1, 1, 0);
          double t = sample.getTime();
          ar.io(t);
          // The time goes through a local variable, so that the sample takes a loaded value only
          // after checkSampleTime has seen it.
          if (ar.IsLoading()) {
            spec.checkSampleTime(t);
            sample.setTime(t);
          }
        }
        // Called for unedited samples too, so a long stretch without edits still moves the bar and
        // can be stopped.
        if (prot && !prot->setProgress(static_cast<double>(i) / n)) return false;
      }
    }
    return true;
  });
}

int saverJob(void* arg, CBackgrWorkProt* prot) {
  return guardedJob(arg, [prot](JobContext& ctx) {
    CSpektrumDok& doc = *ctx.doc;
    // The saver gets two slots in either case; the second is null for a project with one channel.
    CWaveSpectrum* spectra[2] = {doc.m_pSpectrum[0].get(), doc.m_nNumChan == 2 ? doc.m_pSpectrum[1].get() : nullptr};
    CWaveSpectrumSaver saver;
    return saver.serializeSpectrum(*ctx.ar, spectra, prot);
  });
}

int carpetJob(void* arg, CBackgrWorkProt* prot) {
  return guardedJob(arg, [prot](JobContext& ctx) {
    return ctx.doc->m_pToneCarpet->serialize(*ctx.ar, ctx.version, prot);
  });
}

// Runs one job for saving or loading and returns only on success; every failure leaves as
// CUserException. Code after a call can thus rely on the section being complete.
void runJob(CSpektrumDok& doc, CArchive& ar, int version, const BackgrWorker& job, const char* storeText,
            const char* loadText, const char* errorText, int oldFormat = 0) {
  JobContext ctx{&doc, &ar, version, oldFormat};
  const bool storing = ar.IsStoring();
  // Must exist before the job starts, because it is asked afterwards whether a memory box appeared
  // in the meantime.
  const COutOfMemoryBoxes memoryBoxes;
  if (doBackgrWork(job, &ctx, storing ? kStoreWarning : "", storing ? storeText : loadText, {}, {}, nullptr,
                   nullptr, 100))
    return;
  // After the memory box no second one: the save or load ends all the same.
  if (memoryBoxes.shown()) throw CUserException();
  if (ctx.result == 1) fail(kCancelled);
  // The message grows from up to three parts: the general error text, the reason the job recorded
  // and, on saving, the note about the kept file. Empty parts add no stray blank.
  std::string text = errorText;
  // A save goes to a temporary file: the one it replaces stays.
  for (const std::string& more : {ctx.reason, storing ? keptFileText(doc.m_strFilePath) : std::string()})
    if (!more.empty()) text += " " + more;
  fail(text);
}

// A bare file name has no parent, so "a.fspec" gives an empty string, while "x/a.fspec" gives "x".
std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// The sections carry no tags or lengths, so saving and loading must pass them in the same order. A
// new field needs a higher kFileVersion and a version test on its loading branch; otherwise older
// files would be read out of step from there on.
void CSpektrumDok::Serialize(CArchive& ar) {
  const bool storing = ar.IsStoring();
  int version = kFileVersion;
  // ---- Framing -------------------------------------------------------------
  if (storing) {
    ar << static_cast<int32_t>(kFileVersion) << static_cast<int32_t>(m_nNumChan) << m_dStdPitch
       << static_cast<int32_t>(m_nSeparationPending) << static_cast<int32_t>(m_bContentOutside);
  } else {
    // A damaged setting costs the user that setting, not the project.
    ar.setRepairValues(true);
    version = readInt(ar);
    if (version < 0) fail(kBadFormat);
    // The helper shows its own message here, so the exception is thrown directly instead of
    // through fail, which would add a second box.
    if (version > kFileVersion) {
      showNewerOrForeignFileError(version, kFileVersion, m_strFilePath, "Projektdatei");
      throw CUserException();
    }
    const int32_t chan = readInt(ar);
    // A project without channels has nothing any view could show.
    if (chan < 1 || chan > 2) fail(kBadFormat);
    // Stored only after the range check: m_nNumChan bounds loops over arrays of two entries.
    m_nNumChan = chan;
    double pitch = 0;
    ar >> pitch;
    if (!isValidStdPitchFrq(pitch)) fail(kBadFormat);
    m_dStdPitch = pitch;
    m_nSeparationPending = 0;
    if (version >= 66) {
      m_nSeparationPending = readInt(ar);
      if (m_nSeparationPending != 0 && m_nSeparationPending != 1) fail(kBadFormat);
    }
    // The order of the condition matters: for files before version 9 readInt is not reached, since
    // they have no such word and the next section would lose its first four bytes.
    m_bContentOutside = version >= 9 && readInt(ar) != 0 ? 1 : 0;
  }
  // ---- Content-cache block ---------------------------------------------------
  if (m_bContentOutside) {
    // The same calls serve both directions. The block comes before the content because a load
    // needs the descriptions to obtain the spectra and the flags to place the edited samples.
    m_recoverySource.serialize(ar);
    m_recoveryFormat.serialize(ar);
    ar.io(m_strRecoveryPath);
    for (int c = 0; c < m_nNumChan; ++c) serializeFlags(ar, m_changedSamples[c]);
    serializeFlags(ar, m_carpetComputed);
  }
  // ---- Spectrum content ------------------------------------------------------
  if (!m_bContentOutside && (storing || version >= 9)) {
    // The loading branches follow the file's age: from version 9 the content is here or outside,
    // versions 7 and 8 use the saver, and older files hold frequency offsets. Saving inside the
    // project uses the present form alone.
    runJob(*this, ar, version, spectrumJob, "Speichere Spektruminhalt (direkt in Projektdatei)...",
           "Lade Spektruminhalt (direkt aus Projektdatei)...",
           "Fehler beim Speicher-/Ladevorgang (Spektruminhalt direkt in Projektdatei).");
  } else if (!m_bContentOutside && version >= 7) {
    // The saver loads a pair only into spectra of one shape.
    if (m_nNumChan == 2 && (m_pSpectrum[0]->getSampleCount() != m_pSpectrum[1]->getSampleCount() ||
                            m_pSpectrum[0]->getFrqCount() != m_pSpectrum[1]->getFrqCount())) {
      // Two newly made spectra have the same shape, whatever the document held before.
      m_pSpectrum[0] = std::make_unique<CWaveSpectrum>();
      m_pSpectrum[1] = std::make_unique<CWaveSpectrum>();
    }
    runJob(*this, ar, version, saverJob, "", "Lade Spektruminhalt (mit Saver)...",
           "Fehler beim Speicher-/Ladevorgang (Spektruminhalt über Saver).");
  } else if (!m_bContentOutside) {
    // The final 1 becomes JobContext::oldFormat, which spectrumJob hands on to serializeContent.
    runJob(*this, ar, version, spectrumJob, "", "Lade Spektruminhalt...",
           "Fehler beim Speicher-/Ladevorgang (Spektruminhalt).", 1);
  } else {
    if (!storing) {
      if (!docOptions().provideSpecContent) fail(kCancelled);
      bool refsChanged = false;
      std::unique_ptr<CWaveSpectrum> spectra[2];
      // The provider works on plain unique_ptrs, so ownership moves out of the propagate_const
      // wrappers. Until it moves back, m_pSpectrum is empty and must not be dereferenced.
      for (int c = 0; c < 2; ++c) spectra[c] = std::move(std::experimental::get_underlying(m_pSpectrum[c]));
      bool provided = false;
      try {
        provided = docOptions().provideSpecContent(m_recoverySource, m_recoveryFormat, m_strRecoveryPath, spectra,
                                                   folderOf(m_strFilePath), refsChanged);
      } catch (...) {
        // Returns the spectra before the exception goes on, so the document does not stay behind
        // with null pointers.
        for (int c = 0; c < 2; ++c) m_pSpectrum[c] = std::move(spectra[c]);
        throw;
      }
      // Moved back before the result is looked at, so a refused load also keeps its spectra. The
      // loop below then fills empty slots, including the second one of a project with one channel.
      for (int c = 0; c < 2; ++c) m_pSpectrum[c] = std::move(spectra[c]);
      if (!provided) throw CUserException();
      for (auto& spec : m_pSpectrum)
        if (!spec) spec = std::make_unique<CWaveSpectrum>();
      if (refsChanged) m_bModifyAfterLoad = 1;
    }
    for (int c = 0; c < m_nNumChan && !storing; ++c) {
      // One flag per spectrum sample; no flags at all means none edited.
      const size_t n = static_cast<size_t>(m_pSpectrum[c]->getSampleCount());
      if (m_changedSamples[c].empty()) m_changedSamples[c].assign(n, 0);
      // With 500 samples an empty list has just become 500 zeros, while a list of 480 ends the
      // load. editedSamplesJob reads the file by these flags, so they have to match the spectrum.
      if (m_changedSamples[c].size() != n) fail(kBadFormat);
    }
    // Has to follow the provider on loading: the edited samples overwrite the matching ones in the
    // spectra it delivered.
    runJob(*this, ar, version, editedSamplesJob, "Speichere geänderte Samples in Projektdatei...",
           "Lade geänderte Samples aus Projektdatei...",
           "Fehler beim Speicher-/Ladevorgang (geänderte Samples in Projektdatei).");
  }
  if (!storing && version >= 9 && docOptions().calcRealFrqOffsets) {
    const COutOfMemoryBoxes memoryBoxes;
    // A false result means cancelled unless a memory box was shown; in that case the load ends
    // without another message.
    if (!docOptions().calcRealFrqOffsets(m_nNumChan, m_pSpectrum[0].get(), m_pSpectrum[1].get())) {
      if (memoryBoxes.shown()) throw CUserException();
      fail(kCancelled);
    }
  }
  if (!storing && version < 9) repairOldPhases();
  // ---- Tone carpet -----------------------------------------------------------
  if (!storing && version < 50) {
    // Chosen by version alone: files from 4 to 49 contain their carpet even when the spectrum
    // content lies outside.
    loadOldCarpet(ar, version);
  } else if (!m_bContentOutside) {
    runJob(*this, ar, version, carpetJob, "Speichere Tonteppich (direkt in Projektdatei)...",
           "Lade Tonteppich (direkt aus Projektdatei)...",
           "Fehler beim Speicher-/Ladevorgang (Tonteppich direkt in Projektdatei).");
  } else if (storing) {
    // The project file itself gets no carpet data in this case, only the m_carpetComputed flags
    // written above.
    storeCarpetCache(0);
  } else {
    const int n = getNumSamples();
    m_pToneCarpet->setNumChan(m_nNumChan);
    // Going through 0 drops the previous samples instead of keeping them in the resized carpet.
    // This and the resets below must precede loadCarpetFromCache, whose data they would otherwise
    // discard.
    m_pToneCarpet->setNumSamples(0);
    m_pToneCarpet->setNumSamples(n);
    m_carpetCached.assign(static_cast<size_t>(n), 0);
    updateCarpetSegments();
    clearFileTime(&m_carpetCacheTime);
    m_bCarpetChanged = 0;
    loadCarpetFromCache();
  }
  // ---- Tone table ------------------------------------------------------------
  if (storing || version >= 52) {
    m_pToneTable->serialize(ar);
  } else {
    m_pToneTable->loadOldFormat(ar);
    // An old table with one channel in a project with two is widened, and its samples are
    // converted one by one to match.
    if (m_pToneTable->getNumChan() == 1 && m_nNumChan == 2) {
      m_pToneTable->setNumChan(2);
      for (int s = 0; s < m_pToneTable->getNumSamples(); ++s) m_pToneTable->getSample(s).convertToStereo(0);
    }
  }
  // Comes last because the repairs in there measure boxes and bar lines against the loaded
  // spectrum.
  serializeSections(ar, version);
}

// Old FFT spectra with a Gauss window stored raw frame phases; the present
// form measures them against half the window.
void CSpektrumDok::repairOldPhases() {
  int windowType = 0;
  double windowParam = 0.0;
  // Channel 0 answers for both channels: its window type and transform decide whether either is
  // changed.
  m_pSpectrum[0]->getWindow(windowType, windowParam);
  if (!m_pSpectrum[0]->getFFT() || windowType != 1) return;
  for (int c = 0; c < m_nNumChan; ++c) {
    CWaveSpectrum& spec = *m_pSpectrum[c];
    if (spec.getFrqCount() < 2) continue;  // no window duration to measure
    // Set before the loop, so that each phase code is entered again through setNextPhase with the
    // new offset in place.
    spec.setPhaseTimeOffset(spec.getWindowDuration() * 0.5);
    for (int s = 0; s < spec.getSampleCount(); ++s) {
      CSpecSample& sample = spec.getSample(s);
      for (int k = 0; k < sample.getSize(); ++k) spec.setNextPhase(sample, k, sample[k].phaseCode);
    }
  }
}

void CSpektrumDok::loadOldCarpet(CArchive& ar, int version) {
  if (version >= 4) {
    runJob(*this, ar, version, carpetJob, "", "Lade Tonteppich...", "Fehler beim Speicher-/Ladevorgang (Tonteppich).");
  } else {
    // Files before version 4 contain no carpet; they start with an empty one of the spectrum's
    // length.
    m_pToneCarpet->setNumSamples(0);
    m_pToneCarpet->setNumSamples(getNumSamples());
  }
  CToneCarpet& carpet = *m_pToneCarpet;
  if (carpet.getNumChan() == 1 && m_nNumChan == 2) {
    carpet.setNumChan(2);
    for (int s = 0; s < carpet.getNumSamples(); ++s) carpet.getSample(s).convertToStereo(0);
  }
  if (version < 12 && m_dStdPitch != 440.0) {
    // The shift is counted in tenths of a semitone, the unit of the 880 steps, and applied with
    // its sign reversed. At 440 there is nothing to move, so the loop is skipped.
    const int shift = stdPitchFrqToShiftTenths(m_dStdPitch);
    for (int s = 0; s < carpet.getNumSamples(); ++s) carpet.getSample(s).shiftPitches(kCarpetPitchSteps, -shift);
  }
}

// On loading, a section the file is too old to have gets a default in its place, so that values
// from before the load do not linger.
void CSpektrumDok::serializeSections(CArchive& ar, int version) {
  const bool storing = ar.IsStoring();
  if (storing || version >= 8) {
    serializeBoxProfiles(ar, m_freqBoxes, true, !storing && version < 51);
    serializeBoxProfiles(ar, m_toneBoxes, false);
  } else {
    // These files kept their boxes in the window records (below).
    m_freqBoxes.assign(kProfiles, BoxLists(kBoxLists));
    // The full shape of six profiles with four lists is made here already, because
    // takeBoxesFromWindowRecords later assigns to entry 0.
    m_toneBoxes.assign(kProfiles, BoxLists(kBoxLists));
  }
  // Fixed bar lines.
  if (storing) {
    ar << static_cast<int32_t>(m_fixedBarLines.size());
    for (auto& b : m_fixedBarLines) b.serialize(ar);
  } else if (version >= 60) {
    m_fixedBarLines.assign(static_cast<size_t>(dokReadCount(ar, 4)), {});
    for (auto& b : m_fixedBarLines) b.serialize(ar);
  } else if (version >= 54) {
    m_fixedBarLines.assign(static_cast<size_t>(dokReadCount(ar, 4)), {});
    // Versions 54 to 59 stored only the sample number; the other fields keep the values of a
    // default CFixedBarLine.
    for (auto& b : m_fixedBarLines) b.sample = readInt(ar);
  } else {
    m_fixedBarLines.clear();
  }
  // Rhythm curves and the automatic bar-line settings.
  if (storing) {
    ar << static_cast<int32_t>(m_rhythmCurves.size());
    for (auto& curve : m_rhythmCurves) {
      ar << static_cast<int32_t>(curve.size());
      for (float v : curve) ar << v;
    }
    m_barLineAutoConf.serialize(ar);
  } else if (version >= 76) {
    m_rhythmCurves.assign(static_cast<size_t>(dokReadCount(ar, 4)), {});
    for (auto& curve : m_rhythmCurves) {
      curve.resize(static_cast<size_t>(dokReadCount(ar, 4)));
      for (float& v : curve) ar >> v;
    }
    m_barLineAutoConf.serialize(ar);
  } else {
    // Empties the curves but keeps their number, so code that indexes them still finds the
    // entries.
    for (auto& curve : m_rhythmCurves) curve.clear();
    m_barLineAutoConf.reset(1);
  }
  // Chord symbols.
  if (storing) {
    ar << static_cast<int32_t>(m_chordSymbols.size());
    for (auto& e : m_chordSymbols) e.serialize(ar);
  } else if (version >= 72) {
    m_chordSymbols.assign(static_cast<size_t>(dokReadCount(ar, 4)), {});
    for (auto& e : m_chordSymbols) e.serialize(ar);
  } else {
    m_chordSymbols.clear();
  }
  // Phase correction.
  if (storing) {
    ar << static_cast<int32_t>(m_nPhaseCorrMode) << static_cast<int32_t>(m_nPhaseCorrParam);
  } else if (version >= 10) {
    m_nPhaseCorrMode = readInt(ar);
    m_nPhaseCorrParam = readInt(ar);
  } else {
    m_nPhaseCorrMode = 2;
    m_nPhaseCorrParam = 1;
  }
  // Recognition parameters.
  if (!storing) {
    // Reset before reading, since several versions fill only part of these: before 53 none of them
    // is read, and the tone cognition settings arrive with version 78.
    m_toneExtractParam = CToneExtractParam();
    m_voiceRecogSetting = CVoiceRecogSetting();
    m_toneCognParam = CToneCognParam();
    if (version < 62) {
      uint8_t skipped[68];
      // Files before version 62 have 68 bytes here that are no longer used. They still have to be
      // consumed, or the following fields would be read from the wrong position.
      ar.readExact(skipped, sizeof skipped);
    }
  }
  if (!storing && version < 61) {
    if (version >= 53) {
      readInt(ar);
    double velocity = 0, voiceValue = 0;
    ar >> velocity >> voiceValue;
    // A value that is not finite ends the load in this old form, whereas the newer form below
    // falls back to the default setting.
    if (!std::isfinite(velocity) || !std::isfinite(voiceValue)) throw CArchiveException(CArchiveException::badFormat, "value");
    m_toneExtractParam.velocityFactor = velocity;
    m_voiceRecogSetting.value = voiceValue;
    }
  } else {
    m_toneExtractParam.serialize(ar);
    // The setting's version word, skipped unchecked.
    int32_t settingVersion = 1;
    ar.io(settingVersion);
    m_voiceRecogSetting.serialize(ar);
    if (!std::isfinite(m_voiceRecogSetting.value)) m_voiceRecogSetting = CVoiceRecogSetting();
  }
  if (storing || version >= 78) m_toneCognParam.serialize(ar);
  if (storing || version >= 54) m_notationConfig.serialize(ar);
  else m_notationConfig = CNotationConfig();
  if (storing || version >= 73) m_noteViewConf.serialize(ar);
  else m_noteViewConf = CNoteViewConf();
  if (storing || version >= 68) m_staffViewConf.serialize(ar);
  else m_staffViewConf = CStaffViewConf();
  // Voices.
  if (!storing && version < 77) resetVoices(0);
  m_voices.resize(kVoices);
  const int voiceCount = storing || version >= 77 ? kVoices : 9;
  for (int i = 0; i < voiceCount; ++i) m_voices[static_cast<size_t>(i)].serialize(ar, version, docVoiceRecog());
  m_profileNames.resize(kProfiles);
  for (auto& name : m_profileNames) ar.io(name);
  if (!storing) repairVoicesAfterLoad();
  // Assistant state.
  if (storing) {
    ar << static_cast<int32_t>(m_nAssistScript) << static_cast<int32_t>(m_bAssistExpress)
       << static_cast<int32_t>(m_nAssistStep) << static_cast<int32_t>(m_bAssistStepWnd);
  } else if (version >= 67) {
    m_nAssistScript = readInt(ar);
    m_bAssistExpress = version >= 69 ? readInt(ar) : 0;
    m_nAssistStep = readInt(ar);
    m_bAssistStepWnd = readInt(ar);
    // Older files number the scripts one lower, so a stored 0 becomes 1. This must precede the
    // range check: a stored 3 becomes 4 and is replaced by the script from the options.
    if (version < 79) ++m_nAssistScript;
    const CDocOptions& opt = docOptions();
    if (m_nAssistScript < 0 || m_nAssistScript > 3) {
      m_nAssistScript = opt.assistScript;
      m_nAssistStep = opt.assistDefaultStep(m_nAssistScript);
    }
    // In express mode the step must be available both with and without it; otherwise the script's
    // default step is taken.
    if (!opt.assistStepAvailable(m_nAssistScript, m_nAssistStep, false) ||
        (m_bAssistExpress && !opt.assistStepAvailable(m_nAssistScript, m_nAssistStep, true)))
      m_nAssistStep = opt.assistDefaultStep(m_nAssistScript);
  } else {
    m_nAssistScript = docOptions().assistScript;
    m_bAssistExpress = 0;
    m_nAssistStep = docOptions().assistDefaultStep(m_nAssistScript);
    m_bAssistStepWnd = 0;
  }
  // Save-hint time stamp.
  if (storing || version >= 71) {
    ar.io(m_timeStamp.dwLowDateTime);
    ar.io(m_timeStamp.dwHighDateTime);
  } else {
    clearFileTime(&m_timeStamp);
  }
  // Window records.
  if (storing) {
    ar << static_cast<int32_t>(m_windowRecords.size());
  } else if (version >= 2) {
    m_windowRecords.assign(static_cast<size_t>(dokReadCount(ar, 4)), {});
  } else {
    m_windowRecords.clear();
  }
  // Serves both directions; on loading, the branches above have already set the number of records,
  // which is zero for files before version 2.
  for (auto& rec : m_windowRecords) rec.serialize(ar);
  if (!storing && version < 8) takeBoxesFromWindowRecords();
  if (!storing) {
    // The repairs run before the beat list is calculated, so it is built from usable bar lines. A
    // repair counted by the archive marks the project as changed, so the corrected values can be
    // saved.
    repairBoxBounds(ar);
    repairFixedBarLines(ar);
    if (ar.repairCount() > 0) m_bModifyAfterLoad = 1;
    calcBeatList();
    calcChordList();
  }
}

// The project keeps its fixed bar lines ascending, inside the samples and on
// a beat of the bar; the beat list would silently pass over others.
void CSpektrumDok::repairFixedBarLines(CArchive& ar) {
  std::vector<CFixedBarLine> usable;
  // A false result means that some bar lines were left out; the filtered list then replaces the
  // loaded one.
  if (!CBeatList::filterFixedBarLines(getNumSamples(), m_notationConfig.timeSignature, m_fixedBarLines, usable)) {
    m_fixedBarLines.swap(usable);
    ar.noteRepair();
  }
  // Anything other than 0 or 1 becomes 1, for example a stored 7.
  for (auto& b : m_fixedBarLines) b.exact = static_cast<uint8_t>(ar.inRangeOr<int>(b.exact, 0, 1, 1));
}

// Every edit walks a box's samples and rows; the project keeps them inside
// the spectrum, whatever the file said.
void CSpektrumDok::repairBoxBounds(CArchive& ar) {
  const int32_t samples = getNumSamples();
  const int32_t frqRows = m_pSpectrum[0]->getFrqCount();
  for (auto* family : {&m_freqBoxes, &m_toneBoxes}) {
    // The two families have different heights: frequency boxes are bounded by the rows of channel
    // 0's spectrum, tone boxes by the fixed number of tone rows.
    const int32_t rows = family == &m_freqBoxes ? frqRows : CSpecBoxHandle::kToneRows;
    for (BoxLists& profile : *family)
      for (auto& list : profile)
        for (CSpecBoxHandle& h : list)
          if (h.clampBounds(samples, rows)) ar.noteRepair();
  }
}

void CSpektrumDok::takeBoxesFromWindowRecords() {
  const CSpektrumViewConf* best = nullptr;
  size_t bestCount = 0;
  for (const auto& rec : m_windowRecords) {
    size_t count = 0;
    for (const auto& list : rec.m_legacyFreqBoxes) count += list.size();
    for (const auto& list : rec.m_legacyToneBoxes) count += list.size();
    // The strict comparison lets the first of equal records win and never picks an empty one.
    // Counts of 0, 3 and 3 choose the second record; if all are 0, best stays null and the boxes
    // remain empty.
    if (count > bestCount) {
      best = &rec;
      bestCount = count;
    }
  }
  if (!best) return;
  m_freqBoxes[0] = best->m_legacyFreqBoxes;
  m_toneBoxes[0] = best->m_legacyToneBoxes;
}

// Names are revised only when voice 0 lacks its fixed name; the MIDI channels are checked on every
// load.
void CSpektrumDok::repairVoicesAfterLoad() {
  if (m_voices[0].name != "[Standardstimme]") {
    m_voices[0].name = "[Standardstimme]";
    std::vector<std::string> names;
    // Collected after voice 0 was renamed, so another voice that already bears the fixed name is
    // noticed as a duplicate.
    for (const auto& v : m_voices) names.push_back(v.name);
    for (int i = 1; i < kVoices; ++i) {
      std::string& name = m_voices[static_cast<size_t>(i)].name;
      // Unnamed voices may share the empty name and are left as they are.
      if (name.empty()) continue;
      name = makeUniqueName(name, names, " ", 2, 0, i - 1, false);
      // Written back at once, so the voices that follow are compared with the new name and not
      // with the loaded one.
      names[static_cast<size_t>(i)] = name;
    }
  }
  if (repairMidiChannels()) m_bModifyAfterLoad = 1;
}
