/*
 * Assembles a Standard MIDI File in memory and then stores it in one go. Each add method of a
 * track appends a delta time and one or more complete events, so the order of the calls is the
 * order in the file. CMidiFile::encode puts the header in front and wraps each track's bytes in a
 * chunk; write checks the track count, encodes and commits the file last. The tracks are read only
 * at that point and must live until then.
 */
#include "audio/MidiFile.h"

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "platform/SafeSave.h"
#include "platform/CodePage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

int clampInt(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// Most significant byte first, as the format demands whatever the machine's byte order: 96 in 2
// bytes gives 00 60.
void putBigEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

void CMidiFileTrack::writeVarLen(uint32_t value) {
  // Five groups of 7 bits are enough for 32 bits. They are gathered lowest first and written in
  // reverse: 500 splits into 0x74 and 3 and is written as 83 74. The loop runs at least once, so 0
  // still produces a byte.
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) put(static_cast<uint8_t>(groups[--n] | 0x80));
  put(groups[0]);
}

void CMidiFileTrack::writeDeltaTime(int tick) {
  if (tick >= m_lastTick) {
    writeVarLen(static_cast<uint32_t>(static_cast<int64_t>(tick) - m_lastTick));
    m_lastTick = tick;
  } else {
    // m_lastTick stays where it is, so later deltas still count from the latest tick: ticks 96,
    // 48, 120 give the deltas 96, 0, 24.
    writeVarLen(0);
  }
}

void CMidiFileTrack::addTrackName(int tick, const std::string& text) {
  // Converted first, because the length written below counts the bytes of the code page text, not
  // those of the UTF-8 text.
  const std::string bytes = cp1252::fromUtf8(text);
  writeDeltaTime(tick);
  put(0xFF);
  put(0x03);
  writeVarLen(static_cast<uint32_t>(bytes.size()));
  for (char c : bytes) put(static_cast<uint8_t>(c));
}

void CMidiFileTrack::addTempo(int tick, int microsecondsPerQuarter) {
  // The upper limit fits the three data bytes, and the lower one rules out a tempo of zero. 500000
  // is written as 07 A1 20.
  const uint32_t v = static_cast<uint32_t>(clampInt(microsecondsPerQuarter, 1, 0x7FFFFF));
  writeDeltaTime(tick);
  put(0xFF);
  put(0x51);
  put(0x03);
  put(static_cast<uint8_t>(v >> 16));
  put(static_cast<uint8_t>(v >> 8));
  put(static_cast<uint8_t>(v));
}

void CMidiFileTrack::addTimeSignature(int tick, int numerator, int denominator) {
  const int denom = std::max(denominator, 1);
  // The format stores the denominator as a power of two; others are rounded up, so 6 gives e = 3,
  // an eighth. The limit of 7 stands for 128.
  int e = 0;
  while (e < 7 && (1 << e) < denom) ++e;
  // A whole note has 96 MIDI clocks, so an eighth gives 12 per click; for 128 the division yields
  // 0 and is raised to 1.
  const int clocksPerClick = std::max(96 / (1 << e), 1);
  writeDeltaTime(tick);
  put(0xFF);
  put(0x58);
  put(0x04);
  put(static_cast<uint8_t>(clampInt(numerator, 1, 127)));
  put(static_cast<uint8_t>(e));
  put(static_cast<uint8_t>(clocksPerClick));
  // The number of notated thirty-second notes in a quarter note.
  put(8);
}

void CMidiFileTrack::addKeySignature(int tick, int sharpsOrFlats, int minor) {
  writeDeltaTime(tick);
  put(0xFF);
  put(0x59);
  put(0x02);
  // Flats are negative and stored in two's complement: -3 becomes FD.
  put(static_cast<uint8_t>(static_cast<int8_t>(clampInt(sharpsOrFlats, -7, 7))));
  put(minor ? 1 : 0);
}

// Writes the status byte every time, without running status, so each event can be read on its own.
// A negative data2 marks a message with a single data byte. Data bytes are not limited here; the
// callers must pass 0..127.
void CMidiFileTrack::putChannelMessage(int tick, int status, int channel, int data1,
                                       int data2) {
  writeDeltaTime(tick);
  put(static_cast<uint8_t>(status + clampInt(channel, 0, 15)));
  put(static_cast<uint8_t>(data1));
  if (data2 >= 0) put(static_cast<uint8_t>(data2));
}

void CMidiFileTrack::putController(int tick, int channel, int controller, int value) {
  putChannelMessage(tick, 0xB0, channel, controller, clampInt(value, 0, 127));
}

void CMidiFileTrack::addProgramChange(int tick, int channel, int program) {
  putChannelMessage(tick, 0xC0, channel, clampInt(program, 0, 127), -1);
}

void CMidiFileTrack::addVolume(int tick, int channel, int value) {
  putController(tick, channel, 7, value);
}

void CMidiFileTrack::addExpression(int tick, int channel, int value) {
  putController(tick, channel, 11, value);
}

void CMidiFileTrack::addPan(int tick, int channel, int value) {
  putController(tick, channel, 10, value);
}

