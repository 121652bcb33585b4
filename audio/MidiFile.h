#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes Standard MIDI Files. There is no reader.
//
//   CMidiFileTrack conductor, notes;
//   conductor.addTempo(0, 500000);
//   notes.addNote(0, 0, 60, 100);
//   notes.addNote(96, 0, 60, 0);
//   CMidiFile file;                 // format 1, 96 ticks per quarter
//   file.addTrack(&conductor);
//   file.addTrack(&notes);
//   if (!file.write(path)) report(file.getError());

// The encoded events of one track, each preceded by its delta time. Events
// are added in the order they are to be played; a tick earlier than the
// latest one is written with delta 0.
class CMidiFileTrack {
 public:
  // Appends value as a variable-length quantity (7 bits a byte, most
  // significant first, bit 7 set on every byte but the last).
  void writeVarLen(uint32_t value);
  // Appends the delta from the latest tick (0 when tick is earlier) and
  // moves the latest tick forward.
  void writeDeltaTime(int tick);

  // Meta events. Texts are UTF-8 and written in code page 1252.
  void addTrackName(int tick, const std::string& text);
  void addTempo(int tick, int microsecondsPerQuarter);
  void addTimeSignature(int tick, int numerator, int denominator);
  void addKeySignature(int tick, int sharpsOrFlats, int minor);

  // Channel messages; channel is clamped to 0..15 and data bytes to 0..127.
  void addProgramChange(int tick, int channel, int program);
  void addVolume(int tick, int channel, int value);
  void addExpression(int tick, int channel, int value);
  void addPan(int tick, int channel, int value);
  void addPitchBendRange(int tick, int channel, int semitones);
  // Fine and coarse tuning through registered parameters 1 and 2.
  void addTuning(int tick, int channel, double semitones);
  // value 0..16383, 8192 = no bend.
  void addPitchBend(int tick, int channel, int value);
  // Velocity 0 writes a note off.
  void addNote(int tick, int channel, int key, int velocity);

  const std::vector<uint8_t>& getEventBytes() const { return m_eventBytes; }
  int getLastTick() const { return m_lastTick; }

 private:
  void put(uint8_t b) { m_eventBytes.push_back(b); }
  void putChannelMessage(int tick, int status, int channel, int data1, int data2);
  void putController(int tick, int channel, int controller, int value);

  std::vector<uint8_t> m_eventBytes;
  int m_lastTick = 0;
};

// Header values and the tracks of one file. The tracks are not owned.
class CMidiFile {
 public:
  // Clamped to 0..1.
  void setFormat(int format);
  // Ticks per quarter note, clamped to 1..32767.
  void setDivision(int division);
  int getFormat() const { return m_format; }
  int getDivision() const { return m_division; }

  void addTrack(CMidiFileTrack* track) { m_tracks.push_back(track); }

  // 1 when the file was written; 0 with the error text set. Format 0 needs
  // exactly one track, format 1 at least two.
  int write(const std::string& path);
  std::string getError() const { return m_error; }

  // The file's bytes as write stores them (no track-count check).
  std::vector<uint8_t> encode() const;

 private:
  int m_format = 1;
  int m_division = 96;
  std::vector<CMidiFileTrack*> m_tracks;
  std::string m_error;
};
