// Saves over files a damaged or hostile disk holds: read-only and private
// files, links at the temporary name, leftovers of killed saves.
#include "audio/MidiFile.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/AppConfig.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/PitchCurveExport.h"
#include "documents/ScoreExport.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "documents/WaveDok.h"
#include "platform/Archive.h"
#include "framework/OutOfMemory.h"
#include "framework/PythonRunner.h"
#include "framework/tests/WorkDialogOutOfMemory.h"
#include "platform/MessageService.h"
#include "platform/SafeSave.h"
#include "platform/tests/FullDisk.h"
#include "recognition/DatabaseFile.h"
#include "recognition/ToneTable.h"
#include "testsupport/AllocFailure.h"
#include "framework/FileHelpers.h"
#include "views/spectrum/model/InstrumentMarkers.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

fs::perms modeOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

class SaveOverFilesTest : public ::testing::Test {
 protected:
  SaveOverFilesTest() : m_scope(messages) {
    saved = docOptions();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~SaveOverFilesTest() override {
    docOptions() = saved;
    fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& s : messages.shown()) out.push_back(s.text);
    return out;
  }

  // A folder per test: ctest runs the tests of this file at once.
  fs::path dir = fs::path(QS_TEST_OUT_DIR) /
                 ("saveover-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  ScriptedMessageService messages;
  CDocOptions saved;

 private:
  ScopedMessageService m_scope;
};

std::unique_ptr<CDocument> smallProject() {
  auto doc = std::make_unique<CSpektrumDok>();
  for (auto& spec : doc->m_pSpectrum) {
    spec->setFFTFrqs(22050, 64);
    spec->init(12, 33);
    spec->setSampleRate(100.0);
    spec->setSampleTimes(0, 11);
  }
  EXPECT_TRUE(doc->OnNewDocument());
  return doc;
}

std::unique_ptr<CDocument> smallWavePool() {
  auto doc = std::make_unique<CWaveDok>();
  EXPECT_TRUE(doc->OnNewDocument());
  for (auto& p : doc->m_pPool) p->setSize(100);
  return doc;
}

// The user's save of a project and of a wave pool: what the save command
// calls with the document's path.
TEST_F(SaveOverFilesTest, TheDocumentsSaveRespectsTheFileItReplaces) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<CDocument>()> make;
  } kinds[] = {{"lied.fspec", smallProject}, {"lied.wavp", smallWavePool}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = file(kind.name);
    const Bytes old(64, 0x5A);
    std::unique_ptr<CDocument> doc = kind.make();

    // Write-protected: refused with the message; the file stays as it was.
    writeBytes(path, old);
    fs::permissions(path, fs::perms(0444));
    messages.clear();
    doc->SetModifiedFlag();
    EXPECT_FALSE(doc->OnSaveDocument(path));
    EXPECT_EQ(texts(), std::vector<std::string>{"Fehler beim Speichern der Datei '" + path +
                                                "': Kann Datei nicht anlegen."});
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(modeOf(path), fs::perms(0444));
    EXPECT_TRUE(doc->IsModified());

    // Private: saved and still private.
    fs::permissions(path, fs::perms(0600));
    messages.clear();
    ASSERT_TRUE(doc->OnSaveDocument(path)) << ::testing::PrintToString(texts());
    EXPECT_EQ(modeOf(path), fs::perms(0600));
    EXPECT_NE(bytesOf(path), old);
    const Bytes first = bytesOf(path);

    // A dangling link at the temporary name and the leftover of a killed
    // save: the bytes go to neither, and the leftover goes away.
    fs::create_symlink(file("gestohlen"), path + ".tmp0");
    writeBytes(path + ".tmp1", Bytes(16384, 0xEE));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_FALSE(fs::exists(file("gestohlen")));
    EXPECT_TRUE(fs::is_symlink(path + ".tmp0"));
    EXPECT_FALSE(fs::exists(path + ".tmp1"));
    EXPECT_EQ(bytesOf(path), first);
    fs::remove(path + ".tmp0");

    std::unique_ptr<CDocument> back = kind.make();
    EXPECT_TRUE(back->OnOpenDocument(path));
    EXPECT_TRUE(texts().empty());
  }
}

