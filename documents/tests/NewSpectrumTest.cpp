/*
 * Tests the road from a sound file or wave pool to a spectrum project, and the later return of
 * that project's content from the cache or the sound file. The base fixture points the content
 * cache at a folder of the test and puts scripted services and hooks in place of the program's
 * own; these are shared program state, so SetUp and TearDown bracket them. Tests write sine files,
 * start a creation and judge it by the boxes shown, the operation texts run and the number of
 * cache files. A derived fixture starts from a finished project and asks for its spectra again
 * after cache, files or descriptions have changed.
 */
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FileHelpers.h"
#include "framework/OutOfMemory.h"
#include "framework/tests/WorkDialogOutOfMemory.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "testsupport/AllocFailure.h"

#include <gtest/gtest.h>

#include <ctime>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs workers inline and remembers each run's operation text; the user
// stops the operation of the text stopAt.
class RecordingWork : public IBackgrWorkService {
 public:
  std::vector<std::string> runs;
  std::string stopAt;
  // The text is noted before the worker starts, so a stopped run counts as well. The stop is
  // requested ahead of the worker, which therefore meets it at its first look at prot. A worker
  // result of 0 becomes false.
  bool run(const BackgrWorkRequest& r) override {
    runs.push_back(r.description);
    CBackgrWorkProt prot;
    if (r.description == stopAt) prot.requestStop();
    return r.worker(r.arg, &prot) != 0;
  }
  // Compares whole texts, so an operation counts only under its exact wording.
  int count(const std::string& d) const { return static_cast<int>(std::count(runs.begin(), runs.end(), d)); }
};

// The value depends on the index, rate and frequency alone, so equal arguments give equal samples,
// and a longer pool begins with the samples of a shorter one. The peak of 8000 keeps well inside
// int16_t.
std::unique_ptr<CWavePool> sinePool(int rate, int samples, double hz) {
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(rate);
  pool->setSize(samples);
  for (int i = 0; i < samples; ++i)
    (*pool)[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * i / rate));
  return pool;
}

class NewSpectrumTest : public ::testing::Test {
 protected:
  // One folder per test: ctest runs them side by side.
  fs::path dir = fs::path(QS_TEST_OUT_DIR) /
                 (std::string("new-spectrum-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir, so it has to be declared after it.
  fs::path cacheDir = dir / "cache";
  CWinApp app;
  std::vector<bool> framesVisible;
  std::vector<CDocument*> shown;
  ScriptedMessageService messages;
  std::unique_ptr<ScopedMessageService> scopedMessages;
  RecordingWork work;
  // Copied when the fixture is constructed, before SetUp or a test changes an option.
  CDocOptions savedOptions = docOptions();

  void SetUp() override {
    // A run that broke off may have left its folder behind; old cache files in it would upset the
    // counts and could be taken as content.
    fs::remove_all(dir);
    fs::create_directories(cacheDir);
    // The frame hook opens no window. It notes whether the frame was asked to be visible and
    // reports success.
    app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
        [this](CDocument*, bool visible) {
          framesVisible.push_back(visible);
          return true;
        }));
    docContentCache().setFolder(cacheDir.string());
    docOptions().showFirstFrame = [this](CDocument* d) { shown.push_back(d); };
    // Declared after messages and so destroyed before it, which keeps the scripted service alive
    // for as long as it is installed.
    scopedMessages = std::make_unique<ScopedMessageService>(messages);
    setBackgrWorkService(&work);
  }
  void TearDown() override {
    // The service pointer and the option hooks refer to members of the fixture, so both must be
    // gone before the fixture is destroyed.
    setBackgrWorkService(nullptr);
    docOptions() = savedOptions;
    fs::remove_all(dir);
  }

  // Left is 440 Hz and right 660 Hz, so the channels can be told apart; a mono file gets the left
  // one only. The defaults make one second of sound. The check is an EXPECT because ASSERT cannot
  // be used in a function that returns a value; the path comes back even when saving failed.
  std::string writeWav(const std::string& name, bool stereo, int rate = 8000, int samples = 8000) {
    auto l = sinePool(rate, samples, 440.0), r = sinePool(rate, samples, 660.0);
    std::string error;
    const std::string path = (dir / name).string();
    EXPECT_EQ(saveWavePoolsToWaveFile(l.get(), stereo ? r.get() : nullptr, path, 1, error), 1) << error;
    return path;
  }
  // Counts by extension, so anything else in the folder is passed over.
  int cacheFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(cacheDir)) n += e.path().extension() == ".cachef";
    return n;
  }
};

