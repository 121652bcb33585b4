/*
 * Checks the piano keyboard's geometry, hit testing, painting, argument checks, mouse handling and
 * sound output. Geometry and painting use a bare CClaviature; the sound tests use a fixture whose
 * host widget forwards Qt mouse events to the keyboard. No sound hardware is involved: MIDI bytes
 * go to a recording backend and wave output to a capturing one. Reading the recorder empties it,
 * so each expectation covers just what was sent since the previous read, and the order of the
 * steps matters.
 */
#include "audio/ui/Claviature.h"

#include "audio/ClavSoundSettings.h"
#include "audio/DirectSoundDevice.h"
#include "audio/DurSoundSynth.h"
#include "audio/MidiOutDevice.h"
#include "audio/PitchMath.h"
#include "audio/SampleAddition.h"
#include "audio/tests/CaptureDrain.h"
#include "framework/FastMath.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Masks out the alpha byte, leaving 0xRRGGBB. A COLORREF has the opposite byte order, so RGB(255,
// 0, 0) is compared as 0xFF0000 here.
unsigned rgbAt(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// The pictures are for looking at; the checks read pixels from the image in memory.
void saveImage(const QImage& img, const char* name) {
  QDir().mkpath(QStringLiteral(QS_TEST_OUT_DIR));
  img.save(QStringLiteral(QS_TEST_OUT_DIR) + "/" + name + ".png");
}

QImage render(CClaviature& clav, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  // Grey differs from the colours the tests look for, so a spot the keyboard left unpainted cannot
  // pass for a key.
  img.fill(Qt::gray);
  CDC dc(&img);
  clav.draw(&dc);
  // Painting has to be finished before the image is handed out.
  dc.end();
  return img;
}

// A pane that embeds the keyboard as the panes of the program do.
class KeyboardHost : public QWidget {
 public:
  // The window holds the default keyboard of 880 x 50 pixels at the origin (5, 10), an offset that
  // keyPoint repeats. Mouse tracking delivers moves without a pressed button, which the status
  // text test needs.
  KeyboardHost() {
    resize(900, 70);
    setMouseTracking(true);
    clav.setOrigin(5, 10);
  }
  CClaviature clav;

 protected:
  void paintEvent(QPaintEvent*) override {
    CDC dc(this);
    dc.fillRect(rect(), Qt::lightGray);
    clav.draw(&dc);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) clav.OnLButtonDown(e->modifiers(), e->pos());
    if (e->button() == Qt::RightButton) clav.OnRButtonDown(e->modifiers(), e->pos());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) clav.OnLButtonUp(e->modifiers(), e->pos());
  }
  void mouseMoveEvent(QMouseEvent* e) override { clav.OnMouseMove(e->modifiers(), e->pos()); }
};

// Notes and program changes, without the tuning's controller messages.
std::vector<std::vector<uint8_t>> notes(CMidiRecordingBackend* rec) {
  std::vector<std::vector<uint8_t>> out;
  // The upper half of the first byte is the kind of message, the lower half the channel: 0xB3 is a
  // controller message on channel 3 and is dropped, 0x93 and 0xC3 stay. Dropped messages are gone
  // from the recorder too.
  for (auto& m : rec->take())
    if ((m[0] & 0xF0) != 0xB0) out.push_back(m);
  return out;
}

using Msgs = std::vector<std::vector<uint8_t>>;

