/*
 * Drives CPlayback through its states without real time or hardware and checks the cursor,
 * scrolling, MIDI, clicks and messages that result. Most tests build a Project, in which FakeIo
 * supplies the clock, keys, synthesiser, timer and MIDI record, and Host supplies the window's
 * scrolling. A test starts playback with setPlayMode or a command, then moves the clock and calls
 * the tick by hand. The first tick after a start just fixes the time reference, and later ones
 * move the cursor by the time elapsed since then. Some sound tests use the real synthesiser class
 * on a capturing device, where threads and waiting come into play.
 */
#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"
#include "audio/tests/CaptureDrain.h"
#include "analysis/ToneCognVoice.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/Playback.h"
#include "views/spectrum/model/PoolFromSpectrum.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "TestProject.h"
#include "testsupport/HangGuard.h"
#include "testsupport/ThreadFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// These are the Windows virtual-key codes for Shift, Ctrl, Alt, Right and Left. FakeIo looks them
// up in its set of held keys.
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_RIGHT = 0x27, VK_LEFT = 0x25;
constexpr int kFft = 64;
// A real FFT of 64 points has 33 distinct rows, from 0 Hz up to half the sampling rate.
constexpr int kFrqs = kFft / 2 + 1;

// A window 100 pixels wide whose content width comes from the model through setScrollSizes. It
// remembers the scroll position, so tests can read where following has moved the view.
class Host : public CSpectrumViewHost {
 public:
  int cw = 100, contentW = 0, x = 0;
  int clientWidth() const override { return cw; }
  int scrollX() const override { return x; }
  bool hasHorzScrollBar() const override { return contentW > cw; }
  void setScrollSizes(int w, int) override { contentW = w; }
  // With 200 pixels of content and a width of 100 the largest position is 100. The inner max keeps
  // the upper bound from going below 0 when the content is narrower than the window, which
  // std::clamp does not allow.
  void scrollTo(int nx, int) override { x = std::clamp(nx, 0, std::max(0, contentW - cw)); }
};

// Everything playback reaches outside the model, with a clock the test
// moves, and a MIDI channel state that records what it sends.
class FakeIo : public CPlaybackIo {
 public:
  FakeIo() : midiDevice(std::make_unique<CMidiRecordingBackend>()), channels(&midiDevice) {
    midiDevice.setAutoOpen(1);
  }
  double now() const override { return t; }
  const CPlaybackOptions& options() const override { return opts; }
  bool startSynth(const CSynthStartParam& p, std::string& error) override {
    // A refusal hands back the error text and leaves the counters and the playing flag alone, as
    // if no start had taken place.
    if (refuseSynth) {
      error = "Fehler: Ungültige Latenzzeit.";
      return false;
    }
    ++synthStarts;
    started = p;
    playing = true;
    return true;
  }
  bool synthPlaying() const override { return playing; }
  // Counts updates without looking at the samples, which is enough to show that a tick has passed
  // new sound on.
  void changeSamples(const CSpecSample*, const CSpecSample*) override { ++changes; }
  void stopSynth() override { playing = false; }
  void playClick(int which, double) override { clicks.push_back(which); }
  CMidiChannelState* midi() override { return &channels; }
  bool startTimer(int periodMs, int) override {
    // The period is recorded even when the timer is refused, so a test can see what was asked for
    // in either case.
    timerPeriod = periodMs;
    timerOn = !refuseTimer;
    return timerOn;
  }
  void stopTimer() override { timerOn = false; }
  bool keyDown(int vk) const override { return keys.count(vk) != 0; }
  bool hasFocus() const override { return focus; }
  void showMessage(const std::string& text, unsigned) override { messages.push_back(text); }

  // The cast is valid because the constructor gives the device a CMidiRecordingBackend.
  CMidiRecordingBackend& midiRecord() { return static_cast<CMidiRecordingBackend&>(midiDevice.backend()); }
  // Note-ons (status, key, velocity) sent since the last call.
  std::vector<std::array<int, 3>> noteOns() {
    // The high four bits of the status select note-ons and the low four carry the channel. A
    // note-on with velocity 0 means note-off in MIDI and is left out. Reading takes the messages
    // out of the record, so a call whose result is ignored clears what came before.
    std::vector<std::array<int, 3>> out;
    for (const auto& m : midiRecord().take())
      if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) out.push_back({m[0], m[1], m[2]});
    return out;
  }

  // Playback reports a reference time of 0.0 while it has none, so a clock that starts at 10
  // cannot be mistaken for that state.
  double t = 10.0;
  CPlaybackOptions opts;
  std::set<int> keys;
  bool focus = true;
  bool refuseSynth = false, refuseTimer = false;
  bool playing = false, timerOn = false;
  int synthStarts = 0, changes = 0, timerPeriod = 0;
  CSynthStartParam started;
  std::vector<int> clicks;
  std::vector<std::string> messages;
  // Must stay above channels: members are initialised in the order of declaration, and channels is
  // given this device's address.
  CMidiOutDevice midiDevice;
  CMidiChannelState channels;
};