// A file writer, and the start of the message it shows when it fails
// (empty: it shows none).
struct FileWriter {
  const char* name;
  std::function<bool(const std::string&)> save;
  std::string message;
};

// The writers of the configuration, a database, a WAV and a MIDI file.
std::vector<FileWriter> plainWriters(CAppConfig& config, CWavePool& pool) {
  const auto reported = [](bool ok, const std::string& error) {
    if (!ok) AfxMessageBox(error);
    return ok;
  };
  return {
      {"qntSonolab2.cfg", [&config](const std::string& p) { return saveConfigFile(p, config); },
       "Fehler: Die Konfigurationsdatei '"},
      {"InstrumentDB2.cfg",
       [reported](const std::string& p) {
         std::string error;
         return reported(writeDatabaseFile(p, [](CArchive& ar) { ar << int32_t(7); }, &error), error);
       },
       "Fehler: Die Datei '"},
      {"export.wav",
       [reported, &pool](const std::string& p) {
         std::string error;
         return reported(saveWavePoolsToWaveFile(&pool, nullptr, p, 1, error) == 1, error);
       },
       "Fehler: Die Datei '"},
      {"export.mid",
       [reported](const std::string& p) {
         CMidiFileTrack track;
         track.addTempo(0, 500000);
         CMidiFile midi;
         midi.setFormat(0);
         midi.addTrack(&track);
         const bool ok = midi.write(p) == 1;
         return reported(ok, midi.getError());
       },
       "Fehler: Die Datei '"},
  };
}

// The other writers that replace a file through a temporary one.
TEST_F(SaveOverFilesTest, EveryWriterRefusesAReadOnlyFileAndKeepsAPrivateOnePrivate) {
  CAppConfig config("/u");
  auto pool = std::make_unique<CWavePool>();
  pool->setSize(10, 1);
  pool->setSampleRate(8000);
  const std::vector<FileWriter> writers = plainWriters(config, *pool);
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string path = file(w.name);
    const Bytes old(32, 0x11);
    writeBytes(path, old);
    fs::permissions(path, fs::perms(0444));
    messages.clear();
    EXPECT_FALSE(w.save(path));
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].rfind(w.message + path + "'", 0), 0u) << texts()[0];
    EXPECT_EQ(bytesOf(path), old);

    fs::permissions(path, fs::perms(0600));
    fs::create_symlink(file("gestohlen"), path + ".tmp0");
    writeBytes(path + ".tmp3", old);
    ASSERT_TRUE(w.save(path)) << ::testing::PrintToString(texts());
    EXPECT_EQ(modeOf(path), fs::perms(0600));
    EXPECT_NE(bytesOf(path), old);
    EXPECT_FALSE(fs::exists(file("gestohlen")));
    EXPECT_FALSE(fs::exists(path + ".tmp3"));
    fs::remove(path + ".tmp0");
  }
}

// Two bars with one note in voice 1, for the score exports.
void fillScoreDoc(CSpektrumDok& doc) {
  doc.m_pSpectrum[0]->init(450, 16);
  doc.m_pSpectrum[0]->setSampleRate(100.0);
  doc.toneTable()->setNumSamples(450);
  for (int b = 0; b <= 8; ++b) doc.m_beatList.beats.push_back({b * 50, b % 4, 0, b / 4});
  CToneNote* note = doc.toneTable()->addNote();
  note->voice = 1;
  note->midiPitch = 60;
  note->velocity = 90;
  CTableTone cell;
  cell.note = note;
  std::vector<CTableTone> cells(40, cell);
  int c = 0;
  doc.toneTable()->insertTone(cells, 0, &c);
}

