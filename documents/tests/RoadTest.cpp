// The road of a sound file through a spectrum project, saved in both forms
// and opened again, with the content cache and the recovery from the sound
// file, headless from end to end.
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/ProjectRoad.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "platform/Archive.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs workers inline, or stops each at its first report; counts the runs
// of each operation text.
class InlineWork : public IBackgrWorkService {
 public:
  bool stop = false;
  std::vector<std::string> runs;
  bool run(const BackgrWorkRequest& r) override {
    runs.push_back(r.description);
    CBackgrWorkProt prot(0);
    if (stop) prot.requestStop();
    return r.worker(r.arg, &prot) != 0;
  }
  int count(const std::string& d) const { return static_cast<int>(std::count(runs.begin(), runs.end(), d)); }
};

constexpr const char* kRecompute = "Wiederherstellung Spektruminhalt: Transformation...";
constexpr const char* kCreate = "Erzeuge Spektrum: Transformation...";

Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Empty when both projects hold the same spectra, point by point, else where
// they first differ.
std::string contentDifference(const CSpektrumDok& a, const CSpektrumDok& b) {
  if (a.m_nNumChan != b.m_nNumChan) return "channels";
  for (int c = 0; c < a.m_nNumChan; ++c) {
    const CWaveSpectrum& x = *a.m_pSpectrum[c];
    const CWaveSpectrum& y = *b.m_pSpectrum[c];
    if (x.getSampleCount() != y.getSampleCount() || x.getFrqCount() != y.getFrqCount() ||
        x.getSampleRate() != y.getSampleRate() || x.getWaveSampleRate() != y.getWaveSampleRate())
      return fmt::format("format of channel {}", c);
    for (int s = 0; s < x.getSampleCount(); ++s) {
      if (x.getSample(s).getTime() != y.getSample(s).getTime()) return fmt::format("time {} {}", c, s);
      const auto& p = x.getSample(s).getPoints();
      const auto& q = y.getSample(s).getPoints();
      if (p.size() != q.size()) return fmt::format("size {} {}", c, s);
      for (size_t f = 0; f < p.size(); ++f)
        if (p[f].amplCode != q[f].amplCode || p[f].phaseCode != q[f].phaseCode ||
            p[f].frqOffsetCode != q[f].frqOffsetCode)
          return fmt::format("point {} {} {}", c, s, f);
    }
  }
  return {};
}

// The carpet as stored in a project file.
Bytes carpetBytes(CSpektrumDok& doc) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  doc.m_pToneCarpet->serialize(ar, CSpektrumDok::kFileVersion, nullptr);
  ar.Flush();
  return f.data();
}

// The sound file a case starts from, made here.
struct SoundCase {
  const char* name;
  const char* file;
  // "Erzeugen Spektrum" as the user sets it.
  int channelFormat;
  int quality;
  double cutOff;
  int channels;  // of the project
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class RoadTest : public ::testing::TestWithParam<SoundCase> {
 protected:
  fs::path dir, soundDir, cacheDir, projectDir;
  CWinApp app;
  ScriptedMessageService messages;
  std::unique_ptr<ScopedMessageService> scopedMessages;
  ScriptedFileDialogService files;
  std::unique_ptr<ScopedFileDialogService> scopedFiles;
  InlineWork work;
  CDocOptions savedOptions = docOptions();
  std::string sound;

  void SetUp() override {
    // One folder per test: ctest runs them side by side.
    std::string name = fmt::format("road-{}", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::replace(name.begin(), name.end(), '/', '-');
    dir = fs::path(QS_TEST_OUT_DIR) / name;
    soundDir = dir / "sound";
    cacheDir = dir / "cache";
    projectDir = dir / "project";
    fs::remove_all(dir);
    for (const auto& d : {soundDir, cacheDir, projectDir}) fs::create_directories(d);
    app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
        [](CDocument*, bool) { return true; }));
    docContentCache().setFolder(cacheDir.string());
    scopedMessages = std::make_unique<ScopedMessageService>(messages);
    scopedFiles = std::make_unique<ScopedFileDialogService>(files);
    setBackgrWorkService(&work);
    sound = makeSound(GetParam().file);
  }
  void TearDown() override {
    setBackgrWorkService(nullptr);
    docOptions() = savedOptions;
    fs::remove_all(dir);
  }

