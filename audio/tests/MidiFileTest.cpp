/*
 * Checks the bytes a MIDI track collects and the files written from such tracks. The add methods
 * take absolute ticks and append delta-timed events, which getEventBytes exposes without the
 * end-of-track event; CMidiFile::write adds that event and the chunk headers. write returns 1 or 0
 * and leaves the reason for a failure in getError. Most expectations are exact bytes, and one test
 * has the mido library read a file back as an independent check.
 */
#include "audio/MidiFile.h"

#include "audio/tests/ExternalTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened yields an empty vector, so a comparison with expected bytes then
// fails normally.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(MidiFileTrack, VariableLengthQuantities) {
  // The value is split into 7-bit groups, highest first, and each byte but the last has its top
  // bit set. 200 = 1 * 128 + 72 gives 0x81 0x48. A full 32-bit value needs five bytes, the first
  // carrying only the top 4 bits.
  const struct {
    uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {200, {0x81, 0x48}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    CMidiFileTrack t;
    t.writeVarLen(c.value);
    EXPECT_EQ(t.getEventBytes(), c.bytes) << c.value;
  }
}

TEST(MidiFileTrack, DeltaTimesNeverGoBackwards) {
  CMidiFileTrack t;
  // The deltas are 0, 96, 0, 0 and 4. Tick 50 lies before the last tick 96, so it is written with
  // delta 0 and the last tick stays 96; the next delta is therefore 100 - 96 = 4. The status byte
  // 0xC0 is repeated for each event.
  for (int tick : {0, 96, 96, 50, 100}) t.addProgramChange(tick, 0, 1);
  const Bytes expected = {0x00, 0xC0, 1, 96, 0xC0, 1, 0x00, 0xC0, 1,
                          0x00, 0xC0, 1, 4,  0xC0, 1};
  EXPECT_EQ(t.getEventBytes(), expected);
  EXPECT_EQ(t.getLastTick(), 100);
}

