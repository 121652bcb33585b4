#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneCarpetDriver.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int kSamples = 12;

// Runs the worker on the calling thread, as the program's service does on
// its own, with a protocol whose clock moves 101 ms per reading, so every
// report goes out; stopAfter asks to stop once that many columns are done.
class FakeWorkService : public IBackgrWorkService {
 public:
  std::vector<BackgrWorkRequest> requests;
  int lastPercent = -1;
  CBackgrWorkProt* prot = nullptr;

  bool run(const BackgrWorkRequest& request) override {
    requests.push_back(request);
    CBackgrWorkProt p(request.minIntervalMs);
    uint64_t now = 0;
    p.setClock([&now] { return now += 101; });
    prot = &p;
    const int result = request.worker(request.arg, &p);
    lastPercent = p.lastPercent();
    prot = nullptr;
    return result != 0;
  }
};

// A stereo project of 12 samples whose carpet lives in the content cache
// or in the project; columns are counted instead of computed.
struct CarpetProject {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  FakeWorkService service;
  ScriptedMessageService messages;
  std::mutex mutex;
  std::set<int> computed;
  int computeCount = 0;
  // Called after a column is counted, with the computation's abort flag.
  std::function<void(int, const std::atomic<bool>&)> onColumn;
  CCarpetRunOptions options;

  explicit CarpetProject(bool inCache) {
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(8000, 8);
      spec->init(kSamples, 5);
      spec->setSampleRate(100.0);
    }
    doc.toneTable()->setNumSamples(kSamples);
    doc.m_pToneCarpet->setNumChan(2);
    doc.m_pToneCarpet->setNumSamples(kSamples);
    doc.m_bContentOutside = inCache ? 1 : 0;
    doc.m_carpetComputed.assign(kSamples, 0);
    doc.m_carpetCached.assign(kSamples, 0);
    doc.m_changedSamples[0].assign(kSamples, 0);
    doc.m_changedSamples[1].assign(kSamples, 0);
    // The cache's file is not read: the carpet counts as newer.
    doc.m_bCarpetChanged = 1;
    model.setDocument(&doc);
    options.threads = 3;
    options.computeColumn = [this](int i, const std::atomic<bool>& abort) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        computed.insert(i);
        ++computeCount;
      }
      if (onColumn) onColumn(i, abort);
    };
    setBackgrWorkService(&service);
    setMessageService(&messages);
  }
  ~CarpetProject() {
    setBackgrWorkService(nullptr);
    setMessageService(nullptr);
  }
  bool calc(int mode, int first, int last) { return calcToneCarpet(model, mode, first, last, options); }
};

std::set<int> indices(int first, int last) {
  std::set<int> s;
  for (int i = first; i <= last; ++i) s.insert(i);
  return s;
}

TEST(ToneCarpetDriver, EmbeddedContentComputesEveryIndexWhateverTheFlags) {
  CarpetProject p(false);
  p.doc.m_carpetCached.assign(kSamples, 1);
  p.doc.m_changedSamples[1][4] = 1;
  EXPECT_TRUE(p.calc(1, 2, 9));
  EXPECT_EQ(p.computed, indices(2, 9));
  EXPECT_EQ(p.computeCount, 8);  // each index once
  EXPECT_EQ(p.doc.m_bCarpetChanged, 1);
  EXPECT_TRUE(p.doc.IsModified());
  ASSERT_EQ(p.service.requests.size(), 1u);
  const BackgrWorkRequest& r = p.service.requests[0];
  EXPECT_EQ(r.minIntervalMs, 100);
  EXPECT_EQ(r.cancelQuestion, "");
  EXPECT_EQ(r.description, "");
  EXPECT_TRUE(p.messages.shown().empty());
}

TEST(ToneCarpetDriver, TheRealRecogniserFillsTheColumns) {
  CarpetProject p(false);
  p.options.computeColumn = nullptr;
  EXPECT_TRUE(p.calc(0, -1, -1));
  EXPECT_TRUE(p.model.m_toneRecog.isInit());
}

