/*
 * Tests reading and writing of WAV files at the level of single bytes. For the reader, small
 * helpers assemble RIFF files in memory, valid or with one deliberate defect, which are written to
 * the test folder, loaded, and compared by samples or by exact error text. For the writer, pools
 * with chosen values are saved and the file is compared with expected bytes, then read back and,
 * if soxi is installed, described by that independent tool. Tests reuse file names between their
 * cases, so each file must be loaded before the next one is written.
 */
#include "audio/WavFile.h"

#include "audio/WavePool.h"
#include "audio/tests/ExternalTool.h"
#include "audio/tests/LoadedPools.h"
#include "framework/BackgrWorkProt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

float sampleOf(const CWavePool& p, int i) { return p[i]; }

std::unique_ptr<CWavePool> makePool(const std::vector<float>& samples, int rate) {
  auto p = std::make_unique<CWavePool>();
  p->setSize(static_cast<int>(samples.size()), 1);
  p->setSampleRate(rate);
  for (size_t i = 0; i < samples.size(); ++i) (*p)[i] = samples[i];
  return p;
}

// Low byte first, as RIFF demands: 0x1234 becomes 0x34, 0x12. Bits above the sixteenth are
// dropped.
void put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Reads exactly four characters, so a short id needs its trailing blank, as in "fmt ".
void putTag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}
// The size field is passed separately from the body, so a test can write a chunk that lies about
// its length. The pad byte follows the real body length and is not counted in the field: a 3-byte
// body takes 4 + 4 + 3 + 1 = 12 bytes.
void putChunk(Bytes& b, const char* id, const Bytes& body, uint32_t sizeField) {
  putTag(b, id);
  put32(b, sizeField);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
void putChunk(Bytes& b, const char* id, const Bytes& body) {
  putChunk(b, id, body, uint32_t(body.size()));
}

struct Format {
  unsigned tag = 1, channels = 1;
  uint32_t rate = 8000;
  // The mark is -1 and not 0 because 0 is itself a value under test.
  int blockAlign = -1;  // -1: channels * bytes per sample
  unsigned bits = 16;
  // Length of the format chunk body: 18 includes the empty extension field, 16 ends after the bit
  // depth.
  size_t size = 18;
};

Bytes fmtBody(const Format& f) {
  Bytes b;
  // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes per frame.
  const unsigned align = f.blockAlign >= 0 ? unsigned(f.blockAlign) : f.channels * f.bits / 8;
  put16(b, f.tag);
  put16(b, f.channels);
  put32(b, f.rate);
  put32(b, f.rate * align);
  put16(b, align);
  put16(b, f.bits);
  put16(b, 0);
  // The fields above fill 18 bytes. A smaller size cuts them from the end: 16 drops the extension
  // length, 15 also drops the high byte of the bit depth.
  b.resize(f.size);
  return b;
}

// RIFF "WAVE" around the given chunks.
Bytes riffWave(const Bytes& chunks) {
  Bytes b;
  putTag(b, "RIFF");
  // The RIFF size counts the form tag and the chunks but not the 8 bytes of tag and size before
  // it, so 40 bytes of chunks give a field of 44 in a file of 52.
  put32(b, uint32_t(4 + chunks.size()));
  putTag(b, "WAVE");
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

Bytes wavFile(const Format& f, const Bytes& data) {
  Bytes chunks;
  putChunk(chunks, "fmt ", fmtBody(f));
  putChunk(chunks, "data", data);
  return riffWave(chunks);
}

std::string writeBytes(const std::string& name, const Bytes& b) {
  const std::string path = testOutPath(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              std::streamsize(b.size()));
  return path;
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Loaded load(const std::string& path, int keepStereo, CBackgrWorkProt* prot = nullptr) {
  return loadWith(loadWaveFile, path, keepStereo, prot);
}

std::string prefix(const std::string& path) { return loadErrorPrefix(path); }

std::vector<float> samplesOf(const CWavePool* p) {
  std::vector<float> v;
  // A missing pool gives an empty vector, which lets the tests compare an absent right channel
  // with an empty list.
  if (p)
    for (int i = 0; i < p->getSize(); ++i) v.push_back(sampleOf(*p, i));
  return v;
}

}  // namespace

TEST(WavFileRead, ConvertsSamplesOfEveryLayout) {
  // Expected values are exact: 16-bit samples are divided by 32768, so 0x7FFF gives
  // 0.999969482421875, and 8-bit samples are unsigned around 128, so 255 gives 127 / 128 =
  // 0.9921875. Floats hold these fractions without rounding, which is why the vectors can be
  // compared for equality.
  const struct {
    const char* name;
    unsigned channels, bits;
    Bytes data;
    int keepStereo;
    std::vector<float> left, right;  // right empty: no right pool
  } cases[] = {
      {"16 mono", 1, 16, {0x00, 0x80, 0xFF, 0x7F, 0, 0, 0x00, 0x40}, 1,
       {-1.0f, 0.999969482421875f, 0.0f, 0.5f}, {}},
      {"8 mono", 1, 8, {0, 255, 128, 192}, 1, {-1.0f, 0.9921875f, 0.0f, 0.5f}, {}},
      {"16 stereo kept", 2, 16, {0xFD, 0xFF, 0, 0, 0x00, 0x80, 0xFF, 0x7F}, 1,
       {-3 / 32768.0f, -1.0f}, {0.0f, 0.999969482421875f}},
      // (-3 + 0) / 2 truncates toward zero to -1; (-32768 + 32767) / 2 to 0.
      {"16 stereo mixed", 2, 16, {0xFD, 0xFF, 0, 0, 0x00, 0x80, 0xFF, 0x7F}, 0,
       {-1 / 32768.0f, 0.0f}, {}},
      {"8 stereo kept", 2, 8, {0, 1, 255, 128}, 1, {-1.0f, 0.9921875f}, {-0.9921875f, 0.0f}},
      // (0 + 1) / 2 rounds down to 0; (255 + 128) / 2 to 191.
      {"8 stereo mixed", 2, 8, {0, 1, 255, 128}, 0, {-1.0f, 63 / 128.0f}, {}},
      {"mono ignores keep-stereo", 1, 8, {128}, 1, {0.0f}, {}},
  };
  for (const auto& c : cases) {
    Format f;
    f.channels = c.channels;
    f.bits = c.bits;
    // Differs from the default of Format, so the check below shows that the rate comes from the
    // file.
    f.rate = 22050;
    const std::string path = writeBytes("layout.wav", wavFile(f, c.data));
    const Loaded r = load(path, c.keepStereo);
    ASSERT_EQ(r.result, 1) << c.name << ": " << r.error;
    EXPECT_EQ(r.left->getSampleRate(), 22050) << c.name;
    EXPECT_EQ(samplesOf(r.left.get()), c.left) << c.name;
    EXPECT_EQ(samplesOf(r.right.get()), c.right) << c.name;
    if (!c.right.empty()) {
      EXPECT_EQ(r.right->getSampleRate(), 22050) << c.name;
    }
  }
}

TEST(WavFileRead, AcceptsUsualVariations) {
  // A 16-byte format chunk, an odd-sized chunk to skip (with its pad byte)
  // and a data chunk whose last byte is half a sample.
  Format f;
  f.size = 16;
  Bytes chunks;
  putChunk(chunks, "fmt ", fmtBody(f));
  // Three bytes plus the pad byte: a reader that skipped only three would look for the next chunk
  // one byte too early.
  putChunk(chunks, "LIST", Bytes{'a', 'b', 'c'});
  // Seven bytes hold three samples, 0x4000, 0xC000 and 0, that is 0.5, -0.5 and 0. The last byte,
  // 0x11, must not become a fourth.
  putChunk(chunks, "data", Bytes{0, 0x40, 0, 0xC0, 0, 0, 0x11});
  const std::string path = writeBytes("variations.wav", riffWave(chunks));
  const Loaded r = load(path, 0);
  ASSERT_EQ(r.result, 1) << r.error;
  EXPECT_EQ(samplesOf(r.left.get()), (std::vector<float>{0.5f, -0.5f, 0.0f}));
  EXPECT_EQ(r.right, nullptr);
}

TEST(WavFileRead, RefusesBadFilesWithTheirReason) {
  // 8-bit mono makes each data byte one frame, so the four bytes are four frames unless a case
  // changes the format.
  Format mono8;
  mono8.bits = 8;
  const Bytes data = {1, 2, 3, 4};
  Bytes noFmt, fmt15, dataFirst, emptyData, oversized, formatAtEnd;
  putChunk(noFmt, "data", data);
  {
    Format f = mono8;
    f.size = 15;
    putChunk(fmt15, "fmt ", fmtBody(f));
    putChunk(fmt15, "data", data);
  }
  putChunk(dataFirst, "data", data);
  putChunk(dataFirst, "fmt ", fmtBody(mono8));
  putChunk(emptyData, "fmt ", fmtBody(mono8));
  putChunk(emptyData, "data", {});
  putChunk(oversized, "fmt ", fmtBody(mono8));
  // The size field claims almost 4 GiB while only four bytes follow.
  putChunk(oversized, "data", data, 0xFFFFFFF0u);
  {
    Format f = mono8;
    f.size = 16;
    putChunk(formatAtEnd, "fmt ", fmtBody(f));  // 16 bytes and nothing behind
  }
  // Starts from a valid file and lets the case change single fields, so the error can be traced to
  // that change. The block alignment and byte rate follow the changed fields unless the case sets
  // blockAlign itself.
  auto withFormat = [&](auto change) {
    Format f = mono8;
    change(f);
    return wavFile(f, data);
  };
  const std::string badWav = ": Ungültiges WAV-Format.";
  // Where one defect could be reported in several ways, the table fixes the wording. An alignment
  // of 8 with four data bytes gives no whole frame and counts as no data, while an alignment of 3
  // is too small for 16-bit stereo, which needs 4, and counts as a bad format.
  const struct {
    const char* name;
    Bytes file;
    std::string reason;
  } cases[] = {
      {"empty file", {}, ": Datei enthält keine WAV-Daten."},
      {"garbage", Bytes(100, 0x5A), ": Datei enthält keine WAV-Daten."},
      {"other RIFF form", [] { Bytes b; putTag(b, "RIFF"); put32(b, 4); putTag(b, "AVI ");
                               return b; }(), ": Datei enthält keine WAV-Daten."},
      {"no format chunk", riffWave(noFmt), ": Kann Format nicht identifizieren."},
      {"format chunk of 15 bytes", riffWave(fmt15), ": Ungültiges Format."},
      {"format at the end of the file", riffWave(formatAtEnd), ": Kann Format nicht lesen."},
      {"format tag 3", withFormat([](Format& f) { f.tag = 3; }), badWav},
      {"three channels", withFormat([](Format& f) { f.channels = 3; }),
       ": Ungültiges WAV-Format. Anzahl Kanäle der Datei ist 3, muss aber 1 (Mono) oder 2 "
       "(Stereo) sein."},
      {"no channels", withFormat([](Format& f) { f.channels = 0; }),
       ": Ungültiges WAV-Format. Anzahl Kanäle der Datei ist 0, muss aber 1 (Mono) oder 2 "
       "(Stereo) sein."},
      {"24 bits", withFormat([](Format& f) { f.bits = 24; }),
       ": Ungültiges WAV-Format. Bittiefe der Datei ist 24, muss aber 8 oder 16 sein."},
      {"block alignment 0", withFormat([](Format& f) { f.blockAlign = 0; }), badWav},
      {"block alignment too small",
       withFormat([](Format& f) { f.bits = 16; f.channels = 2; f.blockAlign = 3; }), badWav},
      {"sample rate 0", withFormat([](Format& f) { f.rate = 0; }), badWav},
      {"data before format", riffWave(dataFirst), ": Keine Daten enthalten."},
      {"empty data chunk", riffWave(emptyData), ": Keine Daten enthalten."},
      {"data larger than the file", riffWave(oversized), ": Kann Daten nicht lesen."},
      {"block alignment beyond the data",
       withFormat([](Format& f) { f.blockAlign = 8; }), ": Keine Daten enthalten."},
  };
  for (const auto& c : cases) {
    const std::string path = writeBytes("bad.wav", c.file);
    const Loaded r = load(path, 1);
    EXPECT_EQ(r.result, 0) << c.name;
    // Comparing the whole text also fixes the numbers in it, such as the channel count or bit
    // depth found in the file.
    EXPECT_EQ(r.error, prefix(path) + c.reason) << c.name;
    EXPECT_EQ(r.left, nullptr) << c.name;
    EXPECT_EQ(r.right, nullptr) << c.name;
  }
  const std::string missing = testOutPath("no-such-file.wav");
  const Loaded r = load(missing, 1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, prefix(missing) + ": Kann Datei nicht öffnen.");
}

// More frames than a pool counts: an 8-bit mono header whose data chunk
// claims 0x80000010 bytes, the file extended sparsely to hold them. Refused
// before anything is read or allocated.
TEST(WavFileRead, RefusesMoreFramesThanAPoolHolds) {
  const Bytes header = {0x52, 0x49, 0x46, 0x46, 0x34, 0x00, 0x00, 0x80, 0x57, 0x41, 0x56, 0x45,
                        0x66, 0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                        0x40, 0x1f, 0x00, 0x00, 0x40, 0x1f, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,
                        0x64, 0x61, 0x74, 0x61, 0x10, 0x00, 0x00, 0x80};
  const std::string path = writeBytes("huge-sparse.wav", header);
  // 44 header bytes plus 0x80000010 (2147483664) data bytes make 2147483708, so the size claimed
  // in the header is true and only the frame count, 17 above INT_MAX, is left as a reason to
  // refuse.
  std::filesystem::resize_file(path, 2147483708u);
  const Loaded r = load(path, 1);
  // Removed before the checks, so the huge file does not stay behind whatever they find.
  std::filesystem::remove(path);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, prefix(path) + ": Zu viele Samples für einen Wave-Pool.");
  EXPECT_EQ(r.left, nullptr);
}

// Every cut of a valid file is refused or read within its bytes.
TEST(WavFileRead, SurvivesEveryTruncation) {
  Format f;
  f.channels = 2;
  Bytes chunks;
  putChunk(chunks, "fmt ", fmtBody(f));
  // The odd length puts a pad byte into the file, so one of the cuts falls just before it.
  putChunk(chunks, "LIST", Bytes(9, 'x'));
  putChunk(chunks, "data", Bytes(40, 0x33));
  const Bytes whole = riffWave(chunks);
  // The file has 12 + 26 + 18 + 48 = 104 bytes. Even the longest cut, 103 bytes, must be refused,
  // because the data chunk still claims 40 bytes and only 39 are there.
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::string path =
        writeBytes("cut.wav", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
    const Loaded r = load(path, 1);
    EXPECT_EQ(r.result, 0) << n;
    EXPECT_EQ(r.left, nullptr) << n;
  }
  // The uncut file must load, which proves that the refusals above come from the cuts and not from
  // the file itself.
  EXPECT_EQ(load(writeBytes("cut.wav", whole), 1).result, 1);
}

TEST(WavFileRead, CancelLeavesNoPools) {
  Format f;
  const std::string path = writeBytes("cancel.wav", wavFile(f, Bytes(20000, 0x10)));
  CBackgrWorkProt prot;
  // Requested before the load, so the reader meets the stop at its first check and not at some
  // moment that varies.
  prot.requestStop();
  const Loaded r = load(path, 1, &prot);
  EXPECT_EQ(r.result, 0);
  // Cancelling is reported without the path prefix that the other load errors carry.
  EXPECT_EQ(r.error, "Aktion abgebrochen.");
  EXPECT_EQ(r.left, nullptr);
  EXPECT_EQ(r.right, nullptr);
}

TEST(WavFileRead, ReportsProgressToTheEnd) {
  Format f;
  const std::string path = writeBytes("progress.wav", wavFile(f, Bytes(100000, 0x10)));
  std::vector<int> percents;
  const Loaded r = loadWithProgress(loadWaveFile, path, 1, percents);
  ASSERT_EQ(r.result, 1) << r.error;
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // The data length is known from the chunk, so the last report must be exactly 100.
  EXPECT_EQ(percents.back(), 100);
}

TEST(WavFileWrite, GoldenBytesOfAStereo8BitFile) {
  auto p0 = makePool({1.0f, -1.0f, 0.5f, 0.0f, 2.0f}, 11025);
  // The second pool has another rate on purpose: the file must carry 11025 (0x2B11), the rate of
  // the first pool, and the difference is no reason to refuse.
  auto p1 = makePool({-0.5f, -2.0f, 0.25f, 0.00390625f, -0.00390625f}, 8000);
  const std::string path = testOutPath("golden8.wav");
  std::string error;
  // The 0 before the error argument selects 8-bit samples. They are stored as value * 128 + 128
  // and clamped to 0..255: 0.5 gives 192, while 1.0 would give 256 and becomes 255, and -2.0
  // becomes 0.
  ASSERT_EQ(saveWavePoolsToWaveFile(p0.get(), p1.get(), path, 0, error), 1) << error;
  // 0.00390625 * 128 = 0.5 rounds away from zero: 129 and 127.
  const Bytes expected = {'R', 'I', 'F', 'F', 46, 0, 0, 0, 'W', 'A', 'V', 'E',
                          'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                          0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 8, 0,
                          'd', 'a', 't', 'a', 10, 0, 0, 0,
                          255, 64, 0, 0, 192, 160, 128, 129, 255, 127};
  EXPECT_EQ(readBytes(path), expected);
}

TEST(WavFileWrite, GoldenBytesOfA16BitMonoFile) {
  // 1.0 would be 32768 and is clamped to 0x7FFF, -1.5 is clamped to 0x8000, and 1 / 65536 scales
  // to 0.5, which rounds away from zero to 1.
  auto p0 = makePool({1.0f, -1.0f, 0.5f, -1.5f, 1.0f / 65536}, 44100);
  const std::string path = testOutPath("golden16.wav");
  std::string error;
  ASSERT_EQ(saveWavePoolsToWaveFile(p0.get(), nullptr, path, 1, error), 1) << error;
  // The size field 46 is 36 header bytes after it plus 10 data bytes. The byte rate 0x00015888 is
  // 44100 * 2 = 88200.
  const Bytes expected = {'R', 'I', 'F', 'F', 46, 0, 0, 0, 'W', 'A', 'V', 'E',
                          'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                          0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0,
                          'd', 'a', 't', 'a', 10, 0, 0, 0,
                          0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40, 0x00, 0x80, 0x01, 0x00};
  EXPECT_EQ(readBytes(path), expected);
}

TEST(WavFileWrite, EmptyPoolWritesTheHeaderAlone) {
  auto p0 = makePool({}, 8000);
  const std::string path = testOutPath("empty.wav");
  std::string error;
  ASSERT_EQ(saveWavePoolsToWaveFile(p0.get(), nullptr, path, 1, error), 1) << error;
  const Bytes b = readBytes(path);
  ASSERT_EQ(b.size(), 44u);
  // With no samples the RIFF size is 36, the rest of the header, and the data size in the last
  // four bytes is 0.
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{36, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin() + 40, b.end()), (Bytes{0, 0, 0, 0}));
}