// The order of the members matters. sound has to exist before ds is built from it, and host comes
// last so that its keyboard is destroyed first, while the devices, the database and the status
// label it was given still exist. rec points into the backend that midi owns.
struct SoundKeyboard : ::testing::Test {
  SoundKeyboard()
      : sound(std::make_shared<CCaptureSoundBackend>()),
        ds(sound),
        midi(std::make_unique<CMidiRecordingBackend>()) {
    rec = static_cast<CMidiRecordingBackend*>(&midi.backend());
    midi.setDeviceName(CMidiOutDevice::mapperName);
    EXPECT_EQ(midi.open(), 1);
    EXPECT_EQ(ds.open(), 1);
    // Discards whatever opening the device sent, so that the tests start with an empty recorder.
    rec->take();
    db.addInstrument("Testklavier");
    CWaveInstrument* instr = db.getInstrument("Testklavier");
    // Key indices count from pitch 21, so pitch 60 is index 39. It is the only key set up; the
    // wave test relies on pitch 62 being absent.
    instr->setKeyValue(60 - 21, 1);
    CSpecSample& s = instr->getKeyRecord(60 - 21);
    s[24].amplCode = encodeLevel(0.9);  // a partial near 258 Hz
  }
  // Channel 3 and program 5 explain the bytes 0xC3, 5 and 0x93 expected in the MIDI tests, and the
  // default volume 80 is the velocity. The offsets are 0, so keyboard and host share their
  // coordinates.
  void start(int soundKind, const QString& instrument = "Testklavier", int midiVolume = 80,
             bool configurable = true) {
    host.clav.startSoundMode(&host, 0, 0, &status, 440.0, soundKind, &ds, 0.05,
                             44100 / (4096 * 0.2), &db, instrument, 0.4, &midi, 3, 5,
                             midiVolume, configurable);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // The middle of a key's front (white) or back (black) in the host.
  QPoint keyPoint(int pitch) {
    const CClaviature& c = host.clav;
    const int i = pitch - c.getLowestPitch();
    const int across = CClaviature::isBlackKey(pitch) ? 10 : 45;
    return QPoint(5 + (c.getKeyStart(i) + c.getKeyEnd(i)) / 2, 10 + across);
  }
  std::shared_ptr<CCaptureSoundBackend> sound;
  CDirectSoundDevice ds;
  CMidiOutDevice midi;
  CMidiRecordingBackend* rec;
  CInstrDatabase db;
  QLabel status;
  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  KeyboardHost host;
};

TEST(ClaviatureTest, DefaultLayoutOfTheEightyEightKeys) {
  CClaviature c;
  EXPECT_EQ(c.getKeyCount(), 88);
  EXPECT_EQ(c.getKeyboardLength(), 880);
  EXPECT_EQ(c.getBlackKeyLength(), 33);
  // Black keys keep their semitone slot of 10 pixels: A#0 has index 1 and spans 10 to 19. White
  // keys widen beneath them, so A0 and B0 share the 30 pixels of the first three semitones as 0 to
  // 12 and 13 to 29.
  const struct {
    int pitch, start, end;
  } keys[] = {{21, 0, 12}, {22, 10, 19}, {23, 13, 29}, {24, 30, 46}, {25, 40, 49},
              {26, 47, 62}, {108, 870, 878}};
  for (const auto& k : keys) {
    EXPECT_EQ(c.getKeyStart(k.pitch - 21), k.start) << k.pitch;
    EXPECT_EQ(c.getKeyEnd(k.pitch - 21), k.end) << k.pitch;
  }
  // White keys tile the keyboard without gaps.
  int next = 0;
  for (int i = 0; i < 88; ++i) {
    if (CClaviature::isBlackKey(21 + i)) continue;
    EXPECT_EQ(c.getKeyStart(i), next) << i;
    next = c.getKeyEnd(i) + 1;
  }
  // The last white key ends at 878, so the final pixel of the 880 belongs to no key.
  EXPECT_EQ(next, 879);

  // Vertical: the highest key on top, the lowest at the bottom.
  c.setVertical(true);
  // The white keys again run from 0 to 878, so the outermost ones are not exact mirror images of
  // their horizontal places.
  EXPECT_EQ(c.getKeyStart(87), 0);
  EXPECT_EQ(c.getKeyEnd(0), 878);
  // Elsewhere pixel p moves to 879 - p: A#0 turns from 10 to 19 into 860 to 869.
  EXPECT_EQ(c.getKeyEnd(1), 880 - 10 - 1);  // A#0
  EXPECT_EQ(c.getKeyStart(1), 880 - 10 - 10);
  EXPECT_EQ(c.getKeyEnd(3), 880 - 1 - 30);  // C1 mirrors its horizontal start
  EXPECT_EQ(c.getKeyStart(0), c.getKeyEnd(2) + 1);

  // Equal limits are a valid range of one key; with the smallest allowed width of 2 the keyboard
  // is then 2 pixels long.
  c.setPitches(60, 60);
  EXPECT_EQ(c.getKeyCount(), 1);
  c.setSizes(2, 0);  // accepted
  EXPECT_EQ(c.getKeyboardLength(), 2);
}

TEST(ClaviatureTest, HitTests) {
  CClaviature c;
  c.setOrigin(100, 20);
  // In the back (dy 10) the semitone slot decides: 75 / 10 = 7, so the pitch is 21 + 7 = 28. In
  // front (dy 40) the widened white key decides: 15 lies within B0's 13 to 29. The misses lie just
  // outside: dy 50 equals the key length and is the first row beyond the keys.
  const struct {
    int dx, dy;
    bool hit;
    int pitch;
  } cases[] = {
      {5, 10, true, 21},    // back of A0
      {15, 10, true, 22},   // A#0
      {5, 40, true, 21},    // front of A0
      {15, 40, true, 23},   // front below A#0: B0 reaches under it
      {75, 10, true, 28},   // back between D#1 and F#1: E1's slot
      {82, 10, true, 29},   // F1's slot
      {82, 40, true, 29},   // front of F1 (80..96)
      {879, 40, false, 0},  // past the last white key's end
      {880, 10, false, 0},
      {-1, 10, false, 0},
      {5, 50, false, 0},
  };
  for (const auto& t : cases) {
    int pitch = 0;
    EXPECT_EQ(c.hitTest(100 + t.dx, 20 + t.dy, &pitch), t.hit) << t.dx << "," << t.dy;
    if (t.hit) {
      EXPECT_EQ(pitch, t.pitch) << t.dx << "," << t.dy;
    }
  }
  // When vertical, y runs along the keyboard and x across it, so the depths 10 and 45 are now
  // added to x.
  c.setVertical(true);
  int pitch = 0;
  ASSERT_TRUE(c.hitTest(100 + 10, 20 + 5, &pitch));  // top back: the highest slot
  EXPECT_EQ(pitch, 108);
  ASSERT_TRUE(c.hitTest(100 + 45, 20 + 875, &pitch));  // bottom front: A0
  EXPECT_EQ(pitch, 21);
}

TEST(ClaviatureTest, DrawsKeysOctaveLinesColoursAndLabels) {
  CClaviature c;
  c.setPitches(36, 72);  // C2 .. C5: the last key is a C
  // The 37 keys take 37 * 12 = 444 pixels, which fits the 450 x 62 image.
  c.setSizes(12, 60);
  c.setKeyColor(40, RGB(255, 0, 0));  // E2
  c.setKeyColor(42, RGB(0, 0, 255));  // F#2
  QImage plain = render(c, 450, 62);
  saveImage(plain, "ClaviaturePlain");
  const int ic1 = 48 - 36;  // C3
  // A key's first pixel carries the line that separates it from its left neighbour. At depth 50 no
  // black key covers that line.
  const int s = c.getKeyStart(ic1);
  EXPECT_EQ(rgbAt(plain, s, 50), 0xC8C8C8u);  // separator in the outline colour
  EXPECT_EQ(rgbAt(plain, c.getKeyStart(1) + 5, 10), 0x000000u);  // C#2 black
  EXPECT_EQ(rgbAt(plain, (c.getKeyStart(40 - 36) + c.getKeyEnd(40 - 36)) / 2, 50), 0xFF0000u);
  EXPECT_EQ(rgbAt(plain, c.getKeyStart(42 - 36) + 6, 10), 0x0000FFu);

  c.setOctaveLineColor(RGB(0, 128, 0));
  c.setLabelColor(RGB(0, 0, 0));
  const QImage lined = render(c, 450, 62);
  saveImage(lined, "Claviature");
  EXPECT_EQ(rgbAt(lined, s, 50), 0x008000u);            // between B2 and C3
  EXPECT_EQ(rgbAt(lined, c.getKeyStart(2), 50), 0xC8C8C8u);  // D2: ordinary separator
  EXPECT_EQ(rgbAt(lined, c.getKeyStart(0), 50), 0xC8C8C8u);  // the first C has none
  // Labels on C2, C3, C4 but not on the last key C5.
  const auto ink = [&](int i) {
    // Counts the dark pixels on the front of key i, those whose channels average below 128. The
    // ranges leave out the back with the black keys as well as the separators and the outer edge,
    // so only label text can count.
    int n = 0;
    for (int y = c.getBlackKeyLength(); y < 59; ++y)
      for (int x = c.getKeyStart(i) + 2; x < c.getKeyEnd(i); ++x) {
        const QColor p = lined.pixelColor(x, y);
        n += p.red() + p.green() + p.blue() < 3 * 128;  // antialiased text
      }
    return n;
  };
  EXPECT_GT(ink(0), 3);
  EXPECT_GT(ink(24), 3);
  EXPECT_EQ(ink(36), 0);
  c.setVertical(true);
  saveImage(render(c, 62, 450), "ClaviatureVertical");
  c.resetKeyColors();
}

// EXPECT_EXIT runs its statement in a child process. The fatal call ends only that child, so the
// same keyboard can be used again for the next check.
TEST(ClaviatureDeathTest, InvalidArgumentsAreFatal) {
  CClaviature c;
  // 22 is a black key and cannot be the lower end; in the next call the limits are the wrong way
  // round.
  EXPECT_EXIT(c.setPitches(22, 108), testing::ExitedWithCode(1), "Invalid pitch values");
  EXPECT_EXIT(c.setPitches(60, 59), testing::ExitedWithCode(1), "Invalid pitch values");
  EXPECT_EXIT(c.setSizes(1, 50), testing::ExitedWithCode(1), "Invalid size values");
  EXPECT_EXIT(c.setKeyColor(20, 0), testing::ExitedWithCode(1), "Invalid pitch value");
  QWidget host;
  CDirectSoundDevice ds(std::make_shared<CCaptureSoundBackend>());
  CMidiOutDevice midi(std::make_unique<CMidiRecordingBackend>());
  CInstrDatabase db;
  // Each call below breaks one argument and keeps the others valid. The sound kind is MIDI
  // throughout, yet a missing sound device or database is refused too: the arguments for both
  // kinds must be valid whichever is chosen.
  const auto start = [&](QWidget* h, double frq, CDirectSoundDevice* d, CInstrDatabase* i,
                         double vol, CMidiOutDevice* m, int ch, int instr, int mvol) {
    c.startSoundMode(h, 0, 0, nullptr, frq, 1, d, 0.05, 50, i, "", vol, m, ch, instr, mvol, true);
  };
  EXPECT_EXIT(start(nullptr, 440, &ds, &db, 0.4, &midi, 0, 0, 80), testing::ExitedWithCode(1), "pWnd is NULL");
  EXPECT_EXIT(start(&host, 0, &ds, &db, 0.4, &midi, 0, 0, 80), testing::ExitedWithCode(1), "Invalid std-pitch-frq");
  EXPECT_EXIT(start(&host, 440, nullptr, &db, 0.4, &midi, 0, 0, 80), testing::ExitedWithCode(1), "pDS is NULL");
  EXPECT_EXIT(start(&host, 440, &ds, nullptr, 0.4, &midi, 0, 0, 80), testing::ExitedWithCode(1), "pInstrDB is NULL");
  EXPECT_EXIT(start(&host, 440, &ds, &db, 1.1, &midi, 0, 0, 80), testing::ExitedWithCode(1), "Invalid wave volume");
  EXPECT_EXIT(start(&host, 440, &ds, &db, 0.4, nullptr, 0, 0, 80), testing::ExitedWithCode(1), "pMidi is NULL");
  EXPECT_EXIT(start(&host, 440, &ds, &db, 0.4, &midi, 16, 0, 80), testing::ExitedWithCode(1), "Invalid midi channel");
  EXPECT_EXIT(start(&host, 440, &ds, &db, 0.4, &midi, 0, 128, 80), testing::ExitedWithCode(1), "Invalid midi instrument");
  EXPECT_EXIT(start(&host, 440, &ds, &db, 0.4, &midi, 0, 0, -1), testing::ExitedWithCode(1), "Invalid midi volume");
  // This valid start runs in the test process itself, so the frequency check that follows meets a
  // keyboard in sound mode.
  start(&host, 440, &ds, &db, 0.4, &midi, 0, 0, 80);
  EXPECT_EXIT(c.changeStdPitchFrq(0), testing::ExitedWithCode(1), "Invalid std-pitch-frq");
}

TEST_F(SoundKeyboard, MidiKeysUnderRealMouseEvents) {
  start(CClaviature::soundMidi);
  dlgtest::moveInto(&host, keyPoint(60));
  EXPECT_EQ(status.text(), QString::fromStdString("Ton = 60 (" + getNoteName(60) + ").") +
                               "  Drücken Sie Umschalt + Maustaste, um die Klaviatur zu konfigurieren.");
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(60));
  // The program change goes out before the note, on every key press and not just the first.
  EXPECT_EQ(notes(rec), (Msgs{{0xC3, 5}, {0x93, 60, 80}}));
  EXPECT_TRUE(host.clav.isSounding(60));
  const QImage held = host.grab().toImage();
  saveImage(held, "ClaviatureSounding");
  // y = 55 is the height keyPoint gives for white keys (10 + 45), so the pixel lies where the key
  // is being held.
  EXPECT_EQ(rgbAt(held, keyPoint(60).x(), 55), 0x00C800u);  // the sounding marker

