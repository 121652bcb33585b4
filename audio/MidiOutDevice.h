#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Where MIDI bytes go: the system's output ports (RtMidi on the ALSA
// sequencer) or, in tests, a recorder. Used by one device on one thread.
class CMidiOutBackend {
 public:
  virtual ~CMidiOutBackend() = default;
  // The system's output ports by name, in the system's order; empty when
  // there is no MIDI system.
  virtual std::vector<std::string> listPorts() = 0;
  // Opens port `index` of the last list; -1 opens the default port (the
  // first one listed). False when that fails; the reason goes to `reason`.
  virtual bool openPort(int index, std::string& reason) = 0;
  virtual void closePort() = 0;
  // One complete short message of 2 or 3 bytes on the open port.
  virtual bool send(const uint8_t* bytes, int count) = 0;
};

// RtMidi on the ALSA sequencer. Without a sequencer the list is empty and
// opening fails with RtMidi's reason; nothing is thrown.
std::unique_ptr<CMidiOutBackend> createRtMidiOutBackend();

// Records what would be sent; its ports are made up by the test. Safe to
// read from another thread than the one sending.
class CMidiRecordingBackend : public CMidiOutBackend {
 public:
  explicit CMidiRecordingBackend(std::vector<std::string> ports = {"Aufnahme"})
      : m_ports(std::move(ports)) {}

  std::vector<std::string> listPorts() override;
  bool openPort(int index, std::string& reason) override;
  void closePort() override;
  bool send(const uint8_t* bytes, int count) override;

  void setPorts(std::vector<std::string> ports);
  // The messages sent so far, each as its bytes; take empties the record.
  std::vector<std::vector<uint8_t>> messages() const;
  std::vector<std::vector<uint8_t>> take();
  // The port last opened (-1: the default), or -2 while closed.
  int openedPort() const;
  int openCount() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_ports;
  std::vector<std::vector<uint8_t>> m_messages;
  int m_openPort = -2;
  int m_openCount = 0;
};

// One MIDI output device, opened by name, sending channel messages with every
// value clamped into its MIDI range. Used on the user-interface thread.
class CMidiOutDevice {
 public:
  static constexpr const char* mapperName = "[Midi-Mapper]";
  static constexpr unsigned mapperId = 0xFFFFFFFFu;
  static constexpr unsigned softId = 0xFFFFFFFEu;

  // The system's ports through RtMidi.
  CMidiOutDevice();
  explicit CMidiOutDevice(std::unique_ptr<CMidiOutBackend> backend);
  virtual ~CMidiOutDevice();
  CMidiOutDevice(const CMidiOutDevice&) = delete;
  CMidiOutDevice& operator=(const CMidiOutDevice&) = delete;

  void setDeviceName(const std::string& name) { m_deviceName = name; }
  const std::string& getDeviceName() const { return m_deviceName; }
  std::string getError() const { return m_error; }
  int isOpen() const { return m_open ? 1 : 0; }

  // Rebuilds the list: "[Midi-Mapper]" first, then every port by name.
  void findDevice();
  // findDevice, then the names (entry 0 first).
  void getDeviceNames(std::vector<std::string>& names);

  // 1 when the device of the name is open and has had volume and expression
  // on all channels; 0 with the error text set.
  int open();
  void close();

  // 0..127; sent on all channels when open.
  void setVolume(int volume);
  int getVolume() const { return m_volume; }
  int getExpression() const { return m_expression; }
  // A closed device is opened by the next send.
  void setAutoOpen(int flag) { m_autoOpen = flag; }

  // 1 when sent; 0 when the device is closed and cannot be opened. A velocity
  // below 1 sends a note off.
  int sendNote(int channel, int key, int velocity);
  int sendProgramChange(int channel, int program);
  int sendChannelVolume(int channel, int value);
  int sendExpression(int channel, int value);
  int sendPan(int channel, int value);
  int sendPitchBendRange(int channel, int semitones);
  // 0..16383, 8192 the middle.
  int sendPitchBend(int channel, int value);
  // Tuning as fine and coarse registered parameters, to the nearest 64th of
  // a semitone.
  int sendFineTuning(int channel, double semitones);

  CMidiOutBackend& backend() { return *m_backend; }
  // A synthesiser in the program: listed after the system's ports and
  // opened by the mapper where no system port sounds (may be null).
  void setSoftSynth(std::unique_ptr<CMidiOutBackend> soft);
  // The backend the open device sends through.
  CMidiOutBackend& activeBackend() { return *m_active; }

 private:
  bool makeReady();
  int sendShort(uint8_t status, uint8_t data1, uint8_t data2, int count = 3);
  int sendRegisteredParameter(uint8_t channel, uint8_t parameter, int data);

  std::unique_ptr<CMidiOutBackend> m_backend;
  std::unique_ptr<CMidiOutBackend> m_soft;
  CMidiOutBackend* m_active;
  std::string m_deviceName;
  bool m_open = false;
  std::vector<std::string> m_deviceNames;
  std::vector<unsigned> m_deviceIds;
  int m_volume = 80;
  int m_expression = 127;
  int m_autoOpen = 0;
  std::string m_error;
};

// What was last sent on each of the 16 channels, so that only changes go out.
// Every setter clamps its channel and value, sends a changed value through
// the device and caches it; send failures are ignored.
class CMidiChannelState {
 public:
  static constexpr int channelCount = 16;

  // Sends through `device` (may be null: nothing is sent, values are cached).
  explicit CMidiChannelState(CMidiOutDevice* device = nullptr);

  void setDevice(CMidiOutDevice* device) { m_device = device; }
  CMidiOutDevice* getDevice() const { return m_device; }

  void setVolume(int channel, int value);
  void setExpression(int channel, int value);
  void setPan(int channel, int value);
  void setPitchBendRange(int channel, int value);
  void setPitchBend(int channel, int value);
  void setProgram(int channel, int value);
  // Reference frequency of A in Hz (below 1.0 taken as 1.0), sent as fine
  // tuning relative to 440 Hz.
  void setTuning(int channel, double frequency);
  // Velocity 0 switches the key off (keeping its owner); a key that sounds
  // already is switched off before it sounds again for another velocity or
  // owner.
  void setNote(int channel, int key, int velocity, int owner);
  // A note off for every sounding key of the channel.
  void allNotesOff(int channel);
  // Forgets everything sent (owners stay), so that every setter sends again.
  void invalidate();

  int getVolume(int channel) const { return m_volume[clampChannel(channel)]; }
  int getProgram(int channel) const { return m_program[clampChannel(channel)]; }
  int getPitchBend(int channel) const { return m_pitchBend[clampChannel(channel)]; }
  double getTuning(int channel) const { return m_tuning[clampChannel(channel)]; }
  int getNoteVelocity(int channel, int key) const;
  int getNoteOwner(int channel, int key) const;

 private:
  static int clampChannel(int channel);
  using Sender = int (CMidiOutDevice::*)(int, int);
  void setValue(std::vector<int>& cache, int channel, int value, int maxValue, Sender send);

  CMidiOutDevice* m_device;
  std::vector<int> m_volume, m_expression, m_pan, m_pitchBendRange, m_pitchBend, m_program;
  std::vector<double> m_tuning;
  std::vector<std::vector<int>> m_noteVelocity, m_noteOwner;
};

// German names of the 128 General MIDI programs and of their 16 families of
// eight; "" for any other number.
std::string getMidiInstrName(int program);
std::string getMidiInstrGroupName(int group);