// The score exports, QntXML and MusicXML through the converter script.
TEST_F(SaveOverFilesTest, TheScoreExportsRespectTheFileTheyReplace) {
  CSpektrumDok doc;
  fillScoreDoc(doc);
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (dir / "log").string()});
  fs::create_directories(dir / "out");
  const struct {
    const char* name;
    int format;
    const char* start;  // of the written file
  } exports[] = {{"lied.qntx", 0, "PK"}, {"lied.xml", 1, "<?xml"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    CNoteExportDlgConf conf;
    conf.m_nFormat = e.format;
    const auto save = [&](const std::string& p) {
      const CScoreExportResult r = exportScoreFile(doc, conf, {1}, p);
      if (!r.written) AfxMessageBox(r.error);
      return r.written;
    };
    const std::string path = (dir / "out" / e.name).string();
    const Bytes old(32, 0x11);
    writeBytes(path, old);
    // Read-only: refused for every user, root too.
    fs::permissions(path, fs::perms(0444));
    messages.clear();
    EXPECT_FALSE(save(path));
    EXPECT_EQ(texts(), std::vector<std::string>{"Fehler: Die Datei '" + path + "' konnte nicht geöffnet werden."});
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(modeOf(path), fs::perms(0444));

    // Shared with the group only: stays so. A link at the temporary name is
    // not followed; the leftovers of a killed export go.
    fs::permissions(path, fs::perms(0640));
    fs::create_symlink((dir / "gestohlen").string(), path + ".tmp0");
    for (const char* leftover : {".tmp3", ".tmp3.qntx", ".tmp3.out.xml", ".tmp4.out.xml.part"})
      writeBytes(path + leftover, old);
    // The converter's own folder of a killed export.
    const fs::path work = path + ".tmp-Ab3dE9";
    fs::create_directory(work);
    fs::permissions(work, fs::perms::owner_all);
    for (const char* leftover : {"lied.qntx", "lied.xml.part"}) writeBytes((work / leftover).string(), old);
    ASSERT_TRUE(save(path)) << ::testing::PrintToString(texts());
    EXPECT_EQ(modeOf(path), fs::perms(0640));
    const Bytes written = bytesOf(path);
    EXPECT_EQ(std::string(written.begin(), written.begin() + long(std::string(e.start).size())), e.start);
    EXPECT_FALSE(fs::exists(dir / "gestohlen"));
    EXPECT_TRUE(fs::is_symlink(path + ".tmp0"));
    fs::remove(path + ".tmp0");
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir / "out")) names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{e.name});
    fs::remove(path);
  }
  setPythonPathsForTest({});
}

// A disk that loses a file's data: fails every file flush, flushes folders.
int losingFileSync(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return ::fsync(fd);
  errno = EIO;
  return -1;
}

// A cache file of a small spectrum of "song.wav" saved to path; what the
// cache's save returns.
int saveSmallCacheFile(CSpektrumContentCache& cache, const std::string& path) {
  CWaveFileDesc wave;
  wave.m_strFileName = "song.wav";
  wave.m_nSpecChannels = 1;
  CSpecCreateDesc create;
  create.m_nNumFrq = 5;
  create.m_nNumSpecSamples = 4;
  CWaveSpectrum spec;
  spec.init(4, 5);
  spec.setFFTFrqs(22050, 8);
  spec.setFFT(1);
  return cache.saveLoadSpecContFile(true, path, &wave, &create, &spec, nullptr);
}

class ScopedLosingDisk {
 public:
  ScopedLosingDisk() : m_before(replaceDiskSync(losingFileSync)) {}
  ~ScopedLosingDisk() { replaceDiskSync(m_before); }
  ScopedLosingDisk(const ScopedLosingDisk&) = delete;
  ScopedLosingDisk& operator=(const ScopedLosingDisk&) = delete;

 private:
  DiskSyncCall m_before;
};