// The first creation has to compute its spectrum and leave a cache file. The second one for the
// same file must find that content, which shows in the operation counts and not only in equal
// samples.
TEST_F(NewSpectrumTest, AWavFileBecomesAProjectAndTheSecondCreationTakesTheCachedContent) {
  const std::string wav = writeWav("song.wav", true);
  CSpektrumDok* doc = newProjectFromSoundFile(wav, 0, true);
  // The pointer is used from here on, so a null must end the test; the first box shown, if there
  // is one, is printed as the reason.
  ASSERT_NE(doc, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  // Recognition preset: one mono channel of the mean.
  EXPECT_EQ(doc->m_nNumChan, 1);
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  // The spectrum spans the file's second less about one window.
  EXPECT_NEAR(spec.getSampleCount() / 100.0, 1.0, 0.15);
  EXPECT_EQ(doc->m_recoverySource.m_nSampleRate, 8000);
  EXPECT_EQ(doc->m_pToneCarpet->getNumSamples(), spec.getSampleCount());
  EXPECT_EQ(doc->m_bContentOutside, 1);
  EXPECT_EQ(doc->m_recoverySource.m_strFileName, "song.wav");
  EXPECT_EQ(doc->m_recoverySource.m_nSrcChannels, 2);
  EXPECT_EQ(doc->m_recoverySource.m_nStereoMode, 0);
  EXPECT_EQ(doc->m_recoverySource.m_nNumSamples, 8000);
  EXPECT_EQ(fs::path(doc->m_strRecoveryPath), dir);
  EXPECT_EQ(doc->m_changedSamples[0].size(), static_cast<size_t>(spec.getSampleCount()));
  EXPECT_EQ(doc->m_nSetupMode, 3);
  EXPECT_EQ(doc->m_bAssistExpress, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_strSuggestedName, "song");
  // The frame is created hidden and then handed to the showFirstFrame hook, once for the one
  // document.
  EXPECT_EQ(framesVisible, std::vector<bool>{false});
  EXPECT_EQ(shown, std::vector<CDocument*>{doc});
  EXPECT_EQ(cacheFiles(), 1);
  EXPECT_EQ(work.count("Erzeuge Spektrum: Transformation..."), 1);
  EXPECT_TRUE(messages.shown().empty());

  CSpektrumDok* again = newProjectFromSoundFile(wav, 0, true);
  ASSERT_NE(again, nullptr);
  // The transformation count stays at 1 because its result came from the cache. Import and real
  // frequencies ran again and so stand at 2.
  EXPECT_EQ(work.count("Erzeuge Spektrum: Transformation..."), 1);
  EXPECT_EQ(work.count("Berechne reale Frequenzen..."), 2);
  EXPECT_EQ(work.count("Importiere Wave-Datei..."), 2);
  EXPECT_EQ(cacheFiles(), 1);
  const CWaveSpectrum& s2 = *again->m_pSpectrum[0];
  // Equal sizes are asserted first, since the loops index both spectra by the bounds of the first.
  ASSERT_EQ(s2.getSampleCount(), spec.getSampleCount());
  ASSERT_EQ(s2.getFrqCount(), spec.getFrqCount());
  for (int s = 0; s < spec.getSampleCount(); s += 7)
    for (int f = 0; f < spec.getFrqCount(); f += 5)
      ASSERT_EQ(s2.getSample(s)[f].amplCode, spec.getSample(s)[f].amplCode) << s << " " << f;
}

TEST_F(NewSpectrumTest, AnMp3FileIsImportedThroughTheMediaReader) {
  const std::string mp3 = (dir / "tune.mp3").string();
  // The empty standard input keeps ffmpeg from reading the test's own, and -y lets it overwrite
  // without a question. The quotes hold a path with spaces together.
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 "
                          "-ac 2 '" + mp3 + "' </dev/null";
  // A nonzero result covers both a missing ffmpeg and one that cannot write this format; the test
  // is then skipped, not failed.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg not usable";
  // With false as the last argument of the creation the dialog hook is asked. Its choice of 1
  // keeps both channels, so the document has two and its stereo mode is -1, where the preset's
  // mean gave one channel and mode 0.
  docOptions().specCreateDialog = [](CSpecCreateRequest& r) {
    EXPECT_EQ(r.recoveryFile, "tune.mp3");
    EXPECT_EQ(r.storage, 0);
    r.settings.m_nChannelFormat = 1;
    return true;
  };
  CSpektrumDok* doc = newProjectFromSoundFile((dir / "tune.mp3").string(), 1, false);
  ASSERT_NE(doc, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  EXPECT_EQ(doc->m_nNumChan, 2);
  // Encoder padding may add a few milliseconds.
  EXPECT_NEAR(doc->getNumSamples() / 100.0, 1.5, 0.1);
  EXPECT_EQ(doc->m_recoverySource.m_nStereoMode, -1);
  EXPECT_EQ(doc->m_nSetupMode, 3);
  EXPECT_EQ(doc->m_nAssistScript, 1);
  EXPECT_EQ(cacheFiles(), 1);
}

// A pool without a file offers nothing to recompute from, so the dialog must start with storage 1
// and an empty recovery file, and no cache file may appear.
TEST_F(NewSpectrumTest, RecoveryKindFollowsTheSourceAndTheDialog) {
  // A pool never saved nor imported: content only embedded.
  CWaveDok fresh;
  fresh.m_nNumChan = 1;
  fresh.setChannelPool(0, sinePool(8000, 4000, 300.0));
  fresh.m_pPool[1] = nullptr;
  fresh.m_strSuggestedName = "Wave1";
  bool asked = false;
  // The remembered format 2 does not suit a mono source. The creation must bring it down to 0, and
  // that value is what the options hold afterwards.
  docOptions().specCreate.m_nChannelFormat = 2;
  docOptions().specCreateDialog = [&](CSpecCreateRequest& r) {
    asked = true;
    EXPECT_FALSE(r.stereoSource);
    EXPECT_TRUE(r.rangeOnly);
    EXPECT_EQ(r.storage, 1);
    EXPECT_EQ(r.recoveryFile, "");
    return true;
  };
  // Both ends belong to the range: 1000 to 2999 are 2000 of the pool's 4000 samples.
  CSpektrumDok* doc = docContentCache().createNewSpectrum(&fresh, 1000, 2999, true, true, -1, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(asked);
  EXPECT_EQ(doc->m_nNumChan, 1);
  EXPECT_EQ(docOptions().specCreate.m_nChannelFormat, 0);
  EXPECT_EQ(doc->m_bContentOutside, 0);
  EXPECT_EQ(doc->m_nSetupMode, 2);
  EXPECT_EQ(doc->m_strSuggestedName, "Wave1");
  EXPECT_EQ(cacheFiles(), 0);

  // Cancel creates nothing and keeps the remembered settings.
  docOptions().specCreateDialog = [](CSpecCreateRequest& r) {
    // Changes the request's settings and then cancels; the value 2 must not reach the remembered
    // options, which still hold 0.
    r.settings.m_nSampleQuality = 2;
    return false;
  };
  EXPECT_EQ(docContentCache().createNewSpectrum(&fresh, 0, 3999, true, false, -1, 0), nullptr);
  EXPECT_EQ(docOptions().specCreate.m_nSampleQuality, 0);
}

// Content kept outside the project must be recomputable from the saved pool, so edits not yet
// saved rule it out. The same pool is tried modified with outside storage, modified with embedded
// storage, and unmodified.
TEST_F(NewSpectrumTest, ASavedPoolIsTheRecoveryFileOnlyWhileUnmodified) {
  const std::string wavp = (dir / "pool.wavp").string();
  CWaveDok pool;
  pool.setChannelPool(0, sinePool(8000, 4000, 300.0));
  pool.setChannelPool(1, sinePool(8000, 4000, 500.0));
  ASSERT_TRUE(pool.OnSaveDocument(wavp));
  // OnSaveDocument is called directly here, so the test sets the path and the modified flag
  // itself.
  pool.m_strFilePath = wavp;
  pool.SetModifiedFlag(true);
  docOptions().specCreate.m_nChannelFormat = 2;
  EXPECT_EQ(docContentCache().createNewSpectrum(&pool, 0, 3999, false, false, -1, 0), nullptr);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("Speichern Sie den Pool"), std::string::npos);
  // The refusal comes before the first background work, so no computing time is lost on it.
  EXPECT_EQ(work.runs.size(), 0u);

  // Embedded content goes on despite the unsaved edits.
  docOptions().specCreateDialog = [](CSpecCreateRequest& r) {
    EXPECT_EQ(r.recoveryFile, "pool.wavp");
    // Switching to embedded storage inside the dialog lifts the need for a matching file, so the
    // check for unsaved edits must use the storage chosen there and not the one offered.
    r.storage = 1;
    return true;
  };
  CSpektrumDok* embedded = docContentCache().createNewSpectrum(&pool, 0, 3999, true, false, -1, 0);
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(embedded->m_bContentOutside, 0);
  EXPECT_EQ(embedded->m_nSeparationPending, 1);
  EXPECT_EQ(embedded->m_strSuggestedName, "pool");

  pool.SetModifiedFlag(false);
  // Without the hook the remembered settings apply, format 2 among them, which is why this project
  // has separation set in its recovery format.
  docOptions().specCreateDialog = nullptr;
  CSpektrumDok* outside = docContentCache().createNewSpectrum(&pool, 0, 3999, false, false, -1, 0);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->m_bContentOutside, 1);
  EXPECT_EQ(outside->m_recoverySource.m_strFileName, "pool.wavp");
  EXPECT_EQ(outside->m_recoveryFormat.m_bChannelSep, 1);
  EXPECT_EQ(outside->m_nNumChan, 2);
  // The one file belongs to the outside project; the embedded one keeps its content to itself.
  EXPECT_EQ(cacheFiles(), 1);
}

// The missing file already fails when its date is read, the damaged one when its content is read.
// Each gives one box, and no half-made document stays in the template's list.
TEST_F(NewSpectrumTest, ImportFailuresAreReportedAndCreateNothing) {
  EXPECT_EQ(newProjectFromSoundFile((dir / "missing.wav").string(), 0, true), nullptr);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("Kann Dateidatum nicht lesen"), std::string::npos);

  // The block below closes the stream, so the bytes are on disk before the import opens the file.
  const std::string bad = (dir / "bad.wav").string();
  { std::ofstream(bad) << "RIFF garbage"; }
  messages.clear();
  EXPECT_EQ(newProjectFromSoundFile(bad, 0, true), nullptr);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("bad.wav"), std::string::npos);
  EXPECT_TRUE(app.getDocTemplates()[0]->getDocuments().empty());
}

