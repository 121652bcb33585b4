/*
 * Keeps computed spectra and tone carpets as files in one folder and finds them again by the two
 * descriptions at the head of each file. The search only yields a path; the two save/load methods
 * then run a worker through doBackgrWork, which streams head and content through an archive and
 * leaves its outcome in a work struct. A save is committed only after the worker has succeeded and
 * the file has closed. setFolder has to run first: search, save and load end in fatalError while
 * m_bInit is 0.
 */
#include "documents/ContentCache.h"

#include "audio/WaveSpectrum.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "platform/Archive.h"
#include "platform/SafeSave.h"
#include "recognition/ToneCarpet.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace {

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool usableName(const std::string& name) { return isPlainFileName(name) && !hasWildcard(name); }

void checkInit(const CSpektrumContentCache& c, const char* what) {
  if (!c.m_bInit) fatalError(fmt::format("CSpektrumContentCache::{} - Not init", what));
}

// Reads or writes the head shared by both file kinds.
int32_t ioHead(CArchive& ar, CWaveFileDesc& wave, CSpecCreateDesc& create) {
  // Storing writes the constant; loading replaces it with the file's number, which the workers
  // hand on so that content is read in its own layout.
  int32_t version = CSpektrumContentCache::kFileVersion;
  ar.io(version);
  if (!ar.IsStoring() && (version < 1 || version > CSpektrumContentCache::kFileVersion))
    throw CArchiveException(CArchiveException::badFormat, "unknown cache file version");
  wave.serialize(ar);
  create.serialize(ar);
  return version;
}