void CMidiFileTrack::addPitchBendRange(int tick, int channel, int semitones) {
  // Controllers 101 and 100 select the registered parameter, here 0, and controller 6 then sets
  // its value, so the order matters.
  putController(tick, channel, 101, 0);
  putController(tick, channel, 100, 0);
  putController(tick, channel, 6, semitones);
}

void CMidiFileTrack::addTuning(int tick, int channel, double semitones) {
  // Bounded first so that the rounding stays within int; the clamps below
  // give the same bytes for anything this far out.
  const double s = std::isfinite(semitones) ? std::clamp(semitones, -1.0e6, 1.0e6) : 0.0;
  // Counts in 1/64 semitone. The nearest whole semitone becomes coarse and the signed rest fine:
  // 1.25 gives q = 80, coarse 1 and fine 16, sent as 65 and 80. Halves round away from zero, so
  // 1.5 gives coarse 2 and fine -32.
  const int q = roundToInt(s * 64.0);
  const int coarse = q < 1 ? (q - 32) / 64 : (q + 32) / 64;
  const int fine = clampInt(q - coarse * 64, -64, 63);
  // Limited only after fine has been derived, since fine is the rest against the unlimited coarse
  // value.
  const int coarseClamped = clampInt(coarse, -64, 63);
  putController(tick, channel, 101, 0);
  putController(tick, channel, 100, 1);
  putController(tick, channel, 6, 64 + fine);
  // Controller 6 acts on the parameter selected last, so the coarse value needs a selection of its
  // own.
  putController(tick, channel, 101, 0);
  putController(tick, channel, 100, 2);
  putController(tick, channel, 6, 64 + coarseClamped);
}

void CMidiFileTrack::addPitchBend(int tick, int channel, int value) {
  const int v = clampInt(value, 0, 16383);
  // The 14-bit value is split into 7-bit halves, low half first: 8192 gives 0 and 64.
  putChannelMessage(tick, 0xE0, channel, v & 127, v >> 7);
}

void CMidiFileTrack::addNote(int tick, int channel, int key, int velocity) {
  const int k = clampInt(key, 0, 127);
  const int vel = clampInt(velocity, 0, 127);
  // A negative velocity has been clamped to 0 and so also ends the note.
  if (vel > 0)
    putChannelMessage(tick, 0x90, channel, k, vel);
  else
    putChannelMessage(tick, 0x80, channel, k, 0);
}

void CMidiFile::setFormat(int format) { m_format = clampInt(format, 0, 1); }

// The upper limit keeps bit 15 clear; a set bit would mark the division as SMPTE time instead of
// ticks per quarter.
void CMidiFile::setDivision(int division) { m_division = clampInt(division, 1, 32767); }

std::vector<uint8_t> CMidiFile::encode() const {
  std::vector<uint8_t> out;
  putTag(out, "MThd");
  // The header's length: three fields of 2 bytes each.
  putBigEndian(out, 6, 4);
  putBigEndian(out, static_cast<uint32_t>(m_format), 2);
  putBigEndian(out, static_cast<uint32_t>(m_tracks.size()), 2);
  putBigEndian(out, static_cast<uint32_t>(m_division), 2);
  // Delta 0 and the end-of-track meta event. It is added here and not to the track, so a track can
  // take further events and be encoded again.
  static const uint8_t endOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
  for (const CMidiFileTrack* track : m_tracks) {
    const std::vector<uint8_t>& events = track->getEventBytes();
    putTag(out, "MTrk");
    // The chunk length includes the 4 bytes of the end-of-track event.
    putBigEndian(out, static_cast<uint32_t>(events.size() + 4), 4);
    out.insert(out.end(), events.begin(), events.end());
    out.insert(out.end(), endOfTrack, endOfTrack + 4);
  }
  return out;
}

int CMidiFile::write(const std::string& path) {
  // The header holds the track count in 16 bits.
  const size_t n = m_tracks.size();
  // Checked before the file is opened, so a wrong track count does not touch the path.
  if ((m_format == 0 && n != 1) || (m_format == 1 && n < 2) || n > 0xFFFF) {
    m_error = "Fehler: Midi-Datei kann nicht geschrieben werden - ungültige Anzahl Tracks.";
    return 0;
  }
  CSafeSave save(path);
  CDiskFile file;
  if (save.open(file) != CSafeSave::ok) {
    m_error = fmt::format("Fehler: Die Datei '{}' konnte nicht geöffnet werden.", path);
    if (const std::string why = save.openFailureText(); !why.empty()) m_error += " " + why;
    return 0;
  }
  try {
    const std::vector<uint8_t> bytes = encode();
    file.write(bytes.data(), bytes.size());
    // Closed within the try, so that an archive exception raised on closing is reported like one
    // from writing.
    file.close();
  } catch (const CArchiveException& ex) {
    file.abandon();
    m_error = fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden. {}", path, save.failureText(&ex));
    return 0;
  }
  // Comes after the close, and only a successful commit counts as written. Success does not clear
  // m_error, so its text is meaningful only after a result of 0.
  if (!save.commit()) {
    m_error = fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden. {}", path, save.failureText());
    return 0;
  }
  return 1;
}