// Every file the user saves, with the message each gives when it fails:
// the project, the wave pool, the plain writers, both score exports, the
// pitch curve and the content cache (which keeps its reason for its callers
// and shows none).
class EveryWriter {
 public:
  explicit EveryWriter(const fs::path& logFolder) {
    pool->setSize(10, 1);
    pool->setSampleRate(8000);
    fillScoreDoc(score);
    setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, logFolder.string()});
    const auto exportScore = [this](int format) {
      return [this, format](const std::string& p) {
        CNoteExportDlgConf conf;
        conf.m_nFormat = format;
        const CScoreExportResult r = exportScoreFile(score, conf, {1}, p);
        if (!r.written) AfxMessageBox(r.error);
        return r.written;
      };
    };
    const auto reported = [](bool ok, const std::string& error) {
      if (!ok) AfxMessageBox(error);
      return ok;
    };
    const auto saveDocument = [](std::unique_ptr<CDocument> doc) {
      return [d = std::shared_ptr<CDocument>(std::move(doc))](const std::string& p) { return d->OnSaveDocument(p); };
    };
    writers = {
        {"lied.fspec", saveDocument(smallProject()), "Fehler beim Speichern der Datei '"},
        {"lied.wavp", saveDocument(smallWavePool()), "Fehler beim Speichern der Datei '"},
    };
    for (FileWriter& w : plainWriters(config, *pool)) writers.push_back(std::move(w));
    writers.insert(writers.end(), {
        {"lied.qntx", exportScore(0), "Fehler: Die Datei '"},
        {"lied.xml", exportScore(1), "Fehler: Die Datei '"},
        {"tonhoehe.xml",
         [reported](const std::string& p) {
           std::string error;
           return reported(writePitchCurveFile(p, 440.0, 0.01, {0.5, 0.25}, {0.1}, {60.0, 61.0}, error), error);
         },
         "Fehler beim Schreiben der Datei '"},
        {"song.wav.cachef",
         [](const std::string& p) {
           CSpektrumContentCache cache;
           cache.setFolder(fs::path(p).parent_path().string());
           return saveSmallCacheFile(cache, p) == 0;
         },
         ""},
    });
  }
  ~EveryWriter() { setPythonPathsForTest({}); }
  EveryWriter(const EveryWriter&) = delete;
  EveryWriter& operator=(const EveryWriter&) = delete;

  CAppConfig config{"/u"};
  std::unique_ptr<CWavePool> pool = std::make_unique<CWavePool>();
  CSpektrumDok score;
  std::vector<FileWriter> writers;
};

// Every writer that replaces a file flushes it before the rename: when the
// disk cannot keep the data the save fails as the writer's other failures
// do, and the old file and nothing else stays.
TEST_F(SaveOverFilesTest, EveryWriterFailsWhenTheDiskCannotKeepTheData) {
  const EveryWriter every(dir / "log");
  const std::vector<FileWriter>& writers = every.writers;
  const ScopedLosingDisk losing;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const fs::path folder = dir / (std::string(w.name) + "-dir");
    fs::create_directories(folder);
    const std::string path = (folder / w.name).string();
    const Bytes old(32, 0x11);
    writeBytes(path, old);
    messages.clear();
    EXPECT_FALSE(w.save(path));
    if (w.message.empty()) {
      EXPECT_TRUE(texts().empty()) << ::testing::PrintToString(texts());
    } else {
      EXPECT_EQ(texts().size(), 1u);
      if (!texts().empty()) {
        EXPECT_EQ(texts()[0].rfind(w.message + path + "'", 0), 0u) << texts()[0];
      }
    }
    EXPECT_EQ(bytesOf(path), old);
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{w.name});
  }
}

// The descriptors this process holds open.
size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Every writer with each allocation of its save failing in turn, run as a
// command runs it: the file that was there stays as it was unless the save
// went through, nothing else is left (neither a temporary file or folder
// beside it nor an open descriptor), and a save that failed says so in one
// box (the memory box, or the writer's own with its reason).
TEST_F(SaveOverFilesTest, EveryWriterOutOfMemoryLeavesTheOldFileAndNothingElse) {
  const EveryWriter every(dir / "log");
  const Bytes old(32, 0x11);
  for (const auto& w : every.writers) {
    SCOPED_TRACE(w.name);
    const fs::path folder = dir / (std::string(w.name) + "-dir");
    fs::create_directories(folder);
    const std::string path = (folder / w.name).string();
    long failed = 0;
    // The MusicXML export runs the converter in each turn that gets to it.
    const long dense = std::string(w.name) == "lied.xml" ? 150 : 2000;
    for (long i = 0;; i = i < dense ? i + 1 : i + 7) {
      SCOPED_TRACE("allocation " + std::to_string(i));
      writeBytes(path, old);
      messages.clear();
      const size_t descriptors = openDescriptors();
      bool saved = false;
      allocfail::failAt(i);
      runCommandGuarded([&] { saved = w.save(path); });
      const bool hit = allocfail::fired();
      allocfail::disarm();
      if (!hit) {
        EXPECT_TRUE(saved) << ::testing::PrintToString(texts());
        break;
      }
      ++failed;
      if (!saved) {
        EXPECT_EQ(bytesOf(path), old);
        // The cache tells its callers, who may show nothing.
        if (w.message.empty()) EXPECT_LE(texts().size(), 1u) << ::testing::PrintToString(texts());
        else EXPECT_EQ(texts().size(), 1u) << ::testing::PrintToString(texts());
      }
      std::vector<std::string> names;
      for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
      EXPECT_EQ(names, std::vector<std::string>{w.name});
      EXPECT_EQ(openDescriptors(), descriptors);
      if (HasFailure()) break;
    }
    EXPECT_GT(failed, 0);
    if (HasFailure()) return;
  }
}

