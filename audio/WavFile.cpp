#include "audio/WavFile.h"

#include "audio/WavePool.h"
#include "framework/BackgrWorkProt.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "platform/SafeSave.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Frames converted between two progress reports: a report per frame would
// cost more than the conversion.
constexpr int64_t kProgressBlock = 4096;

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Chunk walking over a file of known length; every position is checked
// against that length, so a lying size field ends the search, never a read
// beyond the file.
class RiffReader {
 public:
  explicit RiffReader(CDiskFile& file) : m_file(file), m_length(file.getLength()) {}
  uint64_t length() const { return m_length; }

  // Reads up to n bytes at pos; returns the count read.
  size_t readAt(uint64_t pos, void* buf, size_t n) {
    if (pos >= m_length) return 0;
    m_file.seek(pos);
    return m_file.read(buf, n);
  }

  // The first top-level RIFF chunk of the form type; its contents run from
  // *start to *end (end clamped to the file).
  bool findRiff(const char* form, uint64_t* start, uint64_t* end) {
    uint64_t pos = 0;
    uint8_t h[12];
    while (pos + 12 <= m_length && readAt(pos, h, 12) == 12) {
      const uint64_t size = le32(h + 4);
      if (std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, form, 4) == 0) {
        *start = pos + 12;
        *end = std::min(pos + 8 + size, m_length);
        return true;
      }
      pos += 8 + size + (size & 1);
    }
    return false;
  }

  // The first chunk of the id between from and end; *dataPos its contents,
  // *size its size field.
  bool findChunk(const char* id, uint64_t from, uint64_t end, uint64_t* dataPos,
                 uint32_t* size) {
    uint64_t pos = from;
    uint8_t h[8];
    while (pos + 8 <= end && readAt(pos, h, 8) == 8) {
      const uint32_t s = le32(h + 4);
      if (std::memcmp(h, id, 4) == 0) {
        *dataPos = pos + 8;
        *size = s;
        return true;
      }
      pos += 8 + uint64_t(s) + (s & 1);
    }
    return false;
  }

 private:
  CDiskFile& m_file;
  uint64_t m_length;
};

std::string channelMessage(int channels) {
  return fmt::format(
      ": Ungültiges WAV-Format. Anzahl Kanäle der Datei ist {}, muss aber 1 (Mono) oder 2 "
      "(Stereo) sein.",
      channels);
}

std::string bitsMessage(int bits) {
  return fmt::format(
      ": Ungültiges WAV-Format. Bittiefe der Datei ist {}, muss aber 8 oder 16 sein.", bits);
}

}  // namespace

void convertPcmFrames(const uint8_t* bytes, int64_t frameCount, int channels, int bitsPerSample,
                      float* left, float* right) {
  const bool mix = channels == 2 && !right;
  if (bitsPerSample == 8) {
    for (int64_t i = 0; i < frameCount; ++i) {
      const uint8_t* f = bytes + i * channels;
      const int v = mix ? (f[0] + f[1]) / 2 : f[0];
      left[i] = static_cast<float>((v - 128) * 0.0078125);
      if (right) right[i] = static_cast<float>((f[1] - 128) * 0.0078125);
    }
  } else {
    for (int64_t i = 0; i < frameCount; ++i) {
      const uint8_t* f = bytes + i * channels * 2;
      const int a = int16_t(le16(f));
      const int v = mix ? (a + int16_t(le16(f + 2))) / 2 : a;
      left[i] = static_cast<float>(v * 3.0517578125e-5);
      if (right) right[i] = static_cast<float>(int16_t(le16(f + 2)) * 3.0517578125e-5);
    }
  }
}