// A mono FFT project of 200 samples at 100 samples per second (random
// content, fixed seed) with three named voices.
struct Project {
  CSpektrumDok doc;
  Host host;
  CSpectrumViewModel model;
  FakeIo io;
  // Declared last, so it is built after the model and the io it is given and destroyed before
  // them.
  CPlayback play{model, io};

  explicit Project(int samples = 200, int channels = 1) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> ampl(150, 230), phase(0, 254);
    for (auto& spec : doc.m_pSpectrum) {
      spec->init(samples, kFrqs);
      spec->setFFTFrqs(8000, kFft);
      spec->setWaveSampleRate(8000);
      spec->setSampleRate(100.0);
      spec->setFFT(1);
      spec->setWindow(1, 2.0);
      for (int s = 0; s < samples; ++s)
        for (int k = 0; k < kFrqs; ++k) {
          // Amplitude codes between 150 and 230 leave no row empty, so each sample has something
          // to play.
          spec->getSample(s)[k].amplCode = static_cast<uint8_t>(ampl(rng));
          spec->getSample(s)[k].phaseCode = static_cast<uint8_t>(phase(rng));
        }
    }
    doc.m_nNumChan = channels;
    doc.toneTable()->setNumSamples(samples);
    doc.m_pToneCarpet->setNumChan(channels);
    doc.m_pToneCarpet->setNumSamples(samples);
    // Fourteen voices exist, but just the first three get a name and a MIDI channel of their own.
    // Voice v sends on channel v, hence status 0x90 + v in the expected messages.
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 3; ++v) {
      doc.m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
      doc.m_voices[static_cast<size_t>(v)].midiChannel = v;
    }
    model.setDocument(&doc);
    model.setHost(&host);
    model.resetState();
    model.m_rangeMarkOn = false;
    // Comes after the document and the host are set, because it takes the content width from the
    // one and passes it to the other.
    model.updateScrollSizes();
  }

  // Inserts a note without a wave line that covers samples s0 to s0 + length - 1. All its cells
  // point to the same CToneNote. The result is the index that insertTone reports for the new tone.
  int addTone(int s0, int length, int pitch, int voice, int velocity = 80) {
    CToneNote* note = doc.toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->voice = static_cast<uint8_t>(voice);
    note->velocity = static_cast<uint8_t>(velocity);
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) c.note = note;
    int first = -1;
    doc.toneTable()->insertTone(cells, s0, &first);
    return first;
  }
  // One tick at time t.
  void tickAt(double t) {
    // The clock is set first, since the tick reads it to work out how far to move.
    io.t = t;
    play.onPlayTick();
  }
};

// ---- The state machine -------------------------------------------------------

TEST(PlaybackStateTest, TabFreezesAndHeldKeysMoveTheCursorAtTheirSpeeds) {
  // The project runs at 100 samples per second, so Right alone moves at normal speed. Ctrl doubles
  // that, Shift halves it, and Ctrl with Alt comes back to normal. Without the focus, held keys
  // have no effect.
  struct Case {
    std::set<int> keys;
    bool focus;
    int moved;  // samples in one second
  } cases[] = {
      {{}, true, 0},
      {{VK_RIGHT}, true, 100},
      {{VK_RIGHT, VK_CONTROL}, true, 200},
      {{VK_RIGHT, VK_SHIFT}, true, 50},
      {{VK_RIGHT, VK_CONTROL, VK_MENU}, true, 100},
      {{VK_LEFT}, true, -100},
      {{VK_RIGHT}, false, 0},
  };
  for (const Case& c : cases) {
    // 400 samples leave room for the fastest case, which goes from 150 to 350. With the usual 200
    // the cursor would stop at the end, at 199.
    Project p(400);
    p.model.m_playCursor = 150;
    bool repaint = false;
    ASSERT_TRUE(p.play.onCommand(40075, repaint));
    EXPECT_EQ(p.model.m_playMode, 2);
    EXPECT_EQ(p.model.m_playKind, 0);
    EXPECT_TRUE(p.io.playing);
    p.tickAt(20.0);  // anchors
    // The keys go down after the anchoring tick, so exactly one second of movement is measured,
    // from 20.0 to 21.0.
    p.io.keys = c.keys;
    p.io.focus = c.focus;
    p.tickAt(21.0);
    EXPECT_EQ(p.model.m_playCursor, 150 + c.moved) << c.moved;
    EXPECT_EQ(p.model.m_playMode, 2);
  }
  // Tab again continues normally.
  Project p;
  bool repaint = false;
  p.play.onCommand(40075, repaint);
  p.play.onCommand(40075, repaint);
  EXPECT_EQ(p.model.m_playKind, 1);
  // Starts as true so that the check below shows updateCommand really writing false.
  bool enabled = false, checked = true;
  p.play.updateCommand(40075, enabled, checked);
  EXPECT_FALSE(checked);
}