TEST(ToneCarpetDriver, CachedRangeWithEverythingCachedComputesNothingAndAcceptsAll) {
  CarpetProject p(true);
  p.doc.m_carpetCached.assign(kSamples, 1);
  // A changed sample that the cache holds does not refuse.
  p.doc.m_changedSamples[0][3] = 1;
  EXPECT_TRUE(p.calc(1, 0, kSamples - 1));
  EXPECT_TRUE(p.computed.empty());
  EXPECT_EQ(p.doc.m_carpetComputed, std::vector<uint8_t>(kSamples, 1));
  EXPECT_EQ(p.doc.m_bCarpetChanged, 1);
  EXPECT_TRUE(p.doc.IsModified());
}

TEST(ToneCarpetDriver, RestoreComputesOnlyAcceptedMissingIndicesAndStoresTheCacheAtOnce) {
  const modeltest::TempFolder temp("qs-carpet-driver-test");
  ASSERT_FALSE(temp.path().empty());
  const std::filesystem::path& folder = temp.path();
  docContentCache().setFolder(folder.string());
  CarpetProject p(true);
  p.doc.m_recoverySource.m_strFileName = "Lied.wav";
  p.doc.m_recoverySource.m_nSrcChannels = 2;
  p.doc.m_recoverySource.m_nSpecChannels = 2;
  p.doc.m_recoveryFormat.m_nNumSpecSamples = kSamples;
  // 0..3 accepted and cached, 4..7 accepted and missing, 8..11 not accepted.
  for (int i = 0; i < 8; ++i) p.doc.m_carpetComputed[static_cast<size_t>(i)] = 1;
  for (int i = 0; i < 4; ++i) p.doc.m_carpetCached[static_cast<size_t>(i)] = 1;
  p.doc.m_bCarpetChanged = 1;
  EXPECT_TRUE(p.calc(0, -1, -1));
  EXPECT_EQ(p.computed, indices(4, 7));
  for (int i = 8; i < kSamples; ++i) EXPECT_EQ(p.doc.m_carpetComputed[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(p.doc.m_carpetCached, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
  // Stored: the carpet is no longer newer than its file.
  EXPECT_EQ(p.doc.m_bCarpetChanged, 0);
  EXPECT_FALSE(p.doc.IsModified());
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(folder)) found |= e.path().extension() == ".cachet";
  EXPECT_TRUE(found);
  docContentCache().m_bInit = 0;
}

TEST(ToneCarpetDriver, OneChangedSampleMissingInTheCacheRefusesTheRange) {
  CarpetProject p(true);
  p.doc.m_carpetCached.assign(kSamples, 1);
  p.doc.m_carpetCached[9] = 0;
  p.doc.m_changedSamples[1][9] = 1;
  EXPECT_FALSE(p.calc(1, 0, kSamples - 1));
  EXPECT_TRUE(p.computed.empty());
  EXPECT_TRUE(p.service.requests.empty());
  ASSERT_EQ(p.messages.shown().size(), 1u);
  EXPECT_EQ(p.messages.shown()[0].text.rfind("Der Tonteppich im gewünschten Bereich kann nicht direkt", 0), 0u);
  EXPECT_EQ(p.doc.m_carpetComputed, std::vector<uint8_t>(kSamples, 0));
  EXPECT_TRUE(p.doc.IsModified());
}

TEST(ToneCarpetDriver, AnEmptyRangeComputesNothingAndSucceeds) {
  CarpetProject p(true);
  EXPECT_TRUE(p.calc(1, 5, 4));
  EXPECT_TRUE(p.computed.empty());
  EXPECT_EQ(p.service.lastPercent, -1);
  EXPECT_TRUE(p.messages.shown().empty());
  EXPECT_TRUE(p.doc.IsModified());
}

TEST(ToneCarpetDriver, CancelKeepsTheComputedColumnsAndSaysSoOnce) {
  CarpetProject p(true);
  p.options.threads = 1;
  std::atomic<int> done{0};
  p.onColumn = [&](int, const std::atomic<bool>& abort) {
    // The third column asks to stop and ends only once the controller has
    // seen the request at a report and cancelled: the worker may still be
    // handed the next index before it is stopped, but computes no column
    // after the cancel, so the count is fixed.
    if (++done != 3) return;
    p.service.prot->requestStop();
    while (!abort.load()) std::this_thread::yield();
  };
  EXPECT_FALSE(p.calc(1, 0, kSamples - 1));
  EXPECT_EQ(p.computeCount, 3);
  for (int i = 0; i < kSamples; ++i) {
    const uint8_t expected = i < p.computeCount ? 1 : 0;
    EXPECT_EQ(p.doc.m_carpetCached[static_cast<size_t>(i)], expected) << i;
    EXPECT_EQ(p.doc.m_carpetComputed[static_cast<size_t>(i)], expected) << i;
  }
  int cancelMessages = 0;
  for (const auto& m : p.messages.shown())
    cancelMessages += m.text.rfind("Die Berechnung des Tonteppichs wurde abgebrochen", 0) == 0;
  EXPECT_EQ(cancelMessages, 1);
  EXPECT_EQ(p.messages.shown().size(), 1u);
  EXPECT_EQ(p.doc.m_bCarpetChanged, 1);
}

TEST(ToneCarpetDriver, AcceptAndDeleteSegments) {
  CarpetProject p(true);
  p.doc.m_carpetCached.assign(kSamples, 1);
  acceptCarpetSegment(p.model, 2, 5);
  EXPECT_EQ(p.doc.m_carpetComputed, (std::vector<uint8_t>{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(p.doc.IsModified());

  p.doc.SetModifiedFlag(false);
  p.messages.answer(IDNO);
  EXPECT_EQ(deleteCarpetRange(p.model, 0, kSamples - 1), IDNO);
  EXPECT_FALSE(p.doc.IsModified());
  EXPECT_EQ(p.messages.shown().back().style, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));

  p.messages.answer(IDYES);
  EXPECT_EQ(deleteCarpetRange(p.model, 3, 4), IDYES);
  EXPECT_EQ(p.doc.m_carpetComputed, (std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  // The cache keeps its columns.
  EXPECT_EQ(p.doc.m_carpetCached, std::vector<uint8_t>(kSamples, 1));
  EXPECT_TRUE(carpetNeedsRestore(p.doc) == false);
  p.doc.m_carpetCached[2] = 0;
  EXPECT_TRUE(carpetNeedsRestore(p.doc));
}

// Without the binding every column counts as computed: a column the project
// deleted (or never took over) must not come back from the cache's carpet.
TEST(ToneCarpetDriver, DeletedColumnsStayDeletedWhenTheBindingIsReleased) {
  CarpetProject p(true);
  p.doc.m_carpetCached.assign(kSamples, 1);
  for (int s = 0; s < kSamples; ++s) p.doc.m_pToneCarpet->getSample(s).getCells().resize(3);
  acceptCarpetSegment(p.model, 0, 7);
  p.messages.answer(IDYES);
  ASSERT_EQ(deleteCarpetRange(p.model, 3, 4), IDYES);
  ASSERT_TRUE(p.model.releaseRestoreFileBinding(false));
  for (int s = 0; s < kSamples; ++s) {
    const bool kept = s <= 7 && s != 3 && s != 4;
    EXPECT_TRUE(p.doc.isCarpetComputed(s)) << s;
    EXPECT_EQ(p.doc.m_pToneCarpet->getSample(s).getNumPitches(), kept ? 3 : 0) << s;
  }
}

}  // namespace