  // The button is still down. The old key is released before the new one starts, so only one
  // sounds while gliding.
  QTest::mouseMove(&host, keyPoint(62));  // gliding
  EXPECT_EQ(notes(rec), (Msgs{{0x83, 60, 0}, {0xC3, 5}, {0x93, 62, 80}}));
  EXPECT_EQ(host.clav.getHeldPitch(), 62);
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(62));
  EXPECT_EQ(notes(rec), (Msgs{{0x83, 62, 0}}));
  EXPECT_FALSE(host.clav.isSounding(62));

  // Ctrl on release keeps the key; a right click releases everything.
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(61));
  QTest::mouseRelease(&host, Qt::LeftButton, Qt::ControlModifier, keyPoint(61));
  EXPECT_TRUE(host.clav.isSounding(61));
  rec->take();
  // The right click lands on key 70 but releases 61: its position does not matter.
  QTest::mousePress(&host, Qt::RightButton, {}, keyPoint(70));
  EXPECT_EQ(notes(rec), (Msgs{{0x83, 61, 0}}));
  EXPECT_FALSE(host.clav.isSounding(61));
  QTest::mouseRelease(&host, Qt::RightButton, {}, keyPoint(70));

  host.clav.stopSoundMode(true);
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(60));
  EXPECT_TRUE(rec->take().empty());  // nothing outside sound mode
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(60));
}

