/*
 * Checks the undo steps of the wave documents one by one, then their behaviour when they are kept
 * in files. The direct tests build a step before the edit, push it into the shared undo cache,
 * change the pools by hand as the command would, and undo; the order matters, since a step can
 * save only what is still in the pool. The file tests go through the real commands and make
 * storage fail, once by a full disk and once by a limit on memory. In both, the document and its
 * history must stay consistent with each other.
 */
#include "documents/WaveUndo.h"

#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "documents/WaveEdit.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// A stereo document of n samples, sample i of channel c = (i + 1000 c) / 32768.
std::unique_ptr<CWaveDok> stereoDoc(int n) {
  // The codes fit 16 bits only while i + 1000 c stays below 32768. Larger documents are used only
  // for sizes or get new samples before a comparison.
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

// The direct tests change the pools without a command, so the modified state is set by hand; the
// cut test finds the derive mode at -1 after this call.
void editDone(CWaveDok& d) { d.setModifiedAndCheck(true); }

TEST(WaveUndoTest, CutOfAStereoRangeComesBackExactly) {
  auto doc = stereoDoc(400);
  (*doc->m_pPool[0])[150] = 0.5f;
  (*doc->m_pPool[1])[150] = 1.0f;
  const auto before0 = samples(*doc, 0), before1 = samples(*doc, 1);
  // The range is inclusive, and the last argument is the number of samples inserted in its place,
  // 0 for a plain cut. The cache takes over the step, so nothing here deletes it.
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoCutPaste(doc.get(), "Pool-Signal ausschneiden", 0, 1, 100, 199, 0)));
  for (int c = 0; c < 2; ++c) doc->m_pPool[c]->removeSamples(100, 199);
  editDone(*doc);
  EXPECT_EQ(doc->m_nDeriveMode, -1);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(samples(*doc, 0), before0);
  auto expected1 = before1;
  // Steps hold 16-bit codes. 0.5 is code 16384 and returns exactly, but 1.0 would need 32768, one
  // more than fits, and comes back as 32767 / 32768.
  expected1[150] = 32767.0f / 32768.0f;
  EXPECT_EQ(samples(*doc, 1), expected1);
  EXPECT_EQ(doc->m_nDeriveMode, CWaveDok::kWholeFile);
}

TEST(WaveUndoTest, InsertingPasteIntoAnEmptyRangeStoresNothing) {
  auto doc = stereoDoc(2000);
  const auto before = samples(*doc, 0);
  // An end one below the start, 1000 to 999, means an empty range: nothing is overwritten, and
  // undo only has to take the 50 inserted samples out again.
  auto* step = new CWaveUndoCutPaste(doc.get(), "Pool-Signal einfügen", 0, 1, 1000, 999, 50);
  // The size is asked before the push, while the step still belongs to the test. Even a step
  // without samples counts as 1 KB.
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
  // The range 10 to 19 is what stays, so the step has to save the samples on both sides, 0 to 9
  // and 20 to 99.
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
  // The arguments describe the state to come: 2 channels, 50 samples, mode 2. The step reads the
  // present state from the document.
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoProperties(doc.get(), "Eigenschaften", 2, 50, 2)));
  // Mode 2 moves the channel to the right and silences the left.
  doc->m_nNumChan = 2;
  doc->m_pPool[1]->getSamples() = mono;
  // From here on the mono signal exists in the pools only on the right, so an undo that merely
  // dropped the second channel would leave silence.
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
  // Built while pitch, rate, size and both channels still have their old values, all of which the
  // lines below change.
  ASSERT_TRUE(docUndoCache().pushStep(new CWaveUndoProperties(doc.get(), "Eigenschaften", 1, 2000, 0)));
  doc->m_nNumChan = 1;
  // Overwrites the part that is kept, as mixing down would. Undo therefore cannot rely on what
  // remains in the pool and must restore the first 2000 samples as well as the 1000 cut off.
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
  // The size is bytes / 1024 + 1, in whole numbers. 1000 bytes give 0 + 1 = 1, and exactly 2048
  // bytes give 2 + 1 = 3.
  EXPECT_EQ(CWaveUndoSamples(doc.get(), "", 0, 0, 0, 499).getSizeKB(), 1);   // 1000 bytes
  EXPECT_EQ(CWaveUndoSamples(doc.get(), "", 0, 1, 0, 511).getSizeKB(), 3);   // 2048 bytes
  EXPECT_EQ(CWaveUndoCrop(doc.get(), "", 0, 1, 2, 5).getSizeKB(), 1);
  auto big = stereoDoc(100000);
  // Counts 2 bytes for each of the 50000 lost samples in two channels and 4 bytes for each of the
  // 50000 kept positions: 400000 / 1024 + 1 = 391.
  EXPECT_EQ(CWaveUndoProperties(big.get(), "", 1, 50000, 0).getSizeKB(),
            (50000 * 2 * 2 + 50000 * 4) / 1024 + 1);
}

// The wave window's undo steps kept in undo files, where a full disk or a
// crash can leave them short.
class WaveUndoFileTest : public ::testing::Test {
 protected:
  WaveUndoFileTest() {
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    // The settings point the cache at the folder, so they are made only after it exists. The
    // destructor goes the other way: settings first, then the folder.
    m_settings.emplace(100000, 100000, m_folder.string());
  }
  ~WaveUndoFileTest() override {
    m_settings.reset();
    std::filesystem::remove_all(m_folder);
  }