int loadWaveFile(const std::string& path, int keepStereo, CWavePool** left, CWavePool** right,
                 std::string& error, CBackgrWorkProt* prot) {
  error = "Fehler beim Laden der Datei '" + path + "'";
  *left = nullptr;
  *right = nullptr;

  CDiskFile file;
  if (!file.open(path, CDiskFile::modeRead)) {
    error += ": Kann Datei nicht öffnen.";
    return 0;
  }
  RiffReader riff(file);
  uint64_t riffStart = 0, riffEnd = 0;
  if (!riff.findRiff("WAVE", &riffStart, &riffEnd)) {
    error += ": Datei enthält keine WAV-Daten.";
    return 0;
  }
  uint64_t fmtPos = 0;
  uint32_t fmtSize = 0;
  if (!riff.findChunk("fmt ", riffStart, riffEnd, &fmtPos, &fmtSize)) {
    error += ": Kann Format nicht identifizieren.";
    return 0;
  }
  if (fmtSize < 16) {
    error += ": Ungültiges Format.";
    return 0;
  }
  uint8_t wf[18];
  if (riff.readAt(fmtPos, wf, 18) < 18) {
    error += ": Kann Format nicht lesen.";
    return 0;
  }
  const int formatTag = le16(wf);
  const int channels = le16(wf + 2);
  const uint32_t sampleRate = le32(wf + 4);
  const int blockAlign = le16(wf + 12);
  const int bits = le16(wf + 14);
  if (formatTag != 1) {
    error += ": Ungültiges WAV-Format.";
    return 0;
  }
  if (channels != 1 && channels != 2) {
    error += channelMessage(channels);
    return 0;
  }
  if (bits != 8 && bits != 16) {
    error += bitsMessage(bits);
    return 0;
  }
  const int bytesPerSample = bits / 8;
  // A frame step wider than the block alignment would run past the data; a
  // rate of 0 or beyond int would break every later time computation.
  if (blockAlign < channels * bytesPerSample || sampleRate == 0 || sampleRate > INT_MAX) {
    error += ": Ungültiges WAV-Format.";
    return 0;
  }

  uint64_t dataPos = 0;
  uint32_t dataSize = 0;
  const uint64_t afterFmt = fmtPos + fmtSize + (fmtSize & 1);
  if (!riff.findChunk("data", afterFmt, riffEnd, &dataPos, &dataSize) || dataSize == 0) {
    error += ": Keine Daten enthalten.";
    return 0;
  }
  // The size field is checked against the file before anything is allocated.
  if (dataPos + dataSize > riff.length()) {
    error += ": Kann Daten nicht lesen.";
    return 0;
  }
  // A block alignment beyond the data leaves no frame at all.
  const int64_t frameCount = dataSize / blockAlign;
  if (frameCount == 0) {
    error += ": Keine Daten enthalten.";
    return 0;
  }
  // A pool counts its samples in int.
  if (frameCount > INT_MAX) {
    error += ": Zu viele Samples für einen Wave-Pool.";
    return 0;
  }
  const int stride = channels * bytesPerSample;
  auto leftPool = std::make_unique<CWavePool>();
  std::unique_ptr<CWavePool> rightPool;
  leftPool->setSize(static_cast<int>(frameCount), 1);
  leftPool->setSampleRate(static_cast<int>(sampleRate));
  if (channels == 2 && keepStereo) {
    rightPool = std::make_unique<CWavePool>();
    rightPool->setSize(static_cast<int>(frameCount), 1);
    rightPool->setSampleRate(static_cast<int>(sampleRate));
  }
  float* l = leftPool->getData();
  float* r = rightPool ? rightPool->getData() : nullptr;
  // Block by block through one small buffer: the whole data at once would
  // be as much fresh memory again as the pools.
  std::vector<uint8_t> data(static_cast<size_t>(kProgressBlock * stride));
  for (int64_t i = 0; i < frameCount; i += kProgressBlock) {
    const int64_t n = std::min(kProgressBlock, frameCount - i);
    const size_t bytes = static_cast<size_t>(n * stride);
    if (riff.readAt(dataPos + static_cast<uint64_t>(i * stride), data.data(), bytes) < bytes) {
      error += ": Kann Daten nicht lesen.";
      return 0;
    }
    convertPcmFrames(data.data(), n, channels, bits, l + i, r ? r + i : nullptr);
    if (prot && !prot->setProgress(double(i + n - 1) / double(frameCount))) {
      error = "Aktion abgebrochen.";
      return 0;
    }
  }
  *left = leftPool.release();
  *right = rightPool.release();
  return 1;
}