TEST(PlaybackStateTest, LoopWrapsToItsStartAndTheEndStopsNormalPlaybackOnly) {
  Project p;
  p.model.m_rangeMarkOn = true;
  p.model.m_rangeStart = 20;
  p.model.m_rangeEnd = 40;
  // The cursor starts outside the marked range. The first tick that moves it must bring it to the
  // range's start at 20.
  p.model.m_playCursor = 100;
  p.play.setPlayMode(2, 2);
  p.tickAt(20.0);
  p.tickAt(20.01);
  EXPECT_EQ(p.model.m_playCursor, 20);
  p.tickAt(20.1);
  // The wrap at 20.01 is the new reference: 0.09 s later the cursor stands at 20 + 9 = 29. By 20.3
  // it would be at 49, beyond 40, so it goes back to 20 itself and the overshoot is dropped.
  EXPECT_EQ(p.model.m_playCursor, 29);
  p.tickAt(20.3);
  EXPECT_EQ(p.model.m_playCursor, 20);  // wrapped again

  Project n;
  n.model.m_playCursor = 190;
  n.play.setPlayMode(2, 1);
  n.tickAt(20.0);
  // Two seconds would lead to sample 390. The cursor stops at the last index, 199, and normal
  // playback then turns off the synthesiser and the timer as well.
  n.tickAt(22.0);
  EXPECT_EQ(n.model.m_playCursor, 199);
  EXPECT_EQ(n.model.m_playMode, 0);
  EXPECT_FALSE(n.io.playing);
  EXPECT_FALSE(n.io.timerOn);

  Project f;
  f.model.m_playCursor = 190;
  f.play.setPlayMode(2, 0);
  f.tickAt(20.0);
  f.io.keys = {VK_RIGHT};
  f.tickAt(22.0);
  EXPECT_EQ(f.model.m_playCursor, 199);
  // When frozen, reaching the end with a held key limits the cursor but keeps the mode on, so the
  // user can still move back.
  EXPECT_EQ(f.model.m_playMode, 2);
}

TEST(PlaybackStateTest, EnterStopsAndStartsAgainFromTheBeginning) {
  Project p;
  p.model.m_playCursor = 50;
  bool repaint = false;
  p.play.onCommand(40072, repaint);
  EXPECT_EQ(p.model.m_playMode, 2);
  EXPECT_EQ(p.model.m_playKind, 1);
  // The command starts at 0 although the cursor stood at 50. Sent during playback it stops and
  // leaves the cursor in place, and the next start begins at 0 again.
  EXPECT_EQ(p.model.m_playCursor, 0);
  EXPECT_EQ(p.io.timerPeriod, 10);
  p.tickAt(20.0);
  p.tickAt(20.5);
  EXPECT_EQ(p.model.m_playCursor, 50);
  p.play.onCommand(40072, repaint);
  EXPECT_EQ(p.model.m_playMode, 0);
  EXPECT_EQ(p.model.m_playCursor, 50);
  p.play.onCommand(40072, repaint);
  EXPECT_EQ(p.model.m_playMode, 2);
  EXPECT_EQ(p.model.m_playCursor, 0);
  // Loop without a range does nothing.
  p.play.onCommand(40076, repaint);
  p.play.onCommand(40074, repaint);
  EXPECT_EQ(p.model.m_playMode, 0);
}

TEST(PlaybackStateTest, TheSameModeOnlyReanchorsAtTheCursor) {
  Project p;
  p.model.m_playCursor = 10;
  p.play.setPlayMode(2, 1);
  const int starts = p.io.synthStarts;
  p.tickAt(20.0);
  p.tickAt(20.2);
  EXPECT_EQ(p.model.m_playCursor, 30);
  p.play.setPlayMode(2, 1);
  // Setting the mode already in force drops the time reference but does not start the synthesiser
  // a second time. The next tick anchors at 25.0, so the 4.8 s in between are skipped and 0.1 s
  // takes the cursor from 30 to 40.
  EXPECT_EQ(p.play.refTime(), 0.0);
  EXPECT_EQ(p.io.synthStarts, starts);
  p.tickAt(25.0);  // anchors again: the pause is not played over
  p.tickAt(25.1);
  EXPECT_EQ(p.model.m_playCursor, 40);
  // Switching the kind while playing keeps the sound going.
  p.play.setPlayMode(2, 0);
  EXPECT_EQ(p.model.m_playKind, 0);
  EXPECT_EQ(p.io.synthStarts, starts);
}

