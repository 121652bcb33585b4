/*
 * Checks the compressed-audio reader against sound files whose content is known, because ffmpeg
 * makes them from two generated sine tones. The suite setup writes the source WAV and encodes it
 * into several formats, and the tests then load those files, or cut and damaged copies of them,
 * and look at pitch, length, channels and error text. Fixtures stay in the test output folder and
 * are reused by later runs, so a changed recipe takes effect only once the old file is deleted.
 * Without ffmpeg each test of the suite is skipped.
 */
#include "audio/WMAudioReader.h"

#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/tests/ExternalTool.h"
#include "audio/tests/LoadedPools.h"
#include "framework/BackgrWorkProt.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

#include <unistd.h>

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 2 * kRate;  // the source is two seconds long

float sampleOf(const CWavePool& p, int i) { return p[i]; }

Loaded load(const std::string& path, int keepStereo, CBackgrWorkProt* prot = nullptr) {
  return loadWith(loadWMAudioFile, path, keepStereo, prot);
}

std::string prefix(const std::string& path) { return loadErrorPrefix(path); }

// The frequency from the rising zero crossings of the middle half.
double pitchOf(const CWavePool& p) {
  // Reading only the middle half keeps encoder padding and the fade at both ends out of the
  // measurement. The loop looks at i - 1, so a pool that is not empty needs at least 4 samples.
  const int n = p.getSize();
  double first = -1, last = -1;
  int crossings = 0;
  for (int i = n / 4; i < 3 * n / 4; ++i) {
    const double a = sampleOf(p, i - 1), b = sampleOf(p, i);
    if (a < 0 && b >= 0) {
      // Linear interpolation places the crossing between two samples: a = -0.1 and b = 0.3 give a
      // / (a - b) = 0.25, a quarter of a sample after i - 1. Whole sample positions would be
      // coarser.
      const double t = (i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  // N crossings enclose N - 1 periods: crossings at 100, 200 and 300 give 2 * 44100 / 200 = 441
  // Hz. Fewer than two crossings enclose no period, so silence yields 0 instead of a division by
  // zero.
  return crossings > 1 ? (crossings - 1) * p.getSampleRate() / (last - first) : 0.0;
}

std::unique_ptr<CWavePool> sinePool(double freq, int frames) {
  auto p = std::make_unique<CWavePool>();
  p->setSize(frames, 1);
  p->setSampleRate(kRate);
  for (int i = 0; i < frames; ++i)
    (*p)[i] = float(0.5 * std::sin(2 * std::numbers::pi * freq * i / kRate));
  return p;
}

bool ffmpeg(std::vector<std::string> args, std::string* output = nullptr) {
  // -nostdin keeps ffmpeg from waiting on the terminal, -y overwrites a leftover temporary file
  // without asking, and the log level leaves only errors in the output that a failed test prints.
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"});
  const ProcessResult r = runProcess(args);
  if (output) *output = r.output;
  return r.exitCode == 0;
}

std::string copyPrefix(const std::string& from, size_t bytes, const std::string& name) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> b(std::istreambuf_iterator<char>(in), {});
  // A count beyond the file size copies the whole file, and 0 gives an empty one.
  b.resize(std::min(bytes, b.size()));
  const std::string path = testOutPath(name);
  // The unnamed stream is closed at the end of this statement, so the file is complete when the
  // path is returned.
  std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
  return path;
}

// Fixtures made once from a generated WAV: left 440 Hz, right 660 Hz.
class WMAudioReaderTest : public ::testing::Test {
 protected:
  // Fixtures are made once per build tree; each is written under a name of
  // this process and renamed, so parallel test processes never read half a file.
  static void SetUpTestSuite() {
    // s_ready stays false here, which makes SetUp skip the tests instead of failing them.
    if (!programAvailable("ffmpeg")) return;
    const std::string tmp = "tmp" + std::to_string(getpid()) + "-";
    s_source = testOutPath("source.wav");
    if (!std::filesystem::exists(s_source)) {
      auto l = sinePool(440, kFrames), r = sinePool(660, kFrames);
      std::string error;
      ASSERT_EQ(saveWavePoolsToWaveFile(l.get(), r.get(), testOutPath(tmp + "source.wav"), 1,
                                        error),
                1)
          << error;
      std::filesystem::rename(testOutPath(tmp + "source.wav"), s_source);
    }
    std::string out;
    // The arguments are taken by value because the output path is appended to them. The temporary
    // prefix goes in front of the name, so the extension still tells ffmpeg which container to
    // write. A failed ASSERT leaves only this lambda, before the rename, so a broken file never
    // gets the final name.
    const auto make = [&](const std::string& name, std::vector<std::string> args) {
      if (std::filesystem::exists(testOutPath(name))) return;
      args.push_back(testOutPath(tmp + name));
      ASSERT_TRUE(ffmpeg(args, &out)) << name << ": " << out;
      std::filesystem::rename(testOutPath(tmp + name), testOutPath(name));
    };
    make("stereo.mp3", {"-i", s_source, "-c:a", "libmp3lame"});
    // pan takes the left channel instead of mixing both, so the 660 Hz tone is absent and the zero
    // crossings give a clean 440 Hz.
    make("mono.mp3", {"-i", s_source, "-af", "pan=mono|c0=FL", "-ar", "22050", "-c:a",
                      "libmp3lame"});
    make("stereo.wma", {"-i", s_source, "-c:a", "wmav2"});
    // The picture comes from the first input and the sound from the second, so the reader has to
    // find the audio stream beside a video stream.
    make("movie.wmv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-i",
                       s_source, "-c:v", "wmv2", "-c:a", "wmav2"});
    make("silent-movie.wmv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                              "-c:v", "wmv2", "-an"});
    // Two sound tracks: a mono 1000 Hz tone first, then the source.
    make("two-tracks.wma", {"-f", "lavfi", "-i",
                            "sine=frequency=1000:sample_rate=44100:duration=2", "-i", s_source,
                            "-map", "0:a", "-map", "1:a", "-c:a", "wmav2"});
    // A length of 0 gives a file that declares an audio stream but holds no sound.
    make("nothing.wma", {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0",
                         "-c:a", "wmav2"});
    // The tone is mono and is spread to six channels by -ac, so both sides of a stereo downmix
    // must carry 440 Hz.
    make("surround.ac3", {"-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "6",
                          "-c:a", "ac3"});
    s_ready = true;
  }

  void SetUp() override {
    if (!s_ready) GTEST_SKIP() << "ffmpeg is not installed";
  }

  static inline std::string s_source;
  static inline bool s_ready = false;
};

}  // namespace

TEST_F(WMAudioReaderTest, DecodesPitchAndLengthOfEachFormat) {
  const struct {
    const char* file;
    int rate;
    bool stereo;
    double pitch;  // of the left or only channel
  } cases[] = {
      {"stereo.mp3", kRate, true, 440},
      {"mono.mp3", kRate / 2, false, 440},  // the left channel alone, at half the rate
      {"stereo.wma", kRate, true, 440},
      {"movie.wmv", kRate, true, 440},
      {"two-tracks.wma", kRate, false, 1000},  // the first track is read
  };
  for (const auto& c : cases) {
    const Loaded r = load(testOutPath(c.file), 1);
    ASSERT_EQ(r.result, 1) << c.file << ": " << r.error;
    EXPECT_EQ(r.left->getSampleRate(), c.rate) << c.file;
    // Two seconds; encoders pad to whole frames and the decoder may trim.
    EXPECT_GE(r.left->getSize(), 2 * c.rate - 2048) << c.file;
    // At 44100 Hz the accepted range is 86152 to 92296 frames, at 22050 Hz 42052 to 48196.
    EXPECT_LE(r.left->getSize(), 2 * c.rate + 4096) << c.file;
    // Half a hertz is narrow enough to expose swapped channels (660 instead of 440) or a wrong
    // sample rate, which would scale the pitch.
    EXPECT_NEAR(pitchOf(*r.left), c.pitch, 0.5) << c.file;
    // This must be an ASSERT: the lines below dereference the right pool.
    ASSERT_EQ(r.right != nullptr, c.stereo) << c.file;
    if (c.stereo) {
      EXPECT_NEAR(pitchOf(*r.right), 660.0, 0.5) << c.file;
      EXPECT_EQ(r.right->getSize(), r.left->getSize());
      EXPECT_EQ(r.right->getSampleRate(), c.rate);
    }
  }
}

TEST_F(WMAudioReaderTest, WithoutKeepStereoGivesTheChannelMeans) {
  const std::string path = testOutPath("stereo.wma");
  const Loaded both = load(path, 1);
  const Loaded mixed = load(path, 0);
  ASSERT_EQ(both.result, 1) << both.error;
  ASSERT_EQ(mixed.result, 1) << mixed.error;
  EXPECT_EQ(mixed.right, nullptr);
  // The loop indexes all three pools with one counter, so the sizes have to agree before it
  // starts.
  ASSERT_EQ(mixed.left->getSize(), both.left->getSize());
  for (int i = 0; i < mixed.left->getSize(); ++i) {
    const double mean = (sampleOf(*both.left, i) + sampleOf(*both.right, i)) / 2;
    // One 16-bit step of tolerance leaves the rounding open: channel values of -3 and 0 have the
    // mean -1.5, and both -1 and -2 pass.
    ASSERT_NEAR(sampleOf(*mixed.left, i), mean, 1.0 / 32768 + 1e-9) << i;
  }
}

TEST_F(WMAudioReaderTest, MixesSurroundDownToStereo) {
  const Loaded r = load(testOutPath("surround.ac3"), 1);
  ASSERT_EQ(r.result, 1) << r.error;
  ASSERT_NE(r.right, nullptr);
  EXPECT_NEAR(pitchOf(*r.left), 440.0, 0.5);
  EXPECT_NEAR(pitchOf(*r.right), 440.0, 0.5);
  EXPECT_GE(r.left->getSize(), kFrames - 2048);
  EXPECT_LE(r.left->getSize(), kFrames + 4096);
}

// An ASF file cut inside its first data packet: it opens with a duration
// estimated from its size, but no whole packet of sound follows.
std::string headerOnlyWma() {
  const std::string whole = testOutPath("stereo.wma");
  std::ifstream in(whole, std::ios::binary);
  unsigned char size[8] = {};
  // An ASF file starts with a 16-byte object id, followed by the size of the header object as a
  // 64-bit little-endian number.
  in.seekg(16);
  in.read(reinterpret_cast<char*>(size), 8);
  uint64_t headerSize = 0;
  // Going from the highest byte down builds the value independently of the host's byte order:
  // 0x34, 0x12 and six zeros give 0x1234.
  for (int i = 7; i >= 0; --i) headerSize = headerSize << 8 | size[i];
  // The data object that follows the header has 50 bytes of its own before the first packet, so
  // the copy ends 100 bytes into that packet.
  return copyPrefix(whole, size_t(headerSize) + 50 + 100, "header-only.wma");
}

TEST_F(WMAudioReaderTest, RefusesFilesWithoutSound) {
  const std::string text = testOutPath("letter.mp3");
  std::ofstream(text) << "Sehr geehrte Damen und Herren,\nanbei die Noten.\n";
  // The fixed seed gives the same noise on each run, so the outcome cannot change by chance.
  seedRandom(7);
  std::string noise(20000, '\0');
  for (char& ch : noise) ch = char(int(random01() * 256));
  const std::string garbage = testOutPath("garbage.wma");
  std::ofstream(garbage, std::ios::binary) << noise;
  const std::string empty = copyPrefix(s_source, 0, "empty.mp3");

  // The reasons differ by the stage that fails: the file cannot be reached, is not recognised as
  // media, has no audio stream, has no usable duration, or yields no samples.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {testOutPath("silent-movie.wmv"), ": Datei enthält keine Audiodaten."},
      {text, ": Fehler beim Öffnen."},
      {garbage, ": Fehler beim Öffnen."},
      {empty, ": Fehler beim Öffnen."},
      {testOutPath("nothing.wma"), ": Kann Abspiellänge nicht ermitteln."},
      {headerOnlyWma(), ": Kein Inhalt vorhanden."},
      {testOutPath("no-such-file.mp3"), ": Direkter Fehler beim Öffnen."},
  };
  for (const auto& c : cases) {
    const Loaded r = load(c.path, 1);
    EXPECT_EQ(r.result, 0) << c.path;
    EXPECT_EQ(r.error, prefix(c.path) + c.reason);
    // A refused load hands out no pools, so a caller has nothing to free.
    EXPECT_EQ(r.left, nullptr) << c.path;
    EXPECT_EQ(r.right, nullptr) << c.path;
  }
}