// At volume 0 neither the program change nor a note-on is sent; a note-on with velocity 0 would
// itself mean note-off. The press still counts, so the release sends its message.
TEST_F(SoundKeyboard, MidiVolumeZeroSendsOnlyTheKeyOff) {
  start(CClaviature::soundMidi, "", 0);
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(64));
  EXPECT_TRUE(notes(rec).empty());
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(64));
  EXPECT_EQ(notes(rec), (Msgs{{0x83, 64, 0}}));
}

TEST_F(SoundKeyboard, FineTuningFollowsTheStandardPitch) {
  start(CClaviature::soundMidi);
  // 446 Hz is 12 * log2(446 / 440), about 0.23 semitones above 440 Hz, too little to be reached by
  // choosing another key.
  host.clav.changeStdPitchFrq(446.0);
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(69));
  // Reads the raw recording because notes() would drop the controller messages this test is about.
  const auto all = rec->take();
  // Registered parameter 1 (fine tuning) on channel 3, then the program and the note.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front()[0], 0xB3);
  EXPECT_EQ(all[all.size() - 2], (std::vector<uint8_t>{0xC3, 5}));
  EXPECT_EQ(all.back(), (std::vector<uint8_t>{0x93, 69, 80}));
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(69));
}

TEST_F(SoundKeyboard, PlayPitchesSwitchesOnlyTheChanges) {
  start(CClaviature::soundMidi);
  host.clav.playPitches({60, 64, 200}, true);  // 200 is not playable
  EXPECT_EQ(notes(rec), (Msgs{{0xC3, 5}, {0x93, 60, 80}, {0xC3, 5}, {0x93, 64, 80}}));
  host.clav.playPitches({64, 67}, true);
  // 64 is in both lists and gets no message, so it sounds on without a new attack; 60 ends before
  // 67 begins.
  EXPECT_EQ(notes(rec), (Msgs{{0x83, 60, 0}, {0xC3, 5}, {0x93, 67, 80}}));
  host.clav.playPitches({64, 67}, true);
  EXPECT_TRUE(rec->take().empty());
  // Leaving sound mode must release what still sounds, or the notes would hang on the MIDI device.
  host.clav.stopSoundMode(false);
  EXPECT_EQ(notes(rec), (Msgs{{0x83, 64, 0}, {0x83, 67, 0}}));
}