TEST(PlaybackStateTest, FollowingKeepsAQuarterAtMost5000PixelsPerSecondAndPausesAfterAScroll) {
  Project p;
  p.io.opts.followMode = 1;
  p.model.m_playCursor = 0;
  p.play.setPlayMode(2, 1);
  p.tickAt(20.0);
  p.tickAt(20.5);  // cursor 50: x 50, a quarter is 25
  EXPECT_EQ(p.model.m_playCursor, 50);
  // Following aims to keep the cursor a quarter of the width from the left: 50 - 100 / 4 = 25.
  EXPECT_EQ(p.host.x, 25);
  p.tickAt(21.5);  // cursor 150: 100 pixels behind, at most 50 per tick
  // The aim is now 150 - 25 = 125. 5000 pixels per second at a 10 ms timer period allow 50 pixels
  // per tick, so the view gets from 25 to 75, although a whole second has passed on the clock.
  EXPECT_EQ(p.host.x, 75);
  p.tickAt(21.51);
  EXPECT_EQ(p.host.x, 100);  // clamped to the largest position

  Project q;
  q.io.opts.followMode = 1;
  q.play.setPlayMode(2, 1);
  q.tickAt(20.0);
  // Scrolling by hand suspends following. The test pins the length of the pause loosely: it still
  // holds after 0.5 s and is over by 2.1 s.
  q.play.userScrolled();
  q.tickAt(20.5);
  EXPECT_EQ(q.host.x, 0);  // paused
  q.tickAt(22.1);
  EXPECT_GT(q.host.x, 0);

  // Page turning lands the cursor on the left margin.
  Project r;
  r.play.setPlayMode(2, 1);
  r.tickAt(20.0);
  r.tickAt(20.95);
  // At x 95 the cursor is still visible in the 100 pixel window, so the page turns before it
  // leaves. Afterwards it stands 10 pixels from the left edge, at scroll position 85.
  EXPECT_EQ(r.host.x, 95 - 10);
}

TEST(PlaybackStateTest, RefusalsLeavePlaybackOffWithTheirMessage) {
  Project p;
  // Play mode 1 sounds the marked sample. With the mark at -1 there is nothing to play, and the
  // mode must go back to 0.
  p.model.m_markLine = -1;
  p.play.setPlayMode(1, 0);
  EXPECT_EQ(p.model.m_playMode, 0);
  ASSERT_EQ(p.io.messages.size(), 1u);
  EXPECT_NE(p.io.messages[0].find("kein Zeit-Sample markiert"), std::string::npos);

  p.io.refuseSynth = true;
  p.play.setPlayMode(2, 1);
  EXPECT_EQ(p.model.m_playMode, 0);
  // The synthesiser's own error text is shown to the user unchanged.
  EXPECT_EQ(p.io.messages.back(), "Fehler: Ungültige Latenzzeit.");

  p.io.refuseSynth = false;
  p.io.refuseTimer = true;
  p.play.setPlayMode(2, 1);
  EXPECT_EQ(p.model.m_playMode, 0);
  // When the timer is refused, the synthesiser must not be left sounding without ticks to guide
  // it.
  EXPECT_FALSE(p.io.playing);
  EXPECT_NE(p.io.messages.back().find("im System kein Timer"), std::string::npos);

  // A stored period of 0 is clamped before it reaches the timer.
  p.io.refuseTimer = false;
  p.io.opts.timerPeriodMs = 0;
  p.play.setPlayMode(2, 1);
  EXPECT_EQ(p.io.timerPeriod, 1);
  // A stored stretch of 0 counts as the smallest the tempo dialog allows.
  p.model.m_timeStretch = 0.0;
  p.tickAt(20.0);
  p.tickAt(20.0001);
  // The second tick comes 0.1 ms after the first, which is 0.01 samples at normal speed. Reaching
  // 10 means a thousandfold speed, so the stored 0 acts as a stretch of 0.001 instead of being
  // divided by.
  EXPECT_EQ(p.model.m_playCursor, 10);
}

TEST(PlaybackStateTest, AFixedMarkLineIgnoresMoves) {
  Project p;
  EXPECT_TRUE(p.play.setMarkLine(5, false));
  p.model.m_markLineFixed = true;
  // The return value tells the caller whether the line took the new position. A fixed line refuses
  // and keeps sample 5.
  EXPECT_FALSE(p.play.setMarkLine(9, false));
  EXPECT_EQ(p.model.m_markLine, 5);
}

// ---- Sound set-up ---------------------------------------------------------------