bool startsAsCacheFile(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link fails this test whatever it points to.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  CDiskFile file;
  if (!file.open(path.string(), CDiskFile::modeRead)) return false;
  try {
    CArchive ar(file, CArchive::load);
    CWaveFileDesc wave;
    CSpecCreateDesc create;
    ioHead(ar, wave, create);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string withLabel(const std::string& label, const char* text) {
  return label.empty() ? std::string(text) : "Datei '" + label + "': " + text;
}

struct SpecWork {
  CArchive* ar;
  CWaveFileDesc* wave;
  CSpecCreateDesc* create;
  CWaveSpectrum* spec[2];
  int result = 0;
  std::string reason{};  // why a write failed
};

// Result 1 means serializeContent gave up, 2 that something threw. On loading, the channel count
// comes from the head just read, so the file decides how many spectra are filled.
int specWorker(void* arg, CBackgrWorkProt* prot) {
  auto& w = *static_cast<SpecWork*>(arg);
  try {
    const int version = ioHead(*w.ar, *w.wave, *w.create);
    const int channels = w.wave->m_nSpecChannels;
    // The range test comes first because it keeps the index within 0..1. A stereo head without a
    // second spectrum to go with it ends here.
    if (channels < 1 || channels > 2 || !w.spec[channels - 1] || !w.spec[0])
      throw CArchiveException(CArchiveException::badFormat, "invalid channel count");
    for (int c = 0; c < channels; ++c) {
      if (prot) {
        // Of two channels the first gets 0 to 0.5 of the progress and the second 0.5 to 1, so the
        // display does not start again.
        if (channels == 2) prot->setSubRange(c * 0.5, c * 0.5 + 0.5);
        else prot->setSubRange(0, 1);
      }
      if (!w.spec[c]->serializeContent(*w.ar, version, 0, prot)) {
        w.result = 1;
        return 0;
      }
    }
    if (w.ar->IsStoring()) w.ar->Flush();
    return 1;
  } catch (const std::exception& ex) {
    w.result = 2;
    w.reason = writeFailureReason(ex);
    return 0;
  }
}

struct CarpetWork {
  CArchive* ar;
  CWaveFileDesc* wave;
  CSpecCreateDesc* create;
  CToneCarpet* carpet;
  std::vector<uint8_t>* flags;
  std::recursive_mutex* lock;
  int result = 0;
  std::string reason{};  // why a write failed
};

// After the head the file holds one flag byte per carpet sample, followed by the sample's data
// where the flag is not 0. The number of samples is taken from the carpet and not from the file,
// so the carpet must have its size before this runs.
int carpetWorker(void* arg, CBackgrWorkProt* prot) {
  auto& w = *static_cast<CarpetWork*>(arg);
  CToneCarpet& carpet = *w.carpet;
  std::vector<uint8_t>& flags = *w.flags;
  const int n = carpet.getNumSamples();
  const bool storing = w.ar->IsStoring();
  // The lock is held for one sample at a time, so that a view need not wait for the whole file.
  auto locked = [&](auto fn) {
    if (w.lock) {
      std::lock_guard<std::recursive_mutex> g(*w.lock);
      fn();
    } else {
      fn();
    }
  };
  int s = 0;
  try {
    const int version = ioHead(*w.ar, *w.wave, *w.create);
    for (; s < n; ++s) {
      uint8_t flag = flags[s];
      w.ar->io(flag);
      // A view reads the flag and its sample together under the lock.
      if (flag != 0) {
        locked([&] {
          carpet.getSample(s).serialize(*w.ar, version, carpet.getNumChan());
          // Set after the data, so that a new flag cannot announce a half-read sample; any
          // non-zero byte in the file becomes 1.
          if (!storing) flags[s] = 1;
        });
      } else if (!storing) {
        locked([&] {
          carpet.getSample(s).clear();
          flags[s] = 0;
        });
      }
      // A cancel leaves s on the sample just handled, so a stopped load clears that one too.
      if (prot && !prot->setProgress(static_cast<double>(s) / n)) {
        w.result = 1;
        break;
      }
    }
    if (storing && w.result == 0) w.ar->Flush();
  } catch (const std::exception& ex) {
    w.result = 2;
    w.reason = writeFailureReason(ex);
  }
  // A failed load keeps what was finished: stopped at s = 5 of 10, samples 0 to 4 stay with their
  // flags and 5 to 9 are emptied. If the head could not be read, s is still 0 and the whole carpet
  // is emptied.
  if (!storing && w.result != 0) {
    locked([&] {
      for (int i = s; i < n; ++i) {
        flags[i] = 0;
        carpet.getSample(i).clear();
      }
    });
  }
  return w.result == 0 ? 1 : 0;
}

}  // namespace

// ---- Descriptions -----------------------------------------------------------

void CDoubleRange::serialize(CArchive& ar) {
  int32_t version = 1;
  ar.io(version);
  ar.io(m_dSuppressDb);
  ar.io(m_dVolumeDb);
}

void CWaveFileDesc::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_strFileName;
    serializeFileTime(ar, m_fileTime);
    ar << m_nSrcChannels << m_nSpecChannels << m_nStereoMode << m_nNumSamples << m_nSampleRate;
    return;
  }
  CWaveFileDesc r;
  int32_t version = 0;
  ar >> version >> r.m_strFileName;
  if (!usableName(r.m_strFileName))
    throw CArchiveException(CArchiveException::badFormat, "recovery file name is not a bare name");
  serializeFileTime(ar, r.m_fileTime);
  ar >> r.m_nSrcChannels >> r.m_nSpecChannels >> r.m_nStereoMode >> r.m_nNumSamples >> r.m_nSampleRate;
  *this = r;
}

// The time tolerance makes this not transitive: of times at 0, 2 and 4 s the neighbours match but
// the outer two do not. It suits pairwise comparison, not a sort or hash key.
bool CWaveFileDesc::operator==(const CWaveFileDesc& o) const {
  return m_strFileName == o.m_strFileName && fileTimesMatch(&m_fileTime, &o.m_fileTime, 3.0, 24) &&
         m_nSrcChannels == o.m_nSrcChannels && m_nSpecChannels == o.m_nSpecChannels &&
         m_nStereoMode == o.m_nStereoMode && m_nNumSamples == o.m_nNumSamples &&
         m_nSampleRate == o.m_nSampleRate;
}

void CSpecCreateDesc::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << m_nFirstSample << m_nLastSample << m_nWaveRate << m_nNumFrq << m_dSpecRate
       << m_bImprovedRes << m_bChannelSep;
    m_sepRange.serialize(ar);
    ar << m_nNumSpecSamples;
    return;
  }
  CSpecCreateDesc r;
  int32_t version = 0;
  ar >> version >> r.m_nFirstSample >> r.m_nLastSample >> r.m_nWaveRate >> r.m_nNumFrq >> r.m_dSpecRate >>
      r.m_bImprovedRes;
  if (version >= 2) {
    ar >> r.m_bChannelSep;
    r.m_sepRange.serialize(ar);
  }
  ar >> r.m_nNumSpecSamples;
  *this = r;
}