// A recovery file named .wavp that is no wave pool, or none this program
// can read: one message each, whichever reader finds the fault.
TEST_F(NewSpectrumTest, ARecoveryFileThatIsNoWavePoolGivesOneMessage) {
  // Writes the lowest byte first, whatever the byte order of the machine: 258 gives 02 01 00 00,
  // and -1 gives four bytes FF. The cast to unsigned makes the shift well defined for negative
  // values.
  auto le32 = [](int32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[size_t(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return b;
  };
  std::string pitch(8, '\0');
  const double a = 440.0;
  std::memcpy(pitch.data(), &a, sizeof a);
  // One file for each stage at which reading can fail: plain text, a version one above the current
  // one, a negative version, and a valid beginning that ends after the pitch.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"text", "Dies ist ein Text und kein Wave-Pool.", "ist keine Wave-Pool-Datei dieses Programms"},
      {"newer", le32(CWaveDok::kFileVersion + 1), "zu neu für die aktuelle Programmversion"},
      {"negative", le32(-1), "Ungültiges Dateiformat"},
      {"cut", le32(CWaveDok::kFileVersion) + le32(1) + pitch, "Fehler beim Laden von Wave-Pool-Datei"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / (std::string(c.name) + ".wavp")).string();
    { std::ofstream(path, std::ios::binary) << c.bytes; }
    messages.clear();
    // Both start as null and must still be null after the failure, so the caller has nothing to
    // free.
    CWavePool* pools[2] = {nullptr, nullptr};
    EXPECT_FALSE(docContentCache().loadRecoveryFile(path, &pools[0], &pools[1]));
    EXPECT_EQ(pools[0], nullptr);
    EXPECT_EQ(pools[1], nullptr);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_NE(messages.shown()[0].text.find(c.message), std::string::npos) << messages.shown()[0].text;
  }
}

TEST_F(NewSpectrumTest, StoppingTheRealFrequenciesCreatesNothing) {
  const std::string wav = writeWav("song.wav", true);
  // Import and transformation run to their end before this stop. A finished transformation alone
  // must therefore leave neither a project nor a cache file.
  work.stopAt = "Berechne reale Frequenzen...";
  // One channel (recognition) and two (wave editing).
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    messages.clear();
    EXPECT_EQ(newProjectFromSoundFile(wav, kind, true), nullptr);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Aktion abgebrochen.");
    EXPECT_TRUE(app.getDocTemplates()[0]->getDocuments().empty());
    EXPECT_EQ(cacheFiles(), 0);
  }
}

