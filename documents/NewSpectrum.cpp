/*
 * Turns wave data into a new spectrum project and imports sound files as the source for one. A
 * sound file becomes a temporary wave document, whose pools go through a background transform, or
 * are replaced by a matching cache file, and end up as spectra in a freshly opened document. Long
 * steps run as worker functions under doBackgrWork; parameters and results pass through a struct
 * that the caller keeps on its stack. The content cache must be initialised first, and the spectra
 * stay with the creating function until the document takes them over.
 */
#include "audio/SpectrumCreation.h"
#include "audio/WMAudioReader.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FileHelpers.h"
#include "framework/OutOfMemory.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

namespace {

// Replaces the first "%s" only; a text without one comes back unchanged and the argument is
// dropped. As the argument is inserted by concatenation, a percent sign inside a path does no
// harm.
std::string newWithPath(const char* fmt, const std::string& arg) {
  const std::string f = fmt;
  const size_t pos = f.find("%s");
  return pos == std::string::npos ? f : f.substr(0, pos) + arg + f.substr(pos + 2);
}

// Input and output of transformWorker in one place. The pools are borrowed and must outlive the
// background work; the finished spectra are owned here until the caller moves them out.
struct TransformParams {
  int n = 1;
  const CWavePool* pool0 = nullptr;
  const CWavePool* pool1 = nullptr;
  int stereoMode[2] = {1, 2};
  int first = 0, last = 0;
  int fftSize = 2;
  double specRate = 100.0;
  int improved = 0;
  double cutOff = 0.0;
  // Read from the options when the struct is created, so a later change of the option does not
  // reach a transform already set up.
  int workers = docOptions().transform.workers;
  std::string error;
  std::unique_ptr<CWaveSpectrum> spec[2];
};

// Builds one spectrum per channel, one after the other, and returns 1 only when each of the n
// succeeded. An error text may be left in the parameters; createNewSpectrum reads an empty one as
// a cancelled run.
int transformWorker(void* arg, CBackgrWorkProt* prot) {
  auto* p = static_cast<TransformParams*>(arg);
  for (int c = 0; c < p->n; ++c) {
    // Two channels share one progress bar: channel 0 fills 0 to 0.5, channel 1 fills 0.5 to 1.
    if (prot && p->n == 2) prot->setSubRange(c * 0.5, (c + 1) * 0.5);
    CWaveSpectrum* s = createSpectrumFromPools(p->pool0, p->pool1, p->stereoMode[c], p->first, p->last, p->fftSize,
                                               p->specRate, 1, 2.0, 0, p->improved, p->cutOff, &p->error, prot,
                                               p->workers);
    if (!s) {
      // If the second channel fails, the finished first one is dropped too, so a caller finds no
      // half result.
      p->spec[0].reset();
      return 0;
    }
    p->spec[c].reset(s);
  }
  return 1;
}

// Borrowed pointers: the worker changes the spectra in place and ownership stays with the caller.
struct RealFrqParams {
  int n;
  CWaveSpectrum* const* spectra;
};

int realFrqWorker(void* arg, CBackgrWorkProt* prot) {
  auto* p = static_cast<RealFrqParams*>(arg);
  // All lines at once walk the samples once per block of lines, not once per
  // line; the progress moves per channel.
  for (int c = 0; c < p->n; ++c) {
    // A false return from setProgress ends the work before the next channel starts; channels
    // already done keep their offsets.
    if (prot && !prot->setProgress(static_cast<double>(c) / p->n)) return 0;
    p->spectra[c]->calcAllFrqOffsets();
  }
  if (prot) prot->setProgress(1.0);
  return 1;
}

// Finds the template by its file extension. The result is null without an application object or a
// registered ".fspec" template, and createNewSpectrum then returns null without a message.
CDocTemplate* spectrumTemplate() {
  CWinApp* app = AfxGetApp();
  if (!app) return nullptr;
  for (CDocTemplate* t : app->getDocTemplates())
    if (t->getFilterExt() == ".fspec") return t;
  return nullptr;
}

// The folder recorded for a project's recovery must name the same place
// from wherever the project is saved later.
std::string absolutePath(const std::string& path) {
  // An empty path means "no file" to the callers and must stay empty instead of being tied to the
  // current directory.
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  // Normalising works on the text alone, so "C:/a/../b.wav" loses its detour without a look at the
  // disk. If the path can't be made absolute, the given one is used as it is.
  return ec ? path : p.lexically_normal().string();
}

std::string lowerAscii(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // umlauts in a plain char can give.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

}  // namespace

// Runs the same transform as createNewSpectrum, but without cache, message box or document. It
// returns 1 on success and 0 on failure or cancel; the offsets of calcRealFrqOffsets are not
// computed here.
int recomputeSpectra(int n, const CWavePool* pool0, const CWavePool* pool1, const int stereoMode[2], int first,
                     int last, int fftSize, double specRate, int improved, double cutOff, const std::string& text,
                     std::string& error, std::unique_ptr<CWaveSpectrum> out[2]) {
  TransformParams tp;
  tp.n = n;
  tp.pool0 = pool0;
  tp.pool1 = pool1;
  tp.stereoMode[0] = stereoMode[0];
  tp.stereoMode[1] = stereoMode[1];
  tp.first = first;
  tp.last = last;
  tp.fftSize = fftSize;
  tp.specRate = specRate;
  tp.improved = improved;
  tp.cutOff = cutOff;
  const bool ok = doBackgrWork(transformWorker, &tp, "", text, {}, {}, nullptr, nullptr, 100);
  // Copied before the result is tested, so the caller gets the message on failure as well. In that
  // case out stays untouched.
  error = tp.error;
  if (!ok) return 0;
  out[0] = std::move(tp.spec[0]);
  // Null when n is 1, because the worker fills only the first n entries.
  out[1] = std::move(tp.spec[1]);
  return 1;
}

// Works on spectra that were just transformed and on those loaded from the cache alike. False
// means that the work was cancelled or failed; the caller does the reporting.
bool CSpektrumContentCache::calcRealFrqOffsets(int n, CWaveSpectrum* const* spectra) {
  if (!m_bInit) fatalError("CSpektrumContentCache::calcRealFrqOffsets - Not init");
  RealFrqParams p{n, spectra};
  return doBackgrWork(realFrqWorker, &p, "", "Berechne reale Frequenzen...", {}, {}, nullptr, nullptr, 100);
}

// Creates the project in fixed steps: decide where its content can be recovered from, settle the
// settings, load or transform, compute offsets, fill the document. Each failure before the
// document is opened returns null and leaves no document behind. The settings confirmed in the
// dialog remain in the options even then.
CSpektrumDok* CSpektrumContentCache::createNewSpectrum(CWaveDok* source, int first, int last, bool showDialog,
                                                       bool rangeOnly, int projectKind, int projectFlag) {
  if (!m_bInit) fatalError("CSpektrumContentCache::createNewSpectrum - Not init");
  CDocOptions& opt = docOptions();

  std::string poolName, poolFolder;
  FILETIME poolTime;
  clearFileTime(&poolTime);
  if (!source->m_strFilePath.empty()) {
    std::string drive, dir, name, ext;
    splitPath(absolutePath(source->m_strFilePath), &drive, &dir, &name, &ext);
    poolName = name + ext;
    poolFolder = drive + dir;
    removeTrailingSlash(poolFolder);
    // The write time identifies the pool file in the recovery description and in the cache search,
    // so a saved pool whose time can't be read ends the creation here.
    if (!getFileWriteTime(source->m_strFilePath, &poolTime)) {
      AfxMessageBox(newWithPath("Fehler beim Lesen des Datums der Datei '%s'.", source->m_strFilePath), MB_ICONERROR);
      return nullptr;
    }
  }

  // 0 keeps the content in the project, 1 recovers it from the sound file the pool came from, 2
  // from the saved pool file. A pool with its own file gets 2 even if it also knows a sound file.
  int kind = 0;
  if (!source->m_strFilePath.empty()) kind = 2;
  else if (!source->m_strSrcName.empty() && source->m_nDeriveMode >= 0) kind = 1;

  const bool stereoSource = source->m_nNumChan == 2;
  if (showDialog) {
    CSpecCreateRequest req;
    req.rangeOnly = rangeOnly;
    req.stereoSource = stereoSource;
    // The dialog edits a copy, so declining it leaves the remembered settings as they were.
    req.settings = opt.specCreate;
    req.recoveryFile = kind == 1 ? source->m_strSrcName : kind == 2 ? poolName : std::string();
    req.storage = kind != 0 ? 0 : 1;
    if (opt.specCreateDialog && !opt.specCreateDialog(req)) return nullptr;
    opt.specCreate = req.settings;
    // The dialog can only give up recovery, not add it: storage 1 turns kind 1 or 2 into 0, while
    // storage 0 leaves a kind of 0 alone.
    if (req.storage == 1) kind = 0;
  }
  // A mono source has only the mono format, whatever was remembered.
  if (!stereoSource && opt.specCreate.m_nChannelFormat != 0) opt.specCreate.m_nChannelFormat = 0;

  // The file on disk would differ from the pool in memory, and a later recovery would give another
  // spectrum. The test comes after the dialog because choosing storage in the project makes it
  // needless.
  if (kind == 2 && source->IsModified()) {
    AfxMessageBox(
        "Die Verwendung der aktuellen Pool-Datei als Wiederherstellungsdatei ist nur möglich, wenn diese gerade "
        "gespeichert wurde. Speichern Sie den Pool, und wiederholen Sie den Transformationsvorgang.",
        MB_ICONERROR);
    return nullptr;
  }

  const CSpecCreateSettings& set = opt.specCreate;
  TransformParams tp;
  tp.pool0 = source->m_pPool[0].get();
  tp.pool1 = source->m_pPool[1].get();
  tp.first = first;
  tp.last = last;
  // Must come before the sample rate of this pool is read below.
  if (!tp.pool0) return nullptr;
  // Window mode 0 takes the FFT size directly; otherwise a window length in seconds is converted
  // to the nearest FFT size for this pool's sample rate.
  tp.fftSize = opt.transform.windowMode == 0 ? opt.transform.fftSize
                                             : getNearestFFTSize(opt.transform.windowSeconds, tp.pool0->getSampleRate());
  tp.specRate = opt.transform.specRate;
  tp.improved = opt.transform.improvedRes;
  tp.cutOff = set.m_nSampleQuality == 0 ? 10000.0 : set.m_nSampleQuality == 1 ? 0.0 : set.m_dCutOffHz;
  // Formats 1 and 2 make two spectra and are reached only with a stereo source, since a mono
  // source was set to format 0 above. Format 2 also marks the document for a separation that is
  // still pending.
  const int format = set.m_nChannelFormat;
  if (format == 0) {
    tp.n = 1;
    tp.stereoMode[0] = stereoSource ? 0 : 1;
  } else if (format == 1) {
    tp.n = 2;
    tp.stereoMode[0] = 1;
    tp.stereoMode[1] = 2;
  } else {
    tp.n = 2;
    tp.stereoMode[0] = 3;
    tp.stereoMode[1] = 0;
  }
  const int n = tp.n;

  CWaveFileDesc waveDesc;
  CSpecCreateDesc createDesc;
  std::string recoveryFolder, cachePath;
  bool loaded = false;
  if (kind != 0) {
    std::string error;
    int sampleCount = 0, binCount = 0, waveRate = 0;
    double rateOut = 0.0;
    // Delivers the sample count, bin count and wave rate without a transform. The cache search
    // needs them in its description before any spectrum exists.
    if (!checkSpectrumParams(tp.pool0, tp.pool1, tp.stereoMode[0], first, last, tp.fftSize, tp.specRate, 1, 2.0, 0,
                             tp.improved, tp.cutOff, &error, &sampleCount, &binCount, &rateOut, &waveRate)) {
      AfxMessageBox(error, MB_ICONERROR);
      return nullptr;
    }
    // -1 when there are as many spectra as source channels, else 0. A stereo source in format 1
    // has 2 and 2, giving -1; in format 0 it has 1 and 2, giving 0.
    const int stereoDefault = n == source->m_nNumChan ? -1 : 0;
    if (kind == 1) {
      waveDesc.m_strFileName = source->m_strSrcName;
      waveDesc.m_fileTime = source->m_srcTime;
      if (source->m_nDeriveMode == CWaveDok::kWholeFile) {
        waveDesc.m_nSrcChannels = source->m_nNumChan;
        waveDesc.m_nSpecChannels = n;
        waveDesc.m_nStereoMode = stereoDefault;
      } else {
        // The pool holds one channel derived from a two-channel file. The description refers to
        // that file, so it records the file's channels and the way of deriving, not the layout of
        // the pool.
        waveDesc.m_nSrcChannels = 2;
        waveDesc.m_nSpecChannels = 1;
        waveDesc.m_nStereoMode = source->m_nDeriveMode;
      }
      recoveryFolder = source->m_strSrcFolder;
    } else {
      waveDesc.m_strFileName = poolName;
      waveDesc.m_fileTime = poolTime;
      waveDesc.m_nSrcChannels = source->m_nNumChan;
      waveDesc.m_nSpecChannels = n;
      waveDesc.m_nStereoMode = stereoDefault;
      recoveryFolder = poolFolder;
    }
    waveDesc.m_nNumSamples = tp.pool0->getSize();
    waveDesc.m_nSampleRate = tp.pool0->getSampleRate();
    createDesc.m_nFirstSample = first;
    createDesc.m_nLastSample = last;
    createDesc.m_nWaveRate = waveRate;
    createDesc.m_nNumFrq = binCount;
    createDesc.m_dSpecRate = tp.specRate;
    createDesc.m_bImprovedRes = tp.improved;
    createDesc.m_bChannelSep = format == 2 ? 1 : 0;
    createDesc.m_sepRange = CDoubleRange{};
    createDesc.m_nNumSpecSamples = sampleCount;

    // On a miss the path may still be set; it is then the place where the new content is saved
    // further down.
    if (searchContFile(0, waveDesc, createDesc, cachePath)) {
      tp.spec[0] = std::make_unique<CWaveSpectrum>();
      if (n == 2) tp.spec[1] = std::make_unique<CWaveSpectrum>();
      // The file's head goes into copies: the project keeps the descriptions
      // of this creation.
      CWaveFileDesc fileWave = waveDesc;
      CSpecCreateDesc fileCreate = createDesc;
      const COutOfMemoryBoxes memoryBoxes;
      const int r = saveLoadSpecContFile(false, cachePath, &fileWave, &fileCreate, tp.spec[0].get(), tp.spec[1].get());
      // A cache file that was found but can't be loaded ends the creation; there is no fallback to
      // the transform.
      if (r != 0) {
        // After the memory box no second one.
        if (memoryBoxes.shown()) return nullptr;
        if (r == 1) AfxMessageBox("Aktion abgebrochen.", MB_ICONERROR);
        else AfxMessageBox(newWithPath("Fehler beim Laden des Spektruminhalts aus Cache-Datei '%s'.", cachePath), MB_ICONERROR);
        return nullptr;
      }
      loaded = true;
    }
  }

  if (!loaded) {
    const COutOfMemoryBoxes memoryBoxes;
    if (!doBackgrWork(transformWorker, &tp, "", "Erzeuge Spektrum: Transformation...", {}, {}, nullptr, nullptr, 100)) {
      if (!memoryBoxes.shown()) AfxMessageBox(tp.error.empty() ? std::string("Aktion abgebrochen.") : tp.error, MB_ICONERROR);
      return nullptr;
    }
    // The document takes its sample count from the first spectrum and uses it for both channels,
    // so the two must agree.
    if (n == 2 && tp.spec[0]->getSampleCount() != tp.spec[1]->getSampleCount())
      fatalError("CSpektrumContentCache::createNewSpectrum - Internal error: Stereo sizes are not identical");
  }

  CWaveSpectrum* raw[2] = {tp.spec[0].get(), tp.spec[1].get()};
  {
    const COutOfMemoryBoxes memoryBoxes;
    // Has to run before the spectra are moved into the document, as the raw pointers come from tp.
    if (!calcRealFrqOffsets(n, raw)) {
      if (!memoryBoxes.shown()) AfxMessageBox("Aktion abgebrochen.", MB_ICONERROR);
      return nullptr;
    }
  }

  // Saves only content that was transformed just now and has a cache path. A failed save only
  // costs time at the next load, so the creation goes on with a message.
  if (kind != 0 && !loaded && !cachePath.empty()) {
    const COutOfMemoryBoxes memoryBoxes;
    const int r = saveLoadSpecContFile(true, cachePath, &waveDesc, &createDesc, tp.spec[0].get(), tp.spec[1].get());
    // After the memory box, which told that the cache's save stopped, no
    // second one.
    if (r == 1 && !memoryBoxes.shown())
      AfxMessageBox(
          "Das Speichern des Spektruminhalts im Cache wurde abgebrochen. Dies führt dazu, dass der nächste Ladevorgang "
          "entsprechend länger dauern wird (Wiederherstellung aus Quell-Wave-Datei nötig).",
          MB_ICONINFORMATION);
    else if (r == 2 && !memoryBoxes.shown())
      AfxMessageBox(newWithPath("Warnung: Fehler beim Speichern des Spektruminhalts in Cache-Datei '%s'.", cachePath) +
                        (lastSaveFailure().empty() ? "" : " " + lastSaveFailure()) +
                        " Der nächste Ladevorgang wird entsprechend länger dauern (Wiederherstellung aus "
                        "Quell-Wave-Datei nötig).",
                    MB_ICONWARNING);
  }

  CDocTemplate* tmpl = spectrumTemplate();
  auto* doc = tmpl ? dynamic_cast<CSpektrumDok*>(tmpl->OpenDocumentFile("", false)) : nullptr;
  if (!doc) return nullptr;

  if (!source->m_strFilePath.empty()) {
    std::string name;
    splitPath(source->m_strFilePath, nullptr, nullptr, &name, nullptr);
    doc->m_strSuggestedName = name;
  } else {
    doc->m_strSuggestedName = source->m_strSuggestedName;
  }
  doc->m_strSuggestedFolder = !source->m_strFilePath.empty()
                                  ? std::filesystem::path(source->m_strFilePath).parent_path().string()
                                  : source->m_strSrcFolder;
  if (!doc->m_strSuggestedName.empty()) doc->SetTitle(doc->m_strSuggestedName);
  doc->m_nNumChan = n;
  // Read before the loop below, which moves the spectra out of tp and leaves its pointers null.
  const int samples = tp.spec[0]->getSampleCount();
  for (int c = 0; c < n; ++c) doc->setSpectrum(c, std::move(tp.spec[c]));
  doc->m_pToneCarpet->setNumChan(n);
  doc->m_pToneCarpet->setNumSamples(samples);
  doc->toneTable()->setNumChan(n);
  doc->toneTable()->setNumSamples(samples);
  doc->m_dStdPitch = source->m_dStdPitch;
  doc->m_nSeparationPending = format == 2 ? 1 : 0;

  if (kind == 0) {
    doc->m_bContentOutside = 0;
  } else {
    doc->m_bContentOutside = 1;
    doc->m_recoverySource = waveDesc;
    doc->m_recoveryFormat = createDesc;
    doc->m_strRecoveryPath = recoveryFolder;
    // One flag per spectrum sample, all cleared. With n = 1 and 500 samples the first array gets
    // 500 entries and the second becomes empty.
    for (int c = 0; c < 2; ++c) doc->m_changedSamples[c].assign(c < n ? static_cast<size_t>(samples) : 0, 0);
    doc->m_carpetComputed.assign(static_cast<size_t>(samples), 0);
    doc->m_carpetCached.assign(static_cast<size_t>(samples), 0);
    doc->updateCarpetSegments();
    clearFileTime(&doc->m_carpetCacheTime);
    doc->m_bCarpetChanged = 0;
    if (!doc->m_nSeparationPending) doc->loadCarpetFromCache();
  }

  // A negative kind means no assistant was asked for; otherwise the kind and the flag are kept in
  // the document for it.
  if (projectKind < 0) {
    doc->m_nSetupMode = 2;
  } else {
    doc->m_nSetupMode = 3;
    doc->m_nAssistScript = projectKind;
    doc->m_bAssistExpress = projectFlag;
  }
  // The project exists only in memory so far and has to count as unsaved.
  doc->setModified();
  if (opt.showFirstFrame) opt.showFirstFrame(doc);
  return doc;
}

// Leaves the pools as raw pointers in the parameters; the caller must take them over whether or
// not the load succeeded.
int importSoundFileWorker(void* arg, CBackgrWorkProt* prot) {
  auto* p = static_cast<CImportParams*>(arg);
  if (p->useMediaReader) return loadWMAudioFile(p->path, 1, &p->pool0, &p->pool1, p->error, prot);
  return loadWaveFile(p->path, 1, &p->pool0, &p->pool1, p->error, prot);
}

// Builds a wave document without a template or window and gives it to the caller. It returns null
// after a message if the file's date can't be read or the import fails.
std::unique_ptr<CWaveDok> importSoundFileForProject(const std::string& given) {
  const std::string path = absolutePath(given);
  FILETIME fileTime;
  // Taken before the samples are read: if the file is changed during the import, the recorded time
  // no longer matches it.
  if (!getFileWriteTime(path, &fileTime)) {
    AfxMessageBox(newWithPath("Fehler beim Zugriff auf Datei '%s': Kann Dateidatum nicht lesen.", path), MB_ICONERROR);
    return nullptr;
  }
  std::string drive, dir, name, ext;
  splitPath(path, &drive, &dir, &name, &ext);
  CImportParams ip;
  ip.path = path;
  // The extension is compared in lower case, so "A.WAV" goes to the wave reader as well; other
  // extensions go to the media reader.
  ip.useMediaReader = lowerAscii(ext) == ".wav" ? 0 : 1;
  const COutOfMemoryBoxes memoryBoxes;
  const bool ok = doBackgrWork(importSoundFileWorker, &ip, "", "Importiere Wave-Datei...", {}, {}, nullptr, nullptr, 100);
  // Taken over before the result is tested, so a pool left by a failed import is freed on the
  // early return.
  std::unique_ptr<CWavePool> pool0(ip.pool0), pool1(ip.pool1);
  if (!ok || !pool0) {
    // After the memory box no second one.
    if (!memoryBoxes.shown()) AfxMessageBox(ip.error.empty() ? std::string("Aktion abgebrochen.") : ip.error, MB_ICONERROR);
    return nullptr;
  }
  auto wave = std::make_unique<CWaveDok>();
  wave->SetTitle(name + ext);
  wave->m_strSuggestedName = name;
  wave->m_nNumChan = pool1 ? 2 : 1;
  wave->setChannelPool(0, std::move(pool0));
  if (pool1) wave->setChannelPool(1, std::move(pool1));
  else wave->m_pPool[1] = nullptr;
  wave->m_dStdPitch = 440.0;
  // Name, folder, time and derive mode together let createNewSpectrum choose the sound file as
  // recovery source. No file path is set here, as that would stand for a saved pool file.
  wave->m_strSrcName = name + ext;
  wave->m_strSrcFolder = drive + dir;
  removeTrailingSlash(wave->m_strSrcFolder);
  wave->m_srcTime = fileTime;
  wave->m_nDeriveMode = CWaveDok::kWholeFile;
  return wave;
}

// The preset overwrites the remembered creation settings in the shared options, which
// createNewSpectrum then reads. With express there is no dialog, so the preset applies directly.
// The first pool must exist.
CSpektrumDok* newProjectFromWave(CWaveDok& wave, int projectKind, bool express) {
  CSpecCreateSettings& set = docOptions().specCreate;
  if (projectKind == 1) set.setWaveEditPreset();
  else set.setRecognitionPreset();
  const int size = wave.m_pPool[0]->getSize();
  // The range includes its last sample: a pool of 44100 samples gives 0 to 44099.
  return docContentCache().createNewSpectrum(&wave, 0, size - 1, !express, false, projectKind, express ? 1 : 0);
}

// The imported wave document lives only until this function returns. afterImport is called between
// a successful import and the transform, and not at all if the import fails.
CSpektrumDok* newProjectFromSoundFile(const std::string& path, int projectKind, bool express,
                                      const std::function<void()>& afterImport) {
  std::unique_ptr<CWaveDok> wave = importSoundFileForProject(path);
  if (!wave) return nullptr;
  if (afterImport) afterImport();
  return newProjectFromWave(*wave, projectKind, express);
}