// A project save whose progress dialog runs out of memory (an event of its
// own) in each of the save's background works: the guard's box and no
// second one without a reason; the file as it was, nothing beside it.
TEST_F(SaveOverFilesTest, AProjectSaveWhoseProgressDialogRunsOutOfMemoryGivesOneBox) {
  std::unique_ptr<CDocument> project = smallProject();
  const std::string path = file("lied.fspec");
  const Bytes old(32, 0x11);
  for (int run = 0;; ++run) {
    SCOPED_TRACE("work " + std::to_string(run));
    writeBytes(path, old);
    messages.clear();
    const CWorkDialogOutOfMemory work(run);
    bool saved = false;
    runCommandGuarded([&] { saved = project->OnSaveDocument(path); });
    if (!work.failed()) {
      EXPECT_GE(run, 2);  // the spectrum's content and the carpet
      EXPECT_TRUE(saved) << ::testing::PrintToString(texts());
      break;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(texts(), std::vector<std::string>{kOutOfMemoryText});
    EXPECT_EQ(bytesOf(path), old);
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir)) names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"lied.fspec"});
  }
}

// ---- A full disk. What a save writes is measured first; then the disk is
// made to fill up at points of it.

// Whether the user's message names the full disk and the file that stays.
bool namesFullDiskAndKeptFile(const std::string& text) {
  return text.ends_with(" Der Datenträger ist voll. Die bisherige Datei bleibt erhalten.");
}

// The disk fills at every byte of a project's and a wave pool's save: one
// message says what failed, that the disk is full and that the file stays;
// the file is as it was, no temporary file is left, the document stays
// modified. With exactly the room it needs the save succeeds.
TEST_F(SaveOverFilesTest, AProjectOrPoolSaveOntoAFullDiskSaysSoWhereverTheDiskFills) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<CDocument>()> make;
    std::vector<std::string> failed;  // what the messages say failed; '%s' the path
  } kinds[] = {
      {"lied.fspec", smallProject,
       {"Fehler beim Speicher-/Ladevorgang (Spektruminhalt direkt in Projektdatei).",
        "Fehler beim Speicher-/Ladevorgang (Tonteppich direkt in Projektdatei).",
        "Fehler beim Speichern der Datei '%s':"}},
      {"lied.wavp", smallWavePool, {"Fehler beim Speichern der Datei '%s':"}},
  };
  const std::string reason = " Der Datenträger ist voll. Die bisherige Datei bleibt erhalten.";
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path folder = dir / (std::string(kind.name) + "-dir");
    fs::create_directories(folder);
    const std::string path = (folder / kind.name).string();
    std::unique_ptr<CDocument> doc = kind.make();
    uint64_t size = 0;
    {
      const ScopedFullDisk unlimited(ScopedFullDisk::kUnlimited);
      ASSERT_TRUE(doc->OnSaveDocument(path));
      size = unlimited.written();
    }
    const Bytes old(64, 0x5A);
    writeBytes(path, old);
    std::set<std::string> failed;
    for (uint64_t room = 0; room < size; ++room) {
      SCOPED_TRACE(room);
      messages.clear();
      doc->SetModifiedFlag();
      {
        const ScopedFullDisk disk(room);
        ASSERT_FALSE(doc->OnSaveDocument(path));
      }
      ASSERT_EQ(texts().size(), 1u);
      const std::string text = texts()[0];
      ASSERT_TRUE(text.ends_with(reason)) << text;
      failed.insert(text.substr(0, text.size() - reason.size()));
      ASSERT_EQ(bytesOf(path), old);
      ASSERT_TRUE(doc->IsModified());
      std::vector<std::string> names;
      for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
      ASSERT_EQ(names, std::vector<std::string>{kind.name});
    }
    std::set<std::string> expected;
    for (std::string f : kind.failed) {
      if (const size_t at = f.find("%s"); at != std::string::npos) f.replace(at, 2, path);
      expected.insert(f);
    }
    EXPECT_EQ(failed, expected);
    messages.clear();
    {
      const ScopedFullDisk exactly(size);
      EXPECT_TRUE(doc->OnSaveDocument(path)) << ::testing::PrintToString(texts());
    }
    EXPECT_FALSE(doc->IsModified());
    std::unique_ptr<CDocument> back = kind.make();
    EXPECT_TRUE(back->OnOpenDocument(path)) << ::testing::PrintToString(texts());
  }
}