TEST_F(SoundKeyboard, WaveKeysSoundThroughTheSynthesiser) {
  start(CClaviature::soundWave);
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(62));  // the instrument lacks 62
  EXPECT_FALSE(host.clav.isSounding(62));
  EXPECT_FALSE(host.clav.synth().isPlaying());
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(62));

  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(60));
  ASSERT_TRUE(host.clav.isSounding(60));
  ASSERT_TRUE(host.clav.synth().isPlaying());
  EXPECT_TRUE(rec->take().empty());  // no MIDI in wave mode
  auto capture = sound->captures().back();
  const int block = host.clav.synth().getBlockSize();
  // Lets the synthesiser deliver 30 blocks while the key is held, so that there is sound to
  // examine after the release.
  drainCapture(*capture, block, 30 * block);
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(60));
  EXPECT_FALSE(host.clav.synth().isPlaying());  // no key: the synthesiser stops
  const std::vector<int16_t> heard = capture->samples16();
  int loud = 0;
  // A rough test for audible sound: over 100 samples must exceed 300 on the 16-bit scale. The
  // waveform itself is not compared.
  for (int16_t v : heard) loud += std::abs(int(v)) > 300;
  EXPECT_GT(loud, 100);
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(SoundKeyboard, StandardPitchShiftsTheWaveKeys) {
  const CWaveInstrument* instr = db.getInstrument("Testklavier");
  // Rebuilds the sum the keyboard should hand to the synthesiser: the record of key 39, moved by
  // the given semitones and added once. The factor 0.4 * 0.4 = 0.16 is the square of the wave
  // volume set in start.
  const auto expected = [&](double shift) {
    CSpecSample key, sum;
    instr->getKeySample(60 - 21, shift, key);
    CSampleAddition add(key.getSize(), 1);
    add.add(key, 0.4 * 0.4);
    add.getSample(sum);
    return sum;
  };
  // Compares the stored codes exactly, without tolerance; both sides must have gone through the
  // same calculation.
  const auto same = [](const CSpecSample& a, const CSpecSample& b) {
    if (a.getSize() != b.getSize()) return false;
    for (int i = 0; i < a.getSize(); ++i)
      if (a[i].amplCode != b[i].amplCode || a[i].frqOffsetCode != b[i].frqOffsetCode) return false;
    return true;
  };
  start(CClaviature::soundWave);
  host.clav.playPitches({60}, false);
  EXPECT_TRUE(same(host.clav.getWaveSample(), expected(0.0)));
  // Silences the key first, so that the next playPitches starts it anew at the changed pitch.
  host.clav.playPitches({}, false);
  host.clav.changeStdPitchFrq(441.0);
  host.clav.playPitches({60}, false);
  // Copied, because getWaveSample returns a reference to the keyboard's own sum.
  const CSpecSample shifted = host.clav.getWaveSample();
  EXPECT_TRUE(same(shifted, expected(12.0 * std::log2(441.0 / 440.0))));
  // The shift is only about 0.04 semitones. This shows that it alters the codes at all; without
  // it, the check above could pass with the pitch ignored.
  EXPECT_FALSE(same(shifted, expected(0.0)));
  host.clav.stopSoundMode(false);
}