// A new project from a WAV, as its command runs it, with each allocation
// failing in turn (the background work's, which the program's own service
// reports, among them): one box for each failure, and none after the memory
// box; a project that is not made is not there.
TEST_F(NewSpectrumTest, MemoryRunningOutAnywhereGivesOneBox) {
  const std::string wav = writeWav("song.wav", true);
  // Takes the recording service out again, so the background work goes through the program's own.
  setBackgrWorkService(nullptr);
  CDocTemplate& projects = *app.getDocTemplates()[0];
  int made = 0;
  // After the first fault the rest of the turns run nothing, and so end.
  const auto step = [&] {
    if (!HasFailure()) runCommandGuarded([&] { newProjectFromSoundFile(wav, 0, true); });
  };
  // Runs after each turn and tells two outcomes apart. Without a project exactly one box must have
  // come, and it must speak of memory; with a project one box at most is allowed.
  const auto check = [&](long i) {
    SCOPED_TRACE("allocation " + std::to_string(i));
    std::vector<std::string> texts;
    for (const auto& m : messages.shown()) texts.push_back(m.text);
    if (projects.getDocuments().empty()) {
      EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      if (!texts.empty()) EXPECT_NE(texts[0].find("Arbeitsspeicher"), std::string::npos) << texts[0];
    } else {
      // Memory ran out where the road goes on: the cache's file.
      ++made;
      EXPECT_LE(texts.size(), 1u) << ::testing::PrintToString(texts);
    }
    // Each turn takes the whole road: no project open, no content cached.
    for (CDocument* d : projects.getDocuments()) d->OnCloseDocument();
    // A cache file left here would spare the next turn its transformation, and the allocations in
    // it would not be reached.
    for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove_all(e.path());
    messages.clear();
  };
  const long failed = allocfail::eachAllocationInTurn(step, check, 500, 53);
  // Shows that the turns really got deep into the creation; a road that ended early would satisfy
  // the checks with only a few failures.
  EXPECT_GT(failed, 100);
  // At least one failure must have prevented the project, so the branch for no project was taken
  // too.
  EXPECT_LT(made, failed);
}