// Cut files keep what they hold or are refused; nothing crashes.
TEST_F(WMAudioReaderTest, SurvivesTruncatedFiles) {
  for (const char* file : {"stereo.mp3", "stereo.wma", "movie.wmv"}) {
    const std::string whole = testOutPath(file);
    const size_t size = std::filesystem::file_size(whole);
    // The fixed lengths cut near the start of the file, the others in the middle of the sound and
    // just one byte before the end.
    for (size_t n : {size_t(4), size_t(64), size_t(700), size / 3, size / 2, size - 1}) {
      const std::string path = copyPrefix(whole, n, std::string("cut-") + file);
      const Loaded r = load(path, 1);
      if (r.result == 1) {
        EXPECT_LE(r.left->getSize(), kFrames + 4096) << file << " " << n;
      } else {
        // rfind with position 0 tests whether the error starts with the prefix. The reason after
        // it is left open because it depends on where the cut falls.
        EXPECT_EQ(r.error.rfind(prefix(path), 0), 0u) << r.error;
        EXPECT_EQ(r.left, nullptr);
      }
    }
  }
}

// What no pool can hold is refused as the WAV reader refuses it, before it
// fills the memory; a small limit stands in for the pool's INT_MAX frames.
TEST_F(WMAudioReaderTest, RefusesMoreFramesThanAPoolHolds) {
  // A WAV under another name: read by this reader, exactly kFrames long.
  const std::string wavNamedMp3 = testOutPath("wav-named.mp3");
  // A copy left by an earlier run would otherwise make copy_file throw.
  std::filesystem::copy_file(s_source, wavNamedMp3, std::filesystem::copy_options::overwrite_existing);
  const std::string tooMany = ": Zu viele Samples für einen Wave-Pool.";
  const struct {
    std::string path;
    // The limit is inclusive: 88200 frames pass with a limit of 88200 and are refused with 88199.
    int64_t limit;
    std::string reason;  // empty: read
  } cases[] = {
      {wavNamedMp3, kFrames, ""},
      {wavNamedMp3, kFrames - 1, tooMany},
      {testOutPath("stereo.mp3"), kFrames / 2, tooMany},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
    Loaded r;
    CWavePool* l = nullptr;
    CWavePool* rr = nullptr;
    r.result = loadWMAudioFileLimited(c.path, 1, &l, &rr, r.error, nullptr, c.limit);
    // The raw pointers go to their owners directly after the call, so an ASSERT that leaves the
    // test early does not leak them.
    r.left.reset(l);
    r.right.reset(rr);
    if (c.reason.empty()) {
      ASSERT_EQ(r.result, 1) << r.error;
      EXPECT_LE(r.left->getSize(), c.limit);
    } else {
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.error, prefix(c.path) + c.reason);
      EXPECT_EQ(r.left, nullptr);
      EXPECT_EQ(r.right, nullptr);
    }
  }
  // Without a limit of its own the reader takes the pool's.
  const Loaded whole = load(wavNamedMp3, 1);
  ASSERT_EQ(whole.result, 1) << whole.error;
  EXPECT_EQ(whole.left->getSize(), kFrames);
}

TEST_F(WMAudioReaderTest, CancelLeavesNoPools) {
  CBackgrWorkProt prot;
  // The stop is requested before the load starts, so the result does not depend on timing.
  prot.requestStop();
  const Loaded r = load(testOutPath("stereo.mp3"), 1, &prot);
  EXPECT_EQ(r.result, 0);
  // Unlike the other errors this text carries no path prefix.
  EXPECT_EQ(r.error, "Aktion abgebrochen.");
  EXPECT_EQ(r.left, nullptr);
  EXPECT_EQ(r.right, nullptr);
}

TEST_F(WMAudioReaderTest, ReportsProgressAgainstTheDuration) {
  std::vector<int> percents;
  const Loaded r = loadWithProgress(loadWMAudioFile, testOutPath("stereo.mp3"), 1, percents);
  ASSERT_EQ(r.result, 1) << r.error;
  ASSERT_GT(percents.size(), 10u);
  // Equal neighbours count as sorted, so a repeated percentage is allowed but a step back is not.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // The end is not fixed at 100, since the decoded length need not match the stated duration
  // exactly.
  EXPECT_GE(percents.back(), 95);
}
