/*
 * Runs the wave editing commands on small documents built in memory and checks the pool samples,
 * the marked range, the messages shown and the undo history. A typical test builds pools with
 * known sample codes, marks a range, runs one command, compares the samples, and then calls
 * waveUndo to get the starting samples back. Messages go to a scripted service that also supplies
 * the answers to questions, while the undo cache is shared by the whole process and is configured
 * anew after each test. Later parts cover properties changed while a thread reads the pool, the
 * range in seconds, WAV export and spectrum creation.
 */
#include "documents/WaveEdit.h"

#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <latch>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Sample values the undo records keep exactly: multiples of 1/32768.
float q(int code) { return static_cast<float>(code / 32768.0); }
// A value after a trip through the wave clipboard.
float clipped(float v) { return static_cast<float>(CWaveClipboard::decodeSample(CWaveClipboard::encodeSample(v))); }

// With a nonzero step each position has its own value, so a sample moved by one place fails the
// comparison. The codes should stay within -32768 to 32767; ramp(6, 10000, 2000), for example,
// ends at 20000. Step 0 gives a constant pool.
std::vector<float> ramp(int n, int base, int step = 1000) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(q(base + step * i));
  return v;
}

// Without a right channel the document is mono and ends up with a null second pool. With one, both
// vectors should have the same length, since the commands cut and insert at the same positions in
// both channels.
std::unique_ptr<CWaveDok> makeDoc(const std::vector<float>& left, const std::vector<float>* right = nullptr,
                                  int rate = 8000) {
  auto doc = std::make_unique<CWaveDok>();
  doc->m_nNumChan = right ? 2 : 1;
  for (int c = 0; c < 2; ++c) {
    CWavePool& p = *doc->m_pPool[c];
    p.setSampleRate(rate);
    const std::vector<float>& src = c == 0 ? left : right ? *right : left;
    p.getSamples() = c == 1 && !right ? std::vector<float>(10, 0.0f) : src;
  }
  // A mono pool made from a project or a sound file has no second pool.
  if (!right) doc->m_pPool[1] = nullptr;
  // The source name and derive mode give the document the state of an import, so a test can see an
  // edit turn the mode to -1 and undo bring kWholeFile back.
  doc->m_strSrcName = "quelle.wav";
  doc->m_nDeriveMode = CWaveDok::kWholeFile;
  return doc;
}

// Returns a copy, so a snapshot taken before a command does not change with the pool. Channel 1
// may be asked for only where a second pool exists, because the pointer is not checked.
std::vector<float> ch(const CWaveDok& d, int c) { return d.m_pPool[c]->getSamples(); }

// Both ends are inclusive: range(3, 5) marks three samples. The channel arguments say which
// channels are shown, and by default that is the left one alone.
CWaveEditRange range(int first, int last, int firstChan = 0, int lastChan = 0) {
  CWaveEditRange r;
  r.firstChan = firstChan;
  r.lastChan = lastChan;
  r.active = true;
  r.start = first;
  r.end = last;
  return r;
}

// The last index comes from the first vector, so a second one has to be at least as long. The
// pools are locals that die on return; the clipboard is usable afterwards because it holds encoded
// samples of its own.
CWaveClipboard clipOf(const std::vector<float>& a, const std::vector<float>* b = nullptr, int rate = 8000) {
  CWavePool pa, pb;
  pa.setSampleRate(rate);
  pa.getSamples() = a;
  std::vector<const CWavePool*> pools{&pa};
  if (b) {
    pb.setSampleRate(rate);
    pb.getSamples() = *b;
    pools.push_back(&pb);
  }
  CWaveClipboard clip;
  clip.copyFrom(pools, 0, static_cast<int>(a.size()) - 1);
  return clip;
}

// The member order matters: scoped is built from messages, so messages must be constructed first
// and destroyed last.
class WaveEditTest : public ::testing::Test {
 protected:
  ScriptedMessageService messages;
  ScopedMessageService scoped{messages};
  // Some tests set the cache to 4 KB or switch undo off with -1. Without this reset those settings
  // would carry over into the next test.
  void TearDown() override { docUndoCache().configure(50000, -1, ""); }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& s : messages.shown()) t.push_back(s.text);
    return t;
  }
};

// ---- Cut, copy, crop ----

