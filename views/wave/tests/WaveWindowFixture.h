/*
 * Shows a wave window on a pool computed in memory and lets tests work it with synthetic mouse
 * events. A test calls open() first, since the accessors and mouse helpers all go through the
 * frame it creates. The frame refers to the document, so it is destroyed before the document
 * wherever either is replaced or torn down.
 */
#pragma once
#include "documents/WaveDok.h"
#include "platform/MessageService.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"
#include "views/wave/WaveRegelung.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

// A wave window on a pool made in the test, shown at a fixed size.
class WaveWindowTest : public ::testing::Test {
 protected:
  using Signal = std::function<float(int channel, int i)>;

  // Can be called again within a test: the old frame goes before its document is replaced.
  void open(int channels, int n, int rate, const Signal& f, QSize size = QSize(661, 220)) {
    frame.reset();
    doc = std::make_unique<CWaveDok>();
    // The unique_ptr owns the document, so it must not delete itself when its window closes.
    doc->m_bAutoDelete = false;
    doc->m_nNumChan = channels;
    for (int c = 0; c < 2; ++c) {
      CWavePool& p = *doc->m_pPool[c];
      p.setSampleRate(rate);
      // Both pools get a size and the rate, but a channel not in use keeps just 10 samples:
      // open(1, 1000, ...) gives 1000 and 10.
      p.setSize(c < channels ? n : 10);
      if (c < channels)
        for (int i = 0; i < n; ++i) p[i] = f(c, i);
    }
    frame = std::make_unique<CWaveRahmen>(doc.get());
    frame->resize(size);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->initialUpdate(doc.get(), true);
    QApplication::setActiveWindow(frame.get());
    view()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override { frame.reset(); }

  CWaveAnsicht* view() const { return frame->getAnsicht(); }
  CWaveRegelung* pane() const { return frame->getRegelung(); }
  CWaveViewModel& model() const { return view()->model(); }
  int viewWidth() const { return view()->viewport()->width(); }
  int scrollX() const { return view()->getScrollPosition().x(); }

  // The view's picture as it paints now.
  QImage picture() const {
    // repaint() paints at once, where update() would only queue it, so the buffer is current when
    // copied.
    view()->viewport()->repaint();
    return view()->getBuffer()->convertToFormat(QImage::Format_RGB32);
  }
  static int countColour(const QImage& img, QColor c, int fromX = 0) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = fromX; x < img.width(); ++x) n += img.pixelColor(x, y).rgb() == c.rgb();
    return n;
  }
  void save(const QImage& img, const std::string& name) const {
    std::filesystem::create_directories(QS_TEST_OUT_DIR);
    img.save(QString::fromStdString(std::string(QS_TEST_OUT_DIR) + "/" + name + ".png"));
  }

  void mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* vp = view()->viewport();
    // A move is caused by no button; the ones held during it are passed in buttons. sendEvent()
    // returns after the view has handled the event, so results can be checked directly.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(vp->mapToGlobal(p)), button, buttons, mods);
    QApplication::sendEvent(vp, &e);
  }
  void press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
  }
  void moveTo(QPoint p, bool held) { mouse(QEvent::MouseMove, p, held ? Qt::LeftButton : Qt::NoButton); }
  // By the time of a release the button no longer counts as held, hence NoButton.
  void release(QPoint p) { mouse(QEvent::MouseButtonRelease, p, Qt::NoButton); }
  void clickAt(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(p, mods);
    release(p);
  }

  ScriptedMessageService messages;
  ScopedMessageService messageScope{messages};
  std::unique_ptr<CWaveDok> doc;
  // Declared last, so destroyed first, ahead of the document and the message service.
  std::unique_ptr<CWaveRahmen> frame;
};

// The channels differ in amplitude and period (about 126 and 483 samples), so a mix-up of the two
// shows.
inline float sineOf(int channel, int i) {
  return channel == 0 ? 0.5f * static_cast<float>(std::sin(i * 0.05))
                      : 0.8f * static_cast<float>(std::sin(i * 0.013));
}
