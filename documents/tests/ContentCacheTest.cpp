/*
 * Checks the cache that keeps spectra and tone carpets in files beside the descriptions they were
 * computed from. A search compares those descriptions with the wanted ones and gives either the
 * matching file or the next free name, which a save can then fill. Saving and loading return 0 for
 * success, 1 for a cancel and 2 for a failure. Carpet work goes through the installed background
 * service, which the tests replace to cancel the worker or to hold it at a known point. Each test
 * writing cache files uses its own folder, so counting its files shows leftovers.
 */
#include "documents/ContentCache.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FileHelpers.h"
#include "platform/tests/AllDescriptorsInUse.h"
#include "recognition/ToneCarpet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace archive_test;

namespace {

// A folder of its own per test, removed afterwards.
class CacheFolder {
 public:
  explicit CacheFolder(const std::string& name)
      : m_path(fs::path(QS_TEST_OUT_DIR) / ("cache-" + name)) {
    // Clears what an aborted earlier run may have left, which would otherwise shift the counters
    // in the names and the file counts.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~CacheFolder() { fs::remove_all(m_path); }
  std::string str() const { return m_path.string(); }
  // Counts every entry directly in the folder, so a temporary file left by a save is noticed as
  // well.
  size_t fileCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(m_path), fs::directory_iterator()));
  }

 private:
  fs::path m_path;
};

// Fixed local time for the names.
class FixedTimeZone {
 public:
  FixedTimeZone() {
    // Changes the zone for the whole process and is not undone. Without it the expected 14-07-09
    // in the file names would depend on the machine; tzset makes the C library take the new value.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

CWaveFileDesc waveDesc(const std::string& name = "song.wav") {
  CWaveFileDesc d;
  d.m_strFileName = name;
  // 2024-03-05 14:07:09 UTC
  d.m_fileTime = fileTimeFromUnix(1709647629, 0);
  d.m_nSrcChannels = 2;
  d.m_nSpecChannels = 1;
  d.m_nStereoMode = 0;
  d.m_nNumSamples = 44100;
  d.m_nSampleRate = 44100;
  return d;
}

// The 4 spectrum samples and 5 frequencies agree with smallSpectrum. With sep false, the suppress
// value is still stored but must not matter to a comparison.
CSpecCreateDesc createDesc(bool sep = false, double suppress = -10.0) {
  CSpecCreateDesc c;
  c.m_nFirstSample = 0;
  c.m_nLastSample = 44099;
  c.m_nWaveRate = 22050;
  c.m_nNumFrq = 5;
  c.m_dSpecRate = 100;
  c.m_bImprovedRes = 1;
  c.m_bChannelSep = sep ? 1 : 0;
  c.m_sepRange.m_dSuppressDb = suppress;
  c.m_nNumSpecSamples = 4;
  return c;
}

// Writes only the head of a cache file: the number 71 and the two descriptions, without any
// content. That is enough for searchContFile to match it. The descriptions are taken by value
// because serialize is the same method for reading and writing and may change its object.
void writeHeadFile(const std::string& path, CWaveFileDesc w, CSpecCreateDesc c) {
  CDiskFile f;
  // A fatal assertion leaves only this helper; the calling test goes on.
  ASSERT_TRUE(f.open(path, CDiskFile::modeCreate));
  CArchive ar(f, CArchive::store);
  ar << int32_t{71};
  w.serialize(ar);
  c.serialize(ar);
  f.close();
}

// Each point has its own code, seed + 10 * sample + frequency, so a swapped index or channel is
// visible. The largest code used is 100 + 30 + 4 = 134, which fits a byte.
CWaveSpectrum smallSpectrum(int seed) {
  CWaveSpectrum s;
  s.init(4, 5);
  s.setFFTFrqs(22050, 8);
  s.setFFT(1);
  for (int i = 0; i < 4; ++i)
    for (int f = 0; f < 5; ++f) s.getSample(i)[f].amplCode = static_cast<uint8_t>(seed + 10 * i + f);
  return s;
}

TEST(ContentCacheTest, DescriptionArchives) {
  CWaveFileDesc w = waveDesc();
  const Bytes wb = store([&](CArchive& ar) { w.serialize(ar); });
  const FILETIME ft = w.m_fileTime;
  // The file time is stored as two 32-bit halves, the low one first.
  EXPECT_EQ(wb, ByteWriter().i32(1).u8(8).bytes(Bytes{'s', 'o', 'n', 'g', '.', 'w', 'a', 'v'})
                    .u32(ft.dwLowDateTime).u32(ft.dwHighDateTime).i32(2).i32(1).i32(0).i32(44100).i32(44100).get());
  CWaveFileDesc w2;
  EXPECT_TRUE(load(wb, [&](CArchive& ar) { w2.serialize(ar); }));
  EXPECT_TRUE(w2 == w);

  CSpecCreateDesc c = createDesc(true, -12.5);
  const Bytes cb = store([&](CArchive& ar) { c.serialize(ar); });
  // The separation range is a nested record of i32 1 and two doubles, placed before the number of
  // spectrum samples.
  EXPECT_EQ(cb, ByteWriter().i32(2).i32(0).i32(44099).i32(22050).i32(5).f64(100).i32(1).i32(1)
                    .i32(1).f64(-12.5).f64(0).i32(4).get());
  CSpecCreateDesc v1;
  // Set to 1 beforehand to show that loading a version 1 record, which has no separation fields,
  // resets the flag instead of leaving the old value.
  v1.m_bChannelSep = 1;
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(0).i32(9).i32(22050).i32(5).f64(100).i32(0).i32(4).get(),
                   [&](CArchive& ar) { v1.serialize(ar); }));
  EXPECT_EQ(v1.m_bChannelSep, 0);
  EXPECT_EQ(v1.m_sepRange, CDoubleRange());
  EXPECT_EQ(v1.m_nNumSpecSamples, 4);

