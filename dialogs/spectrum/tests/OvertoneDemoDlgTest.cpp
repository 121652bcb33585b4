/*
 * Runs the overtone demo dialog on a capture device, so that its sound can be read back as samples
 * and its key strip as pixels. Every test calls open() first, which builds the backend, the device
 * and the dialog in that order. The number of streams the backend grants steers the dialog: two
 * streams carry one tone each, a single one carries both mixed, and none leads to a message.
 * Slider changes must reach the running sound without a restart.
 */
#include "audio/DirectSoundDevice.h"
#include "audio/PitchMath.h"
#include "dialogs/spectrum/OvertoneDemoDlg.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using namespace dlgtest;
using namespace std::chrono_literals;

// A capture device that takes only `streams` streams at once (-1: any).
class LimitedCapture : public CCaptureSoundBackend {
 public:
  explicit LimitedCapture(int streams) : m_limit(streams) {}
  std::unique_ptr<CSoundStream> openStream(int id, int channels, int bits, int rate, CSoundRing& ring) override {
    const auto all = captures();
    // captures() also lists streams that are already closed, so only the open ones count towards
    // the limit.
    const auto open = std::count_if(all.begin(), all.end(), [](const auto& c) { return !c->isClosed(); });
    // A null pointer reports that no stream is to be had. With a limit of 1 the second request
    // fails as long as the first stream is open; with 0 even the first one fails.
    if (m_limit >= 0 && open >= m_limit) return nullptr;
    return CCaptureSoundBackend::openStream(id, channels, bits, rate, ring);
  }

 private:
  int m_limit;
};

