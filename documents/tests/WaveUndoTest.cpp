#include "documents/WaveUndo.h"

#include "documents/DocServices.h"
#include "documents/WaveDok.h"

#include <gtest/gtest.h>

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

}  // namespace