  // The descriptions read here are temporaries, so the int only fills the place of the target and
  // stays 0.
  expectEveryPrefixRefused(wb, 0, [](CArchive& ar, int&) { CWaveFileDesc().serialize(ar); });
  expectEveryPrefixRefused(cb, 0, [](CArchive& ar, int&) { CSpecCreateDesc().serialize(ar); });
}

TEST(ContentCacheTest, RecoveryNamesThatCouldLeaveTheFolderAreRefused) {
  for (const char* name : {"../evil.wav", "a/b.wav", "a\\b.wav", "..", ".", "", "*.wav", "so?g.wav"}) {
    CWaveFileDesc w = waveDesc(name);
    // Storing accepts such a name; the refusal comes on loading. Both slash kinds, the dot names,
    // the empty name and wildcards are covered.
    const Bytes b = store([&](CArchive& ar) { w.serialize(ar); });
    CWaveFileDesc r;
    EXPECT_THROW(load(b, [&](CArchive& ar) { r.serialize(ar); }), CArchiveException) << name;
    CSpektrumContentCache cache;
    cache.setFolder("/tmp/x/");
    // An empty result is the refusal here, not an exception, so a caller has to test for it before
    // using the path.
    EXPECT_EQ(cache.buildCacheFileName(w, true, 1), "") << name;
  }
}

TEST(ContentCacheTest, DescriptionEquality) {
  const CWaveFileDesc w = waveDesc();
  CWaveFileDesc hour = w;
  // Times exactly one hour apart count as the same file, whereas 3605 seconds do not. The names,
  // in contrast, are compared with their case.
  hour.m_fileTime = fileTimeFromUnix(1709647629 + 3600, 0);
  EXPECT_TRUE(hour == w);
  CWaveFileDesc late = w;
  late.m_fileTime = fileTimeFromUnix(1709647629 + 3605, 0);
  EXPECT_FALSE(late == w);
  CWaveFileDesc upper = w;
  upper.m_strFileName = "Song.wav";
  EXPECT_FALSE(upper == w);

  const CSpecCreateDesc a = createDesc(true, -10), b = createDesc(true, -20);
  // The second argument decides whether the separation range is compared: -10 and -20 are equal
  // with 0 and different with 1. When separation is off in both descriptions, the range is ignored
  // even with 1.
  EXPECT_TRUE(a.equals(b, 0));
  EXPECT_FALSE(a.equals(b, 1));
  EXPECT_TRUE(createDesc(false, -10).equals(createDesc(false, -20), 1));
}