  // A WAV of three notes on two channels, or an MP3 by ffmpeg.
  std::string makeSound(const std::string& file) {
    const std::string path = (soundDir / file).string();
    if (fs::path(file).extension() == ".mp3") {
      const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=330:sample_rate=44100:duration=1.2 "
                              "-ac 2 '" + path + "' </dev/null";
      return std::system(cmd.c_str()) == 0 ? path : std::string();
    }
    constexpr int rate = 22050, samples = 2 * rate;
    CWavePool l, r;
    for (CWavePool* p : {&l, &r}) {
      p->setSampleRate(rate);
      p->setSize(samples);
    }
    const double hz[3] = {261.63, 329.63, 392.0};
    for (int i = 0; i < samples; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = hz[std::min(2, i / (samples / 3))];
      const double env = std::exp(-3.0 * std::fmod(t, 2.0 / 3.0));
      l[i] = static_cast<int16_t>(9000.0 * env * std::sin(2 * M_PI * f * t));
      r[i] = static_cast<int16_t>(6000.0 * env * std::sin(2 * M_PI * 1.5 * f * t));
    }
    std::string error;
    EXPECT_EQ(saveWavePoolsToWaveFile(&l, &r, path, 1, error), 1) << error;
    return path;
  }

  // A new project from the sound file through "Erzeugen Spektrum", scripted
  // with the case's settings; storage 0 keeps the content in the cache, 1 in
  // the project file.
  CSpektrumDok* create(int storage) {
    const SoundCase& sc = GetParam();
    docOptions().specCreateDialog = [&sc, storage](CSpecCreateRequest& req) {
      EXPECT_TRUE(req.stereoSource);
      EXPECT_EQ(req.recoveryFile, fs::path(sc.file).filename().string());
      req.settings.m_nChannelFormat = sc.channelFormat;
      req.settings.m_nSampleQuality = sc.quality;
      req.settings.m_dCutOffHz = sc.cutOff;
      req.storage = storage;
      return true;
    };
    CSpektrumDok* doc = newProjectFromSoundFile(sound, 0, false);
    EXPECT_NE(doc, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
    if (!doc) return nullptr;
    // With its tone carpet, which goes into the project file or the cache.
    CToneRecog recog;
    std::string error;
    EXPECT_TRUE(bindProjectRecogniser(*doc, recog, error)) << error;
    calcProjectCarpet(*doc, recog, 2);
    int cells = 0;
    for (int t = 0; t < doc->m_pToneCarpet->getNumSamples(); ++t) cells += doc->m_pToneCarpet->getSample(t).getNumPitches();
    EXPECT_GT(cells, 0);
    return doc;
  }

  std::unique_ptr<CSpektrumDok> open(const fs::path& path) {
    auto doc = std::make_unique<CSpektrumDok>();
    if (!doc->OnOpenDocument(path.string())) {
      ADD_FAILURE() << "open " << path << ": " << (messages.shown().empty() ? "" : messages.shown().back().text);
      return nullptr;
    }
    return doc;
  }

  // Saves the opened project again beside the first file and compares.
  void expectSameBytesAgain(CSpektrumDok& opened, const fs::path& first) {
    const fs::path again = first.parent_path() / ("again-" + first.filename().string());
    ASSERT_TRUE(opened.OnSaveDocument(again.string()));
    EXPECT_EQ(readBytes(again), readBytes(first));
    fs::remove(again);
  }

  void dropCache() {
    for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove(e.path());
  }
  int cacheFiles(const std::string& ext) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(cacheDir)) n += e.path().extension() == ext;
    return n;
  }
  std::vector<std::string> folderEntries(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_P(RoadTest, SoundFileToProjectSavedInBothFormsAndOpenedAgain) {
  ASSERT_FALSE(sound.empty()) << "ffmpeg not usable";
  // ---- Content inside the project file.
  CSpektrumDok* inside = create(1);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->m_nNumChan, GetParam().channels);
  EXPECT_EQ(inside->m_bContentOutside, 0);
  EXPECT_EQ(cacheFiles(".cachef"), 0);
  const fs::path insidePath = projectDir / "inside.fspec";
  ASSERT_TRUE(inside->OnSaveDocument(insidePath.string()));
  EXPECT_FALSE(inside->IsModified());
  {
    auto back = open(insidePath);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(contentDifference(*inside, *back), "");
    EXPECT_EQ(carpetBytes(*back), carpetBytes(*inside));
    EXPECT_EQ(back->m_bContentOutside, 0);
    EXPECT_EQ(back->m_dStdPitch, inside->m_dStdPitch);
    EXPECT_EQ(back->m_nSeparationPending, inside->m_nSeparationPending);
    EXPECT_EQ(back->m_pToneCarpet->getNumSamples(), inside->getNumSamples());
    EXPECT_EQ(back->toneTable()->getNumSamples(), inside->getNumSamples());
    EXPECT_EQ(back->m_voices[1].name, inside->m_voices[1].name);
    EXPECT_EQ(back->m_profileNames, inside->m_profileNames);
    EXPECT_EQ(back->m_nAssistScript, inside->m_nAssistScript);
    expectSameBytesAgain(*back, insidePath);
  }

  // ---- Content outside, in the cache: the second creation finds the same
  // content there.
  const int created = work.count(kCreate);
  CSpektrumDok* outside = create(0);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(work.count(kCreate), created + 1);
  EXPECT_EQ(outside->m_bContentOutside, 1);
  EXPECT_EQ(contentDifference(*inside, *outside), "");
  EXPECT_EQ(cacheFiles(".cachef"), 1);
  const fs::path outsidePath = projectDir / "outside.fspec";
  ASSERT_TRUE(outside->OnSaveDocument(outsidePath.string()));
  EXPECT_EQ(cacheFiles(".cachet"), 1);
  EXPECT_LT(fs::file_size(outsidePath), fs::file_size(insidePath));
  {
    auto back = open(outsidePath);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(work.count(kRecompute), 0);
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(contentDifference(*outside, *back), "");
    EXPECT_EQ(carpetBytes(*back), carpetBytes(*outside));
    EXPECT_EQ(back->m_recoverySource, outside->m_recoverySource);
    EXPECT_EQ(back->m_strRecoveryPath, outside->m_strRecoveryPath);
    expectSameBytesAgain(*back, outsidePath);
  }

  // ---- Without the cache file the content is recomputed from the sound
  // file, identical, and cached again.
  dropCache();
  {
    auto back = open(outsidePath);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(work.count(kRecompute), 1);
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(contentDifference(*outside, *back), "");
    EXPECT_EQ(cacheFiles(".cachef"), 1);
    expectSameBytesAgain(*back, outsidePath);
  }
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;

  // ---- The sound file moved: the user is asked, picks it, and the project
  // records its new place and wants saving.
  dropCache();
  const fs::path movedDir = dir / "moved";
  fs::create_directories(movedDir);
  const fs::path moved = movedDir / fs::path(sound).filename();
  fs::rename(sound, moved);
  messages.answer(IDOK);
  files.answer(moved.string());
  {
    auto back = open(outsidePath);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].fileName, sound);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_NE(messages.shown()[0].text.find("Bitte wählen Sie die Datei von Hand"), std::string::npos);
    EXPECT_TRUE(back->IsModified());
    EXPECT_EQ(fs::path(back->m_strRecoveryPath), movedDir);
    EXPECT_EQ(back->m_recoverySource.m_strFileName, moved.filename().string());
    EXPECT_EQ(contentDifference(*outside, *back), "");
    // Saved, it opens again without asking.
    ASSERT_TRUE(back->OnSaveDocument(outsidePath.string()));
    dropCache();
    auto again = open(outsidePath);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsModified());
    EXPECT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(contentDifference(*outside, *again), "");
  }
}

