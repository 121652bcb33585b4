#include "documents/WaveUndo.h"

#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "documents/WaveEdit.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "platform/MessageService.h"
#include "platform/NotifyTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

// A stereo document of n samples, sample i of channel c = (i + 1000 c) / 32768.
std::unique_ptr<CWaveDok> stereoDoc(int n) {
  auto doc = std::make_unique<CWaveDok>();
  doc->m_nNumChan = 2;
  for (int c = 0; c < 2; ++c) {
    CWavePool& p = *doc->m_pPool[c];
    p.setSampleRate(8000);
    p.setSize(n);
    for (int i = 0; i < n; ++i) p[i] = static_cast<float>((i + 1000 * c) / 32768.0);
  }
  doc->m_strSrcName = "a.wav";
  doc->m_nDeriveMode = CWaveDok::kWholeFile;
  return doc;
}

std::vector<float> samples(const CWaveDok& d, int c) { return d.m_pPool[c]->getSamples(); }

void editDone(CWaveDok& d) { d.setModifiedAndCheck(true); }

TEST(WaveUndoTest, CutOfAStereoRangeComesBackExactly) {
  auto doc = stereoDoc(400);
  (*doc->m_pPool[0])[150] = 0.5f;
  (*doc->m_pPool[1])[150] = 1.0f;
  const auto before0 = samples(*doc, 0), before1 = samples(*doc, 1);
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoCutPaste(doc.get(), "Pool-Signal ausschneiden", 0, 1, 100, 199, 0)));
  for (int c = 0; c < 2; ++c) doc->m_pPool[c]->removeSamples(100, 199);
  editDone(*doc);
  EXPECT_EQ(doc->m_nDeriveMode, -1);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(samples(*doc, 0), before0);
  auto expected1 = before1;
  expected1[150] = 32767.0f / 32768.0f;
  EXPECT_EQ(samples(*doc, 1), expected1);
  EXPECT_EQ(doc->m_nDeriveMode, CWaveDok::kWholeFile);
}

TEST(WaveUndoTest, InsertingPasteIntoAnEmptyRangeStoresNothing) {
  auto doc = stereoDoc(2000);
  const auto before = samples(*doc, 0);
  auto* step = new CWaveUndoCutPaste(doc.get(), "Pool-Signal einfügen", 0, 1, 1000, 999, 50);
  EXPECT_EQ(step->getSizeKB(), 1);
  ASSERT_TRUE(docUndoCache().pushStep(step));
  const CUndoEntry* e = docUndoCache().getEntry(doc.get(), 0);
  ASSERT_NE(e, nullptr);
  for (int c = 0; c < 2; ++c) doc->m_pPool[c]->insertSamples(1000, 50);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(samples(*doc, 0), before);
}

TEST(WaveUndoTest, CropComesBackAroundTheKeptRange) {
  auto doc = stereoDoc(100);
  const auto before = samples(*doc, 1);
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoCrop(doc.get(), "Auf Bereich beschneiden", 0, 1, 10, 19)));
  for (int c = 0; c < 2; ++c) doc->m_pPool[c]->cropToRange(10, 19);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(samples(*doc, 1), before);
  EXPECT_EQ(doc->m_pPool[0]->getSize(), 100);
}

TEST(WaveUndoTest, OverwrittenSamplesComeBack) {
  auto doc = stereoDoc(300);
  const auto before = samples(*doc, 0);
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoSamples(doc.get(), "Lautstärke", 0, 0, 10, 20)));
  doc->m_pPool[0]->scaleRange(10, 20, 0.5);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(samples(*doc, 0), before);
}

TEST(WaveUndoTest, UndoingMonoToStereoWithTheMoveToTheRight) {
  auto doc = stereoDoc(50);
  doc->m_nNumChan = 1;
  doc->m_pPool[1]->setSize(10);
  const auto mono = samples(*doc, 0);
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoProperties(doc.get(), "Eigenschaften", 2, 50, 2)));
  // Mode 2 moves the channel to the right and silences the left.
  doc->m_nNumChan = 2;
  doc->m_pPool[1]->getSamples() = mono;
  doc->m_pPool[0]->zeroAll();
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(doc->m_nNumChan, 1);
  EXPECT_EQ(samples(*doc, 0), mono);
  EXPECT_EQ(doc->m_pPool[1]->getSize(), 10);
}