class OvertoneDemo : public ::testing::Test {
 protected:
  void open(int streams = -1) {
    backend = std::make_shared<LimitedCapture>(streams);
    device = std::make_unique<CDirectSoundDevice>(backend);
    device->setDeviceName(CDirectSoundDevice::defaultDeviceName);
    device->enumerate();
    // A failed ASSERT leaves just this helper, which for that reason has to return void. The
    // calling test goes on after it.
    ASSERT_EQ(device->open(), 1) << device->getError();
    dlg = std::make_unique<COvertoneDemoDlg>(device.get(), 0.1);
    // A fixed size keeps the key strip wide enough for the tests that look at single pixels.
    dlg->resize(900, 700);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  // The dialog holds a bare pointer to the device, so it has to go first.
  void TearDown() override { dlg.reset(); }
  QString label(int id) { return ctl<QLabel>(dlg.get(), id)->text(); }
  QImage grabbed(const QString& name) {
    const QImage img = dlg->grab().toImage();
    QDir().mkpath(QStringLiteral(QS_TEST_OUT_DIR));
    img.save(QStringLiteral(QS_TEST_OUT_DIR) + "/" + name + ".png");
    return img;
  }

  ScriptedMessageService messages;
  // Refers to messages and must therefore be declared after it: members are destroyed in reverse
  // order.
  ScopedMessageService scoped{messages};
  std::shared_ptr<LimitedCapture> backend;
  std::unique_ptr<CDirectSoundDevice> device;
  std::unique_ptr<COvertoneDemoDlg> dlg;
};

TEST_F(OvertoneDemo, BothTonesStartSilentAndTheStripShowsKeysOnly) {
  open();
  ASSERT_TRUE(dlg->tonesRunning());
  EXPECT_FALSE(dlg->mixed());
  ASSERT_EQ(backend->captures().size(), 2u);
  auto capture = backend->captures()[0];
  ASSERT_TRUE(capture->waitPlaying(10s));
  // Waiting for the samples to be written before consuming them keeps the test independent of the
  // speed of the playing side.
  ASSERT_TRUE(capture->waitForWritten(2000, 10s));
  ASSERT_TRUE(capture->consume(2000));
  const std::vector<int16_t> heard = capture->samples16();
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(label(1200), "0");
  EXPECT_EQ(label(1300), "60.00");
  // Pitch 60 lies nine semitones below the 440 Hz of pitch 69: 440 * 2^(-9/12) is 261.6.
  EXPECT_EQ(label(1400), "261.6");

  const QImage img = grabbed("overtone-demo-silent");
  const QRect area = dlg->diagramRect();
  int low = 0, high = 0;
  dlg->pitchRange(low, high);
  int w = 0, keys = 0;
  COvertoneDemoDlg::keyLayout(area.width(), high - low + 1, w, keys);
  // Middle C in light yellow, no tone lines over it.
  const int x = area.left() + (60 - low) * w + w / 2;
  EXPECT_EQ(img.pixelColor(x, area.top() + 3), QColor(255, 255, 100));
  EXPECT_EQ(img.pixelColor(x, area.bottom() - 3), QColor(255, 255, 100));
}

TEST_F(OvertoneDemo, RaisingAnOvertoneChangesTheSoundAndDrawsItsLine) {
  open();
  // The top of the slider is loud.
  ctl<QSlider>(dlg.get(), 1100)->setValue(0);
  // The slider runs from top to bottom, so position 0 is the full 100.
  EXPECT_EQ(label(1200), "100");
  const uint8_t code = dlg->buildSample(0)[0].amplCode;
  EXPECT_EQ(code, COvertoneDemoDlg::amplitudeCode(100, 100));
  // The code is the largest one whose level does not exceed 1/32; the next higher code is already
  // above it.
  EXPECT_LE(decodeLevel(code), 1.0 / 32);
  EXPECT_GT(decodeLevel(static_cast<uint8_t>(code + 1)), 1.0 / 32);
  EXPECT_EQ(decodeLevel(dlg->buildSample(0)[1].amplCode), 0.0);
  // The two percentages may be swapped without changing the result.
  EXPECT_EQ(COvertoneDemoDlg::amplitudeCode(100, 50), COvertoneDemoDlg::amplitudeCode(50, 100));

  const QImage img = grabbed("overtone-demo-fundamental");
  const QRect area = dlg->diagramRect();
  int low = 0, high = 0;
  dlg->pitchRange(low, high);
  int w = 0, keys = 0;
  COvertoneDemoDlg::keyLayout(area.width(), high - low + 1, w, keys);
  // The middle of the key in whole pixels: a key 10 pixels wide covers 0 to 9, so its middle is
  // 4.5 before rounding.
  const int x = area.left() + roundToInt((60 - low) * w + (w - 1) * 0.5);
  EXPECT_EQ(img.pixelColor(x, area.top() + 2), QColor(255, 0, 0)) << "tone 1 in the upper third";
  EXPECT_NE(img.pixelColor(x, area.bottom() - 2), QColor(255, 0, 0));

  // The sound follows without a restart.
  auto capture = backend->captures()[0];
  ASSERT_TRUE(capture->waitPlaying(10s));
  bool loud = false;
  // The first blocks may still hold the silence from before the slider moved, hence up to 40
  // tries. The amount to wait for is a running total: the third pass waits for 6615 samples.
  for (int i = 0; i < 40 && !loud; ++i) {
    ASSERT_TRUE(capture->waitForWritten((i + 1) * 2205, 10s));
    ASSERT_TRUE(capture->consume(2205));
    const auto s = capture->samples16();
    loud = std::any_of(s.begin(), s.end(), [](int16_t v) { return std::abs(v) > 100; });
  }
  EXPECT_TRUE(loud);
}

TEST_F(OvertoneDemo, RoundingAndTheStripsRange) {
  open();
  // Overtone 7 of pitch 60 is 60 + 33.69; rounded it is 94 exactly.
  EXPECT_EQ(label(1306), "93.69");
  click(dlg.get(), 6001);
  EXPECT_EQ(label(1306), "94.00");
  // The frequency has to follow the rounded pitch 94 and not the exact 93.69.
  EXPECT_EQ(label(1406), QString::number(pitchToFrq(440.0, 94.0), 'f', 1));

  ctl<QLineEdit>(dlg.get(), 2001)->setText("72");
  click(dlg.get(), 2002);
  int low = 0, high = 0;
  dlg->pitchRange(low, high);
  // The first tone still stands at 60, so the strip begins three keys below it, while the second
  // tone at 72 pushes the upper end to 123. That makes 67 keys, the number used in the cases
  // below.
  EXPECT_EQ(low, 57);
  EXPECT_EQ(high, 123);
  EXPECT_TRUE(dlg->tonesRunning());

  // Keys never narrower than 2 pixels; only what fits is drawn.
  struct Case {
    int W, n, w, keys;
  };
  // 670 pixels give 67 keys 10 pixels each. 100 pixels would leave one pixel per key, so the width
  // is held at 2 and 50 keys fit. With 133 pixels 66 keys fit, and with a single pixel none.
  for (const Case c : {Case{670, 67, 10, 67}, Case{100, 67, 2, 50}, Case{1, 67, 2, 0}, Case{133, 67, 2, 66}}) {
    int w = 0, keys = 0;
    COvertoneDemoDlg::keyLayout(c.W, c.n, w, keys);
    EXPECT_EQ(w, c.w) << c.W;
    EXPECT_EQ(keys, c.keys) << c.W;
  }
  dlg->resize(dlg->minimumSizeHint().width(), dlg->height());
  grabbed("overtone-demo-narrow");
}

TEST_F(OvertoneDemo, AValueOutOfRangeKeepsBothTonesSilent) {
  open();
  // 5 is refused as a sample rate and stops both tones. A valid rate then starts them again and
  // reaches the second tone's spectrum as well.
  ctl<QLineEdit>(dlg.get(), 5001)->setText("5");
  click(dlg.get(), 5003);
  EXPECT_FALSE(dlg->tonesRunning());
  ASSERT_FALSE(messages.shown().empty());
  ctl<QLineEdit>(dlg.get(), 5001)->setText("22050");
  click(dlg.get(), 5003);
  EXPECT_TRUE(dlg->tonesRunning());
  EXPECT_EQ(dlg->m_spectrum[1].getWaveSampleRate(), 22050);
}

TEST_F(OvertoneDemo, ADeviceOfOneStreamGetsBothTonesMixed) {
  open(1);
  EXPECT_TRUE(dlg->mixed());
  EXPECT_TRUE(dlg->tonesRunning());
  EXPECT_TRUE(messages.shown().empty());
  ctl<QSlider>(dlg.get(), 2100)->setValue(0);
  // Takes the stream opened last, whichever were opened before it.
  auto capture = backend->captures().back();
  ASSERT_TRUE(capture->waitPlaying(10s));
  bool loud = false;
  for (int i = 0; i < 40 && !loud; ++i) {
    ASSERT_TRUE(capture->waitForWritten((i + 1) * 2205, 10s));
    ASSERT_TRUE(capture->consume(2205));
    const auto s = capture->samples16();
    loud = std::any_of(s.begin(), s.end(), [](int16_t v) { return std::abs(v) > 100; });
  }
  EXPECT_TRUE(loud) << "the second tone sounds through the one stream";
}

TEST_F(OvertoneDemo, ADeviceWithoutStreamsShowsTheSynthesisersText) {
  open(0);
  EXPECT_FALSE(dlg->tonesRunning());
  ASSERT_EQ(messages.shown().size(), 1u) << "tone 1 is not tried after tone 0 failed";
  EXPECT_FALSE(messages.shown()[0].text.empty());
}

}  // namespace