// Each event at tick 0, so the leading 0x00 is its delta time.
TEST(MidiFileTrack, EventEncodings) {
  // A time signature stores the denominator as a power of two, then 96 / denominator clocks per
  // click: 6/8 gives 3 and 12. Denominator 1000 is limited to 128, stored as 7, where 96 / 128
  // would be 0 and is raised to 1. Tempo stays within 1 to 0x7FFFFF, and key -9 becomes -7, the
  // byte 0xF9.
  const struct {
    const char* name;
    void (*add)(CMidiFileTrack&);
    Bytes bytes;
  } cases[] = {
      {"tempo 500000", [](CMidiFileTrack& t) { t.addTempo(0, 500000); },
       {0, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
      {"tempo 0", [](CMidiFileTrack& t) { t.addTempo(0, 0); },
       {0, 0xFF, 0x51, 0x03, 0, 0, 1}},
      {"tempo too large", [](CMidiFileTrack& t) { t.addTempo(0, 0x1000000); },
       {0, 0xFF, 0x51, 0x03, 0x7F, 0xFF, 0xFF}},
      {"6/8", [](CMidiFileTrack& t) { t.addTimeSignature(0, 6, 8); },
       {0, 0xFF, 0x58, 0x04, 6, 3, 12, 8}},
      {"3/4", [](CMidiFileTrack& t) { t.addTimeSignature(0, 3, 4); },
       {0, 0xFF, 0x58, 0x04, 3, 2, 24, 8}},
      {"denominator 3 is a quarter", [](CMidiFileTrack& t) { t.addTimeSignature(0, 5, 3); },
       {0, 0xFF, 0x58, 0x04, 5, 2, 24, 8}},
      {"denominator 0, numerator 0", [](CMidiFileTrack& t) { t.addTimeSignature(0, 0, 0); },
       {0, 0xFF, 0x58, 0x04, 1, 0, 96, 8}},
      {"denominator 1000", [](CMidiFileTrack& t) { t.addTimeSignature(0, 4, 1000); },
       {0, 0xFF, 0x58, 0x04, 4, 7, 1, 8}},
      {"key -9 minor", [](CMidiFileTrack& t) { t.addKeySignature(0, -9, 1); },
       {0, 0xFF, 0x59, 0x02, 0xF9, 0x01}},
      {"key 3 major", [](CMidiFileTrack& t) { t.addKeySignature(0, 3, 0); },
       {0, 0xFF, 0x59, 0x02, 0x03, 0x00}},
      {"program, channel clamped", [](CMidiFileTrack& t) { t.addProgramChange(0, 20, 200); },
       {0, 0xCF, 127}},
      {"volume", [](CMidiFileTrack& t) { t.addVolume(0, 2, 100); }, {0, 0xB2, 7, 100}},
      {"expression", [](CMidiFileTrack& t) { t.addExpression(0, 2, -5); }, {0, 0xB2, 11, 0}},
      {"pan", [](CMidiFileTrack& t) { t.addPan(0, -1, 64); }, {0, 0xB0, 10, 64}},
      {"bend range", [](CMidiFileTrack& t) { t.addPitchBendRange(0, 1, 12); },
       {0, 0xB1, 101, 0, 0, 0xB1, 100, 0, 0, 0xB1, 6, 12}},
      {"pitch bend 8192", [](CMidiFileTrack& t) { t.addPitchBend(0, 3, 8192); },
       {0, 0xE3, 0, 64}},
      {"pitch bend clamped", [](CMidiFileTrack& t) { t.addPitchBend(0, 3, 20000); },
       {0, 0xE3, 127, 127}},
      {"note on", [](CMidiFileTrack& t) { t.addNote(0, 9, 36, 90); }, {0, 0x99, 36, 90}},
      {"note off", [](CMidiFileTrack& t) { t.addNote(0, 9, 36, 0); }, {0, 0x89, 36, 0}},
      {"negative velocity is off", [](CMidiFileTrack& t) { t.addNote(0, 0, 200, -3); },
       {0, 0x80, 127, 0}},
  };
  for (const auto& c : cases) {
    // A new track per case keeps the delta time at 0 and leaves only the bytes of one event to
    // compare.
    CMidiFileTrack t;
    c.add(t);
    EXPECT_EQ(t.getEventBytes(), c.bytes) << c.name;
  }
}

TEST(MidiFileTrack, TuningSplitsIntoFineAndCoarse) {
  // The tuning is counted in 1/64 semitones as q, and coarse is the nearest whole semitone, with
  // halves rounded away from zero. The rest goes into fine: 0.5 gives q 32, coarse 1 and fine 32 -
  // 64 = -32. Since 64 stands for zero, these are written as 65 and 32.
  const struct {
    double semitones;
    int fine, coarse;  // as written: 64 + value
  } cases[] = {
      {0.0, 64, 64},      // q 0: coarse (0-32)/64 = 0
      {0.25, 80, 64},     // q 16: coarse 0, fine 16
      {0.5, 32, 65},      // q 32: coarse 1, fine -32
      {-0.5, 96, 63},     // q -32: coarse (-64)/64 = -1, fine 32
      {2.0, 64, 66},      // q 128: coarse 2
      {-1.25, 48, 63},    // q -80: coarse -1, fine -16
      {100.0, 64, 127},   // coarse clamped to 63
  };
  for (const auto& c : cases) {
    CMidiFileTrack t;
    t.addTuning(0, 0, c.semitones);
    const Bytes& b = t.getEventBytes();
    // Six controller events of four bytes each: delta, status, controller, value. The indexing
    // below relies on this size, so a mismatch has to end the test here.
    ASSERT_EQ(b.size(), 24u);
    // Controllers 101 and 100 select the parameter, 1 for fine and 2 for coarse tuning, before
    // controller 6 sends its value. Event k starts at byte 4 * k, so the two values sit at 11 and
    // 23.
    const Bytes params = {b[2], b[3], b[6], b[7], b[14], b[15], b[18], b[19]};
    EXPECT_EQ(params, (Bytes{101, 0, 100, 1, 101, 0, 100, 2}));
    EXPECT_EQ(b[10], 6);
    EXPECT_EQ(b[22], 6);
    EXPECT_EQ(b[11], c.fine) << c.semitones;
    EXPECT_EQ(b[23], c.coarse) << c.semitones;
  }
}

TEST(MidiFileTrack, TrackNameOf200CharactersHasTwoLengthBytes) {
  CMidiFileTrack t;
  t.addTrackName(0, std::string(200, 'a'));
  const Bytes& b = t.getEventBytes();
  // One delta byte, 0xFF 0x03, two length bytes and the 200 characters. The length uses the
  // variable-length form, so it grows to two bytes from 128 characters on.
  ASSERT_EQ(b.size(), 1u + 2 + 2 + 200);
  EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3], b[4]}), (Bytes{0, 0xFF, 0x03, 0x81, 0x48}));
}