TEST_F(SoundKeyboard, MissingWaveInstrumentIsReported) {
  start(CClaviature::soundWave, "Gibt es nicht");
  QTest::mousePress(&host, Qt::LeftButton, {}, keyPoint(60));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Für diese Klaviatur ist im Moment kein oder kein gültiges Wave-Instrument gewählt. "
            "Drücken Sie Umschalt + Maustaste, um die Klaviatur zu konfigurieren!");
  // After the failed start the key must not stay marked as sounding.
  EXPECT_FALSE(host.clav.isSounding(60));
  QTest::mouseRelease(&host, Qt::LeftButton, {}, keyPoint(60));
}

TEST_F(SoundKeyboard, ShiftClickConfiguresTheKeyboard) {
  start(CClaviature::soundMidi);
  host.clav.setConfigHint("Nur für Klaviatur!", 0x2000C0);
  bool checked = false;
  // The mouse press below does not return until the dialog closes, so a timer set beforehand
  // operates the dialog from within its own event loop. A failed ASSERT leaves only this lambda;
  // the checked flag tells the test that the script ran to its end.
  QTimer::singleShot(50, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    saveImage(dlg->grab().toImage(), "ClaviatureConfigDlg");
    EXPECT_EQ(dlg->windowTitle(), "Konfiguration Klaviatur");
    auto* frq = dlg->findChild<QLineEdit*>("ctl1000");
    auto* semi = dlg->findChild<QLineEdit*>("ctl1001");
    EXPECT_EQ(semi->text(), "0.00");
    EXPECT_EQ(dlg->findChild<QLabel*>("ctl1002")->text(), "Nur für Klaviatur!");
    EXPECT_EQ(dlg->findChild<QLineEdit*>("ctl1015")->text().toStdString(), getMidiInstrName(5));
    frq->setFocus();
    QTest::keyClicks(frq, "", {});
    // clear() does not raise textEdited, so the semitones change only with the typed characters
    // that follow.
    frq->clear();
    QTest::keyClicks(frq, "0.5");
    EXPECT_EQ(semi->text(), "0.00");  // below 1.0: left alone
    frq->clear();
    QTest::keyClicks(frq, "880");
    // 880 / 440 = 2, one octave or 12 semitones. The conversion runs per keystroke, and the last
    // one leaves this value.
    EXPECT_EQ(semi->text(), "12.00");
    semi->clear();
    QTest::keyClicks(semi, "-12");
    EXPECT_EQ(frq->text(), "220.000");
    // Setting the text by code leaves the semitone field at -12. That does not matter here, since
    // accept reads the frequency alone.
    frq->setText("20000");
    // The name is made from the button's id; IDOK is 1.
    dlg->findChild<QPushButton*>("ctl1")->click();  // refused
    EXPECT_TRUE(dlg->isVisible());
    frq->setText("441");
    dlg->findChild<QRadioButton*>("ctl1010")->setChecked(true);
    dlg->findChild<QPushButton*>("ctl1")->click();
    checked = true;
  });
  QTest::mousePress(&host, Qt::LeftButton, Qt::ShiftModifier, keyPoint(60));
  ASSERT_TRUE(checked);
  EXPECT_EQ(messages.shown().size(), 1u);  // the refused 20000
  EXPECT_EQ(host.clav.getStdPitchFrq(), 441.0);
  EXPECT_EQ(host.clav.getSoundKind(), CClaviature::soundWave);
  EXPECT_EQ(host.clav.getInstrumentName(), "Testklavier");  // the database's only name
  // With Shift held, the click opens the dialog and does not also play the key.
  EXPECT_FALSE(host.clav.isSounding(60));
  QTest::mouseRelease(&host, Qt::LeftButton, Qt::ShiftModifier, keyPoint(60));
}