TEST(WaveUndoTest, UndoingStereoToMonoAndAShrinkOfRateAndSize) {
  auto doc = stereoDoc(3000);
  doc->m_dStdPitch = 442;
  const auto left = samples(*doc, 0), right = samples(*doc, 1);
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoProperties(doc.get(), "Eigenschaften", 1, 2000, 0)));
  doc->m_nNumChan = 1;
  for (int i = 0; i < 2000; ++i) (*doc->m_pPool[0])[i] = 0;
  doc->m_pPool[0]->setSize(2000);
  doc->m_pPool[0]->setSampleRate(4000);
  doc->m_pPool[1]->setSize(10);
  doc->m_dStdPitch = 440;
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(doc->m_nNumChan, 2);
  EXPECT_EQ(doc->m_dStdPitch, 442);
  EXPECT_EQ(doc->m_pPool[0]->getSampleRate(), 8000);
  EXPECT_EQ(samples(*doc, 0), left);
  EXPECT_EQ(samples(*doc, 1), right);
}

TEST(WaveUndoTest, SizesInKilobytes) {
  auto doc = stereoDoc(10);
  EXPECT_EQ(CWaveUndoSamples(doc.get(), "", 0, 0, 0, 499).getSizeKB(), 1);   // 1000 bytes
  EXPECT_EQ(CWaveUndoSamples(doc.get(), "", 0, 1, 0, 511).getSizeKB(), 3);   // 2048 bytes
  EXPECT_EQ(CWaveUndoCrop(doc.get(), "", 0, 1, 2, 5).getSizeKB(), 1);
  auto big = stereoDoc(100000);
  EXPECT_EQ(CWaveUndoProperties(big.get(), "", 1, 50000, 0).getSizeKB(),
            (50000 * 2 * 2 + 50000 * 4) / 1024 + 1);
}

// ---- Undo files cut short ----

// Everything of a pool document an undo may touch.
struct WaveUndoDocState {
  int channels, deriveMode;
  double stdPitch;
  bool modified;
  std::vector<int> rates;
  std::vector<std::vector<float>> pools;
  bool operator==(const WaveUndoDocState&) const = default;
};

WaveUndoDocState waveUndoDocState(const CWaveDok& d) {
  WaveUndoDocState st{d.m_nNumChan, d.m_nDeriveMode, d.m_dStdPitch, d.IsModified(), {}, {}};
  for (const auto& p : d.m_pPool) {
    st.rates.push_back(p ? p->getSampleRate() : 0);
    st.pools.push_back(p ? p->getSamples() : std::vector<float>{});
  }
  return st;
}

// A view that counts what it hears: the coming change and the updates.
class WaveUndoCountingView : public CView, public CNotifyTarget {
 public:
  void OnUpdate(CView*, LPARAM, void*) override { ++updates; }
  CNotifyTarget* getNotifyTarget() override { return this; }
  void postMessage(unsigned, WPARAM, LPARAM) override {}
  LRESULT sendMessage(unsigned msg, WPARAM, LPARAM) override {
    if (msg == WM_DOC_CONTENT_CHANGING) ++changing;
    return 0;
  }
  int changing = 0, updates = 0;
};

// The wave window's undo steps kept in undo files, where a full disk or a
// crash can leave them short.
class WaveUndoFileTest : public ::testing::Test {
 protected:
  WaveUndoFileTest() {
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_settings.emplace(100000, 100000, m_folder.string());
  }
  ~WaveUndoFileTest() override {
    m_settings.reset();
    std::filesystem::remove_all(m_folder);
  }

  // A stereo pool of 8000 samples at 8000 Hz whose samples are all distinct
  // codes, its undo steps in files, as if just saved.
  std::unique_ptr<CWaveDok> fileDoc() {
    auto doc = stereoDoc(8000);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 8000; ++i) (*doc->m_pPool[c])[i] = static_cast<float>((i * 3 - 12000 * c) / 32768.0);
    doc->m_dStdPitch = 442.0;
    docUndoCache().unregisterDoc(doc.get());
    docUndoCache().registerDoc(doc.get(), true);
    doc->SetModifiedFlag(false);
    return doc;
  }
  static std::string topFile(const CWaveDok& doc) {
    const CUndoEntry* e = docUndoCache().getEntry(&doc, docUndoCache().getStepCount(&doc) - 1);
    return e ? e->fileName : std::string();
  }

  ScriptedMessageService messages;
  ScopedMessageService scoped{messages};

 private:
  std::filesystem::path m_folder = std::filesystem::path(QS_TEST_OUT_DIR) /
                                   (std::string("wave-undo-") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::optional<ScopedUndoSettings> m_settings;
};

CWaveEditRange waveUndoRange(int start, int end, int firstChan, int lastChan) {
  CWaveEditRange r;
  r.firstChan = firstChan;
  r.lastChan = lastChan;
  r.active = true;
  r.start = start;
  r.end = end;
  return r;
}