TEST(WavFileWrite, RefusesWithItsReasons) {
  auto p0 = makePool({0.0f, 0.0f}, 8000);
  auto p1 = makePool({0.0f}, 8000);
  std::string error;
  // A second pool does not stand in for a missing first one.
  EXPECT_EQ(saveWavePoolsToWaveFile(nullptr, p1.get(), testOutPath("x.wav"), 1, error), 0);
  EXPECT_EQ(error, "Fehler: Kein Wave-Pool 0 angegeben.");
  // Two frames against one: the channels are interleaved frame by frame, so both pools need the
  // same length.
  EXPECT_EQ(saveWavePoolsToWaveFile(p0.get(), p1.get(), testOutPath("x.wav"), 1, error), 0);
  EXPECT_EQ(error, "Fehler: Größe von Wave-Pool 0 und 1 sind unterschiedlich.");
  const std::string bad = testOutPath("no-such-folder/x.wav");
  EXPECT_EQ(saveWavePoolsToWaveFile(p0.get(), nullptr, bad, 1, error), 0);
  EXPECT_EQ(error, "Fehler: Die Datei '" + bad + "' konnte nicht geöffnet werden. Der Ordner ist nicht vorhanden.");
}

// Written files read back with the same samples (after quantisation), and
// sox sees their rate, channels and bits.
TEST(WavFileWrite, RoundTripsAndIsReadBySox) {
  const bool haveSoxi = programAvailable("soxi");
  std::vector<float> a, b;
  for (int i = 0; i < 1000; ++i) {
    // Both amplitudes stay well below 1, so no sample is clamped. A clamped 1.0 would come back a
    // whole step too low and break the half-step tolerance below.
    a.push_back(float(0.8 * std::sin(i * 0.05)));
    b.push_back(float(-0.6 * std::cos(i * 0.07)));
  }
  for (int bits : {8, 16}) {
    for (int channels : {1, 2}) {
      auto p0 = makePool(a, 32000);
      auto p1 = makePool(b, 32000);
      const std::string path =
          testOutPath("roundtrip-" + std::to_string(bits) + "-" + std::to_string(channels) +
                      ".wav");
      std::string error;
      ASSERT_EQ(saveWavePoolsToWaveFile(p0.get(), channels == 2 ? p1.get() : nullptr, path,
                                        bits == 16, error),
                1)
          << error;
      const Loaded r = load(path, 1);
      ASSERT_EQ(r.result, 1) << r.error;
      ASSERT_EQ(r.left->getSize(), 1000);
      EXPECT_EQ(r.left->getSampleRate(), 32000);
      ASSERT_EQ(r.right != nullptr, channels == 2);
      // Rounding to the nearest code is off by at most half a step, 1 / 256 for 8 bits and 1 /
      // 65536 for 16 bits. The added 1e-9 covers floating-point error.
      const double step = bits == 16 ? 1.0 / 32768 : 1.0 / 128;
      for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(sampleOf(*r.left, i), a[i], step / 2 + 1e-9) << bits << " " << i;
        if (r.right) {
          ASSERT_NEAR(sampleOf(*r.right, i), b[i], step / 2 + 1e-9);
        }
      }
      if (!haveSoxi) continue;
      // The lambda returns a value, so it can only use EXPECT: ASSERT needs a function returning
      // void.
      auto info = [&](const char* flag) {
        const ProcessResult t = runProcess({"soxi", flag, path});
        EXPECT_EQ(t.exitCode, 0) << t.output;
        return t.output;
      };
      EXPECT_EQ(info("-r"), "32000\n");
      EXPECT_EQ(info("-c"), std::to_string(channels) + "\n");
      EXPECT_EQ(info("-b"), std::to_string(bits) + "\n");
      // soxi counts samples per channel, so the stereo file also gives 1000. Its output ends with
      // a newline, which the expected strings include.
      EXPECT_EQ(info("-s"), "1000\n");
    }
  }
  // Placed after the loops, so the round trip is checked even without soxi and only then is the
  // test marked as skipped.
  if (!haveSoxi) GTEST_SKIP() << "soxi is not installed; only the round trip was checked";
}
