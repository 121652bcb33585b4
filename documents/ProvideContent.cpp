/*
 * Supplies the spectra of a project's stored wave content, first from a cache file and otherwise
 * by recomputing them from the recovery sound file. The descriptions from the project are checked
 * before use. The recovery file is then sought in its recorded folder, in the project folder and
 * at last through a file dialog, and loaded into wave pools that are fitted to the recorded
 * format. The transformed result is compared with the description, written to the cache and only
 * then channel-separated. All work runs on copies of the descriptions, which go back to the caller
 * only when the user chose another file.
 */
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ChannelSeparation.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/Error.h"
#include "framework/FileHelpers.h"
#include "framework/OutOfMemory.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "platform/FileDialogService.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <memory>

// The creation's transformation worker under the progress dialog.
int recomputeSpectra(int n, const CWavePool* pool0, const CWavePool* pool1, const int stereoMode[2], int first,
                     int last, int fftSize, double specRate, int improved, double cutOff, const std::string& text,
                     std::string& error, std::unique_ptr<CWaveSpectrum> out[2]);

namespace {

// Replaces just the first "%s" and inserts the argument literally, so a percent sign in a path
// does no harm.
std::string withPath(const char* fmt, const std::string& arg) {
  const std::string f = fmt;
  const size_t pos = f.find("%s");
  return pos == std::string::npos ? f : f.substr(0, pos) + arg + f.substr(pos + 2);
}

std::string upperAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return s;
}

// File times count from 1601, the C library from 1970.
std::string localDate(const FILETIME& ft) {
  const uint64_t ticks = fileTimeToTicks(ft);
  const uint64_t epoch = static_cast<uint64_t>(kFileTimeUnixEpoch);
  // Before 1970 the division rounds away from zero, so that the result is a floor: one tick before
  // the epoch gives (1 + 9999999) / 10000000 = 1, hence -1 second and not 0.
  const auto secs = ticks >= epoch ? static_cast<time_t>((ticks - epoch) / 10000000)
                                   : -static_cast<time_t>((epoch - ticks + 9999999) / 10000000);
  std::tm tm{};
  if (!localtime_r(&secs, &tm)) return "?";
  char buf[64];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
  return buf;
}

// Also false when the time cannot be read, as for a missing file, so it serves as the existence
// test too.
bool timeMatches(const std::string& path, const FILETIME& recorded) {
  FILETIME ft;
  return getFileWriteTime(path, &ft) && fileTimesMatch(&ft, &recorded, 3.0, 24);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + "/" + name;
}

// A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass
// that test and is excluded first.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

const char* kBadDesc = "Fehler: Die Wiederherstellungsdaten des Spektruminhalts in der Projektdatei sind ungültig.";

// Values from the project file that the recomputation relies on.
bool descriptionsUsable(const CWaveFileDesc& w, const CSpecCreateDesc& c) {
  if (!isPlainFileName(w.m_strFileName)) return false;
  if (w.m_nSrcChannels < 1 || w.m_nSrcChannels > 2 || w.m_nSpecChannels < 1 || w.m_nSpecChannels > 2) return false;
  if (w.m_nStereoMode < -1 || w.m_nStereoMode > 3) return false;
  if (w.m_nSpecChannels > w.m_nSrcChannels && w.m_nSpecChannels == 2 && w.m_nSrcChannels == 1) return false;
  // Two source channels reduced to one spectrum need a stereo mode, since it is passed on as
  // modes[0]; -1 is accepted only when the counts are equal.
  if (w.m_nSpecChannels != w.m_nSrcChannels && w.m_nStereoMode < 0) return false;
  if (w.m_nSampleRate <= 0 || w.m_nNumSamples <= 0 || c.m_nWaveRate <= 0 || !(c.m_dSpecRate > 0.0)) return false;
  // The source rate must be the wave rate times a power of two, e.g. 44100 / 11025 = 4. The line
  // above has ruled out a zero divisor.
  if (w.m_nSampleRate % c.m_nWaveRate != 0 || !isPowerOfTwo(w.m_nSampleRate / c.m_nWaveRate)) return false;
  if (c.m_nNumFrq < 2 || c.m_nNumFrq > (1 << 20)) return false;
  // The last sample is inclusive, so it must stay below the sample count.
  if (c.m_nFirstSample < 0 || c.m_nLastSample < c.m_nFirstSample || c.m_nLastSample >= w.m_nNumSamples) return false;
  return true;
}

}  // namespace