TEST(PlaybackSoundTest, MidiModeNeverStartsTheSynthesiserAndLatencyDelaysOnlyModes3And4) {
  // Mode 2 is MIDI alone and needs no synthesiser. Modes 3 and 4 use both, and there the MIDI
  // waits in a queue for the latency so that it does not run ahead of the sound.
  for (int mode : {2, 3, 4}) {
    Project p;
    p.addTone(0, 150, 64, 0);
    p.io.opts.midiLatencyMs = 120;
    p.model.m_soundMode = mode;
    p.model.m_playCursor = 10;
    p.io.noteOns();
    p.play.setPlayMode(2, 1);
    EXPECT_EQ(p.io.synthStarts, mode == 2 ? 0 : 1) << mode;
    // The start sends the state of the position at once.
    EXPECT_EQ(p.io.noteOns().size(), 1u) << mode;
    p.io.midiDevice.close();
    // Forgets what the channels are thought to be playing, and the take below drops the messages
    // this causes. The ticks that follow start from a clean record.
    p.io.channels.invalidate();
    p.io.channels.allNotesOff(0);
    p.io.midiRecord().take();
    p.tickAt(20.0);
    p.tickAt(20.05);
    const size_t queued = p.play.midiQueueSize();
    EXPECT_EQ(queued, mode == 2 ? 0u : 2u) << mode;
    p.io.noteOns();
    // 121 ms after the second tick both queued entries are older than the 120 ms latency and go
    // out. This tick may queue an entry of its own, so the check asks for fewer entries, not for
    // none.
    p.tickAt(20.05 + 0.121);
    if (mode != 2) {
      EXPECT_LT(p.play.midiQueueSize(), queued);
    }
  }
}

TEST(PlaybackSoundTest, UniformVelocityAndOneKeyOfAVoiceSoundsOnceWithTheLargerVelocity) {
  Project p;
  p.addTone(0, 50, 60, 0, 40);
  p.addTone(0, 50, 60, 0, 100);
  p.addTone(0, 50, 67, 1, 30);
  p.model.m_soundMode = 2;
  p.model.m_playCursor = 5;
  p.io.noteOns();
  p.play.setPlayMode(2, 1);
  auto ons = p.io.noteOns();
  ASSERT_EQ(ons.size(), 2u);
  // Both notes of voice 0 are on key 60, so they share one note-on that carries the larger
  // velocity, 100 and not 40. Voice 1 sends on its own channel with status 0x91.
  EXPECT_EQ(ons[0], (std::array<int, 3>{0x90, 60, 100}));
  EXPECT_EQ(ons[1], (std::array<int, 3>{0x91, 67, 30}));
  // Playback has to stop first: setting the same mode again would just renew the time reference
  // and send no notes. The next start then uses 80 for both notes, whatever velocity they hold.
  p.play.setPlayMode(0, 0);
  p.model.m_playUniformVolume = true;
  p.io.noteOns();
  p.play.setPlayMode(2, 1);
  ons = p.io.noteOns();
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0][2], 80);
  EXPECT_EQ(ons[1][2], 80);
}

// A voice whose MIDI comes from the wave line bends to the line's pitch.
TEST(PlaybackSoundTest, MidiFromTheWaveLineBendsToItsPitch) {
  Project p;
  CToneNote* note = p.doc.toneTable()->addNote();
  note->midiPitch = 60;
  // Profile 1 holds the wave line and is made the edit profile below. Its pitch is 60 for the
  // first ten samples and 61 after that.
  note->hasWave[1] = 1;
  std::vector<CTableTone> cells(20);
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i].note = note;
    cells[i].levelCodes[1][0] = 200;
    cells[i].pitchCodes[1] = encodeRange16(3, i < 10 ? 60.0 : 61.0);
  }
  int first = -1;
  p.doc.toneTable()->insertTone(cells, 0, &first);
  p.doc.m_voices[0].waveAsMidi = 1;
  p.model.m_editProfile = 1;
  p.model.m_soundMode = 2;
  // Sample 15 lies in the second half, where the line is a semitone above the note's own pitch.
  p.model.m_playCursor = 15;
  p.io.midiRecord().take();
  p.play.setPlayMode(2, 0);
  int bend = -1;
  bool noteOn = false;
  for (const auto& m : p.io.midiRecord().take()) {
    // A pitch bend carries 14 bits, the low seven first, with 0x2000 as the centre. The key stays
    // at 60 and the bend supplies the semitone. The initial -1 makes the check fail if no bend was
    // sent.
    if (m.size() == 3 && m[0] == 0xE0) bend = m[1] | (m[2] << 7);
    if (m.size() == 3 && m[0] == 0x90 && m[1] == 60 && m[2] > 0) noteOn = true;
  }
  EXPECT_TRUE(noteOn);
  EXPECT_GT(bend, 0x2000);  // a semitone up
}

