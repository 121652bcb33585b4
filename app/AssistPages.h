#pragma once
#include <string>
#include <utility>
#include <vector>

// The pages of the assistant's step window (templates 502 to 546): the
// frame every page shares and, per page, its texts and what the window adds
// to them. Places and sizes are dialog units.
struct CAssistControl {
  enum Kind { label, placeholder, pushButton, picture };
  int id = 0;  // 0: a plain text
  Kind kind = label;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;
};

struct CAssistPage {
  int templateId = 0;
  int height = 305;
  std::string heading;
  std::vector<CAssistControl> controls;
  std::vector<int> blue, red, bold;
  // Placeholder id and command button number (1 to 32).
  std::vector<std::pair<int, int>> buttons;
  // Underlined text links that show the hand cursor.
  std::vector<int> links;
  // Control id and the image file painted into it.
  std::vector<std::pair<int, std::string>> pictures;

  const CAssistControl* find(int id) const;
};

// Common ids of the frame.
enum : int {
  assistLogoId = 1000, assistScriptImageId = 1010, assistScriptBoxId = 1020, assistStripId = 1030,
  assistHeadingId = 1040, assistBackId = 1050, assistNextId = 1051,
};

// The template of a step: 502 + step for the common steps 0 to 4, then per
// script 502, 513, 521 or 530 + step.
int assistTemplate(int script, int step);
// Null for an id outside 502 to 546.
const CAssistPage* assistPage(int templateId);
