// Scrolling the tone view of a recognised project as a user does, with the
// scroll bars: every picture that the carpet image cache helps to draw is
// the picture drawn from scratch, with the carpet, the tones and the grid.
#include "views/tests/SpectrumRoadFixture.h"

#include "documents/SpektrumDok.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QScrollBar>

#include <algorithm>

namespace {

class ToneScrollRoad : public SpectrumRoad {};

// Pixels of clear colour: the carpet and the tones, not the keys.
int colourful(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
      n += hi - lo > 60 && p != qRgb(255, 255, 200);
    }
  return n;
}

TEST_F(ToneScrollRoad, ScrolledPicturesAreThoseDrawnFromScratch) {
  CSpektrumAnsicht* view = startRecognised("scroll.wav", {60, 64, 67, 72, 69, 65, 62, 59, 57, 60, 64, 67});
  ASSERT_NE(view, nullptr);
  onlyWindow()->keyWindow()->resize(520, 560);
  view->setFocus();
  triggerCommand(40018);  // the keyboard
  QApplication::processEvents();
  ASSERT_EQ(view->model().m_viewMode, 1);
  ASSERT_EQ(view->model().m_toneViewBg[0], 1) << "the carpet behind the keys";
  QScrollBar* h = view->horizontalScrollBar();
  QScrollBar* v = view->verticalScrollBar();
  ASSERT_GT(h->maximum(), view->viewport()->width()) << "a project of several views";
  // Around middle C, where the tones lie.
  const int middle = (108 - 64) * view->model().getToneKeyHeight() - view->viewport()->height() / 2;
  v->setValue(std::clamp(middle, 0, v->maximum()));
  view->viewport()->grab();

  // Forward in steps, a jump, back, past the end and up and down.
  const int page = view->viewport()->width();
  const std::pair<int, int> steps[] = {{12, 0},       {page / 10, 0}, {page / 3, 0}, {page - 1, 0},  {page + 40, 0},
                                       {-page / 4, 0}, {-7, 9},        {0, -23},      {h->maximum(), 0}, {-3 * page, 5}};
  int seen = 0;
  for (const auto& [dx, dy] : steps) {
    h->setValue(h->value() + dx);
    v->setValue(v->value() + dy);
    SCOPED_TRACE(testing::Message() << "at " << h->value() << "," << v->value());
    const QImage scrolled = view->viewport()->grab().toImage();
    view->invalidateView(true);
    const QImage fresh = view->viewport()->grab().toImage();
    ASSERT_EQ(scrolled.size(), fresh.size());
    EXPECT_TRUE(scrolled == fresh);
    seen += colourful(fresh) > 0;
  }
  EXPECT_GE(seen, 5) << "the carpet and the tones were in view";
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

}  // namespace