TEST(MidiFileTrack, TrackNameIsWrittenInCodePage1252) {
  CMidiFileTrack t;
  // The name comes in as UTF-8, where ö takes two bytes. The length must count the converted
  // bytes, 5, or a reader would lose its place in the track.
  t.addTrackName(0, "Flöte");
  EXPECT_EQ(t.getEventBytes(), (Bytes{0, 0xFF, 0x03, 5, 'F', 'l', 0xF6, 't', 'e'}));
}

TEST(MidiFile, HeaderValuesAreClamped) {
  CMidiFile f;
  EXPECT_EQ(f.getFormat(), 1);
  EXPECT_EQ(f.getDivision(), 96);
  f.setDivision(0);
  EXPECT_EQ(f.getDivision(), 1);
  // The division must stay within 15 bits, because a set top bit in the header field means SMPTE
  // time instead of ticks per quarter note.
  f.setDivision(40000);
  EXPECT_EQ(f.getDivision(), 32767);
  // Format 2 is not offered; values outside 0 and 1 go to the nearer of the two.
  f.setFormat(2);
  EXPECT_EQ(f.getFormat(), 1);
  f.setFormat(-1);
  EXPECT_EQ(f.getFormat(), 0);
}

TEST(MidiFile, TwoEmptyTracksGoldenBytes) {
  CMidiFileTrack a, b;
  CMidiFile f;
  f.addTrack(&a);
  f.addTrack(&b);
  const std::string path = testOutPath("two-empty.mid");
  ASSERT_EQ(f.write(path), 1) << f.getError();
  // Numbers in the file are big-endian. A track without events still gets the end-of-track event
  // 0x00 0xFF 0x2F 0x00, so its chunk length is 4.
  const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00,
                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(readFile(path), expected);
}

TEST(MidiFile, SmallFileGoldenBytes) {
  CMidiFileTrack t;
  t.addTempo(0, 500000);
  t.addNote(0, 0, 60, 100);
  t.addNote(480, 0, 60, 0);
  CMidiFile f;
  f.setFormat(0);
  f.setDivision(480);
  f.addTrack(&t);
  const std::string path = testOutPath("small.mid");
  ASSERT_EQ(f.write(path), 1) << f.getError();
  // The track length 20 is 7 bytes of tempo, 4 of note on, 5 of note off and 4 of end of track.
  // The note off takes five because its delta 480 = 3 * 128 + 96 needs two bytes, 0x83 0x60.
  const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                          'M', 'T', 'r', 'k', 0, 0, 0, 20,
                          0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                          0x00, 0x90, 60, 100,
                          0x83, 0x60, 0x80, 60, 0,
                          0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(readFile(path), expected);
}