TEST_F(SoundKeyboard, SoundSettingsRoundTripOnlyWhenAllowed) {
  CClavSoundSettings s;
  // Differs from the default, so that the test can see the field being overwritten.
  s.stdPitchFrq = 1.0;
  host.clav.getSoundSettings(s);  // outside sound mode: the defaults
  EXPECT_EQ(s, CClavSoundSettings());
  EXPECT_EQ(s.stdPitchFrq, 440.0);
  EXPECT_EQ(s.soundKind, 1);
  EXPECT_EQ(s.waveInstrName, "");
  EXPECT_EQ(s.waveVolume, 0.4);
  EXPECT_EQ(s.midiInstrument, 0);
  EXPECT_EQ(s.midiVolume, 80);

  CClavSoundSettings wanted;
  wanted.stdPitchFrq = 443.0;
  wanted.soundKind = 0;
  wanted.waveInstrName = "Testklavier";
  wanted.waveVolume = 0.7;
  wanted.midiInstrument = 19;
  wanted.midiVolume = 100;
  host.clav.setSoundSettings(wanted);  // not in sound mode: ignored
  start(CClaviature::soundMidi);
  host.clav.playPitches({60}, false);
  host.clav.setSoundSettings(wanted);  // a key sounds: ignored
  host.clav.getSoundSettings(s);
  // 5 is the program given in start, so nothing of the 19 in the wanted record was taken over.
  EXPECT_EQ(s.midiInstrument, 5);
  host.clav.playPitches({}, false);
  host.clav.setSoundSettings(wanted);
  host.clav.getSoundSettings(s);
  // Compares the whole record after the round trip, once no key sounds.
  EXPECT_EQ(s, wanted);

  // A keyboard that is not configurable keeps its settings.
  host.clav.startSoundMode(&host, 0, 0, nullptr, 440.0, 1, &ds, 0.05, 50, &db, "", 0.4, &midi, 0,
                           0, 80, false);
  host.clav.setSoundSettings(wanted);
  host.clav.getSoundSettings(s);
  // The restart set program 0; a 19 here would mean that the settings got through.
  EXPECT_EQ(s.midiInstrument, 0);
  host.clav.stopSoundMode(false);
}

}  // namespace