// The same road with the progress dialog of each background work in turn
// running out of memory (an event of its own): the guard's box, and no box
// of the road's own after it.
TEST_F(NewSpectrumTest, AProgressDialogRunningOutOfMemoryGivesOneBox) {
  const std::string wav = writeWav("song.wav", true);
  CDocTemplate& projects = *app.getDocTemplates()[0];
  // Run n lets the dialog of work n fail. The loop ends at the first run in which no dialog
  // failed: with four works, runs 0 to 3 fail and run 4 goes through and must show no box.
  for (int run = 0;; ++run) {
    SCOPED_TRACE("work " + std::to_string(run));
    messages.clear();
    // Hides the fixture's member of the same name inside the loop, and is destroyed at the end of
    // each turn.
    const CWorkDialogOutOfMemory work(run);
    runCommandGuarded([&] { newProjectFromSoundFile(wav, 0, true); });
    if (!work.failed()) {
      EXPECT_GE(run, 4);  // import, transformation, real frequencies, cache
      EXPECT_TRUE(messages.shown().empty());
      break;
    }
    std::vector<std::string> texts;
    for (const auto& m : messages.shown()) texts.push_back(m.text);
    // Comparing the whole list checks the text and the number of boxes at once.
    EXPECT_EQ(texts, std::vector<std::string>{kOutOfMemoryText});
    for (CDocument* d : projects.getDocuments()) d->OnCloseDocument();
    // The next turn must compute everything again, or the later works would not come up under the
    // same numbers.
    for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove_all(e.path());
  }
}

TEST_F(NewSpectrumTest, ASoundFileGivenRelativeIsFoundFromAProjectSavedElsewhere) {
  writeWav("song.wav", false);
  const fs::path started = fs::current_path();
  fs::current_path(dir);
  CSpektrumDok* doc = newProjectFromSoundFile("song.wav", 0, true);
  // Restored before the first ASSERT: a failing one leaves the test at once, and the process would
  // stay in a folder that TearDown removes.
  fs::current_path(started);
  ASSERT_NE(doc, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  // The relative name holds only for the working directory of that moment, so the project must
  // keep the absolute folder.
  EXPECT_TRUE(fs::path(doc->m_strRecoveryPath).is_absolute()) << doc->m_strRecoveryPath;
  EXPECT_TRUE(fs::equivalent(doc->m_strRecoveryPath, dir));

  // The project lives in another folder and the cache is gone: the content
  // is made again from the sound file, without asking.
  for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove(e.path());
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  // Copies, because the call takes descriptions and folder by reference and may change them; the
  // document's own stay as they are.
  CWaveFileDesc w = doc->m_recoverySource;
  CSpecCreateDesc c = doc->m_recoveryFormat;
  std::string folder = doc->m_strRecoveryPath;
  auto offered = std::make_unique<CWaveSpectrum>();
  CWaveSpectrum* spectra[2] = {offered.get(), nullptr};
  int changed = -1;
  EXPECT_TRUE(docContentCache().provideSpecContent(w, c, folder, spectra, elsewhere.string(), changed));
  // The call may put a new spectrum in place of the offered one. That one belongs to the caller,
  // while the offered one is still freed by its unique_ptr.
  if (spectra[0] != offered.get()) delete spectra[0];
  EXPECT_TRUE(messages.shown().empty()) << messages.shown().at(0).text;
}

// 100 samples at 8000 per second are 12.5 ms, too little for a spectrum. Searching backwards from
// position 0 and finding 0 means that the text starts with the word.
TEST_F(NewSpectrumTest, TooShortARangeIsRefusedWithTheCheckText) {
  const std::string wav = writeWav("short.wav", false, 8000, 100);
  EXPECT_EQ(newProjectFromSoundFile(wav, 0, true), nullptr);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text.rfind("Fehler", 0), 0u) << messages.shown()[0].text;
  EXPECT_EQ(cacheFiles(), 0);
}

}  // namespace

