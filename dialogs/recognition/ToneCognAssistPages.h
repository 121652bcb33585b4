#pragma once
#include "dialogs/records/ToneCognDlgConf.h"

#include <string>
#include <utility>
#include <vector>


// One piece of a sentence: plain text (id 0) or a hot word (2000 and up).
struct CToneCognAssistRun {
  std::string text;
  int id = 0;
};

// A paragraph of a page: text (its green hints carry ids 3000 and up) or a
// picture (2500, 2501) of the image folder.
struct CToneCognAssistBlock {
  enum Kind { text, picture };
  Kind kind = text;
  int id = 0;  // a green hint's or a picture's id; 0 for an ordinary paragraph
  std::vector<CToneCognAssistRun> runs;
  std::string file;
};

// The page of one step of the tone-cognition assistant: template
// 600 + step (ordinary list), 620 + step (example song 0), 640 + step
// (example song 1).
struct CToneCognAssistPage {
  int templateId = 0;
  std::string title;
  std::vector<CToneCognAssistBlock> blocks;
  // Hot word id and the control group it names, in id order.
  std::vector<std::pair<int, CToneCognAssistStepId>> hotWords;
  std::vector<int> green;
  std::vector<std::pair<int, std::string>> pictures;
  bool autoCollapse = true;
};

// Steps of a variant: -1 the ordinary list (9), 0 and 1 the example songs
// (12, 10); another variant has none.
int toneCognAssistStepCount(int variant);
// Null outside the variant's steps.
const CToneCognAssistPage* toneCognAssistPage(int variant, int step);
int toneCognAssistTemplate(int variant, int step);