bool CSpecCreateDesc::equals(const CSpecCreateDesc& o, int kind) const {
  if (m_nFirstSample != o.m_nFirstSample || m_nLastSample != o.m_nLastSample || m_nWaveRate != o.m_nWaveRate ||
      m_nNumFrq != o.m_nNumFrq || m_dSpecRate != o.m_dSpecRate || m_bImprovedRes != o.m_bImprovedRes ||
      m_bChannelSep != o.m_bChannelSep || m_nNumSpecSamples != o.m_nNumSpecSamples)
    return false;
  // Both sides agree on m_bChannelSep by now, so testing one is enough.
  if (kind == 1 && m_bChannelSep) return m_sepRange == o.m_sepRange;
  return true;
}

// ---- The cache ----------------------------------------------------------------

void CSpektrumContentCache::setFolder(const std::string& folder) {
  m_strFolder = folder;
  removeTrailingSlash(m_strFolder);
  m_bInit = 1;
  removeLeftovers();
}

int CSpektrumContentCache::removeLeftovers() const {
  if (m_strFolder.empty()) return 0;
  // Only what a killed save of ours leaves: its temporary file, and
  // "<cache file>.tmp<n>" and "temp<n>.tmp" of the builds that named their
  // temporary files so, the last when it starts as a cache file does; the
  // folder may be one the user shares.
  const auto ours = [this](const std::string& name) {
    if (isKilledSaveTempName(name)) return true;
    for (const std::string* ext : {&m_strSpecExt, &m_strCarpetExt}) {
      // For "a.wav 0001.cachef.tmp7" the first at + 7 characters give "a.wav 0001.cachef", the
      // save target whose temporary name is then checked. at > 0 asks for something before the
      // extension.
      const size_t at = name.rfind(*ext + ".tmp");
      if (at != std::string::npos && at > 0 && isSaveTempNameOf(name, name.substr(0, at + ext->size())))
        return true;
    }
    // "temp.tmp" has 8 characters and no digit, and all_of accepts an empty range, hence the size
    // test; "temp12.tmp" passes on "12". The file is opened last, only for names that fit.
    return name.size() > 8 && name.starts_with("temp") && name.ends_with(".tmp") &&
           std::all_of(name.begin() + 4, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; }) &&
           startsAsCacheFile(fs::path(m_strFolder) / name);
  };
  return removeLeftoversIn(m_strFolder, ours);
}

std::string CSpektrumContentCache::cacheNameStem(const std::string& soundFileName) const {
  // Room in a file name of 255 bytes for the date, a counter of up to six
  // digits and the longer extension.
  constexpr size_t kDateAndCounter = 20 + 7;
  // The longer extension counts for both kinds, so spectra and carpets of one sound file share a
  // stem. With the default extensions of 7 characters, 255 - 27 - 7 leaves 221 bytes. The
  // comparison below guards the unsigned subtraction against wrapping.
  const size_t ext = std::max(m_strSpecExt.size(), m_strCarpetExt.size());
  return fitFileName(soundFileName, 255 > kDateAndCounter + ext ? 255 - kDateAndCounter - ext : 1);
}

std::string CSpektrumContentCache::buildCacheFileName(const CWaveFileDesc& wave, bool withDate,
                                                      int counter) const {
  if (!usableName(wave.m_strFileName)) return "";
  std::string name = cacheNameStem(wave.m_strFileName);
  if (withDate) {
    const int64_t ticks = static_cast<int64_t>(fileTimeToTicks(wave.m_fileTime));
    const std::time_t t = static_cast<std::time_t>((ticks - kFileTimeUnixEpoch) / 10000000);
    std::tm local{};
    char buf[64] = "";
    if (localtime_r(&t, &local)) std::strftime(buf, sizeof buf, " %Y-%m-%d %H-%M-%S", &local);
    name += buf;
  }
  // Four digits are a minimum: 7 gives " 0007" and 12345 gives " 12345".
  if (counter >= 1) name += fmt::format(" {:04d}", counter);
  return (fs::path(m_strFolder) / name).string();
}

