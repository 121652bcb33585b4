#pragma once
#include "framework/FileHelpers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CArchive;
class CBackgrWorkProt;
class CDiskFile;
class CSafeSave;
class CSpektrumDok;
class CWaveDok;
class CWavePool;
class CWaveSpectrum;
class CToneCarpet;

// The two parameters of the channel separation.
class CDoubleRange {
 public:
  double m_dSuppressDb = -10.0;
  double m_dVolumeDb = 0.0;

  // int32 version 1 (not checked on loading), two doubles.
  void serialize(CArchive& ar);
  friend bool operator==(const CDoubleRange&, const CDoubleRange&) = default;
};

// Which sound file, of which date and format, content was computed from.
class CWaveFileDesc {
 public:
  // Bare file name of the recovery file (no folder).
  std::string m_strFileName;
  FILETIME m_fileTime;
  int32_t m_nSrcChannels = 0;
  int32_t m_nSpecChannels = 0;
  // Stereo mode of a mono spectrum of a stereo source; -1 when the spectrum
  // has as many channels as the source.
  int32_t m_nStereoMode = -1;
  int32_t m_nNumSamples = 0;
  int32_t m_nSampleRate = 0;

  // Loading refuses a name that is not a bare file name: it is joined to
  // folders later.
  void serialize(CArchive& ar);
  // Names exact, times within 3 s of a whole-hour offset up to 24 h, ints equal.
  bool operator==(const CWaveFileDesc& o) const;
};

// With which range and transformation settings content was computed.
class CSpecCreateDesc {
 public:
  int32_t m_nFirstSample = 0;
  int32_t m_nLastSample = 0;
  int32_t m_nWaveRate = 0;
  int32_t m_nNumFrq = 0;
  double m_dSpecRate = 0;
  int32_t m_bImprovedRes = 0;
  int32_t m_bChannelSep = 0;
  CDoubleRange m_sepRange;
  int32_t m_nNumSpecSamples = 0;

  // Version 2; version 1 has no separation fields.
  void serialize(CArchive& ar);
  // kind 0 spectrum content, 1 tone carpet: only a carpet depends on the
  // separation parameters.
  bool equals(const CSpecCreateDesc& o, int kind) const;
};

// Computed spectra and tone carpets on disk, found again by their recovery
// descriptions. Every file it writes stays inside its folder.
class CSpektrumContentCache {
 public:
  std::string m_strSpecExt = ".cachef";
  std::string m_strCarpetExt = ".cachet";
  int m_bInit = 0;
  std::string m_strFolder;

  static constexpr int kFileVersion = 71;

  // Also removes the temporary files that killed saves left in the folder.
  void setFolder(const std::string& folder);
  // Removes those leftovers; returns how many.
  int removeLeftovers() const;
  // Folder / name [+ " %Y-%m-%d %H-%M-%S" of the local file time] [+ " %04d"
  // of a counter ≥ 1]; the caller appends the extension. "" for a name that
  // is not a bare file name. A long name is cut (cacheNameStem) so that the
  // file's name fits in 255 bytes.
  std::string cacheNameStem(const std::string& soundFileName) const;
  std::string buildCacheFileName(const CWaveFileDesc& wave, bool withDate, int counter) const;
  // kind 0 spectrum content, 1 tone carpet. True with the path of a file
  // whose head equals both descriptions; false with the first free counter
  // name (or "" when the name cannot be used).
  bool searchContFile(int kind, const CWaveFileDesc& wave, const CSpecCreateDesc& create,
                      std::string& path) const;

  // Result codes: 0 success, 1 stopped (cancel or a failed archive
  // operation), 2 the file could not be opened or the archive failed.
  // Saving writes a temporary file beside the target and renames it only on
  // success; a failed save leaves any earlier file as it was.
  int saveLoadSpecContFile(bool save, const std::string& path, CWaveFileDesc* wave, CSpecCreateDesc* create,
                           CWaveSpectrum* spec0, CWaveSpectrum* spec1);
  // flags: one byte per carpet sample, 1 where it is stored. lock may be null.
  int saveLoadCarpetContFile(bool save, const std::string& path, CWaveFileDesc* wave, CSpecCreateDesc* create,
                             CToneCarpet* carpet, std::vector<uint8_t>& flags, const std::string& fileLabel,
                             const std::string& cancelQuestion, std::recursive_mutex* lock);
  // Why the last save failed with 2 when its file could not be made or the
  // writing failed: German sentences for the user (a full disk, say); empty
  // otherwise.
  const std::string& lastSaveFailure() const { return m_lastSaveFailure; }

  // A new spectrum project from the samples first..last of source, taken
  // from a matching cache file or computed (and then cached), shown in its
  // window. projectKind -1 from the wave window, else the new project's
  // kind with projectFlag its express flag. Null, after a message, when
  // nothing was created; the source stays as it was.
  CSpektrumDok* createNewSpectrum(CWaveDok* source, int first, int last, bool showDialog, bool rangeOnly,
                                  int projectKind, int projectFlag);
  // The real-frequency offsets of n spectra under the progress dialog; false
  // when cancelled.
  bool calcRealFrqOffsets(int n, CWaveSpectrum* const* spectra);

  // The content of a loaded project kept outside its file: read from the
  // cache into spectra, or recomputed from the recovery file (then spectra
  // receives new objects that the caller owns; the earlier ones stay the
  // caller's). wave and recoveryFolder are replaced, and changed set to 1,
  // when the user chose another recovery file. False after a message.
  bool provideSpecContent(CWaveFileDesc& wave, CSpecCreateDesc& create, std::string& recoveryFolder,
                          CWaveSpectrum* spectra[2], const std::string& projectFolder, int& changed);
  // Reads a sound file or ".wavp" into new pools (pool1 null for mono).
  bool loadRecoveryFile(const std::string& path, CWavePool** pool0, CWavePool** pool1);

 private:
  bool insideFolder(const std::string& path) const;
  // The result of a save or load that ended ok or not, after the commit of
  // a save; keeps why a save failed.
  int finishSave(CSafeSave* save, bool ok, int result, const std::string& reason, const std::string& path);
  // Opens the temporary file of a save; false with why in m_lastSaveFailure.
  bool openTemp(CSafeSave& save, CDiskFile& file);

  std::string m_lastSaveFailure;
};

// What the import worker reads and fills.
struct CImportParams {
  std::string path;
  // 1 unless the extension is ".wav" (any case).
  int useMediaReader = 1;
  std::string error;
  // Out; the caller owns them. pool1 stays null for mono.
  CWavePool* pool0 = nullptr;
  CWavePool* pool1 = nullptr;
};
// The import worker (arg: CImportParams*); the reader's result.
int importSoundFileWorker(void* arg, CBackgrWorkProt* prot);

// A new project from a sound file: imports it ("Importiere Wave-Datei...")
// into a temporary wave pool and creates the spectrum project from all of it.
// Null, after a message, when nothing was created. afterImport runs between
// the import and the creation.
CSpektrumDok* newProjectFromSoundFile(const std::string& path, int projectKind, bool express,
                                      const std::function<void()>& afterImport = {});
// Its two halves: the import into a wave pool that remembers the sound file
// (null after a message), and the project from all of such a pool with the
// preset of the project kind.
std::unique_ptr<CWaveDok> importSoundFileForProject(const std::string& path);
CSpektrumDok* newProjectFromWave(CWaveDok& wave, int projectKind, bool express);
