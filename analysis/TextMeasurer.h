#pragma once
#include <string>

// Measures the width of one line of text for layouts computed in the core
// (chord symbols on screen and in the score file). The drawing library
// installs one that asks the fonts it draws with; the built-in one gives
// every character the same width.
class CTextMeasurer {
 public:
  virtual ~CTextMeasurer() = default;
  // Width in pixels of text (UTF-8) in the named face and weight. height as
  // the fonts of the drawing code take it: above 0 the cell height, below 0
  // the character height in pixels.
  virtual int textWidth(const std::string& face, int height, int weight,
                        const std::string& text) const = 0;
};

// Every character (code point) is percent % of |height| wide, the sum
// rounded half away from zero; face and weight do not matter.
class CFixedWidthMeasurer : public CTextMeasurer {
 public:
  explicit CFixedWidthMeasurer(int percent = 60) : m_percent(percent) {}
  int textWidth(const std::string& face, int height, int weight,
                const std::string& text) const override;

 private:
  int m_percent;
};

// The measurer in use; the built-in fixed-width one (60 %) until another is
// installed.
const CTextMeasurer& getTextMeasurer();
// Installs m, which must stay alive while installed; nullptr goes back to
// the built-in one. Called at start-up, before any worker measures.
void setTextMeasurer(const CTextMeasurer* m);