TEST_P(RoadTest, ACancelledSaveLeavesThePreviousFileAsItWas) {
  ASSERT_FALSE(sound.empty()) << "ffmpeg not usable";
  for (int storage : {1, 0}) {
    SCOPED_TRACE(storage);
    CSpektrumDok* doc = create(storage);
    ASSERT_NE(doc, nullptr);
    const fs::path path = projectDir / fmt::format("project{}.fspec", storage);
    ASSERT_TRUE(doc->OnSaveDocument(path.string()));
    const Bytes before = readBytes(path);
    const auto entries = folderEntries(projectDir);
    // An edit after the save, then a save the user stops.
    doc->m_dStdPitch = 442.0;
    doc->setModified();
    messages.clear();
    work.stop = true;
    EXPECT_FALSE(doc->OnSaveDocument(path.string()));
    work.stop = false;
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(folderEntries(projectDir), entries);
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown().back().text, "Aktion abgebrochen.");
    // The file still opens as saved.
    auto back = open(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_dStdPitch, 440.0);
  }
}

// The road of the measuring tool, the benchmarks and the quality tests: one
// channel, content in the project, the same spectrum, real frequencies and
// notes on one worker as on several.
TEST(ProjectRoadTest, MonoSoundGivesItsNotesAlikeOnOneWorkerAndOnSeveral) {
  CWinApp app;
  app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
      [](CDocument*, bool) { return true; }));
  const fs::path dir = fs::path(QS_TEST_OUT_DIR) / "road-project-road";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // C4 E4 G4 C5 after a quarter second, half a second each, with a few
  // overtones and a decay; at 44.1 kHz, so that the preset's cut-off
  // decimates.
  constexpr int rate = 44100, lead = rate / 4, note = rate / 2;
  const int pitches[4] = {60, 64, 67, 72};
  CWavePool pool;
  pool.setSampleRate(rate);
  pool.setSize(lead + 5 * note);
  for (int i = 0; i < pool.getSize(); ++i) {
    if (i < lead) {
      pool[i] = 0;
      continue;
    }
    const int k = std::min(3, (i - lead) / note);
    const double t = static_cast<double>(i - lead - k * note) / rate;
    const double f = 440.0 * std::pow(2.0, (pitches[k] - 69) / 12.0);
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * h * f * t) / h;
    pool[i] = static_cast<int16_t>(7000.0 * std::exp(-4.0 * t) * v);
  }
  const std::string wav = (dir / "mono.wav").string();
  std::string error;
  ASSERT_EQ(saveWavePoolsToWaveFile(&pool, nullptr, wav, 1, error), 1) << error;

  const CDocOptions before = docOptions();
  ProjectRoad one, several;
  ASSERT_TRUE(one.transcribe(wav, 1, error)) << error;
  ASSERT_TRUE(several.transcribe(wav, 3, error)) << error;
  EXPECT_EQ(docOptions().transform.workers, before.transform.workers);
  EXPECT_EQ(docOptions().specCreate.m_nChannelFormat, before.specCreate.m_nChannelFormat);
  EXPECT_EQ(several.doc->m_nNumChan, 1);
  EXPECT_EQ(several.doc->m_bContentOutside, 0);
  EXPECT_NEAR(several.audioSeconds(), 2.75, 1e-9);
  const CWaveSpectrum& a = one.spectrum();
  const CWaveSpectrum& b = several.spectrum();
  ASSERT_EQ(a.getSampleCount(), b.getSampleCount());
  ASSERT_EQ(a.getFrqCount(), b.getFrqCount());
  // The real frequencies are those of the computation line by line.
  CWaveSpectrum byLine = b;
  for (int f = 0; f < byLine.getFrqCount(); ++f) byLine.calcFrqOffsets(f, f == 0);
  for (int t = 0; t < a.getSampleCount(); ++t)
    for (int f = 0; f < a.getFrqCount(); ++f) {
      const CSpecPoint &p = a.getSample(t)[f], &q = b.getSample(t)[f];
      ASSERT_TRUE(p.amplCode == q.amplCode && p.phaseCode == q.phaseCode && p.frqOffsetCode == q.frqOffsetCode)
          << t << " " << f;
      ASSERT_EQ(q.frqOffsetCode, byLine.getSample(t)[f].frqOffsetCode) << t << " " << f;
    }
  EXPECT_EQ(several.notes, one.notes);
  std::vector<int> found;
  for (const TranscribedNote& n : several.notes) found.push_back(n.pitch);
  for (int p : pitches) EXPECT_NE(std::find(found.begin(), found.end(), p), found.end()) << p;

  // A missing file is refused with the import's reason.
  ProjectRoad missing;
  EXPECT_FALSE(missing.transcribe((dir / "missing.wav").string(), 0, error));
  EXPECT_NE(error.find("Fehler"), std::string::npos) << error;
  one.close();
  several.close();
  fs::remove_all(dir);
}