// The exports and the other files the user saves: a disk full from the
// start, in the middle and one byte short.
TEST_F(SaveOverFilesTest, EveryWriterOntoAFullDiskSaysSoAndKeepsTheFile) {
  CAppConfig config("/u");
  auto pool = std::make_unique<CWavePool>();
  pool->setSize(10000, 1);
  pool->setSampleRate(8000);
  CSpektrumDok score;
  fillScoreDoc(score);
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (dir / "log").string()});
  const auto exportScore = [&](int format) {
    return [&, format](const std::string& p) {
      CNoteExportDlgConf conf;
      conf.m_nFormat = format;
      const CScoreExportResult r = exportScoreFile(score, conf, {1}, p);
      if (!r.written) AfxMessageBox(r.error);
      return r.written;
    };
  };
  std::vector<FileWriter> writers = plainWriters(config, *pool);
  writers.insert(writers.end(), {
      {"lied.qntx", exportScore(0), ""},
      {"lied.xml", exportScore(1), ""},
      {"tonhoehe.xml",
       [&](const std::string& p) {
         std::string error;
         const bool ok = writePitchCurveFile(p, 440.0, 0.01, {0.5, 0.25}, {0.1}, {60.0, 61.0}, error);
         if (!ok) AfxMessageBox(error);
         return ok;
       },
       ""},
      // The cache keeps the reason for its callers' messages.
      {"song.wav.cachef",
       [&](const std::string& p) {
         CSpektrumContentCache cache;
         cache.setFolder(fs::path(p).parent_path().string());
         const int r = saveSmallCacheFile(cache, p);
         if (r != 0) AfxMessageBox("Cache-Datei '" + p + "': " + cache.lastSaveFailure());
         return r == 0;
       },
       ""},
  });
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const fs::path folder = dir / (std::string(w.name) + "-dir");
    fs::create_directories(folder);
    const std::string path = (folder / w.name).string();
    uint64_t size = 0;
    {
      const ScopedFullDisk unlimited(ScopedFullDisk::kUnlimited);
      ASSERT_TRUE(w.save(path)) << ::testing::PrintToString(texts());
      size = unlimited.written();
    }
    const Bytes old(32, 0x11);
    writeBytes(path, old);
    for (const uint64_t room : {uint64_t{0}, size / 2, size - 1}) {
      SCOPED_TRACE(room);
      messages.clear();
      {
        const ScopedFullDisk disk(room);
        EXPECT_FALSE(w.save(path));
      }
      ASSERT_EQ(texts().size(), 1u);
      // The user's file, or the converter's file beside it.
      EXPECT_NE(texts()[0].find("'" + path), std::string::npos) << texts()[0];
      EXPECT_TRUE(namesFullDiskAndKeptFile(texts()[0])) << texts()[0];
      EXPECT_EQ(bytesOf(path), old);
      std::vector<std::string> names;
      for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
      EXPECT_EQ(names, std::vector<std::string>{w.name});
    }
  }
  setPythonPathsForTest({});
}

