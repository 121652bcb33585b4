#pragma once
#include "audio/ui/Claviature.h"
#include "recognition/OTStructure.h"

#include <vector>

// The keyboard and overtone columns a pane draws along the pitch axis, with
// the hovered and marked column on them.
struct CKeyboardColumns {
  CClaviature m_clav;
  std::vector<COTStructure> m_otColumns;
  int m_nHoverCol = -1;  // pixels along the pitch axis
  int m_nMarkCol = -1;
  int m_nCursor = 0;  // 1 cross over the data, 0 arrow
  int m_nRowHeight = 1;
  int m_nKeyLength = 0;
};