int saveWavePoolsToWaveFile(const CWavePool* pool0, const CWavePool* pool1,
                            const std::string& path, int use16Bits, std::string& error) {
  if (!pool0) {
    error = "Fehler: Kein Wave-Pool 0 angegeben.";
    return 0;
  }
  if (pool1 && pool1->getSize() != pool0->getSize()) {
    error = "Fehler: Größe von Wave-Pool 0 und 1 sind unterschiedlich.";
    return 0;
  }
  const uint32_t channels = pool1 ? 2 : 1;
  const uint32_t bytesPerSample = use16Bits ? 2 : 1;
  const uint64_t count = static_cast<uint64_t>(std::max(pool0->getSize(), 0));
  const uint64_t dataSize64 = count * channels * bytesPerSample;
  // The RIFF size must fit its 32 bits; checked before the file is emptied.
  if (dataSize64 + 36 > UINT32_MAX) {
    error = "Fehler: Wave-Pool ist zu groß für eine WAV-Datei.";
    return 0;
  }
  const uint32_t dataSize = static_cast<uint32_t>(dataSize64);
  CSafeSave save(path);
  CDiskFile file;
  if (save.open(file) != CSafeSave::ok) {
    error = fmt::format("Fehler: Die Datei '{}' konnte nicht geöffnet werden.", path);
    if (const std::string why = save.openFailureText(); !why.empty()) error += " " + why;
    return 0;
  }
  try {
    CArchive ar(file, CArchive::store);
    const uint32_t rate = static_cast<uint32_t>(pool0->getSampleRate());
    ar.Write("RIFF", 4);
    ar << uint32_t(36 + dataSize);
    ar.Write("WAVEfmt ", 8);
    ar << uint32_t(16) << uint16_t(1) << uint16_t(channels) << rate
       << uint32_t(channels * rate * bytesPerSample) << uint16_t(bytesPerSample * channels)
       << uint16_t(bytesPerSample * 8);
    ar.Write("data", 4);
    ar << dataSize;

    const float* s0 = pool0->getData();
    const float* s1 = pool1 ? pool1->getData() : nullptr;
    uint8_t buf[4096];
    size_t used = 0;
    auto put = [&](float sample) {
      // Bounded before rounding so that wild values keep their sign; the
      // clamps below give the same bytes for anything beyond 1.
      const double x = sample == sample ? std::clamp(double(sample), -2.0, 2.0) : 0.0;
      if (used + 2 > sizeof buf) {
        ar.Write(buf, used);
        used = 0;
      }
      if (use16Bits) {
        const int v = std::clamp(roundToInt(x * 32768.0), -32768, 32767);
        buf[used++] = static_cast<uint8_t>(v & 0xFF);
        buf[used++] = static_cast<uint8_t>((v >> 8) & 0xFF);
      } else {
        buf[used++] = static_cast<uint8_t>(std::clamp(roundToInt(x * 128.0) + 128, 0, 255));
      }
    };
    for (uint64_t i = 0; i < count; ++i) {
      put(s0[i]);
      if (s1) put(s1[i]);
    }
    ar.Write(buf, used);
    file.close();
  } catch (const CArchiveException& ex) {
    file.abandon();
    error = fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden. {}", path, save.failureText(&ex));
    return 0;
  }
  if (!save.commit()) {
    error = fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden. {}", path, save.failureText());
    return 0;
  }
  return 1;
}