namespace {

// Starts each test from a project made from song.wav, with its cache file present and the list of
// runs empty. Tests then take away the cache or the sound file and look at where the content comes
// from.
class ProvideContentTest : public NewSpectrumTest {
 protected:
  fs::path projectDir = dir / "project";
  CSpektrumDok* made = nullptr;
  std::string wav;

  void SetUp() override {
    // Has to come first: it clears the test's folder and installs the template and services that
    // the creation below needs.
    NewSpectrumTest::SetUp();
    fs::create_directories(projectDir);
    wav = writeWav("song.wav", true);
    made = newProjectFromSoundFile(wav, 0, true);
    ASSERT_NE(made, nullptr);
    // Drops the texts of the creation, so later counts concern the recovery alone.
    work.runs.clear();
  }
  void dropCache() {
    for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove(e.path());
  }
  // Spectra the caller offers; the ones provided when they differ.
  std::unique_ptr<CWaveSpectrum> offered[2] = {std::make_unique<CWaveSpectrum>(), std::make_unique<CWaveSpectrum>()};
  // Keeps its state between calls: what one call put here is offered to the next.
  CWaveSpectrum* spectra[2] = {offered[0].get(), offered[1].get()};
  std::unique_ptr<CWaveSpectrum> taken[2];

  // A pointer that is neither the offered nor the already taken spectrum is new and passes to
  // taken, which frees the one before it. The comparison with taken matters, since resetting a
  // unique_ptr to the pointer it already holds would delete the spectrum still in use.
  bool provide(CWaveFileDesc& w, CSpecCreateDesc& c, std::string& folder, int& changed) {
    const bool ok = docContentCache().provideSpecContent(w, c, folder, spectra, projectDir.string(), changed);
    for (int i = 0; i < 2; ++i)
      if (spectra[i] && spectra[i] != offered[i].get() && spectra[i] != taken[i].get()) taken[i].reset(spectra[i]);
    return ok;
  }
  // Compares the first channel on a grid of every third sample and frequency. An ASSERT failing
  // here leaves only this function; the calling test goes on.
  void expectSameAsMade(const CWaveSpectrum& s) {
    const CWaveSpectrum& m = *made->m_pSpectrum[0];
    ASSERT_EQ(s.getSampleCount(), m.getSampleCount());
    ASSERT_EQ(s.getFrqCount(), m.getFrqCount());
    for (int t = 0; t < m.getSampleCount(); t += 3)
      for (int f = 0; f < m.getFrqCount(); f += 3)
        ASSERT_EQ(s.getSample(t)[f].amplCode, m.getSample(t)[f].amplCode) << t << " " << f;
  }
};

TEST_F(ProvideContentTest, ContentComesFromTheCacheElseIsRecomputedFromTheSoundFile) {
  CWaveFileDesc w = made->m_recoverySource;
  CSpecCreateDesc c = made->m_recoveryFormat;
  std::string folder = made->m_strRecoveryPath;
  int changed = -1;
  ASSERT_TRUE(provide(w, c, folder, changed));
  EXPECT_EQ(changed, 0);
  // From the cache the content is read into the offered spectrum and the pointer stays the same.
  // After a recomputation a new spectrum stands in its place.
  EXPECT_EQ(spectra[0], offered[0].get());
  expectSameAsMade(*offered[0]);
  EXPECT_EQ(work.count("Wiederherstellung Spektruminhalt: Transformation..."), 0);

  dropCache();
  ASSERT_TRUE(provide(w, c, folder, changed));
  EXPECT_EQ(changed, 0);
  ASSERT_NE(taken[0], nullptr);
  expectSameAsMade(*taken[0]);
  EXPECT_EQ(work.count("Wiederherstellung Spektruminhalt: Transformation..."), 1);
  // The recomputation also writes the cache file again, so the next request need not compute.
  EXPECT_EQ(cacheFiles(), 1);
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ProvideContentTest, TheSoundFileIsFoundBesideTheProjectOrChosenByHand) {
  CWaveFileDesc w = made->m_recoverySource;
  CSpecCreateDesc c = made->m_recoveryFormat;
  std::string folder = made->m_strRecoveryPath;
  int changed = -1;
  dropCache();
  fs::copy_file(wav, projectDir / "song.wav");
  // The copy gets the original's date, which must be read before the original is removed. With the
  // same name and date it is accepted without a question.
  fs::last_write_time(projectDir / "song.wav", fs::last_write_time(wav));
  fs::remove(wav);
  ASSERT_TRUE(provide(w, c, folder, changed));
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(messages.shown().empty());

  // Gone from both places: the user picks a re-encoded, slightly longer copy.
  dropCache();
  fs::remove(projectDir / "song.wav");
  // 12000 samples in place of 8000, but the first 8000 are the same sines, so the recorded range
  // still gives the same spectrum.
  auto l = sinePool(8000, 8000 + 4000, 440.0), r = sinePool(8000, 8000 + 4000, 660.0);
  std::string error;
  const std::string copy = (dir / "copy.wav").string();
  ASSERT_EQ(saveWavePoolsToWaveFile(l.get(), r.get(), copy, 1, error), 1);
  ScriptedFileDialogService files;
  ScopedFileDialogService scopedFiles(files);
  // The answers are laid down before the call: OK to the question about the missing file, then the
  // copy as the file chosen.
  files.answer(copy);
  messages.answer(IDOK);
  bool confirmed = false;
  docOptions().confirmRecoveryFile = [&](const std::string& a, const FILETIME&, const std::string& b, const FILETIME&) {
    confirmed = a == "song.wav" && b == "copy.wav";
    return true;
  };
  ASSERT_TRUE(provide(w, c, folder, changed));
  EXPECT_TRUE(confirmed);
  // The call reports that the source changed, and has written the new file name and folder into
  // the caller's variables.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(w.m_strFileName, "copy.wav");
  EXPECT_EQ(fs::path(folder), dir);
  ASSERT_NE(taken[0], nullptr);
  expectSameAsMade(*taken[0]);

  // A mono file for a stereo source: the format message.
  dropCache();
  const std::string mono = writeWav("mono.wav", false);
  files.answer(mono);
  messages.clear();
  messages.answer(IDOK);
  // The call before left copy.wav in w. Going back to song.wav, now gone from both places, brings
  // up the question and the file choice again.
  w = made->m_recoverySource;
  EXPECT_FALSE(provide(w, c, folder, changed));
  // The first box is the question, the second the refusal; 1/2 sets the one channel found against
  // the two recorded.
  ASSERT_EQ(messages.shown().size(), 2u);
  EXPECT_NE(messages.shown()[1].text.find("Anzahl Stereokanäle: 1/2"), std::string::npos) << messages.shown()[1].text;
}

TEST_F(ProvideContentTest, TheQuestionForAMissingSoundFileGivesItsLocalDate) {
  CWaveFileDesc w = made->m_recoverySource;
  CSpecCreateDesc c = made->m_recoveryFormat;
  std::string folder = made->m_strRecoveryPath;
  int changed = -1;
  dropCache();
  fs::remove(wav);
  const std::time_t when = 1765800000;  // December 2025
  // Only the copy of the description gets this date, so the expected text does not depend on when
  // the test runs.
  w.m_fileTime = fileTimeFromUnix(when, 0);
  messages.answer(IDCANCEL);
  EXPECT_FALSE(provide(w, c, folder, changed));
  ASSERT_EQ(messages.shown().size(), 1u);
  // The expected text is made in the time zone of the machine, so the test holds wherever it runs.
  std::tm local{};
  ASSERT_NE(localtime_r(&when, &local), nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &local);
  EXPECT_NE(messages.shown()[0].text.find(std::string("' vom ") + date), std::string::npos)
      << messages.shown()[0].text;
}

TEST_F(ProvideContentTest, DescriptionsThatCannotBeRecomputedAreRefused) {
  // Each entry spoils one field of a description that is otherwise valid. 8000 / 3 is 2666, which
  // does not divide 8000 evenly; last sample 8000 is one past the end, as 8000 samples are
  // numbered 0 to 7999; the name with ../ would lead out of the recorded folder.
  const std::vector<std::function<void(CWaveFileDesc&, CSpecCreateDesc&)>> faults = {
      [](CWaveFileDesc& w, CSpecCreateDesc&) { w.m_nSampleRate = 0; },
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_dSpecRate = -1.0; },
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_nWaveRate = 0; },
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_nWaveRate = 8000 / 3; },
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_nNumFrq = 1; },
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_nLastSample = 8000; },
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_nFirstSample = -1; },
      [](CWaveFileDesc& w, CSpecCreateDesc&) { w.m_nSrcChannels = 3; },
      [](CWaveFileDesc& w, CSpecCreateDesc&) { w.m_nSpecChannels = 0; },
      [](CWaveFileDesc& w, CSpecCreateDesc&) { w.m_nStereoMode = 4; },
      [](CWaveFileDesc& w, CSpecCreateDesc&) { w.m_strFileName = "../song.wav"; },
      // Recorded sizes the file does not give: a failed load, not an end.
      [](CWaveFileDesc&, CSpecCreateDesc& c) { c.m_nNumSpecSamples += 5; },
  };
  // With the cache file present the content could come from there, and the recomputation would not
  // be put to the test.
  dropCache();
  for (size_t i = 0; i < faults.size(); ++i) {
    // Fresh copies for each entry, so that one fault does not carry over into the next.
    CWaveFileDesc w = made->m_recoverySource;
    CSpecCreateDesc c = made->m_recoveryFormat;
    std::string folder = made->m_strRecoveryPath;
    faults[i](w, c);
    messages.clear();
    int changed = -1;
    EXPECT_FALSE(provide(w, c, folder, changed)) << i;
    ASSERT_EQ(messages.shown().size(), 1u) << i;
    EXPECT_EQ(messages.shown()[0].text.rfind("Fehler", 0), 0u) << i << messages.shown()[0].text;
    EXPECT_EQ(cacheFiles(), 0) << i;
  }
}

}  // namespace