  // A stereo pool of 8000 samples at 8000 Hz whose samples are all distinct
  // codes, its undo steps in files, as if just saved.
  std::unique_ptr<CWaveDok> fileDoc() {
    // The codes run from 0 to 23997 on the left and from -12000 to 11997 on the right, so all of
    // them fit 16 bits.
    auto doc = stereoDoc(8000);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 8000; ++i) (*doc->m_pPool[c])[i] = static_cast<float>((i * 3 - 12000 * c) / 32768.0);
    doc->m_dStdPitch = 442.0;
    // Registering anew with true makes the cache keep this document's steps in files.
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

// A full disk while a step is stored: the cache says so, and the window
// adds no second message, also when the same failure comes again.
TEST_F(WaveUndoFileTest, AStepTheDiskCannotTakeIsToldInOneMessage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto doc = fileDoc();
  CWaveVolumeDlgConf half;
  half.m_dFactor = 0.5;
  ASSERT_TRUE(waveVolume(*doc, waveUndoRange(0, 99, 0, 1), half));
  // The first step has taken one file, so the next gets this name. A link placed there sends the
  // write to /dev/full, where every write fails for lack of space.
  const std::string full = docUndoCache().getFolder() + "/UndoFile0002.bin";
  for (int command = 1; command <= 2; ++command) {
    SCOPED_TRACE(command);
    std::filesystem::create_symlink("/dev/full", full);
    ASSERT_TRUE(waveVolume(*doc, waveUndoRange(0, 99, 0, 1), half));
    // symlink_status looks at the link itself, not its target. The link must be gone, or creating
    // it again in the second round would throw.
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

// The road: an address-space limit 12 MB above what the program
// uses, and the undo of a cut whose undo file holds 15.6 MB. Its read runs
// out of memory: the undo is refused with that reason, the pool, both steps
// and the file stay as they were; once the memory is free the same undo
// succeeds. In a process of its own, where the limit harms no other test;
// ends 0 when all of it held, else names what did not.
void undoBeyondTheAddressSpaceLimit(ScriptedMessageService& messages) {
  // _Exit leaves at once, without destructors or test teardown, which belong to the parent
  // process.
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(1);
  };
  // The cut covers 3900000 samples * 2 channels * 2 bytes = 15.6 MB, more than the 12 MB left
  // under the limit. Both numbers have to keep that relation if one is changed.
  constexpr int kSize = 4200000, kCut = 3900000;
  auto doc = stereoDoc(kSize);
  // Codes that the undo file holds exactly.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kSize; ++i) (*doc->m_pPool[c])[i] = static_cast<float>((i % 60000 - 30000 + c) / 32768.0);
  docUndoCache().unregisterDoc(doc.get());
  docUndoCache().registerDoc(doc.get(), true);
  CWaveVolumeDlgConf half;
  half.m_dFactor = 0.5;
  if (!waveVolume(*doc, waveUndoRange(0, 99, 0, 1), half)) fail("volume refused");
  const std::vector<float> beforeCut = samples(*doc, 1);
  CWaveClipboard clip;
  // Starts behind the 100 halved samples. Halving an odd code gives a half step, which 16 bits
  // cannot hold, so a cut there would not come back exactly.
  CWaveEditRange cut = waveUndoRange(100, 100 + kCut - 1, 0, 1);
  if (!waveCut(*doc, cut, clip) || docUndoCache().getStepCount(doc.get()) != 2) fail("cut not recorded");
  const CUndoEntry* top = docUndoCache().getEntry(doc.get(), 1);
  const std::string file = top->fileName;
  const auto fileSize = std::filesystem::file_size(file);
  if (fileSize < uintmax_t{kCut} * 4) fail("the cut's undo file is short");
  // Cleared so that a refused undo that still touched the document would show in IsModified.
  doc->SetModifiedFlag(false);
  const std::vector<float> edited0 = samples(*doc, 0), edited1 = samples(*doc, 1);

  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    // The first number in statm is the total program size in pages, the quantity that RLIMIT_AS
    // limits.
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages <= 0) fail("no address-space size");
  rlimit before{};
  getrlimit(RLIMIT_AS, &before);
  // Only the soft limit is lowered. The hard limit stays, or the process could not raise the soft
  // one again afterwards.
  const rlimit tight{static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (12u << 20),
                     before.rlim_max};
  if (setrlimit(RLIMIT_AS, &tight) != 0) fail("no limit");
  const bool undone = waveUndo(*doc);
  // Lifted before any result is looked at, because the checks copy whole pools and need memory
  // themselves.
  setrlimit(RLIMIT_AS, &before);

  if (undone) fail("undone within the limit");
  if (messages.shown().empty() ||
      messages.shown().back().text.find("nicht genügend Arbeitsspeicher") == std::string::npos)
    fail("no message of the memory");
  if (docUndoCache().getStepCount(doc.get()) != 2) fail("steps dropped");
  if (!std::filesystem::exists(file) || std::filesystem::file_size(file) != fileSize) fail("undo file gone");
  if (samples(*doc, 0) != edited0 || samples(*doc, 1) != edited1 || doc->IsModified()) fail("pool changed");

  if (!waveUndo(*doc)) fail("refused with the memory free");
  if (samples(*doc, 1) != beforeCut || docUndoCache().getStepCount(doc.get()) != 1) fail("cut not undone");
  std::_Exit(0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines the macros tested above, while Clang answers through __has_feature. That test stands
// in an #if of its own, since a compiler without __has_feature could not parse the call.
#define QS_UNDO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QS_UNDO_SANITIZED 1
#endif
#endif

TEST_F(WaveUndoFileTest, AnUndoOutOfMemoryKeepsTheHistoryForAnotherTry) {
#ifdef QS_UNDO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  // In this style the child process starts the test program afresh instead of continuing as a fork
  // of the parent, so its memory use does not depend on tests that ran before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(undoBeyondTheAddressSpaceLimit(messages), testing::ExitedWithCode(0), "");
}

}  // namespace
