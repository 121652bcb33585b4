/*
 * Draws with CPixelImage into a small buffer the tests own and reads the result back from that
 * memory or through getPixel. Each fixture test starts from zeroed pixels between two sentinel
 * fences, which TearDown compares after the body has run. Tests that draw several shapes call
 * SetUp again in between, so that each count covers one shape. The last test takes its view from a
 * CDibBitmap instead and spot-checks a grey ramp.
 */
#include "framework/ui/PixelImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A small image fenced with sentinels to catch writes outside it.
class PixelImageTest : public ::testing::Test {
 protected:
  static constexpr int W = 24, H = 12, fence = 8;
  static constexpr uint32_t sentinel = 0xDEADBEEF;
  void SetUp() override {
    m_mem.assign(W * H + 2 * fence, sentinel);
    for (int i = 0; i < W * H; ++i) m_mem[fence + i] = 0;
    m_img = CPixelImage(W, H, 1, m_mem.data() + fence);
  }
  void TearDown() override {
    for (int i = 0; i < fence; ++i) {
      EXPECT_EQ(m_mem[i], sentinel);
      EXPECT_EQ(m_mem[fence + W * H + i], sentinel);
    }
  }
  // Lists pixels row by row, left to right, the order a compared list must have. Drawing in colour
  // 0 would not show up here.
  std::vector<std::pair<int, int>> setPixels() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (m_mem[fence + y * W + x] != 0) out.emplace_back(x, y);
    return out;
  }
  std::vector<uint32_t> m_mem;
  CPixelImage m_img;
};

TEST_F(PixelImageTest, BlendingAndAlphaLimits) {
  // Unclipped, these would land in the fences: (-1, 0) is word 7, the last before the image, and
  // both others are word 296, the first after it.
  m_img.setPixel(-1, 0, 0xFFFFFF);
  m_img.setPixel(W, H - 1, 0xFFFFFF);
  m_img.setPixel(0, H, 0xFFFFFF);
  EXPECT_TRUE(setPixels().empty());

  // White over black at 128 of 255 gives 128, or 0x80, in each channel.
  m_img.setAlpha(128);
  m_img.setPixel(1, 1, 255, 255, 255);
  EXPECT_EQ(m_img.getPixel(1, 1), 0x00808080u);

  m_img.setAlpha(300);
  EXPECT_EQ(m_img.getAlpha(), 255);
  m_img.setAlpha(-5);
  EXPECT_EQ(m_img.getAlpha(), 0);
  // With alpha 0 the colour stays, but the top byte 0xFF must not come back from getPixel.
  m_mem[fence + 2] = 0xFF123456;
  m_img.setPixel(2, 0, 0xFFFFFF);
  EXPECT_EQ(m_img.getPixel(2, 0), 0x00123456u);
}

TEST_F(PixelImageTest, LinesAndFramesClipAndWriteEachPixelOnce) {
  m_img.drawHLine(W + 5, -4, 3, 0x0000FF);  // reversed, clipped both ends
  for (int x = 0; x < W; ++x) EXPECT_EQ(m_img.getPixel(x, 3), 0x0000FFu);
  m_img.drawVLine(-1, 0, H, 0xFF);  // column outside: nothing
  m_img.drawHLine(0, W, H, 0xFF);   // row outside: nothing
  EXPECT_EQ(setPixels().size(), static_cast<size_t>(W));

  SetUp();
  m_img.drawFrame(2, 1, 2, 5, 0x10);  // x1 == x2: one column
  EXPECT_EQ(setPixels().size(), 5u);
  SetUp();
  m_img.drawFrame(2, 1, 6, 2, 0x10);  // two rows only
  EXPECT_EQ(setPixels().size(), 10u);
  SetUp();
  m_img.drawFrame(6, 1, 2, 2, 0x10);  // inverted: nothing
  EXPECT_TRUE(setPixels().empty());

  // Blended, a corner written twice would be darker than the sides.
  for (auto& p : m_mem) if (p != sentinel) p = 0xFFFFFF;
  m_img.setAlpha(128);
  m_img.drawFrame(1, 1, 8, 6, 0x000000);
  EXPECT_EQ(m_img.getPixel(1, 1), m_img.getPixel(4, 1));
  EXPECT_EQ(m_img.getPixel(8, 6), m_img.getPixel(1, 3));
  EXPECT_EQ(m_img.getPixel(4, 3), 0xFFFFFFu);
}

TEST_F(PixelImageTest, DashedLineFollowsThePatternFromItsUnclippedStart) {
  m_img.drawDashedVLine(0, 0, H - 1, 0, {1, 0}, 1);
  m_img.drawDashedVLine(1, H - 1, 0, 1, {1, 0}, 1);
  // The pattern counts from row -3, so row 0 has index 3, which wraps to 0; the gaps fall on rows
  // 2, 5, 8 and 11.
  m_img.drawDashedVLine(2, -3, H + 4, 0, {1, 1, 0}, 1);
  for (int y = 0; y < H; ++y) {
    EXPECT_EQ(m_img.getPixel(0, y) != 0, y % 2 == 0) << y;
    EXPECT_EQ(m_img.getPixel(1, y) != 0, y % 2 == 1) << y;
    EXPECT_EQ(m_img.getPixel(2, y) != 0, (y + 3) % 3 != 2) << y;
  }
}

TEST_F(PixelImageTest, FillAndThickStep) {
  m_img.fillRect(3, 3, 2, 5, 7);  // x2 < x1: nothing
  EXPECT_TRUE(setPixels().empty());
  // Both corners are inclusive; clipping leaves x 0 to 1 in row 0.
  m_img.fillRect(-2, -2, 1, 0, 7);
  EXPECT_EQ(setPixels().size(), 2u);

  SetUp();
  m_img.drawThickStep(20, 9, 10, 0, 0, 5);
  std::vector<std::pair<int, int>> want;
  // The column changes halfway between rows 0 and 9, with no horizontal run joining the two parts.
  for (int y = 0; y <= 9; ++y) want.emplace_back(y <= 4 ? 10 : 20, y);
  std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  EXPECT_EQ(setPixels(), want);

  SetUp();
  m_img.drawThickStep(3, 4, 8, 4, 1, 5);  // same row: two 3 x 3 squares
  EXPECT_EQ(setPixels().size(), 18u);
  SetUp();
  // Columns 2 to 4 and rows 1 to 5, 3 x 5 pixels.
  m_img.drawThickStep(3, 2, 3, 4, 1, 5);  // same column
  EXPECT_EQ(setPixels().size(), 15u);
}

TEST(DibBitmapTest, AtLeastOnePixelAndAViewOfItsMemory) {
  CDibBitmap empty;
  CPixelImage view;
  empty.getPixelImage(view);
  EXPECT_EQ(view.getPixels(), nullptr);

  CDibBitmap dib;
  ASSERT_TRUE(dib.create(0, -3));
  dib.getPixelImage(view);
  EXPECT_EQ(view.getWidth(), 1);
  EXPECT_EQ(view.getHeight(), 1);
  EXPECT_EQ(view.getThird(), 1);

  ASSERT_TRUE(dib.create(7, 5));
  dib.getPixelImage(view);
  view.setPixel(6, 4, 0x123456);
  EXPECT_EQ(dib.image().pixel(6, 4) & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(view.getPixel(0, 0), 0u);

  EXPECT_EQ(invGreyRamp[0], 0xFFFFFFu);
  EXPECT_EQ(invGreyRamp[1], 0xFEFEFEu);
  EXPECT_EQ(invGreyRamp[255], 0u);
}

}  // namespace