// The measuring tool under a TMPDIR that names no folder: the project keeps
// its content, so the spectrum is made all the same.
TEST(ProjectRoadTest, ATempFolderThatDoesNotExistIsNoObstacle) {
  CWinApp app;
  app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
      [](CDocument*, bool) { return true; }));
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old ? old : "";
  ::setenv("TMPDIR", (fs::path(QS_TEST_OUT_DIR) / "kein-ordner" / "tmp").c_str(), 1);
  docContentCache().m_bInit = 0;
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(11025);
  pool->setSize(11025 / 2);
  for (int i = 0; i < pool->getSize(); ++i) (*pool)[i] = static_cast<float>(7000.0 * std::sin(i * 0.25));
  ProjectRoad road;
  road.useSound(std::move(pool));
  std::string error;
  bool made = false;
  EXPECT_NO_THROW(made = road.createSpectrum(1, error));
  EXPECT_TRUE(made) << error;
  road.close();
  docContentCache().m_bInit = 0;
  if (old) ::setenv("TMPDIR", kept.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

INSTANTIATE_TEST_SUITE_P(Sounds, RoadTest,
                         ::testing::Values(SoundCase{"StereoWav", "lied.wav", 1, 1, 10000.0, 2},
                                           SoundCase{"Mp3ToMono", "ton.mp3", 0, 2, 5000.0, 1}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

}  // namespace
