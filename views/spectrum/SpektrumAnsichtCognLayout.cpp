// The view's part in the holistic recognition's preview layout.
#include "views/spectrum/SpektrumAnsicht.h"

#include "views/spectrum/model/CognPreview.h"

#include <algorithm>

void CSpektrumAnsicht::scrollToCognPreviewItem() {
  const CCognPreview& p = m_model.m_cognPreview;
  if (m_model.m_cognPreviewItem != 1 || p.currentVoice < 0 || static_cast<size_t>(p.currentVoice) >= p.ranges.size())
    return;
  const size_t v = static_cast<size_t>(p.currentVoice);
  const int h = m_model.getToneKeyHeight();
  // Pitch 108 is the top row, so y grows as the pitch falls: with h = 10, pitch 100 has its middle
  // at 8 * 10 + 5 = 85.
  const int top = (108 - p.highestPitch(v)) * h + h / 2;
  const int foot = (108 - p.lowestPitch(v)) * h + h / 2;
  const QPoint now = getScrollPosition();
  const int ch = clientHeight();
  // Does not scroll while both outer pitches are in sight; otherwise their middle is centred
  // within the scroll limit.
  if (top >= now.y() && foot < now.y() + ch) return;
  const int limit = hasVertScrollBar() ? getVertScrollLimit() : 0;
  const int y = std::clamp((top + foot) / 2 - ch / 2, 0, std::max(limit, 0));
  if (y != now.y()) scrollToPosition(QPoint(hasHorzScrollBar() ? now.x() : 0, y));
}