// An undo step the full disk cannot take: the message names the full disk,
// and no undo file stays behind.
TEST_F(SaveOverFilesTest, AnUndoStepOntoAFullDiskSaysSo) {
  const fs::path folder = dir / "undo";
  fs::create_directories(folder);
  const ScopedUndoSettings files(100000, 100000, folder.string());
  std::unique_ptr<CDocument> doc = smallProject();
  auto* project = static_cast<CSpektrumDok*>(doc.get());
  docUndoCache().unregisterDoc(project);
  docUndoCache().registerDoc(project, true);
  for (const uint64_t room : {uint64_t{0}, uint64_t{100}}) {
    SCOPED_TRACE(room);
    messages.clear();
    {
      const ScopedFullDisk disk(room);
      EXPECT_FALSE(docUndoCache().pushStep(new CSpektrumUndoSamples(project, "Lautstärke", 0, 1, 0,
                                                                    project->getNumSamples() - 1, true, false,
                                                                    false, false)));
    }
    // The document had no earlier steps to drop.
    EXPECT_EQ(texts(), std::vector<std::string>{
                           "Fehler: Der Rückgängig-Schritt 'Lautstärke' konnte nicht gespeichert werden. Der "
                           "Datenträger ist voll."});
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(docUndoCache().getStepCount(project), 0);
  }
  docUndoCache().unregisterDoc(project);
}

TEST_F(SaveOverFilesTest, TheContentCacheRemovesItsLeftoversAtStartUp) {
  CSpektrumContentCache cache;
  cache.setFolder(dir.string());
  ASSERT_EQ(saveSmallCacheFile(cache, file("song.wav.cachef")), 0);
  const Bytes cacheFile = bytesOf(file("song.wav.cachef"));
  const Bytes head(cacheFile.begin(), cacheFile.end() - 1);  // cut short by the kill

  const char* leftovers[] = {"song.wav.cachef.tmp0", "song.wav 2024-03-05 14-07-09 0001.cachet.tmp12"};
  for (const char* name : leftovers) writeBytes(file(name), Bytes(1000, 1));
  // Of the builds that named their temporary files so: a cache file's start.
  writeBytes(file("temp4.tmp"), head);
  // Foreign names, a foreign file under the old name, a link, a save that
  // is still running: kept.
  const char* kept[] = {"notes.txt.tmp1", "song.wav.cachef", "song.wav.cachef.tmp", "temp.tmp",
                        "temp5x.tmp",     "temp6.tmp",       ".cachef.tmp0"};
  for (const char* name : kept)
    if (!fs::exists(file(name))) writeBytes(file(name), Bytes(1000, 2));
  fs::create_symlink(file("temp4.tmp"), file("song.wav.cachet.tmp1"));
  const int running = ::open(file("song.wav.cachef.tmp7").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);

  CSpektrumContentCache atStart;
  atStart.setFolder(dir.string());
  for (const char* name : leftovers) EXPECT_FALSE(fs::exists(file(name))) << name;
  EXPECT_FALSE(fs::exists(file("temp4.tmp")));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(file(name))) << name;
  EXPECT_EQ(bytesOf(file("song.wav.cachef")), cacheFile);
  EXPECT_TRUE(fs::is_symlink(file("song.wav.cachet.tmp1")));
  EXPECT_TRUE(fs::exists(file("song.wav.cachef.tmp7")));
  ::close(running);
}

// ---- The writers of files the user names or owns besides documents and
// exports: the instrument markers, the copy kept of a damaged file, the
// copies of the examples. Each is tried as the user running the tests and,
// where that is root, once more as a user without privileges.

struct UserFileWriter {
  const char* file;
  std::function<bool(const fs::path& dir, const std::string& path, std::string& error)> save;
  std::string refusal;                // a part of the refusal's message, empty: none shown
  std::optional<fs::perms> newMode;   // the mode of a new file, where it is not the umask's
};

// The writers; the copies are of private files (0600).
std::vector<UserFileWriter> userFileWriters(const ScriptedMessageService& messages) {
  const auto privateFile = [](const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::remove(path, ec);
    writeBytes(path.string(), Bytes(text.begin(), text.end()));
    fs::permissions(path, fs::perms(0600));
  };
  return {
      {"marker.txt",
       [](const fs::path&, const std::string& path, std::string& error) {
         instrmarkers::Markers m = instrmarkers::noMarkers();
         m[39] = 250;
         return instrmarkers::saveMarkerFile(path, m, 0.01, error);
       },
       "Fehler: Kann Datei '", std::nullopt},
      {"qntSonolab2.cfg.bak",
       [&messages, privateFile](const fs::path& dir, const std::string&, std::string& error) {
         const fs::path source = dir / "qntSonolab2.cfg";
         privateFile(source, "keine Konfiguration");
         CAppConfig config("/u");
         const size_t before = messages.shown().size();
         loadConfigFile(source.string(), config);
         const auto shown = messages.shown();
         error = shown.size() > before ? shown.back().text : std::string();
         return error.find("bleibt als") != std::string::npos;
       },
       "Die Datei konnte nicht gesichert werden.", fs::perms(0600)},
      {"Melodie.wav",
       [privateFile](const fs::path& dir, const std::string&, std::string& error) {
         fs::create_directories(dir / "Tutorial");
         privateFile(dir / "Tutorial" / "Melodie.wav", "RIFF-Beispiel");
         const bool ok = copyFolder((dir / "Tutorial").string(), dir.string());
         if (!ok) error = "nicht kopiert";
         return ok;
       },
       "nicht kopiert", fs::perms(0600)},
  };
}

