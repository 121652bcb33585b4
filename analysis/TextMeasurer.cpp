/*
 * Estimates text width from the number of characters and hands out the measurer in use through an
 * atomic pointer, null meaning the built-in one.
 */
#include "analysis/TextMeasurer.h"

#include "framework/NumericHelpers.h"

#include <atomic>
#include <cstdlib>

int CFixedWidthMeasurer::textWidth(const std::string&, int height, int,
                                   const std::string& text) const {
  // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts once.
  int chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  return roundToInt(chars * std::abs(height) * m_percent / 100.0);
}

namespace {
const CFixedWidthMeasurer g_builtIn;
std::atomic<const CTextMeasurer*> g_measurer{nullptr};
}  // namespace

const CTextMeasurer& getTextMeasurer() {
  const CTextMeasurer* m = g_measurer.load(std::memory_order_acquire);
  return m ? *m : g_builtIn;
}

void setTextMeasurer(const CTextMeasurer* m) { g_measurer.store(m, std::memory_order_release); }