TEST(ContentCacheTest, FileNamesAndSearch) {
  FixedTimeZone tz;
  CacheFolder folder("search");
  CSpektrumContentCache cache;
  // The trailing slash is dropped, otherwise the paths built below would contain two.
  cache.setFolder(folder.str() + "/");
  EXPECT_EQ(cache.m_strFolder, folder.str());
  const CWaveFileDesc w = waveDesc();
  const std::string base = folder.str() + "/song.wav";
  EXPECT_EQ(cache.buildCacheFileName(w, false, 0), base);
  // With true the file time and the counter, padded to four digits, are appended; with false the
  // result is the plain prefix.
  EXPECT_EQ(cache.buildCacheFileName(w, true, 3), base + " 2024-03-05 14-07-09 0003");

  std::string path;
  // A search without a hit still fills path with the name to be used for a new file. The first
  // argument selects the kind: 0 gives .cachef, 1 gives .cachet.
  EXPECT_FALSE(cache.searchContFile(0, w, createDesc(), path));
  EXPECT_EQ(path, base + " 2024-03-05 14-07-09 0001.cachef");

  // Two non-matching files take counters 1 and 2; the next is 3.
  writeHeadFile(base + " 2024-03-05 14-07-09 0001.cachef", w, createDesc(false, -10));
  CSpecCreateDesc other = createDesc();
  other.m_nNumFrq = 9;
  writeHeadFile(base + " 2024-03-05 14-07-09 0002.cachef", w, other);
  CSpecCreateDesc wanted = createDesc();
  // Differs from file 1 in the last sample and from file 2 also in the number of frequencies, so
  // neither matches and counter 3 is offered.
  wanted.m_nLastSample = 100;
  EXPECT_FALSE(cache.searchContFile(0, w, wanted, path));
  EXPECT_EQ(path, base + " 2024-03-05 14-07-09 0003.cachef");
  EXPECT_TRUE(cache.searchContFile(0, w, createDesc(), path));
  EXPECT_EQ(path, base + " 2024-03-05 14-07-09 0001.cachef");

  // Separation parameters count only for tone carpets.
  writeHeadFile(base + " 2024-03-05 14-07-09 0004.cachet", w, createDesc(true, -10));
  writeHeadFile(base + " 2024-03-05 14-07-09 0005.cachet", w, createDesc(true, -20));
  EXPECT_TRUE(cache.searchContFile(1, w, createDesc(true, -20), path));
  EXPECT_EQ(path, base + " 2024-03-05 14-07-09 0005.cachet");

  // Short and foreign files and a name that only looks alike are passed over.
  std::ofstream(base + " junk.cachef") << "xy";
  std::ofstream(folder.str() + "/song.wavx.cachef") << "xyzw";
  // An unreadable candidate must neither throw nor end the search: the matching file 0001 is still
  // found.
  EXPECT_TRUE(cache.searchContFile(0, w, createDesc(), path));
}

// A sound file of the longest name a folder allows still gets cache files
// of names that fit, and finds them again.
TEST(ContentCacheTest, TheLongestSoundFileNamesGiveCacheNamesThatFit) {
  FixedTimeZone tz;
  CacheFolder folder("long");
  CSpektrumContentCache cache;
  cache.setFolder(folder.str());
  std::string umlauts;
  for (int i = 0; i < 125; ++i) umlauts += "\xC3\xBC";
  // The names have 251 + 4 = 255 and 125 * 2 + 4 = 254 bytes. The appended time, counter and
  // extension take 32 bytes, which leaves at most 223 of a 255-byte file name for the sound file's
  // own name.
  for (const std::string& name : {std::string(251, 'l') + ".wav", umlauts + ".wav"}) {
    SCOPED_TRACE(name.size());
    const CWaveFileDesc w = waveDesc(name);
    std::string path;
    EXPECT_FALSE(cache.searchContFile(1, w, createDesc(), path));
    const std::string file = fs::path(path).filename().string();
    EXPECT_LE(file.size(), 255u);
    const std::string tail = " 2024-03-05 14-07-09 0001.cachet";
    // Has to be fatal: with a file name shorter than the tail, the unsigned subtraction below
    // would wrap round.
    ASSERT_TRUE(file.ends_with(tail)) << file;
    EXPECT_TRUE(name.starts_with(file.substr(0, file.size() - tail.size())));
    // The head holds the uncut name, so the second search must reach the file through its
    // shortened name and still match the full description.
    writeHeadFile(path, w, createDesc());
    std::string found;
    EXPECT_TRUE(cache.searchContFile(1, w, createDesc(), found));
    EXPECT_EQ(found, path);
  }
}