namespace {

// The project is created with separation still pending, so its own spectra stay raw. Content
// provided later must arrive separated, and in the same way whether it was read from the cache or
// computed again from the sound file.
TEST_F(NewSpectrumTest, ASeparatedProjectGetsItsContentSeparatedFromCacheAndFromRecovery) {
  const std::string wav = writeWav("duo.wav", true);
  docOptions().specCreateDialog = [](CSpecCreateRequest& r) {
    r.settings.m_nChannelFormat = 2;
    return true;
  };
  CSpektrumDok* doc = newProjectFromSoundFile(wav, 0, false);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nSeparationPending, 1);
  CSpecCreateDesc c = doc->m_recoveryFormat;
  // Set in the copy that both calls below share, so they separate with the same value.
  c.m_sepRange.m_dSuppressDb = -20.0;
  // Gives each call new spectra and its own copies of source and folder. If the call put another
  // spectrum in place, reset frees the offered one and takes over the new one.
  const auto provide = [&](std::unique_ptr<CWaveSpectrum> out[2]) {
    out[0] = std::make_unique<CWaveSpectrum>();
    out[1] = std::make_unique<CWaveSpectrum>();
    CWaveSpectrum* s[2] = {out[0].get(), out[1].get()};
    CWaveFileDesc w = doc->m_recoverySource;
    std::string folder = doc->m_strRecoveryPath;
    int changed = 0;
    EXPECT_TRUE(docContentCache().provideSpecContent(w, c, folder, s, dir.string(), changed));
    for (int i = 0; i < 2; ++i)
      if (s[i] != out[i].get()) out[i].reset(s[i]);
  };
  std::unique_ptr<CWaveSpectrum> cached[2], recovered[2];
  provide(cached);
  // Without its cache file the second call has to go back to the sound file.
  for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove(e.path());
  provide(recovered);
  const CWaveSpectrum& raw = *doc->m_pSpectrum[1];
  ASSERT_EQ(cached[1]->getSampleCount(), raw.getSampleCount());
  ASSERT_EQ(recovered[1]->getSampleCount(), raw.getSampleCount());
  int differs = 0;
  for (int t = 0; t < raw.getSampleCount(); ++t)
    for (int f = 0; f < raw.getFrqCount(); ++f) {
      // Channel 0 must equal the raw one on both ways. Channel 1 must be equal between the ways,
      // while differs counts where it departs from the raw one.
      ASSERT_EQ(cached[0]->getSample(t)[f].amplCode, doc->m_pSpectrum[0]->getSample(t)[f].amplCode) << t << " " << f;
      ASSERT_EQ(recovered[0]->getSample(t)[f].amplCode, doc->m_pSpectrum[0]->getSample(t)[f].amplCode) << t << " " << f;
      ASSERT_EQ(cached[1]->getSample(t)[f].amplCode, recovered[1]->getSample(t)[f].amplCode)
          << t << " " << f << " raw " << int(raw.getSample(t)[f].amplCode);
      differs += cached[1]->getSample(t)[f].amplCode != raw.getSample(t)[f].amplCode;
    }
  // Without this, a call that skipped the separation both times would pass, since its two results
  // would agree as well.
  EXPECT_GT(differs, 0);
  EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