TEST_F(WaveEditTest, CutRemovesTheRangeFromEveryChannelAndOneUndoBringsItBack) {
  // The size after a cut is n minus the marked count: 10 - 3 = 7 for samples 3 to 5, and 10 - 7 =
  // 3 for samples 2 to 8. Marking all ten would leave 0, but the pool keeps one sample.
  struct Case {
    const char* name;
    int n, first, last;
    int firstChan, lastChan;
    int sizeAfter;
    int clipChannels;
  } cases[] = {
      {"middle of both channels", 10, 3, 5, 0, 1, 7, 2},
      {"whole pool keeps its first sample", 10, 0, 9, 0, 1, 1, 2},
      {"right channel shown alone still cuts both", 10, 2, 8, 1, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto l = ramp(c.n, 100), r = ramp(c.n, -9000);
    auto doc = makeDoc(l, &r);
    CWaveClipboard clip;
    auto rg = range(c.first, c.last, c.firstChan, c.lastChan);
    ASSERT_TRUE(waveCut(*doc, rg, clip));
    EXPECT_FALSE(rg.active);
    EXPECT_EQ(doc->m_pPool[0]->getSize(), c.sizeAfter);
    EXPECT_EQ(doc->m_pPool[1]->getSize(), c.sizeAfter);
    // Holds in every case: two of the cuts start after sample 0, and the cut of the whole pool
    // leaves just that sample.
    EXPECT_EQ((*doc->m_pPool[0])[0], l[0]);
    // The clipboard takes the shown channels, the cut takes all of them. With the right channel
    // shown alone, one channel is copied while both pools shrink.
    EXPECT_EQ(clip.m_channelCount, c.clipChannels);
    EXPECT_EQ(clip.getSampleCount(), c.last - c.first + 1);
    // The clipboard holds the whole marked range, also where the pool kept a sample.
    EXPECT_EQ(static_cast<float>(CWaveClipboard::decodeSample(clip.m_codes[0][0])), clipped((c.firstChan == 1 ? r : l)[c.first]));
    EXPECT_EQ(doc->m_nDeriveMode, -1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(waveUndoMenuText(*doc), "&Rückgängig: Pool-Signal ausschneiden\tStrg+Z");
    ASSERT_TRUE(waveUndo(*doc));
    EXPECT_EQ(ch(*doc, 0), l);
    EXPECT_EQ(ch(*doc, 1), r);
    EXPECT_EQ(doc->m_nDeriveMode, CWaveDok::kWholeFile);
    // One undo has used up the history, so the cut was recorded as a single step for both
    // channels.
    EXPECT_EQ(waveUndoToolTip(*doc), "Rückgängig: Nicht möglich [Strg+Z]");
  }
}

// A range whose start equals its end is too short for copy, cut and crop, although a paste accepts
// it as a position. The refusal must come before anything is touched: clipboard, pool and modified
// flag stay as they were.
TEST_F(WaveEditTest, WithoutARangeOfTwoSamplesNothingIsCopiedOrCut) {
  auto doc = makeDoc(ramp(5, 0));
  CWaveClipboard clip;
  auto one = range(2, 2);
  EXPECT_FALSE(waveCopy(*doc, one, clip));
  EXPECT_FALSE(waveCut(*doc, one, clip));
  EXPECT_FALSE(waveCrop(*doc, one));
  EXPECT_EQ(clip.m_hasContent, 0);
  EXPECT_EQ(doc->m_pPool[0]->getSize(), 5);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(WaveEditTest, CropKeepsTheRangeAndMarksTheWholeNewPool) {
  const auto l = ramp(12, 0), r = ramp(12, 500);
  auto doc = makeDoc(l, &r);
  // Only the left channel is marked, yet both channels are cropped, since they have to keep a
  // common length. Samples 4 to 7 become a pool of four, so the new mark runs from 0 to 3.
  auto rg = range(4, 7);
  ASSERT_TRUE(waveCrop(*doc, rg));
  EXPECT_EQ(ch(*doc, 0), std::vector<float>(l.begin() + 4, l.begin() + 8));
  EXPECT_EQ(ch(*doc, 1), std::vector<float>(r.begin() + 4, r.begin() + 8));
  EXPECT_TRUE(rg.active);
  EXPECT_EQ(rg.start, 0);
  EXPECT_EQ(rg.end, 3);
  ASSERT_TRUE(waveUndo(*doc));
  EXPECT_EQ(ch(*doc, 0), l);
  EXPECT_EQ(ch(*doc, 1), r);
}

// ---- Paste ----

TEST_F(WaveEditTest, InsertingPastesPlaceTheClipboardAndMarkIt) {
  // Each expected result is written as a list of indices. Mode 2 on samples 1 to 4 takes four
  // samples out and puts three in, so the pool goes from 6 to 5 samples; modes 0 and 1 only insert
  // and reach 9. The mark afterwards covers exactly the pasted samples.
  const auto pool = ramp(6, 0);
  const std::vector<float> in{q(20000), q(-20000), q(7)};
  struct Case {
    const char* name;
    int mode, first, last;
    std::vector<int> layout;  // pool index, or -1 - clipboard index
    int markStart, markEnd;
  } cases[] = {
      {"before the range (the default mode)", 0, 2, 3, {0, 1, -1, -2, -3, 2, 3, 4, 5}, 2, 4},
      {"after a range that ends at the last sample", 1, 4, 5, {0, 1, 2, 3, 4, 5, -1, -2, -3}, 6, 8},
      {"in place of the range", 2, 1, 4, {0, -1, -2, -3, 5}, 1, 3},
      {"before a single marked sample", 0, 5, 5, {0, 1, 2, 3, 4, -1, -2, -3, 5}, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = makeDoc(pool);
    auto clip = clipOf(in);
    auto rg = range(c.first, c.last);
    CWavePasteDlgConf conf;
    conf.m_nMode = c.mode;
    ASSERT_TRUE(wavePasteCheck(*doc, rg, clip));
    ASSERT_TRUE(wavePaste(*doc, rg, clip, conf));
    std::vector<float> expected;
    // Decodes one layout entry: 3 is pool[3], while -2 is in[-1 + 2] = in[1]. Clipboard samples
    // are expected in their encoded precision, pool samples exactly.
    for (int k : c.layout) expected.push_back(k >= 0 ? pool[k] : clipped(in[-1 - k]));
    EXPECT_EQ(ch(*doc, 0), expected);
    EXPECT_EQ(rg.start, c.markStart);
    EXPECT_EQ(rg.end, c.markEnd);
    ASSERT_TRUE(waveUndo(*doc));
    EXPECT_EQ(ch(*doc, 0), pool);
  }
}

// The clipboard holds 10 samples. A range of 4 uses the first four of them; a range of 20 runs out
// at offset 10, and from there the pool is only multiplied by its own factor. The largest sum is 2
// * 10000 + 0.5 * 1700 = 20850, below 32768, so overflow plays no part.
TEST_F(WaveEditTest, MixingUsesTheClipboardAsFarAsItReaches) {
  std::vector<float> in;
  for (int i = 0; i < 10; ++i) in.push_back(q(1000 * (i + 1)));
  const auto pool = ramp(30, 300, 100);
  for (int len : {4, 20}) {
    SCOPED_TRACE(len);
    auto doc = makeDoc(pool);
    auto clip = clipOf(in);
    auto rg = range(5, 5 + len - 1);
    CWavePasteDlgConf conf;
    conf.m_nMode = 3;
    conf.m_dOldFactor = 0.5;
    conf.m_dPasteFactor = 2.0;
    ASSERT_TRUE(wavePaste(*doc, rg, clip, conf));
    const auto after = ch(*doc, 0);
    ASSERT_EQ(after.size(), pool.size());
    for (int i = 0; i < 30; ++i) {
      const int k = i - 5;
      // Samples outside the marked range must stay bit for bit as they were, so they are compared
      // with the pool itself.
      float want = pool[i];
      if (k >= 0 && k < len)
        want = static_cast<float>(2.0 * (k < 10 ? CWaveClipboard::decodeSample(clip.m_codes[0][k]) : 0.0) +
                                  0.5 * pool[i]);
      EXPECT_EQ(after[i], want) << i;
    }
    EXPECT_EQ(rg.start, 5);
    EXPECT_EQ(rg.end, 5 + len - 1);
    ASSERT_TRUE(waveUndo(*doc));
    EXPECT_EQ(ch(*doc, 0), pool);
  }
}

// The two clipboard samples go in before sample 1 of the left channel. The right channel gets two
// zeros at the same place, or the channels would differ in length and drift apart from there on.
// With one channel shown there is nothing to confirm, so no message appears.
TEST_F(WaveEditTest, AMonoPasteIntoTheLeftChannelOfAStereoPoolGivesTheRightOneSilence) {
  const auto l = ramp(5, 0), r = ramp(5, 100);
  auto doc = makeDoc(l, &r);
  const std::vector<float> in{q(4000), q(5000)};
  auto clip = clipOf(in);
  auto rg = range(1, 2, 0, 0);  // display mode 3: the left channel alone
  ASSERT_TRUE(wavePasteCheck(*doc, rg, clip));
  ASSERT_TRUE(wavePaste(*doc, rg, clip, CWavePasteDlgConf{}));
  EXPECT_EQ(ch(*doc, 0), (std::vector<float>{l[0], clipped(in[0]), clipped(in[1]), l[1], l[2], l[3], l[4]}));
  EXPECT_EQ(ch(*doc, 1), (std::vector<float>{r[0], 0, 0, r[1], r[2], r[3], r[4]}));
  EXPECT_TRUE(messages.shown().empty());
}

// The first two cases are refused even though the message is answered with OK. The third is a real
// question, and there the answer decides; the end of the test runs it again with IDOK.
TEST_F(WaveEditTest, PastesTheClipboardCannotTakeAreRefused) {
  const auto l = ramp(8, 0);
  auto mono = makeDoc(l);
  auto stereo = makeDoc(l, &l);
  const std::vector<float> in{q(1), q(2)};
  struct Case {
    const char* name;
    CWaveDok* doc;
    CWaveClipboard clip;
    CWaveEditRange rg;
    int answer;
    const char* message;
  } cases[] = {
      {"another rate", mono.get(), clipOf(in, nullptr, 44100), range(0, 3), IDOK,
       "Einfügen nicht möglich, da das Signal in der Zwischenablage eine andere Sample-Rate"},
      {"stereo into one shown channel", stereo.get(), clipOf(in, &in), range(0, 3, 1, 1), IDOK,
       "Einfügen nicht möglich, da das Signal in der Zwischenablage Stereo-Format besitzt"},
      {"mono into two channels, cancelled", stereo.get(), clipOf(in), range(0, 3, 0, 1), IDCANCEL,
       "Warnung: Das Signal in der Zwischenablage liegt nur im Mono-Format vor"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shown messages are cleared for each case because the check below counts exactly one.
    messages.clear();
    messages.answer(c.answer);
    EXPECT_FALSE(wavePasteCheck(*c.doc, c.rg, c.clip));
    ASSERT_EQ(messages.shown().size(), 1u);
    // rfind with position 0 matches only at the very start, so this compares the opening of the
    // message and leaves the rest of its text open.
    EXPECT_EQ(messages.shown()[0].text.rfind(c.message, 0), 0u) << messages.shown()[0].text;
    EXPECT_EQ(c.doc->m_pPool[0]->getSize(), 8);
  }
  // Confirmed, the mono clipboard goes into both channels.
  messages.answer(IDOK);
  auto rg = range(0, 3, 0, 1);
  auto clip = clipOf(in);
  ASSERT_TRUE(wavePasteCheck(*stereo, rg, clip));
  ASSERT_TRUE(wavePaste(*stereo, rg, clip, CWavePasteDlgConf{}));
  // The paste goes in before sample 0, so sample 1 of the right channel is the second clipboard
  // sample.
  EXPECT_EQ((*stereo->m_pPool[1])[1], clipped(in[1]));
}

// ---- Volume, channel mix, reset ----

TEST_F(WaveEditTest, VolumeAndChannelMixHandleOverflowByTheirMode) {
  // Within the range 1 to 4 the left channel holds the codes 12000 to 18000. Doubled, its peak is
  // 36000 / 32768, about 1.099, while a factor of 0.5 stays far below 1. The larger sample 5 lies
  // outside and does not count.
  const auto l = ramp(6, 10000, 2000), r = ramp(6, -2000, 1000);
  struct Case {
    const char* name;
    int overflow;
    double factor;
    const char* message;  // "" none
  } cases[] = {
      {"scaled range", overflowScale, 2.0,
       "Das Signal im ausgewählten Bereich wurde skaliert, so dass der Maximalbetrag wieder 1 ist."},
      {"clipped range", overflowClip, 2.0,
       "Das Signal im ausgewählten Bereich wurde begrenzt (abgeschnitten), so dass der Maximalbetrag wieder 1 ist."},
      {"no overflow", overflowScale, 0.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    auto doc = makeDoc(l, &r);
    CWaveVolumeDlgConf conf;
    conf.m_dFactor = c.factor;
    conf.m_nOverflow = c.overflow;
    // Left channel shown alone; the range reaches 18000 * 2 / 32768 > 1.
    ASSERT_TRUE(waveVolume(*doc, range(1, 4, 0, 0), conf));
    const auto after = ch(*doc, 0);
    double peak = 0;
    for (int i = 1; i <= 4; ++i) peak = std::max(peak, std::fabs(double(after[i])));
    // Without overflow the result is the plain product. Otherwise scaling and clipping both bring
    // the peak to 1, and the message tells which of them was done.
    if (*c.message == 0) {
      EXPECT_TRUE(messages.shown().empty());
      EXPECT_FLOAT_EQ(after[2], l[2] * 0.5f);
    } else {
      ASSERT_EQ(texts(), std::vector<std::string>{c.message});
      EXPECT_FLOAT_EQ(peak, 1.0f);
    }
    EXPECT_EQ(after[0], l[0]);
    EXPECT_EQ(after[5], l[5]);
    // The right channel was not shown: only the common scaling reaches it.
    const double divisor = c.overflow == overflowScale && *c.message ? 2.0 * l[4] : 1.0;
    EXPECT_NEAR((*doc->m_pPool[1])[3], r[3] / divisor, 1e-6);
    ASSERT_TRUE(waveUndo(*doc));
    EXPECT_EQ(ch(*doc, 0), l);
    EXPECT_EQ(ch(*doc, 1), r);
  }
}

TEST_F(WaveEditTest, ChannelMixSwapsQuantisedChannelsAndUndoes) {
  const auto l = ramp(5, 1000, 3), r = ramp(5, -7000, 11);
  auto doc = makeDoc(l, &r);
  CWaveChannelMixDlgConf swap;
  // With these factors each channel takes the whole of the other and nothing of itself, which
  // makes a swap.
  swap.m_dA = 0, swap.m_dB = 1, swap.m_dC = 1, swap.m_dD = 0;
  ASSERT_TRUE(waveChannelMix(*doc, range(1, 3, 0, 1), swap));
  // The mixed samples come out in the clipboard's precision, hence clipped() around the expected
  // value. Sample 0 lies outside the range and keeps its exact value.
  EXPECT_EQ((*doc->m_pPool[0])[2], clipped(r[2]));
  EXPECT_EQ((*doc->m_pPool[1])[2], clipped(l[2]));
  EXPECT_EQ((*doc->m_pPool[0])[0], l[0]);
  EXPECT_EQ(waveUndoMenuText(*doc), "&Rückgängig: Stereokanäle abmischen\tStrg+Z");
  ASSERT_TRUE(waveUndo(*doc));
  EXPECT_EQ(ch(*doc, 0), l);
  EXPECT_EQ(ch(*doc, 1), r);
  // A mono pool has no channels to mix.
  auto mono = makeDoc(l);
  EXPECT_FALSE(waveChannelMix(*mono, range(1, 3), swap));
}

TEST_F(WaveEditTest, SignalResetSilencesTheShownChannels) {
  const auto l = ramp(5, 1000), r = ramp(5, 2000);
  auto doc = makeDoc(l, &r);
  // Channels 1 to 1 show the right channel alone, so the left one must stay untouched within the
  // same range.
  ASSERT_TRUE(waveSignalReset(*doc, range(1, 3, 1, 1)));
  EXPECT_EQ(ch(*doc, 0), l);
  EXPECT_EQ(ch(*doc, 1), (std::vector<float>{r[0], 0, 0, 0, r[4]}));
  ASSERT_TRUE(waveUndo(*doc));
  EXPECT_EQ(ch(*doc, 1), r);
}

// ---- DC, signals, noise ----

TEST_F(WaveEditTest, ADCOffsetThatOverflowsScalesTheWholePoolAndOneUndoRestoresIt) {
  // With an offset of 0.5 the sample at 0.8 rises to 1.3, and the whole pool is then divided by
  // 1.3. Sample 2 goes from -0.5 to 0 and stays 0; sample 4, outside the range, shrinks from about
  // -0.977 to about -0.751.
  std::vector<float> l{q(1000), q(26214), q(-16384), q(3000), q(-32000)};  // 26214/32768 = 0.8
  auto doc = makeDoc(l);
  CWaveDCOffsetDlgConf dc;
  dc.m_dValue = 0.5;
  ASSERT_TRUE(waveAddDCOffset(*doc, range(1, 2), dc));
  const double peak = 26214 / 32768.0 + 0.5;
  const auto after = ch(*doc, 0);
  EXPECT_NEAR(after[1], 1.0, 1e-6);
  EXPECT_NEAR(after[2], (-0.5 + 0.5) / peak, 1e-6);
  // Outside the range too.
  EXPECT_NEAR(after[4], l[4] / peak, 1e-6);
  EXPECT_EQ(texts(), std::vector<std::string>{
                         "Das Signal des gesamten Wave-Pools wurde skaliert, so dass der Maximalbetrag wieder 1 ist."});
  // The offset and the scaling of the whole pool must share one step. With two, the first undo
  // would bring back only part of the change.
  EXPECT_EQ(docUndoCache().getStepCount(doc.get()), 1);
  ASSERT_TRUE(waveUndo(*doc));
  EXPECT_EQ(ch(*doc, 0), l);

  // A small offset stays in the range and says nothing.
  messages.clear();
  // The marked samples reach about 0.217 and -0.852, so nothing overflows and the pool is not
  // scaled.
  dc.m_dValue = 0.125;
  ASSERT_TRUE(waveAddDCOffset(*doc, range(3, 4), dc));
  EXPECT_EQ(ch(*doc, 0)[3], static_cast<float>(l[3] + 0.125));
  EXPECT_EQ(ch(*doc, 0)[1], l[1]);
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WaveEditTest, AddedSignalsFollowShapeAndPartials) {
  const int rate = 8000, n = 64;
  struct Case {
    const char* name;
    CWaveAddSignalDlgConf conf;
    std::function<double(int)> expected;  // value at offset k in the range
  };
  CWaveAddSignalDlgConf ramp1;
  ramp1.m_nShape = 2;
  ramp1.m_dFrequency = 500;
  ramp1.m_dAmplitude = 0.5;
  // 250 Hz at 8000 samples a second gives 32 samples a period. Partial p is delayed by p times 30
  // degrees, which shifts all partials by the same time, about 2.67 samples. Their amplitudes 0.4,
  // 0.2 and 0.133 add up to less than 1, so no overflow can alter the result.
  CWaveAddSignalDlgConf sines;
  sines.m_dFrequency = 250;
  sines.m_dAmplitude = 0.4;
  sines.m_nHarmonics = 3;
  sines.m_dPhase = 30;
  // Copies frequency, partials and phase from the decreasing case; now every partial has the full
  // amplitude, at most 0.3 together.
  CWaveAddSignalDlgConf flat = sines;
  flat.m_bDecreasing = 0;
  flat.m_dAmplitude = 0.1;
  const Case cases[] = {
      // "Dreieck": the rising ramp, 16 samples a period.
      {"ramp", ramp1, [](int k) { return 0.5 * waveSaw(2 * M_PI * 500.0 * k / 8000.0); }},
      {"three partials, decreasing", sines,
       [](int k) {
         double v = 0;
         for (int p = 1; p <= 3; ++p) v += 0.4 / p * std::sin(2 * M_PI * 250.0 * p * k / 8000.0 - p * M_PI / 6);
         return v;
       }},
      {"three partials, equal", flat,
       [](int k) {
         double v = 0;
         for (int p = 1; p <= 3; ++p) v += 0.1 * std::sin(2 * M_PI * 250.0 * p * k / 8000.0 - p * M_PI / 6);
         return v;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = makeDoc(std::vector<float>(n, 0.0f), nullptr, rate);
    ASSERT_TRUE(waveAddSignal(*doc, range(8, 40), c.conf));
    const auto after = ch(*doc, 0);
    // The phase counts from the start of the range, not of the pool: sample 8 is offset 0. Samples
    // 0 to 7 and 41 to 63 must stay silent.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(after[i], i < 8 || i > 40 ? 0.0 : c.expected(i - 8), 1e-5) << i;
  }
  // The rising ramp: it climbs within its first half period.
  auto doc = makeDoc(std::vector<float>(n, 0.0f), nullptr, rate);
  // The ramp case above takes its expected values from waveSaw and would follow it in either
  // direction. This check fixes the direction without that function: samples 1 and 2 lie in the
  // first half of a 16 sample period.
  ASSERT_TRUE(waveAddSignal(*doc, range(0, 7), ramp1));
  EXPECT_LT((*doc->m_pPool[0])[1], (*doc->m_pPool[0])[2]);
  EXPECT_GT((*doc->m_pPool[0])[1], 0.0f);
}

TEST_F(WaveEditTest, NoiseWithAFixedSeedIsRepeatableAndStaysInItsAmplitude) {
  const auto l = ramp(200, 0, 10);
  auto make = [&](uint64_t seed) {
    auto doc = makeDoc(l);
    // Seeding right before the command makes both runs draw the same numbers. A single seed for
    // the two runs would let the second continue the sequence of the first.
    seedRandom(seed);
    CWaveNoiseDlgConf conf;
    conf.m_dAmplitude = 0.01;
    EXPECT_TRUE(waveAddNoise(*doc, range(50, 149), conf));
    return doc;
  };
  auto a = make(7), b = make(7);
  EXPECT_EQ(ch(*a, 0), ch(*b, 0));
  const auto after = ch(*a, 0);
  int changed = 0;
  for (int i = 0; i < 200; ++i) {
    // The noise may move a sample by at most its amplitude; the extra 1e-6 allows for float
    // rounding of the sum.
    EXPECT_LE(std::fabs(after[i] - l[i]), 0.01f + 1e-6f) << i;
    changed += after[i] != l[i];
    if (i < 50 || i > 149) {
      EXPECT_EQ(after[i], l[i]);
    }
  }
  // The range has 100 samples. The limit of 90 leaves room for a few whose noise is too small to
  // change the float.
  EXPECT_GT(changed, 90);
  ASSERT_TRUE(waveUndo(*a));
  EXPECT_EQ(ch(*a, 0), l);
}

// ---- Undo that cannot be stored ----

TEST_F(WaveEditTest, AStepTooLargeForTheUndoCacheDropsTheOlderStepsAndWarnsOnce) {
  // 4 KB hold the small step, not the step over 8000 samples.
  docUndoCache().configure(4, -1, "");
  // At 2 bytes a sample the large step needs 16000 bytes, about 16 KB, against the 4 KB allowed.
  // The step for ten samples fits.
  const auto l = ramp(8000, 0, 3);
  auto doc = makeDoc(l);
  CWaveVolumeDlgConf half;
  half.m_dFactor = 0.5;
  ASSERT_TRUE(waveVolume(*doc, range(0, 9), half));
  ASSERT_EQ(docUndoCache().getStepCount(doc.get()), 1);
  messages.clear();

  ASSERT_TRUE(waveVolume(*doc, range(0, 7999), half));
  // The older step has to go as well: it holds ten samples from before an edit that can no longer
  // be undone, and putting them back would give a mixture that never existed.
  EXPECT_EQ(docUndoCache().getStepCount(doc.get()), 0);
  // Sample 5000 lies outside the first range and was halved once, so the command did its work
  // although no step was kept.
  EXPECT_FLOAT_EQ((*doc->m_pPool[0])[5000], l[5000] * 0.5f);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("Lautstärke"), std::string::npos);
  EXPECT_NE(messages.shown()[0].text.find("kann nicht rückgängig gemacht werden"), std::string::npos);
  EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONWARNING));

  // Undo has nothing left and says so.
  messages.clear();
  EXPECT_FALSE(waveUndo(*doc));
  EXPECT_EQ(texts(), std::vector<std::string>{"Ausführen des Rückgängig-Schritts konnte nicht erfolgen."});
}

TEST_F(WaveEditTest, ADCOffsetWhoseWholePoolStepDoesNotFitStillScalesAndWarnsOnce) {
  docUndoCache().configure(4, -1, "");
  std::vector<float> l(8000, q(16384));  // 0.5 everywhere
  auto doc = makeDoc(l);
  CWaveDCOffsetDlgConf dc;
  // 0.5 + 0.75 = 1.25 is the peak that the pool is divided by. Marked samples end at 1, the others
  // at 0.5 / 1.25 = 0.4.
  dc.m_dValue = 0.75;
  ASSERT_TRUE(waveAddDCOffset(*doc, range(0, 9), dc));
  // The small step was stored, then undone for the whole-pool step, which
  // does not fit: nothing is left to undo, and the pool is scaled.
  EXPECT_EQ(docUndoCache().getStepCount(doc.get()), 0);
  EXPECT_NEAR((*doc->m_pPool[0])[0], 1.0, 1e-6);
  EXPECT_NEAR((*doc->m_pPool[0])[100], 0.5 / 1.25, 1e-6);
  const auto t = texts();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NE(t[0].find("kann nicht rückgängig gemacht werden"), std::string::npos);
  EXPECT_EQ(t[1], "Das Signal des gesamten Wave-Pools wurde skaliert, so dass der Maximalbetrag wieder 1 ist.");

  // Undo off entirely: direct mode, the same result.
  docUndoCache().configure(-1, -1, "");
  auto direct = makeDoc(l);
  messages.clear();
  ASSERT_TRUE(waveAddDCOffset(*direct, range(0, 9), dc));
  EXPECT_EQ(ch(*direct, 0), ch(*doc, 0));
  EXPECT_EQ(texts().size(), 2u);
}

// ---- Pools without samples ----

TEST_F(WaveEditTest, APoolWithoutSamplesIsNeverEdited) {
  // Two kinds of pool without anything to edit: one with no samples, and one that has four samples
  // but a channel count of 0.
  auto empty = makeDoc({});
  auto noChannels = makeDoc(ramp(4, 0));
  noChannels->m_nNumChan = 0;
  for (CWaveDok* doc : {empty.get(), noChannels.get()}) {
    const auto before = ch(*doc, 0);
    // Clipboard and range are valid in themselves, so a refusal can come only from the state of
    // the pool.
    CWaveClipboard clip = clipOf({q(1), q(2)});
    auto rg = range(0, 1);
    CWavePasteDlgConf paste;
    EXPECT_FALSE(waveCopy(*doc, rg, clip));
    EXPECT_FALSE(waveCut(*doc, rg, clip));
    EXPECT_FALSE(wavePasteCheck(*doc, rg, clip));
    EXPECT_FALSE(wavePaste(*doc, rg, clip, paste));
    EXPECT_FALSE(waveCrop(*doc, rg));
    EXPECT_FALSE(waveVolume(*doc, rg, CWaveVolumeDlgConf{}));
    EXPECT_FALSE(waveSignalReset(*doc, rg));
    EXPECT_FALSE(waveAddDCOffset(*doc, rg, CWaveDCOffsetDlgConf{}));
    EXPECT_FALSE(waveAddSignal(*doc, rg, CWaveAddSignalDlgConf{}));
    EXPECT_FALSE(waveAddNoise(*doc, rg, CWaveNoiseDlgConf{}));
    EXPECT_FALSE(waveSetProperties(*doc, waveGetProperties(*doc), 0));
    EXPECT_EQ(waveMakeSpectrum(*doc, rg, false), nullptr);
    // A refused command must leave no trace, neither in the samples nor in the modified flag nor
    // in the undo history.
    EXPECT_EQ(ch(*doc, 0), before);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(docUndoCache().getStepCount(doc), 0);
  }
}

// ---- Properties ----

TEST_F(WaveEditTest, PropertiesChangeFormatSizeAndImportState) {
  // When a stereo pool becomes mono, mode 1 keeps the left channel, mode 3 takes half the
  // difference and mode 0 half the sum. For sample 0 these are 1000, (1000 + 3000) / 2 = 2000 and
  // (1000 - 3000) / 2 = -1000. The derive mode follows the chosen mode only if size and rate stay
  // the same; otherwise it becomes -1, as it does when a mono pool becomes stereo. A new pitch
  // alone leaves it as it was.
  const auto l = ramp(6, 1000, 1000), r = ramp(6, -3000, 500);
  struct Case {
    const char* name;
    bool stereo;
    int format, size, rate, mode;
    int deriveAfter;
    std::vector<float> left, right;  // empty right: mono after
  } cases[] = {
      {"stereo to mono, left channel", true, 0, 6, 8000, 1, 1, l, {}},
      {"stereo to mono, difference", true, 0, 6, 8000, 3, 3,
       {q(2000), q(2250), q(2500), q(2750), q(3000), q(3250)}, {}},
      {"stereo to mono and shorter", true, 0, 4, 8000, 0, -1,
       {q(-1000), q(-250), q(500), q(1250)}, {}},
      {"mono to stereo, right = channel", false, 1, 6, 8000, 2, -1, std::vector<float>(6, 0.0f), l},
      {"mono to stereo, duplicated, longer", false, 1, 8, 8000, 0, -1,
       {l[0], l[1], l[2], l[3], l[4], l[5], 0, 0}, {l[0], l[1], l[2], l[3], l[4], l[5], 0, 0}},
      {"only the rate", true, 1, 6, 11025, 0, -1, l, r},
      {"nothing but the pitch", true, 1, 6, 8000, 0, CWaveDok::kWholeFile, l, r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = c.stereo ? makeDoc(l, &r) : makeDoc(l);
    CWavePoolProps p = waveGetProperties(*doc);
    EXPECT_EQ(p.channelFormat, c.stereo ? 1 : 0);
    EXPECT_EQ(p.deriveMode, CWaveDok::kWholeFile);
    p.channelFormat = c.format;
    p.size = c.size;
    p.sampleRate = c.rate;
    // The pitch changes in every case, so each undo also has to restore 440.
    p.stdPitch = 442.0;
    ASSERT_TRUE(waveSetProperties(*doc, p, c.mode));
    EXPECT_EQ(doc->m_nNumChan, c.right.empty() ? 1 : 2);
    EXPECT_EQ(ch(*doc, 0), c.left);
    if (!c.right.empty()) {
      EXPECT_EQ(ch(*doc, 1), c.right);
    } else {
      // The second pool is not removed when the document becomes mono, but shortened to 10
      // samples.
      EXPECT_EQ(doc->m_pPool[1]->getSize(), 10);
    }
    EXPECT_EQ(doc->m_pPool[0]->getSampleRate(), c.rate);
    EXPECT_EQ(doc->m_dStdPitch, 442.0);
    EXPECT_EQ(doc->m_nDeriveMode, c.deriveAfter);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(waveUndo(*doc));
    EXPECT_EQ(doc->m_nNumChan, c.stereo ? 2 : 1);
    EXPECT_EQ(ch(*doc, 0), l);
    if (c.stereo) {
      EXPECT_EQ(ch(*doc, 1), r);
    }
    EXPECT_EQ(doc->m_pPool[0]->getSampleRate(), 8000);
    EXPECT_EQ(doc->m_dStdPitch, 440.0);
    EXPECT_EQ(doc->m_nDeriveMode, CWaveDok::kWholeFile);
  }
}

// A window that plays a pool from a thread of its own, reading its samples
// again and again, until the document tells its views of a change.
class PlayingView : public CView, public CNotifyTarget {
 public:
  // Keeps a reference, so the pool must outlive the view and its thread.
  explicit PlayingView(const CWavePool& pool) : m_pool(pool) {}
  // A std::thread that is still joinable when destroyed ends the program, so the player is stopped
  // here too, for the case that no message came.
  ~PlayingView() override { stop(); }
  void OnUpdate(CView*, LPARAM, void*) override {}
  CNotifyTarget* getNotifyTarget() override { return this; }
  void postMessage(unsigned, WPARAM, LPARAM) override {}
  // The message is handled before the call returns, so the sender goes on only after the player
  // has been joined. Only the first message with a running player is recorded; later ones find
  // nothing to join.
  LRESULT sendMessage(unsigned msg, WPARAM, LPARAM) override {
    if (msg == WM_DOC_CONTENT_CHANGING && m_player.joinable()) {
      stop();
      // Taken after the player has ended. If this address still equals the one from before the
      // command, the samples had not moved when the view was told.
      samplesWhenTold = m_pool.getSamples().data();
    }
    return 0;
  }
  // Returns when the player has read the pool once.
  void play() {
    // Without the latch the command could start before the thread had read anything, and the test
    // would pass without a player at work.
    std::latch started(1);
    m_player = std::thread([this, &started] {
      double sum = read();
      started.count_down();
      // Reads at least once more after the latch, then goes on until stop() sets the flag.
      do sum += read();
      while (!m_stop.load(std::memory_order_acquire));
      heard = sum;
    });
    started.wait();
  }
  const float* samplesWhenTold = nullptr;
  double heard = 0.0;

 private:
  // Walks the vector without a lock. If the pool were resized meanwhile, the loop would go on
  // reading memory already given back, which is why the views must be told first.
  double read() const {
    double sum = 0.0;
    for (float v : m_pool.getSamples()) sum += v;
    return sum;
  }
  // May be called twice, as from sendMessage and then the destructor, because a joined thread is
  // no longer joinable. The flag is never cleared, so a view plays only once and the test makes a
  // new one for each round.
  void stop() {
    m_stop.store(true, std::memory_order_release);
    if (m_player.joinable()) m_player.join();
  }
  const CWavePool& m_pool;
  std::atomic<bool> m_stop{false};
  std::thread m_player;
};

TEST_F(WaveEditTest, PropertiesStopThePlayingViewsBeforeTheSamplesMove) {
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const auto l = ramp(64, 0, 100);
    auto doc = channels == 2 ? makeDoc(l, &l) : makeDoc(l);
    // The unique_ptr owns the document, so removing the last view at the end of the round must not
    // delete it.
    doc->m_bAutoDelete = false;
    const float* before = doc->m_pPool[0]->getSamples().data();
    PlayingView view(*doc->m_pPool[0]);
    doc->AddView(&view);
    view.play();
    CWavePoolProps p = waveGetProperties(*doc);
    // Growing from 64 to 65536 samples exceeds the vector's capacity, so its storage has to move.
    // With a smaller change it might stay in place and the test would show nothing.
    p.size = 1 << 16;
    ASSERT_TRUE(waveSetProperties(*doc, p, 0));
    EXPECT_EQ(view.samplesWhenTold, before);
    EXPECT_EQ(doc->m_pPool[0]->getSize(), 1 << 16);
    // The view dies before the document at the end of the round, so it is taken off the document's
    // list first.
    doc->RemoveView(&view);
  }
}

// ---- Marked range in seconds ----

TEST_F(WaveEditTest, TheMarkedRangeGoesToSecondsAndBack) {
  auto doc = makeDoc(ramp(30000, 0, 0), nullptr, 7000);
  double s = 0, e = 0;
  CWaveEditRange none;
  waveRangeToSeconds(*doc, none, s, e);
  // Without a marked range both times are set to -DBL_MAX, a value that no real position has.
  EXPECT_EQ(s, -DBL_MAX);
  EXPECT_EQ(e, -DBL_MAX);
  // Seconds are rounded to six decimals: 1 / 7000 = 0.00014286 becomes 0.000143. The way back has
  // to round as well, since 0.000143 * 7000 = 1.001 must give sample 1 again.
  waveRangeToSeconds(*doc, range(1, 7001), s, e);
  EXPECT_DOUBLE_EQ(s, 0.000143);
  EXPECT_DOUBLE_EQ(e, 1.000143);
  CWaveEditRange r;
  waveRangeFromSeconds(*doc, s, e, r);
  EXPECT_TRUE(r.active);
  EXPECT_EQ(r.start, 1);
  EXPECT_EQ(r.end, 7001);
  // Beyond the pool: clamped to its ends.
  waveRangeFromSeconds(*doc, 2.0, 1e6, r);
  // 2.0 s * 7000 is sample 14000, while the end is cut back to the last index, 29999.
  EXPECT_EQ(r.start, 14000);
  EXPECT_EQ(r.end, 29999);
}

// ---- Export and spectrum ----

class WaveEditFilesTest : public WaveEditTest {
 protected:
  // Each test gets a folder with its own name, so tests do not remove each other's files.
  fs::path dir = fs::path(QS_TEST_OUT_DIR) /
                 (std::string("wave-edit-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    // Clears what an aborted earlier run may have left.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Overriding TearDown hides the one of the base class, so the reset of the undo cache has to
    // be called here.
    WaveEditTest::TearDown();
    fs::remove_all(dir);
  }
};

TEST_F(WaveEditFilesTest, ExportWritesWavFilesThatSoxReads) {
  const auto l = ramp(1000, -16000, 30), r = ramp(1000, 9000, -17);
  struct Case {
    bool stereo;
    int width;  // 0 8 bit, 1 16 bit
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stereo);
    auto doc = c.stereo ? makeDoc(l, &r, 22050) : makeDoc(l, nullptr, 22050);
    const std::string path = (dir / (c.stereo ? "stereo.wav" : "mono.wav")).string();
    messages.clear();
    CWaveExportDlgConf conf;
    conf.m_nSampleWidth = c.width;
    ASSERT_TRUE(waveExport(*doc, path, conf));
    EXPECT_EQ(texts(), std::vector<std::string>{"Export erfolgreich durchgeführt."});
    // No temporary file stays beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.path().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(files, 0);
    // Without soxi only the format checks are skipped; the export, its message and the search for
    // temporary files have been checked by then.
    if (!programAvailable("soxi")) continue;
    auto info = [&](const char* flag) { return runProcess({"soxi", flag, path}).output; };
    EXPECT_EQ(info("-c"), c.stereo ? "2\n" : "1\n");
    EXPECT_EQ(info("-b"), c.width ? "16\n" : "8\n");
    EXPECT_EQ(info("-r"), "22050\n");
    EXPECT_EQ(info("-s"), "1000\n");
  }
  // A folder that does not exist: the writer's error, nothing written.
  auto doc = makeDoc(l);
  messages.clear();
  EXPECT_FALSE(waveExport(*doc, (dir / "fehlt" / "x.wav").string(), CWaveExportDlgConf{}));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text.rfind("Fehler", 0), 0u);
  EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
}

TEST_F(WaveEditFilesTest, MakeSpectrumTakesThePoolOrTheRangeToTheContentCache) {
  CWinApp app;
  // The spectrum document can be created only once a template for it is registered with an
  // application object.
  app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
      [](CDocument*, bool) { return true; }));
  // The options are global, and the dialog hook set below refers to the local rangeFlags, so the
  // saved state is put back at the end.
  const CDocOptions saved = docOptions();
  fs::create_directories(dir / "cache");
  docContentCache().setFolder((dir / "cache").string());
  std::vector<bool> rangeFlags;
  // Takes the place of the dialog: it notes whether only the range was asked for and accepts the
  // request unchanged.
  docOptions().specCreateDialog = [&](CSpecCreateRequest& r) {
    rangeFlags.push_back(r.rangeOnly);
    return true;
  };
  std::vector<float> tone;
  for (int i = 0; i < 16000; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * i / 8000)));
  auto doc = makeDoc(tone);
  doc->m_strSrcName.clear();
  CSpektrumDok* whole = waveMakeSpectrum(*doc, CWaveEditRange{}, false);
  ASSERT_NE(whole, nullptr) << (texts().empty() ? "" : texts()[0]);
  // Samples 0 to 7999 are the first of two seconds, so the spectrum should have about half the
  // length. The tolerance of 0.1 leaves room for analysis windows at the ends.
  CSpektrumDok* part = waveMakeSpectrum(*doc, range(0, 7999), true);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(rangeFlags, (std::vector<bool>{false, true}));
  // Half the samples, about half the spectrum.
  EXPECT_NEAR(double(part->getNumSamples()) / whole->getNumSamples(), 0.5, 0.1);
  // Without a range the range command makes nothing.
  EXPECT_EQ(waveMakeSpectrum(*doc, range(3, 3), true), nullptr);
  docOptions() = saved;
}

}  // namespace