// Quantised, a note sounds where the score puts it; moving on within it
// sends nothing new.
TEST(PlaybackSoundTest, QuantisedLengthsSoundFromTheScoresGrid) {
  Project p;
  // Eight beats 25 samples apart, four to a bar, so the first bar covers samples 0 to 99. The tone
  // added next covers 2 to 97 and fills nearly all of it.
  for (int b = 0; b < 8; ++b) p.doc.m_beatList.beats.push_back({b * 25, b % 4, 0, b / 4});
  p.addTone(2, 96, 64, 0);  // a whole bar, started a little late
  p.model.m_soundMode = 2;
  p.model.m_playQuantized = true;
  p.model.m_playCursor = 50;
  p.play.setPlayMode(2, 0);
  auto ons = p.io.noteOns();
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_EQ(ons[0][1], 64);
  p.io.keys = {VK_RIGHT};
  p.tickAt(20.0);
  p.tickAt(20.2);
  EXPECT_EQ(p.model.m_playCursor, 70);
  // Right held for 0.2 s moves the cursor from 50 to 70, still inside the same note. Sending it
  // again would make the note sound a second time.
  EXPECT_TRUE(p.io.noteOns().empty());
}

TEST(PlaybackSoundTest, MetronomeClicksOnlyForwardsInTheSpectrumModes) {
  for (int mode : {0, 1, 4}) {
    Project p;
    for (int b = 0; b < 8; ++b) p.doc.m_beatList.beats.push_back({b * 25, b % 4, 0, b / 4});
    p.model.m_metronome = true;
    p.model.m_soundMode = mode;
    p.play.setPlayMode(2, 1);
    p.tickAt(20.0);
    // The cursor goes from 0 to 30 and then to 60, passing the beats at 25 and 50. The total of
    // two clicks shows that the beat at 0, where playback starts, does not click.
    p.tickAt(20.3);  // passes the beat at 25
    p.tickAt(20.6);  // and the one at 50
    const size_t forwards = p.io.clicks.size();
    EXPECT_EQ(forwards, mode == 1 ? 0u : 2u) << mode;
    if (mode == 0) {
      EXPECT_EQ(p.io.clicks, (std::vector<int>{1, 1}));
    }
    // The jump passes both beats backwards and must stay silent. It must also renew the time
    // reference, or the 0.4 s since the last tick would carry the cursor from 10 to 50 and click
    // on the way.
    p.play.setPlayCursor(10, true, false, false);  // jump back
    p.tickAt(21.0);
    p.tickAt(21.01);
    EXPECT_EQ(p.io.clicks.size(), forwards) << mode;
  }
}

// The synthesiser on the capture device: a stereo project shown as its left
// channel plays in stereo with a silent right side.
TEST(PlaybackSoundTest, LeftChannelAlonePlaysLeftWithASilentRightSide) {
  auto backend = std::make_shared<CCaptureSoundBackend>();
  CDirectSoundDevice device(backend);
  ASSERT_EQ(device.open(), 1);
  Project p(200, 2);
  struct Io : CPlaybackHookedDevices {
  } io;
  io.setSoundDevice(&device);
  CQueueNotifyTarget ticks;  // nobody handles them: the cursor stands
  io.setTickTarget(&ticks);
  std::string shown;
  io.message = [&](const std::string& text, unsigned) { shown = text; };
  io.clock = [&] { return p.io.t; };
  // A second CPlayback on the same model, connected to the capturing device. The project's own
  // play member is never started here.
  CPlayback play(p.model, io);
  p.model.m_channelDisplay = 2;
  p.model.m_playCursor = 20;
  play.setPlayMode(2, 0);
  ASSERT_TRUE(io.synthPlaying()) << shown;
  // The synthesiser writes from a thread of its own, so the capture may appear a little later. The
  // wait ends after ten seconds if none does.
  auto capture = backend->waitForCapture(1, 10s);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->channels, 2);
  // The writer keeps its lead, as a sound card that is not late sees it.
  const int block = io.synth().getBlockSize();
  drainCapture(*capture, block, 4096, 0ms, static_cast<int>(0.05 * capture->sampleRate) + block);
  play.setPlayMode(0, 0);
  const auto samples = capture->samples16();
  ASSERT_GE(samples.size(), 4096u);
  double left = 0.0, right = 0.0;
  // Stereo samples are interleaved, left first. Summing absolute values keeps positive and
  // negative ones from cancelling, so a right sum of 0 means that each right sample is 0.
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    left += std::abs(samples[i]);
    right += std::abs(samples[i + 1]);
  }
  EXPECT_GT(left, 0.0);
  EXPECT_EQ(right, 0.0);

  // Shown mixed, one mono sample.
  p.model.m_channelDisplay = 1;
  play.setPlayMode(2, 0);
  // The new start opens a second capture on the same backend, which is why the count to wait for
  // is now 2.
  auto mixed = backend->waitForCapture(2, 10s);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->channels, 1);
  play.setPlayMode(0, 0);
}