// On true the caller owns *pool0 and, for stereo, *pool1, which stays null for mono. On false both
// are null and the user has already been told, so callers add no message.
bool CSpektrumContentCache::loadRecoveryFile(const std::string& path, CWavePool** pool0, CWavePool** pool1) {
  *pool0 = *pool1 = nullptr;
  std::string ext;
  splitPath(path, nullptr, nullptr, nullptr, &ext);
  if (upperAscii(ext) == ".WAVP") {
    CDiskFile file;
    if (!file.open(path, CDiskFile::modeRead)) {
      AfxMessageBox(withPath("Fehler bei Wiederherstellung Spektruminhalt: Kann Wave-Pool-Datei '%s' nicht öffnen.", path),
                    MB_ICONERROR);
      return false;
    }
    CWaveDok doc;
    doc.m_strFilePath = path;  // named in the message for a file that is no wave pool
    try {
      CArchive ar(file, CArchive::load);
      doc.Serialize(ar);
    } catch (const CUserException&) {
      return false;  // the pool has told the user why
    } catch (const std::exception&) {
      AfxMessageBox(withPath("Wiederherstellung Spektruminhalt: Fehler beim Laden von Wave-Pool-Datei '%s'.", path),
                    MB_ICONERROR);
      return false;
    }
    // Checked before any pool is taken out of doc, so a refused file leaves nothing for the caller
    // to free.
    if (doc.m_nNumChan < 1 || doc.m_nNumChan > 2 || !doc.m_pPool[0] || (doc.m_nNumChan == 2 && !doc.m_pPool[1])) {
      AfxMessageBox(withPath("Wiederherstellung Spektruminhalt: Fehler beim Laden von Wave-Pool-Datei '%s'.", path),
                    MB_ICONERROR);
      return false;
    }
    *pool0 = std::experimental::get_underlying(doc.m_pPool[0]).release();
    // release() detaches the pool from doc, which would otherwise delete it at the end of this
    // block.
    if (doc.m_nNumChan == 2) *pool1 = std::experimental::get_underlying(doc.m_pPool[1]).release();
    return true;
  }
  CImportParams ip;
  ip.path = path;
  ip.useMediaReader = upperAscii(ext) == ".WAV" ? 0 : 1;
  const COutOfMemoryBoxes memoryBoxes;
  const bool ok = doBackgrWork(importSoundFileWorker, &ip, "",
                               withPath("Wiederherstellung Spektruminhalt: Importiere Wave-Datei '%s'...", path), {}, {},
                               nullptr, nullptr, 100);
  // A failed import may leave one or both pools behind, and they are freed here; deleting a null
  // pointer does nothing. An empty error text stands for an abort by the user.
  if (!ok || !ip.pool0) {
    delete ip.pool0;
    delete ip.pool1;
    // After the memory box no second one.
    if (!memoryBoxes.shown())
      AfxMessageBox(ip.error.empty() ? std::string("Aktion abgebrochen.") : ip.error, MB_ICONERROR);
    return false;
  }
  *pool0 = ip.pool0;
  *pool1 = ip.pool1;
  return true;
}