TEST(ContentCacheTest, SpectrumFileRoundTripAndProgress) {
  CacheFolder folder("spec");
  CSpektrumContentCache cache;
  cache.setFolder(folder.str());
  CWaveFileDesc w = waveDesc();
  // Two spectra are saved, so the description has to say two channels.
  w.m_nSpecChannels = 2;
  CSpecCreateDesc c = createDesc();
  CWaveSpectrum s0 = smallSpectrum(1), s1 = smallSpectrum(100);
  const std::string path = folder.str() + "/song.wav.cachef";
  EXPECT_EQ(cache.saveLoadSpecContFile(true, path, &w, &c, &s0, &s1), 0);
  // Exactly one file: the save leaves no temporary file beside the target.
  EXPECT_EQ(folder.fileCount(), 1u);

  CWaveSpectrum r0, r1;
  CWaveFileDesc rw;
  // The target spectra start empty and take their size from the file. A null pointer is allowed
  // for a description the caller does not need.
  EXPECT_EQ(cache.saveLoadSpecContFile(false, path, &rw, nullptr, &r0, &r1), 0);
  EXPECT_TRUE(rw == w);
  EXPECT_EQ(r1.getSampleCount(), 4);
  // 100 + 10 * 3 + 4 = 134 from the second channel; the first gives 1 + 10 * 2 + 1 = 22 below.
  EXPECT_EQ(r1.getSample(3)[4].amplCode, 134);
  EXPECT_EQ(r0.getSample(2)[1].amplCode, 22);

  EXPECT_EQ(cache.saveLoadSpecContFile(false, folder.str() + "/missing.cachef", nullptr, nullptr, &r0, &r1), 2);
  // A file that cannot be made says why.
  {
    // Lives only in this block, so descriptors are free again when the folder is listed and the
    // file is cut below.
    AllDescriptorsInUse taken;
    ASSERT_TRUE(taken.ready());
    EXPECT_EQ(cache.saveLoadSpecContFile(true, folder.str() + "/neu.cachef", &w, &c, &s0, &s1), 2);
  }
  EXPECT_EQ(cache.lastSaveFailure(), "Die Datei konnte nicht angelegt werden. Es sind zu viele Dateien geöffnet.");
  EXPECT_EQ(folder.fileCount(), 1u);
  // A truncated file fails with the archive's error.
  fs::resize_file(path, fs::file_size(path) - 3);
  EXPECT_EQ(cache.saveLoadSpecContFile(false, path, nullptr, nullptr, &r0, &r1), 2);
}

// Stops the worker after its first report: the cancel of the progress dialog.
class CancellingService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot;
    // The stop is requested before the worker starts, so it is already pending at the worker's
    // first report.
    prot.requestStop();
    lastDescription = r.description;
    lastQuestion = r.cancelQuestion;
    // The worker's non-zero result is passed on as true, which the cache reports as 1.
    return r.worker(r.arg, &prot) != 0;
  }
  std::string lastDescription, lastQuestion;
};

// Samples 0 and 2 get one cell each, 1 and 3 stay empty, which fits the flags 1, 0, 1, 0 used by
// the tests. Level 150 + s and pitch 100 + s tell the two cells apart.
CToneCarpet smallCarpet() {
  CToneCarpet carpet;
  carpet.setNumChan(1);
  carpet.setNumSamples(4);
  for (int s : {0, 2}) {
    CToneCarpetCell cell;
    cell.level[0] = static_cast<uint8_t>(150 + s);
    cell.pitchIndex = static_cast<int16_t>(100 + s);
    carpet.getSample(s).getCells().push_back(cell);
  }
  return carpet;
}

// A cache folder of its own with the descriptions and the path of a carpet
// file in it.
struct CarpetCacheFile {
  explicit CarpetCacheFile(const std::string& name)
      : folder(name), path(folder.str() + "/song.wav.cachet") {
    cache.setFolder(folder.str());
  }
  // The order of the members matters twice: path is built from folder, which therefore has to be
  // initialised first, and the tests unpack the struct by position as folder, cache, w, c, lock,
  // path.
  CacheFolder folder;
  CSpektrumContentCache cache;
  CWaveFileDesc w = waveDesc();
  CSpecCreateDesc c = createDesc();
  std::recursive_mutex lock;
  std::string path;
};