TEST_F(WaveUndoFileTest, AnUndoFileCutShortChangesNothingAndEachWholeOneRestores) {
  struct Case {
    const char* name;
    std::function<void(CWaveDok&)> edit;
    int storedBytes;  // what the step writes
  };
  CWaveClipboard clip;
  const Case cases[] = {
      {"cut", [&](CWaveDok& d) {
         auto r = waveUndoRange(1000, 5999, 0, 1);
         ASSERT_TRUE(waveCut(d, r, clip));
       }, 5000 * 2 * 2},
      {"paste in place of a range", [&](CWaveDok& d) {
         auto r = waveUndoRange(100, 199, 0, 1);
         ASSERT_TRUE(waveCopy(d, r, clip));
         r = waveUndoRange(2000, 2999, 0, 1);
         CWavePasteDlgConf conf;
         conf.m_nMode = 2;
         ASSERT_TRUE(wavePaste(d, r, clip, conf));
       }, 1000 * 2 * 2},
      {"crop", [](CWaveDok& d) {
         auto r = waveUndoRange(1000, 1999, 0, 1);
         ASSERT_TRUE(waveCrop(d, r));
       }, (1000 + 6000) * 2 * 2},
      {"volume of both channels", [](CWaveDok& d) {
         CWaveVolumeDlgConf half;
         half.m_dFactor = 0.5;
         ASSERT_TRUE(waveVolume(d, waveUndoRange(10, 4009, 0, 1), half));
       }, 4000 * 2 * 2},
      {"stereo to mono and shorter", [](CWaveDok& d) {
         CWavePoolProps props = waveGetProperties(d);
         props.channelFormat = 0;
         props.size = 6000;
         props.sampleRate = 4000;
         props.stdPitch = 440.0;
         ASSERT_TRUE(waveSetProperties(d, props, 0));
       }, 2000 * 2 * 2 + 6000 * 2 * 2},
      {"shorter, the channels kept", [](CWaveDok& d) {
         CWavePoolProps props = waveGetProperties(d);
         props.size = 3000;
         ASSERT_TRUE(waveSetProperties(d, props, 0));
       }, 5000 * 2 * 2},
  };
  for (const Case& c : cases) {
    for (int cut : {0, 1, c.storedBytes / 2 + 1, c.storedBytes - 1, -1}) {
      SCOPED_TRACE(std::string(c.name) + ", file cut to " + std::to_string(cut));
      auto doc = fileDoc();
      const WaveUndoDocState original = waveUndoDocState(*doc);
      ASSERT_NO_FATAL_FAILURE(c.edit(*doc));
      ASSERT_EQ(docUndoCache().getStepCount(doc.get()), 1);
      // Saved since: an undo that changed anything would mark it again.
      doc->SetModifiedFlag(false);
      const WaveUndoDocState edited = waveUndoDocState(*doc);
      WaveUndoCountingView view;
      doc->AddView(&view);
      messages.clear();
      if (cut < 0) {
        ASSERT_TRUE(waveUndo(*doc));
        WaveUndoDocState expected = original;
        expected.modified = true;
        EXPECT_TRUE(waveUndoDocState(*doc) == expected);
        EXPECT_EQ(view.changing, 1);
      } else {
        std::filesystem::resize_file(topFile(*doc), static_cast<uintmax_t>(cut));
        EXPECT_FALSE(waveUndo(*doc));
        EXPECT_TRUE(waveUndoDocState(*doc) == edited);
        EXPECT_EQ(view.changing, 0);
        EXPECT_EQ(view.updates, 0);
        // The older states cannot be reached past the lost one.
        EXPECT_FALSE(docUndoCache().canUndo(doc.get()));
        EXPECT_NE(docUndoCache().getLastError().find("konnte nicht gelesen werden"), std::string::npos);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].text, "Ausführen des Rückgängig-Schritts konnte nicht erfolgen.");
      }
      doc->RemoveView(&view);
    }
  }
}

// A full disk while a step is stored: the cache says so, and the window
// adds no second message, also when the same failure comes again.
TEST_F(WaveUndoFileTest, AStepTheDiskCannotTakeIsToldInOneMessage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto doc = fileDoc();
  CWaveVolumeDlgConf half;
  half.m_dFactor = 0.5;
  ASSERT_TRUE(waveVolume(*doc, waveUndoRange(0, 99, 0, 1), half));
  const std::string full = docUndoCache().getFolder() + "/UndoFile0002.bin";
  for (int command = 1; command <= 2; ++command) {
    SCOPED_TRACE(command);
    std::filesystem::create_symlink("/dev/full", full);
    ASSERT_TRUE(waveVolume(*doc, waveUndoRange(0, 99, 0, 1), half));
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(full)));
    EXPECT_EQ(docUndoCache().getStepCount(doc.get()), 0);
    ASSERT_EQ(messages.shown().size(), static_cast<size_t>(command));
    EXPECT_NE(messages.shown().back().text.find("konnte nicht gespeichert werden"), std::string::npos);
    // Again with a step before it, so that the same file name is taken.
    if (command == 1) {
      ASSERT_TRUE(waveVolume(*doc, waveUndoRange(0, 99, 0, 1), half));
    }
  }
}

}  // namespace
