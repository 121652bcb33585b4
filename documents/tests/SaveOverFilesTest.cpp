// Saves over files a damaged or hostile disk holds: read-only and private
// files, links at the temporary name, leftovers of killed saves.
#include "audio/MidiFile.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/AppConfig.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/ScoreExport.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "platform/Archive.h"
#include "framework/PythonRunner.h"
#include "platform/MessageService.h"
#include "recognition/DatabaseFile.h"
#include "recognition/ToneTable.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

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

// The other writers that replace a file through a temporary one.
TEST_F(SaveOverFilesTest, EveryWriterRefusesAReadOnlyFileAndKeepsAPrivateOnePrivate) {
  CAppConfig config("/u");
  auto pool = std::make_unique<CWavePool>();
  pool->setSize(10, 1);
  pool->setSampleRate(8000);
  const struct {
    const char* name;
    std::function<bool(const std::string&)> save;
    std::string refusal;  // the start of the writer's message
  } writers[] = {
      {"qntSonolab2.cfg",
       [&](const std::string& p) { return saveConfigFile(p, config); },
       "Fehler: Die Konfigurationsdatei '"},
      {"InstrumentDB2.cfg",
       [&](const std::string& p) {
         std::string error;
         const bool ok = writeDatabaseFile(p, [](CArchive& ar) { ar << int32_t(7); }, &error);
         if (!ok) AfxMessageBox(error);
         return ok;
       },
       "Fehler: Die Datei '"},
      {"export.wav",
       [&](const std::string& p) {
         std::string error;
         const bool ok = saveWavePoolsToWaveFile(pool.get(), nullptr, p, 1, error) == 1;
         if (!ok) AfxMessageBox(error);
         return ok;
       },
       "Fehler: Die Datei '"},
      {"export.mid",
       [&](const std::string& p) {
         CMidiFileTrack track;
         track.addTempo(0, 500000);
         CMidiFile midi;
         midi.setFormat(0);
         midi.addTrack(&track);
         const bool ok = midi.write(p) == 1;
         if (!ok) AfxMessageBox(midi.getError());
         return ok;
       },
       "Fehler: Die Datei '"},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string path = file(w.name);
    const Bytes old(32, 0x11);
    writeBytes(path, old);
    fs::permissions(path, fs::perms(0444));
    messages.clear();
    EXPECT_FALSE(w.save(path));
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].rfind(w.refusal + path + "'", 0), 0u) << texts()[0];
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

// The score exports, QntXML and MusicXML through the converter script.
TEST_F(SaveOverFilesTest, TheScoreExportsRespectTheFileTheyReplace) {
  CSpektrumDok doc;
  doc.m_pSpectrum[0]->init(450, 16);
  doc.m_pSpectrum[0]->setSampleRate(100.0);
  doc.m_pToneTable->setNumSamples(450);
  for (int b = 0; b <= 8; ++b) doc.m_beatList.beats.push_back({b * 50, b % 4, 0, b / 4});
  CToneNote* note = doc.m_pToneTable->addNote();
  note->voice = 1;
  note->midiPitch = 60;
  note->velocity = 90;
  CTableTone cell;
  cell.note = note;
  std::vector<CTableTone> cells(40, cell);
  int c = 0;
  doc.m_pToneTable->insertTone(cells, 0, &c);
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

TEST_F(SaveOverFilesTest, TheContentCacheRemovesItsLeftoversAtStartUp) {
  CSpektrumContentCache cache;
  cache.setFolder(dir.string());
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
  ASSERT_EQ(cache.saveLoadSpecContFile(true, file("song.wav.cachef"), &wave, &create, &spec, nullptr), 0);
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

}  // namespace