TEST(ContentCacheTest, CarpetFileFlagsAndCancel) {
  CarpetCacheFile file("carpet");
  auto& [folder, cache, w, c, lock, path] = file;

  CToneCarpet empty;
  empty.setNumChan(1);
  empty.setNumSamples(4);
  std::vector<uint8_t> none(4, 0);
  EXPECT_EQ(cache.saveLoadCarpetContFile(true, path, &w, &c, &empty, none, "", "", &lock), 0);
  const Bytes head = store([&](CArchive& ar) {
    ar << int32_t{71};
    w.serialize(ar);
    c.serialize(ar);
  });
  // With all flags 0 only the head and one byte per sample are written: 4 samples, 4 bytes.
  EXPECT_EQ(fs::file_size(path), head.size() + 4);

  CToneCarpet carpet = smallCarpet();
  std::vector<uint8_t> flags{1, 0, 1, 0};
  EXPECT_EQ(cache.saveLoadCarpetContFile(true, path, &w, &c, &carpet, flags, "", "", &lock), 0);

  // Loading empties samples whose flag is 0, even where data was held.
  CToneCarpet loaded = smallCarpet();
  loaded.getSample(1).getCells().push_back(CToneCarpetCell());
  // All flags start at 1 so that the two zeros after loading must come from the file.
  std::vector<uint8_t> loadedFlags(4, 1);
  EXPECT_EQ(cache.saveLoadCarpetContFile(false, path, nullptr, nullptr, &loaded, loadedFlags, "", "", &lock), 0);
  EXPECT_EQ(loadedFlags, flags);
  EXPECT_EQ(loaded.getSample(1).getNumPitches(), 0);
  // The sample held one cell before. One cell afterwards, not two, shows that loading replaces the
  // cells and does not append to them.
  ASSERT_EQ(loaded.getSample(2).getNumPitches(), 1);
  EXPECT_EQ(loaded.getSample(2).getCells()[0].level[0], 152);

  // A cancelled save keeps the earlier file and leaves nothing else behind.
  const auto before = fs::file_size(path);
  CancellingService cancel;
  // The service is a local object known to the cache code by pointer only, so it has to be taken
  // out again before it goes out of scope.
  setBackgrWorkService(&cancel);
  std::vector<uint8_t> all(4, 1);
  CToneCarpet full = smallCarpet();
  EXPECT_EQ(cache.saveLoadCarpetContFile(true, path, &w, &c, &full, all, "song", "Frage?", &lock), 1);
  setBackgrWorkService(nullptr);
  EXPECT_EQ(cancel.lastDescription, "Datei 'song': Speichere Tonteppich in Inhalts-Cache-Datei...");
  EXPECT_EQ(cancel.lastQuestion, "Frage?");
  EXPECT_EQ(fs::file_size(path), before);
  EXPECT_EQ(folder.fileCount(), 1u);

  // A cancelled load clears the samples from the stop on.
  setBackgrWorkService(&cancel);
  CToneCarpet partial = smallCarpet();
  std::vector<uint8_t> pf(4, 1);
  EXPECT_EQ(cache.saveLoadCarpetContFile(false, path, nullptr, nullptr, &partial, pf, "", "", &lock), 1);
  setBackgrWorkService(nullptr);
  // The stop was pending from the start, so no sample survives: all four flags fall to 0 and the
  // cells held before are removed with them.
  EXPECT_EQ(pf, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(partial.getSample(0).getNumPitches(), 0);
  EXPECT_EQ(partial.getSample(2).getNumPitches(), 0);
}

// Runs the worker on a thread of its own, held at its first progress report
// while this thread does what a painting view does: read the flags and
// their samples under the document's lock. Hold and release go through
// relaxed flags, which order nothing, so only the lock orders the worker's
// writes after the hold against these reads (ThreadSanitizer reports them
// otherwise).
class HeldAtFirstReportService : public IBackgrWorkService {
 public:
  std::function<void()> beside;
  bool held = false;
  // Runs in fixed steps: wait until the worker is held, call beside, release the worker, join it.
  // The worker has to report at least once, because this thread waits for that report.
  bool run(const BackgrWorkRequest& r) override {
    std::atomic<bool> atReport{false}, goOn{false};
    CBackgrWorkProt prot(r.minIntervalMs);
    bool first = true;
    // The clock serves as the hook into the worker: its first call parks the worker until goOn is
    // set. It returns a constant 0, so no time passes for the progress object.
    prot.setClock([&]() -> uint64_t {
      if (first) {
        first = false;
        atReport.store(true, std::memory_order_relaxed);
        while (!goOn.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
      return 0;
    });
    int result = 0;
    std::thread worker([&] { result = r.worker(r.arg, &prot); });
    while (!atReport.load(std::memory_order_relaxed)) std::this_thread::yield();
    held = true;
    beside();
    goOn.store(true, std::memory_order_relaxed);
    // After join the worker's result can be read without a further lock.
    worker.join();
    return result != 0;
  }
};

TEST(ContentCacheTest, CarpetLoadWritesEachFlagWithItsSampleUnderTheLock) {
  CarpetCacheFile file("carpet-lock");
  auto& [folder, cache, w, c, lock, path] = file;
  CToneCarpet carpet = smallCarpet();
  std::vector<uint8_t> flags{1, 0, 1, 0};
  ASSERT_EQ(cache.saveLoadCarpetContFile(true, path, &w, &c, &carpet, flags, "", "", &lock), 0);

  CToneCarpet loaded;
  loaded.setNumChan(1);
  loaded.setNumSamples(4);
  std::vector<uint8_t> loadedFlags(4, 0);
  HeldAtFirstReportService service;
  std::vector<uint8_t> seenFlags;
  std::vector<int> seenPitches;
  // Runs on the test's thread while the worker is parked in its report. The worker must not hold
  // the lock there, otherwise this would wait for the lock while the worker waits to be released.
  // The values are only copied here and checked later.
  service.beside = [&] {
    std::lock_guard<std::recursive_mutex> g(lock);
    seenFlags = loadedFlags;
    for (int s = 0; s < 4; ++s) seenPitches.push_back(loaded.getSample(s).getNumPitches());
  };
  setBackgrWorkService(&service);
  EXPECT_EQ(cache.saveLoadCarpetContFile(false, path, nullptr, nullptr, &loaded, loadedFlags, "", "", &lock), 0);
  setBackgrWorkService(nullptr);
  // Shows that beside really ran; without it the copies would be empty and prove nothing.
  ASSERT_TRUE(service.held);
  // The first sample came in whole before the first report, the others after.
  EXPECT_EQ(seenFlags, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(seenPitches, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(loadedFlags, flags);
}

TEST(ContentCacheTest, NothingIsWrittenOutsideTheFolder) {
  CacheFolder folder("outside");
  CacheFolder elsewhere("elsewhere");
  CSpektrumContentCache cache;
  cache.setFolder(folder.str());
  CWaveFileDesc w = waveDesc();
  CSpecCreateDesc c = createDesc();
  CWaveSpectrum s0 = smallSpectrum(1);
  EXPECT_EQ(cache.saveLoadSpecContFile(true, elsewhere.str() + "/x.cachef", &w, &c, &s0, nullptr), 2);
  // This path begins with the cache folder's own path but leads out of it through "..", so
  // comparing the beginning of the text would not be enough to refuse it.
  EXPECT_EQ(cache.saveLoadSpecContFile(true, folder.str() + "/../x.cachef", &w, &c, &s0, nullptr), 2);
  EXPECT_EQ(elsewhere.fileCount(), 0u);
  EXPECT_FALSE(fs::exists(fs::path(folder.str()).parent_path() / "x.cachef"));
}

// Each EXPECT_DEATH statement runs in a child process, so the cache of the test itself stays
// without a folder until setFolder is called. GoogleTest runs suites whose name ends in DeathTest
// before the others.
TEST(ContentCacheDeathTest, UseBeforeTheFolderIsSetAndInconsistentCarpets) {
  CSpektrumContentCache cache;
  std::string path;
  EXPECT_DEATH(cache.searchContFile(0, waveDesc(), createDesc(), path), "searchContFile - Not init");
  CWaveSpectrum spectrum = smallSpectrum(1);
  CWaveSpectrum* spectra[1] = {&spectrum};
  EXPECT_DEATH(cache.calcRealFrqOffsets(1, spectra), "calcRealFrqOffsets - Not init");
  cache.setFolder("/tmp");
  CToneCarpet carpet = smallCarpet();
  // Three flags for four samples: the table must have exactly one entry per sample of the carpet.
  std::vector<uint8_t> flags(3, 0);
  EXPECT_DEATH(cache.saveLoadCarpetContFile(false, "/tmp/x", nullptr, nullptr, &carpet, flags, "", "", nullptr),
               "Inconsistency carpet-size / exist-tab-size");
}

}  // namespace