bool CSpektrumContentCache::searchContFile(int kind, const CWaveFileDesc& wave, const CSpecCreateDesc& create,
                                           std::string& path) const {
  checkInit(*this, "searchContFile");
  path.clear();
  if (!usableName(wave.m_strFileName)) return false;
  const std::string& ext = kind == 1 ? m_strCarpetExt : m_strSpecExt;
  const std::string stem = cacheNameStem(wave.m_strFileName);
  // Memory running out while the folder is read is thrown, not fatal.
  bool found = false;
  forEachNameIn(m_strFolder, [&](int dir, const char* entry) {
    const std::string_view name = entry;
    struct stat st;
    // The length test stops stem and extension from overlapping: with the stem "a.cachef" a file
    // "a.cachef" would pass both name tests. Only regular files are opened, since opening a pipe,
    // say, could block. The stem is just a prefix, so names of other sound files may get through;
    // the head decides.
    if (found || name.size() < stem.size() + ext.size() || !name.starts_with(stem) || !name.ends_with(ext) ||
        ::fstatat(dir, entry, &st, 0) != 0 || !S_ISREG(st.st_mode))
      return;
    const std::string candidate = (fs::path(m_strFolder) / name).string();
    CDiskFile file;
    if (!file.open(candidate, CDiskFile::modeRead)) return;
    try {
      CArchive ar(file, CArchive::load);
      int32_t version = 0;
      CWaveFileDesc w;
      CSpecCreateDesc c;
      ar >> version;
      w.serialize(ar);
      c.serialize(ar);
      if (w == wave && c.equals(create, kind)) {
        path = candidate;
        found = true;
      }
    } catch (const CArchiveException&) {
      // Short or foreign files are passed over.
    }
  });
  if (found) return true;
  // Ends at 999999, the six digits cacheNameStem leaves room for; if all are taken, path stays
  // empty. The name is not reserved, so it is free only at this moment.
  for (int counter = 1; counter < 1000000; ++counter) {
    const std::string p = buildCacheFileName(wave, true, counter) + ext;
    if (!fileExists(p)) {
      path = p;
      return false;
    }
  }
  return false;
}

// Only the direct parent counts: with the folder "/c", the path "/c/sub/x.cachef" gives "/c/sub"
// and is refused. Both sides are made canonical so that links and ".." do not distort the
// comparison.
bool CSpektrumContentCache::insideFolder(const std::string& path) const {
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::path(path).parent_path(), ec);
  const fs::path folder = fs::weakly_canonical(fs::path(m_strFolder), ec);
  return !ec && dir == folder;
}

bool CSpektrumContentCache::openTemp(CSafeSave& save, CDiskFile& file) {
  if (save.open(file) == CSafeSave::ok) return true;
  m_lastSaveFailure = "Die Datei konnte nicht angelegt werden.";
  if (const std::string why = save.openFailureText(); !why.empty()) m_lastSaveFailure += " " + why;
  return false;
}

// save is null for a load, which therefore neither commits nor leaves a failure text. A cancelled
// save leaves no text either, and a failure without a code counts as 1.
int CSpektrumContentCache::finishSave(CSafeSave* save, bool ok, int result, const std::string& reason,
                                      const std::string& path) {
  if (!ok) {
    if (save && result == 2 && !reason.empty()) {
      m_lastSaveFailure = reason;
      if (const std::string kept = keptFileText(path); !kept.empty()) m_lastSaveFailure += " " + kept;
    }
    return result != 0 ? result : 1;
  }
  // The commit comes last, so each earlier return leaves the target untouched.
  if (save && !save->commit()) {
    m_lastSaveFailure = save->failureText();
    return 2;
  }
  return 0;
}