// Returns false after a message or a cancelled question, with wave and recoveryFolder untouched.
// They are written only together with changed = 1, which tells the caller that the project now
// refers to another file; create is only read. A cache hit loads into the spectra passed in, while
// a recomputation replaces the pointers with new objects that the caller then owns.
bool CSpektrumContentCache::provideSpecContent(CWaveFileDesc& wave, CSpecCreateDesc& create,
                                               std::string& recoveryFolder, CWaveSpectrum* spectra[2],
                                               const std::string& projectFolder, int& changed) {
  if (!m_bInit) fatalError("CSpektrumContentCache::provideSpecContent - Not init");
  changed = 0;
  CWaveFileDesc w = wave;
  CSpecCreateDesc c = create;
  std::string folder = recoveryFolder;

  // Separation works on a pair of spectra, so it is refused for a single one.
  if (!descriptionsUsable(w, c) || (c.m_bChannelSep && w.m_nSpecChannels != 2)) {
    AfxMessageBox(kBadDesc, MB_ICONERROR);
    return false;
  }
  const auto separate = [&](CWaveSpectrum* s0, CWaveSpectrum* s1) {
    if (c.m_bChannelSep && s0 && s1) applyChannelSeparation(*s0, *s1, c.m_sepRange);
  };
  const auto readCache = [&](const std::string& path) {
    // The file's head is read into copies: the project's separation
    // parameters hold, not those the file was written with.
    CWaveFileDesc fileWave = w;
    CSpecCreateDesc fileCreate = c;
    const COutOfMemoryBoxes memoryBoxes;
    // Result 0 means loaded, 1 aborted and 2 failed, as the messages below show.
    const int r = saveLoadSpecContFile(false, path, &fileWave, &fileCreate, spectra[0],
                                       w.m_nSpecChannels == 2 ? spectra[1] : nullptr);
    // After the memory box no second one.
    if (r == 1 && !memoryBoxes.shown()) AfxMessageBox("Aktion abgebrochen.", MB_ICONERROR);
    else if (r == 2 && !memoryBoxes.shown())
      AfxMessageBox(withPath("Fehler beim Laden des Spektruminhalts aus Cache-Datei '%s'.", path), MB_ICONERROR);
    if (r == 0) separate(spectra[0], spectra[1]);
    return r == 0;
  };

  std::string cachePath;
  // A cache file that is found but cannot be read ends the call; there is no fallback to
  // recomputing. After a miss, a path left in cachePath is where the new content is saved later.
  if (searchContFile(0, w, c, cachePath)) return readCache(cachePath);

  // Where the recovery file is expected.
  const std::string expected =
      joinPath(isRelativePath(folder) ? joinPath(projectFolder, folder) : folder, w.m_strFileName);
  std::string path;
  bool byHand = false;
  // Name and write time must both fit. The recorded folder comes first, then the project folder
  // itself.
  if (timeMatches(expected, w.m_fileTime)) {
    path = expected;
  } else if (const std::string beside = joinPath(projectFolder, w.m_strFileName); timeMatches(beside, w.m_fileTime)) {
    path = beside;
  } else {
    const std::string question = fmt::format(
        "Wiederherstellung Spektruminhalt: Kann Wiederherstellungsdatei\n\n'{}' vom {}\n\nnicht finden. Bitte wählen "
        "Sie die Datei von Hand.",
        expected, localDate(w.m_fileTime));
    if (AfxMessageBox(question, MB_OKCANCEL) != IDOK) return false;
    std::string ext;
    splitPath(expected, nullptr, nullptr, nullptr, &ext);
    FileDialogRequest req;
    req.openFileDialog = true;
    req.title = "Wiederherstellungsdatei wählen";
    req.fileName = expected;
    // substr(1) drops the dot; on an empty string it would throw, hence the test.
    req.defaultExt = ext.empty() ? std::string() : ext.substr(1);
    req.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    req.filter =
        "Alle Wied.-Dateien (*.wav;*.mp3;*.wma;*.ogg;*.flac;*.wavp)|*.wav;*.mp3;*.wma;*.ogg;*.flac;*.wavp|"
        "WAV-PCM-Dateien (*.wav)|*.wav|MP3-Dateien (*.mp3)|*.mp3|WMA-Dateien (*.wma)|*.wma|"
        "Ogg-Vorbis-Dateien (*.ogg)|*.ogg|FLAC-Dateien (*.flac)|*.flac|Wave-Pool-Dateien (*.wavp)|*.wavp||";
    const auto chosen = fileDialogService().promptFileName(req);
    if (!chosen) return false;
    path = chosen->path;
    byHand = true;
    std::string drive, dir, name;
    splitPath(path, &drive, &dir, &name, &ext);
    // Kept because w is overwritten with the chosen file's name and time, which are then compared
    // with the old ones.
    const CWaveFileDesc recorded = w;
    w.m_strFileName = name + ext;
    folder = drive + dir;
    // joinPath puts its own slash between folder and name.
    removeTrailingSlash(folder);
    if (!getFileWriteTime(path, &w.m_fileTime)) {
      AfxMessageBox(withPath("Fehler beim Lesen des Datums der Datei '%s'.", path), MB_ICONERROR);
      return false;
    }
    // The user is asked only if name or time differ, and only if a confirmation is installed;
    // without one the choice stands.
    if ((w.m_strFileName != recorded.m_strFileName || !fileTimesMatch(&w.m_fileTime, &recorded.m_fileTime, 3.0, 24)) &&
        docOptions().confirmRecoveryFile &&
        !docOptions().confirmRecoveryFile(recorded.m_strFileName, recorded.m_fileTime, w.m_strFileName, w.m_fileTime))
      return false;
    // w now describes the chosen file, whose content may already be cached, so the search is
    // repeated before the costly transformation.
    if (searchContFile(0, w, c, cachePath)) {
      if (!readCache(cachePath)) return false;
      changed = 1;
      wave = w;
      recoveryFolder = folder;
      return true;
    }
  }

  CWavePool* raw0 = nullptr;
  CWavePool* raw1 = nullptr;
  if (!loadRecoveryFile(path, &raw0, &raw1)) return false;
  // Takes ownership at once, so that every return below frees the pools.
  std::unique_ptr<CWavePool> pool0(raw0), pool1(raw1);
  const int n = pool1 ? 2 : 1;
  // Up to two seconds of difference are accepted, 88200 samples at 44100 Hz. Anything else keeps
  // its size, so that the check below can report the real figures.
  if (n == w.m_nSrcChannels && pool0->getSampleRate() == w.m_nSampleRate &&
      std::abs(pool0->getSize() - w.m_nNumSamples) <= static_cast<int>(std::lround(2.0 * w.m_nSampleRate))) {
    // A re-encoded file may decode a little longer or shorter.
    for (auto* p : {pool0.get(), pool1.get()}) {
      if (!p) continue;
      const int old = p->getSize();
      p->setSize(w.m_nNumSamples);
      // Fills only what setSize added; for a file that was too long the loop does not run.
      for (int i = old; i < w.m_nNumSamples; ++i) (*p)[i] = 0;
    }
  }
  if (n != w.m_nSrcChannels || pool0->getSize() != w.m_nNumSamples || pool0->getSampleRate() != w.m_nSampleRate) {
    AfxMessageBox(fmt::format("Fehler: Die ausgewählte Wiederherstellungsdatei ist im Format zur alten nicht kompatibel. "
                              "Verwenden Sie eine korrekte Datei, die der alten entspricht!\n\nFormatabweichung "
                              "(Ist/Soll):\n\nAnzahl Stereokanäle: {}/{}\nAnzahl Samples: {}/{}\nSample-Rate: {}/{}",
                              n, w.m_nSrcChannels, pool0->getSize(), w.m_nNumSamples, pool0->getSampleRate(),
                              w.m_nSampleRate),
                  MB_ICONERROR);
    return false;
  }

  // One mode per spectrum. Fewer spectra than channels take the recorded stereo mode; with
  // separation the pair is 3 and 0. Separation implies two spectra and thus two source channels,
  // so it cannot miss its branch.
  int modes[2] = {1, 2};
  if (w.m_nSpecChannels != n) modes[0] = w.m_nStereoMode;
  else if (c.m_bChannelSep) modes[0] = 3, modes[1] = 0;
  // Exact, as descriptionsUsable has checked. The transformation runs at the source rate, so its
  // size grows by d: 1025 frequencies with d = 4 give 2 * 1024 * 4 = 8192.
  const int d = w.m_nSampleRate / c.m_nWaveRate;
  std::unique_ptr<CWaveSpectrum> out[2];
  std::string error;
  const COutOfMemoryBoxes memoryBoxes;
  if (!recomputeSpectra(w.m_nSpecChannels, pool0.get(), pool1.get(), modes, c.m_nFirstSample, c.m_nLastSample,
                        2 * (c.m_nNumFrq - 1) * d, c.m_dSpecRate, c.m_bImprovedRes, c.m_nWaveRate * 0.45,
                        "Wiederherstellung Spektruminhalt: Transformation...", error, out)) {
    if (!memoryBoxes.shown()) AfxMessageBox(error.empty() ? std::string("Aktion abgebrochen.") : error, MB_ICONERROR);
    return false;
  }
  // The samples are no longer needed, and their memory is free before the cache is written.
  pool0.reset();
  pool1.reset();
  // Stored descriptions that the file no longer reproduces fail the load.
  const CWaveSpectrum& s0 = *out[0];
  // With one spectrum the test ends before out[1] is dereferenced.
  const bool sameSize = w.m_nSpecChannels == 1 || out[1]->getSampleCount() == s0.getSampleCount();
  if (!sameSize || s0.getFrqCount() != c.m_nNumFrq || s0.getSampleCount() != c.m_nNumSpecSamples ||
      s0.getWaveSampleRate() != c.m_nWaveRate || std::abs(s0.getSampleRate() - c.m_dSpecRate) > 1e-9) {
    AfxMessageBox("Fehler: Der wiederhergestellte Spektruminhalt entspricht nicht dem gespeicherten Format.", MB_ICONERROR);
    return false;
  }

  if (!cachePath.empty()) {
    const COutOfMemoryBoxes cacheMemoryBoxes;
    // A failed save only costs time at the next load, so it warns and the call still succeeds.
    const int r = saveLoadSpecContFile(true, cachePath, &w, &c, out[0].get(), out[1].get());
    // After the memory box, which told that the cache's save stopped, no
    // second one.
    if (r == 1 && !cacheMemoryBoxes.shown())
      AfxMessageBox(
          "Das Speichern des Spektruminhalts im Cache wurde abgebrochen. Dies führt dazu, dass der nächste Ladevorgang "
          "entsprechend länger dauern wird (Wiederherstellung aus Quell-Wave-Datei nötig).",
          MB_ICONINFORMATION);
    else if (r == 2 && !cacheMemoryBoxes.shown())
      AfxMessageBox(withPath("Warnung: Fehler beim Speichern des Spektruminhalts in Cache-Datei '%s'.", cachePath) +
                        (lastSaveFailure().empty() ? "" : " " + lastSaveFailure()) +
                        " Der nächste Ladevorgang wird entsprechend länger dauern (Wiederherstellung aus "
                        "Quell-Wave-Datei nötig).",
                    MB_ICONWARNING);
  }
  // Must follow the save: the cache holds unseparated spectra and readCache separates after
  // loading. Done earlier, separation would be applied twice to cached content.
  separate(out[0].get(), out[1].get());
  spectra[0] = out[0].release();
  spectra[1] = out[1].release();
  // A file found automatically beside the project is not recorded; only a choice by hand changes
  // the project.
  if (byHand) {
    changed = 1;
    wave = w;
    recoveryFolder = folder;
  }
  return true;
}