// Playback whose synthesiser or timer gets no thread stays off with the
// message of what failed, nothing left sounding; then it starts as usual.
TEST(PlaybackSoundTest, WithoutAThreadPlaybackStaysOffWithItsMessage) {
  CHangGuard hang("playback whose start failed");
  auto backend = std::make_shared<CCaptureSoundBackend>();
  CDirectSoundDevice device(backend);
  ASSERT_EQ(device.open(), 1);
  Project p(200, 1);
  CPlaybackHookedDevices io;
  io.setSoundDevice(&device);
  CQueueNotifyTarget ticks;
  io.setTickTarget(&ticks);
  std::vector<std::string> shown;
  io.message = [&](const std::string& text, unsigned) { shown.push_back(text); };
  CPlayback play(p.model, io);
  p.model.m_playCursor = 20;
  const struct {
    const char* what;
    long failingStart;  // -1: none at all
    const char* message;
  } cases[] = {
      {"no thread to be had", -1,
       "Fehler: Die Wiedergabe konnte nicht beginnen. Das System hat gerade keine Mittel dafür frei."},
      {"the timer's thread refused", 1,
       "Fehler: Vorspielen kann nicht aktiviert werden, da im System kein Timer mit ausreichender Auflösung zur "
       "Verfügung steht."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    if (c.failingStart < 0) threadfail::failAll();
    else threadfail::failAt(c.failingStart);
    play.setPlayMode(2, 0);
    // The failure is switched off as soon as the start has returned, so neither the checks nor the
    // next case run with threads refused.
    threadfail::disarm();
    EXPECT_EQ(p.model.m_playMode, 0);
    EXPECT_FALSE(io.synthPlaying());
    // A timer id of 0 means that no timer is running.
    EXPECT_EQ(io.timer().getTimerId(), 0u);
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
    // Goes through the captures of earlier cases too. A synthesiser that had already begun when
    // the timer failed must have closed its buffer again.
    for (const auto& capture : backend->captures()) EXPECT_TRUE(capture->isClosed());
  }
  shown.clear();
  // The same object starts normally after both failures, so a failed start leaves nothing behind
  // that blocks the next one.
  play.setPlayMode(2, 0);
  EXPECT_EQ(p.model.m_playMode, 2);
  EXPECT_TRUE(io.synthPlaying());
  EXPECT_NE(io.timer().getTimerId(), 0u);
  play.setPlayMode(0, 0);
  EXPECT_FALSE(io.synthPlaying());
  EXPECT_TRUE(shown.empty());
}

// A voice sounding from the spectrum at its notes' semitones shifts each
// tone in a work spectrum; playback goes on behind the progress dialog.
TEST(PlaybackSoundTest, APoolFromTheTonesWorksBesidePlaybackOnItsOwnSpectra) {
  Project p;
  CSpektrumVoice& voice = p.doc.m_voices[0];
  voice.soundKind = 1;
  voice.soundComplete = 1;
  voice.pitchSource = 1;
  int first = -1;
  // One note on pitch 69 over all 200 samples, with a wave line slightly higher at 69.3. The voice
  // therefore has a pitch difference to work on at every sample.
  modeltest::insertTone(*p.doc.toneTable(), 0, 200, 69, 0, {{0, 0, 199, [](int) { return 69.3; }}}, 1, first);
  p.model.m_soundMode = 1;
  p.model.m_editProfile = 0;
  p.play.setPlayMode(2, 1);
  ASSERT_EQ(p.model.m_playMode, 2) << (p.io.messages.empty() ? "" : p.io.messages.back());

  CPoolWorkParam param;
  param.doc = &p.doc;
  param.view = &p.model;
  param.first = 0;
  param.last = 199;
  int result = -1;
  std::thread worker([&] { result = createPoolTones_backgr(&param, nullptr); });
  // Ticks while the worker reads the same document and view. The first tick anchors at 10.05 and
  // the last comes at 11.0, so the cursor gets to about 95 and playback does not reach its end.
  for (int tick = 1; tick <= 20; ++tick) p.tickAt(10.0 + tick * 0.05);
  worker.join();
  // result and param are written by the worker, so they may be read only after the join.
  ASSERT_EQ(result, 1) << param.error;
  EXPECT_GT(p.model.m_playCursor, 0);
  EXPECT_GT(p.io.changes, 0);
  EXPECT_EQ(param.pools[0]->getSize() > 0, true);
}

// ---- Previews and the post-processing set-up --------------------------------------

TEST(PlaybackPreviewTest, ModesLoopWithAndWithoutTheEffectAndAnEmptyRangeIsRefused) {
  Project p;
  int calls = 0;
  // Stands in for the dialog's effect: it counts its calls and sets every amplitude code to one
  // value, which can be recognised later in the samples that are played.
  p.play.setPreviewDialog([&](int, int, CSpecSample& s) {
    ++calls;
    for (int k = 0; k < s.getSize(); ++k) s[k].amplCode = 127;
  });
  p.model.m_rangeMarkOn = true;
  // Equal start and end count as no range, so the preview is refused with a message and playback
  // stays off.
  p.model.m_rangeStart = p.model.m_rangeEnd = 30;
  p.play.setPreviewMode(2, true);
  EXPECT_EQ(p.model.m_playMode, 0);
  ASSERT_EQ(p.io.messages.size(), 1u);
  EXPECT_NE(p.io.messages[0].find("kein Bereich markiert"), std::string::npos);

  p.model.m_rangeEnd = 60;
  p.model.m_soundMode = 2;
  p.play.setPreviewMode(1, true);
  // Starting a preview leaves the MIDI mode for sound mode 0. Preview mode 1 then loops the range
  // from its start without the effect, so the callback is not called.
  EXPECT_EQ(p.model.m_soundMode, 0);
  EXPECT_EQ(p.model.m_playMode, 2);
  EXPECT_EQ(p.model.m_playKind, 2);
  EXPECT_EQ(p.model.m_playCursor, 30);
  EXPECT_FALSE(p.play.getPreviewMode());
  EXPECT_EQ(calls, 0);
  // Switches the effect on while the loop is running. From the next tick on, the samples handed to
  // the synthesiser have passed through the callback.
  p.play.setPreviewMode(2, false);
  EXPECT_TRUE(p.play.getPreviewMode());
  p.tickAt(20.0);
  EXPECT_GT(calls, 0);
  for (int k = 0; k < p.play.soundSamples()[0].getSize(); ++k)
    ASSERT_EQ(p.play.soundSamples()[0][k].amplCode, 127);
  p.play.setPreviewMode(0, false);
  EXPECT_EQ(p.model.m_playMode, 0);
  EXPECT_FALSE(p.play.getPreviewMode());
}

TEST(PlaybackPreviewTest, CognitionPreviewVoicesSoundAndTheOthersOnlyWithPlayOthers) {
  Project p;
  p.addTone(0, 50, 72, 1);  // voice 1, outside the preview
  p.model.m_cognPreviewItem = 1;
  // The preview takes over voice 0 with a note that is not in the tone table. Voice 1 has a real
  // tone at the cursor, yet it stays silent until playOthers is set.
  p.model.m_cognPreview.voices = {0};
  CRecogNote n;
  n.start = 0;
  n.end = 40;
  n.pitch = 60;
  n.velocity = 90;
  p.model.m_cognPreview.notes = {{n}};
  p.model.m_soundMode = 2;
  p.model.m_playCursor = 10;
  p.io.noteOns();
  p.play.setPlayMode(2, 1);
  auto ons = p.io.noteOns();
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_EQ(ons[0], (std::array<int, 3>{0x90, 60, 90}));
  // Stops first, so that the next start sends the complete set of notes again and both voices can
  // be counted.
  p.play.setPlayMode(0, 0);
  p.model.m_cognPreview.playOthers = 1;
  p.io.noteOns();
  p.play.setPlayMode(2, 1);
  EXPECT_EQ(p.io.noteOns().size(), 2u);
}

TEST(PlaybackPreviewTest, PreparePostProcessingIsOneUndoStepOfTheVoicesOnly) {
  Project p;
  // The undo cache lives outside the project and is addressed by the document's pointer. Clearing
  // it keeps older steps from spoiling the count of one step below.
  docUndoCache().clearDoc(&p.doc);
  p.doc.m_toneCognParam.vnScoreVoice = {1, 2};
  p.doc.m_toneCognParam.vVoices.resize(2);
  // The two recognised voices are scored in document voices 1 and 2. After the call the melody's
  // voice sounds, the accompaniment's voice is hidden, and voice 0, which belongs to neither, is
  // muted.
  p.doc.m_toneCognParam.vVoices[0].nType = CToneCognVoice::melody;
  p.doc.m_toneCognParam.vVoices[1].nType = CToneCognVoice::accompaniment;
  p.doc.m_toneCognParam.vbActive = {1, 1};
  p.doc.m_voices[1].waveAsMidi = 1;
  p.model.m_metronome = true;
  p.play.preparePostProcessing(true);
  EXPECT_FALSE(p.model.m_metronome);
  EXPECT_TRUE(p.model.m_playQuantized);
  EXPECT_EQ(p.model.m_voiceViewFlags[0].soundOn, 0);
  EXPECT_EQ(p.model.m_voiceViewFlags[2].shown, 0);
  EXPECT_EQ(p.model.m_voiceViewFlags[1].soundOn, 1);
  EXPECT_EQ(p.doc.m_voices[1].displayMode, 1);
  EXPECT_EQ(p.doc.m_voices[1].waveAsMidi, 0);
  EXPECT_TRUE(p.doc.IsModified());
  ASSERT_TRUE(docUndoCache().canUndo(&p.doc));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Nachbearbeitung vorbereiten");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  // Undo brings back the voice settings stored in the document. The view flags belong to the model
  // and keep their new values, and no second step remains.
  EXPECT_EQ(p.doc.m_voices[1].waveAsMidi, 1);
  EXPECT_EQ(p.model.m_voiceViewFlags[0].soundOn, 0);  // the window's flags stay
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
}

}  // namespace