int CSpektrumContentCache::saveLoadSpecContFile(bool save, const std::string& path, CWaveFileDesc* wave,
                                                CSpecCreateDesc* create, CWaveSpectrum* spec0,
                                                CWaveSpectrum* spec1) {
  checkInit(*this, "saveLoadSpecContFile");
  m_lastSaveFailure.clear();
  if (save && (!wave || !create))
    fatalError("CSpektrumContentCache::saveLoadSpecContFile - Recovery descriptions must not be NULL for saving");
  CWaveFileDesc tempWave;
  CSpecCreateDesc tempCreate;
  SpecWork work{nullptr, wave ? wave : &tempWave, create ? create : &tempCreate, {spec0, spec1}};
  if (save && !insideFolder(path)) return 2;
  // A save goes to a temporary file beside the target, renamed only when complete.
  std::optional<CSafeSave> temp;
  if (save) temp.emplace(path);
  CDiskFile file;
  if (save ? !openTemp(*temp, file) : !file.open(path, CDiskFile::modeRead)) return 2;
  const char* text = save ? "Speichere Spektruminhalt in Inhalts-Cache-Datei..."
                          : "Lade Spektruminhalt aus Inhalts-Cache-Datei...";
  bool ok = false;
  {
    // This block ends the archive before file.close(), because the archive works on the file.
    CArchive ar(file, save ? CArchive::store : CArchive::load);
    work.ar = &ar;
    ok = doBackgrWork(specWorker, &work, "", text, {}, {}, nullptr, nullptr, 100);
  }
  try {
    file.close();
  } catch (const CArchiveException& ex) {
    // Closing can still fail, which turns finished work into 2. If the worker had failed already,
    // its own code and reason stand.
    if (ok) work.result = 2;
    if (work.reason.empty()) work.reason = ex.what();
    ok = false;
  }
  return finishSave(save ? &*temp : nullptr, ok, work.result, work.reason, path);
}

int CSpektrumContentCache::saveLoadCarpetContFile(bool save, const std::string& path, CWaveFileDesc* wave,
                                                  CSpecCreateDesc* create, CToneCarpet* carpet,
                                                  std::vector<uint8_t>& flags, const std::string& fileLabel,
                                                  const std::string& cancelQuestion, std::recursive_mutex* lock) {
  checkInit(*this, "saveLoadCarpetContFile");
  m_lastSaveFailure.clear();
  if (static_cast<int>(flags.size()) != carpet->getNumSamples())
    fatalError("CSpektrumContentCache::saveLoadCarpetContFile - Inconsistency carpet-size / exist-tab-size");
  if (save) {
    if (!wave || !create)
      fatalError(
          "CSpektrumContentCache::saveLoadCarpetContFile - Recovery descriptions must not be NULL for saving");
    // The head must agree with the carpet in channels and samples, or a later search would match
    // descriptions that do not fit the content.
    if (carpet->getNumChan() != wave->m_nSpecChannels)
      fatalError("CSpektrumContentCache::saveLoadCarpetContFile - Inconsistency carpet-stereo-format / wave-file-desc");
    if (carpet->getNumSamples() != create->m_nNumSpecSamples)
      fatalError("CSpektrumContentCache::saveLoadCarpetContFile - Inconsistency carpet-size / spec-create-desc");
  }
  CWaveFileDesc tempWave;
  CSpecCreateDesc tempCreate;
  CarpetWork work{nullptr, wave ? wave : &tempWave, create ? create : &tempCreate, carpet, &flags, lock};
  if (save && !insideFolder(path)) return 2;
  // A save goes to a temporary file beside the target, renamed only when complete.
  std::optional<CSafeSave> temp;
  if (save) temp.emplace(path);
  CDiskFile file;
  if (save ? !openTemp(*temp, file) : !file.open(path, CDiskFile::modeRead)) return 2;
  const char* text =
      save ? "Speichere Tonteppich in Inhalts-Cache-Datei..." : "Lade Tonteppich aus Inhalts-Cache-Datei...";
  bool ok = false;
  {
    CArchive ar(file, save ? CArchive::store : CArchive::load);
    work.ar = &ar;
    // The worker updates carpet and flags as it goes, so with a lock a view can use finished
    // samples while a load is still running.
    ok = doBackgrWork(carpetWorker, &work, cancelQuestion, withLabel(fileLabel, text), {}, {}, nullptr, nullptr,
                      100);
  }
  try {
    file.close();
  } catch (const CArchiveException& ex) {
    if (ok) work.result = 2;
    if (work.reason.empty()) work.reason = ex.what();
    ok = false;
  }
  return finishSave(save ? &*temp : nullptr, ok, work.result, work.reason, path);
}