TEST(MidiFile, RefusesWrongTrackCounts) {
  const char* message =
      "Fehler: Midi-Datei kann nicht geschrieben werden - ungültige Anzahl Tracks.";
  CMidiFileTrack a, b;
  const std::string path = testOutPath("refused.mid");
  {
    CMidiFile f;  // format 1 with one track
    f.addTrack(&a);
    EXPECT_EQ(f.write(path), 0);
    EXPECT_EQ(f.getError(), message);
  }
  {
    CMidiFile f;
    // Format 0 needs exactly one track, so both no track and two tracks are refused.
    f.setFormat(0);
    EXPECT_EQ(f.write(path), 0);
    EXPECT_EQ(f.getError(), message);
    f.addTrack(&a);
    f.addTrack(&b);
    EXPECT_EQ(f.write(path), 0);
    EXPECT_EQ(f.getError(), message);
  }
}

TEST(MidiFile, ReportsAFileThatCannotBeCreated) {
  CMidiFileTrack a;
  CMidiFile f;
  // Format 0 with one track passes the track count check, so the missing folder is what makes
  // write fail.
  f.setFormat(0);
  f.addTrack(&a);
  const std::string path = testOutPath("no-such-folder/x.mid");
  EXPECT_EQ(f.write(path), 0);
  EXPECT_EQ(f.getError(), "Fehler: Die Datei '" + path + "' konnte nicht geöffnet werden. Der Ordner ist nicht vorhanden.");
}

// A real reader sees the tracks, tempo, signatures and notes we wrote.
TEST(MidiFile, ReadBackByMido) {
  const std::string python = "/usr/bin/python3";
  // The interpreter is looked for before it is started, and the trial import then shows by its
  // exit code whether mido is there.
  if (!programAvailable(python) ||
      runProcess({python, "-c", "import mido"}).exitCode != 0)
    GTEST_SKIP() << "python3 with mido is not installed";

  CMidiFileTrack conductor, piano;
  conductor.addTrackName(0, "Tempo");
  conductor.addTempo(0, 600000);
  conductor.addTimeSignature(0, 3, 4);
  conductor.addKeySignature(0, -3, 0);
  piano.addTrackName(0, "Klavier");
  piano.addProgramChange(0, 1, 0);
  piano.addNote(0, 1, 60, 100);
  // mido prints delta times: 0 and 96 for the notes on, then 96 and 0 for the notes off, since
  // both fall on tick 192.
  piano.addNote(96, 1, 64, 90);
  piano.addNote(192, 1, 60, 0);
  piano.addNote(192, 1, 64, 0);
  CMidiFile f;
  f.addTrack(&conductor);
  f.addTrack(&piano);
  const std::string path = testOutPath("mido.mid");
  ASSERT_EQ(f.write(path), 1) << f.getError();

  // The keys of each message are sorted, so the printed text does not depend on the order in which
  // mido holds them.
  const char* script =
      "import sys, mido\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
      "for i, t in enumerate(f.tracks):\n"
      "    for m in t:\n"
      "        d = m.dict()\n"
      "        print(i, ' '.join(f'{k}={d[k]}' for k in sorted(d)))\n";
  // With -c the script's own name takes argv[0], so the path arrives as argv[1].
  const ProcessResult r = runProcess({python, "-c", script, path});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string expected =
      "1 96 2\n"
      "0 name=Tempo time=0 type=track_name\n"
      "0 tempo=600000 time=0 type=set_tempo\n"
      "0 clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 numerator=3 "
      "time=0 type=time_signature\n"
      "0 key=Eb time=0 type=key_signature\n"
      "0 time=0 type=end_of_track\n"
      "1 name=Klavier time=0 type=track_name\n"
      "1 channel=1 program=0 time=0 type=program_change\n"
      "1 channel=1 note=60 time=0 type=note_on velocity=100\n"
      "1 channel=1 note=64 time=96 type=note_on velocity=90\n"
      "1 channel=1 note=60 time=96 type=note_off velocity=0\n"
      "1 channel=1 note=64 time=0 type=note_off velocity=0\n"
      "1 time=0 type=end_of_track\n";
  EXPECT_EQ(r.output, expected);
}