// What goes wrong when w writes into dir: a new file, a file its owner made
// read-only, a group-readable one, links planted at temporary names and the
// leftover of a killed save. Plain strings, so a child process can tell them.
std::vector<std::string> userFileWriterProblems(const UserFileWriter& w, const fs::path& dir) {
  std::vector<std::string> problems;
  const auto expect = [&](bool ok, const std::string& what) {
    if (!ok) problems.push_back(std::string(w.file) + ": " + what);
  };
  const std::string path = (dir / w.file).string();
  std::string error;
  expect(w.save(dir, path, error), "a new file is not written: " + error);
  if (w.newMode) expect(modeOf(path) == *w.newMode, "a new copy of a private file is not private");

  const Bytes old(32, 0x11);
  writeBytes(path, old);
  fs::permissions(path, fs::perms(0444));
  error.clear();
  expect(!w.save(dir, path, error), "a read-only file is replaced");
  expect(error.find(w.refusal) != std::string::npos, "refused with '" + error + "'");
  expect(bytesOf(path) == old, "a read-only file is changed");
  expect(modeOf(path) == fs::perms(0444), "a read-only file changes its mode");

  fs::permissions(path, fs::perms(0640));
  const fs::path stolen = dir / "gestohlen";
  for (const char* link : {".tmp0", ".tmp~"}) fs::create_symlink(stolen, path + link);
  writeBytes(path + ".tmp3", old);
  error.clear();
  expect(w.save(dir, path, error), "a group-readable file is not replaced: " + error);
  expect(modeOf(path) == fs::perms(0640), "the replaced file does not keep its mode");
  expect(bytesOf(path) != old, "the file is not written");
  expect(!fs::exists(stolen), "written through a link at a temporary name");
  expect(fs::is_symlink(path + ".tmp0") && fs::is_symlink(path + ".tmp~"), "a planted link is gone");
  expect(!fs::exists(path + ".tmp3"), "the leftover of a killed save is kept");
  for (const char* link : {".tmp0", ".tmp~"}) fs::remove(path + link);
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST_F(SaveOverFilesTest, UserFileWritersGoThroughTheSafeSave) {
  for (const UserFileWriter& w : userFileWriters(messages)) {
    const fs::path folder = dir / (std::string(w.file) + "-dir");
    fs::create_directories(folder);
    const auto problems = userFileWriterProblems(w, folder);
    EXPECT_TRUE(problems.empty()) << joined(problems);
  }
}

TEST_F(SaveOverFilesTest, UserFileWritersGoThroughTheSafeSaveForAUserWithoutPrivileges) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test above runs as a user without privileges";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The user "nobody" in a child process, with a folder of its own in the
  // temp folder; the child tells what went wrong and ends with 1.
  const auto asNobody = [this] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      std::fprintf(stderr, "cannot switch to user 65534\n");
      std::_Exit(2);
    }
    std::string name = (fs::temp_directory_path() / "qs-saveover-XXXXXX").string();
    if (!::mkdtemp(name.data())) std::_Exit(3);
    std::vector<std::string> problems;
    for (const UserFileWriter& w : userFileWriters(messages)) {
      const fs::path folder = fs::path(name) / (std::string(w.file) + "-dir");
      fs::create_directories(folder);
      for (const auto& p : userFileWriterProblems(w, folder)) problems.push_back(p);
    }
    std::error_code ec;
    fs::remove_all(name, ec);
    std::fputs(joined(problems).c_str(), stderr);
    std::_Exit(problems.empty() ? 0 : 1);
  };
  EXPECT_EXIT(asNobody(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
