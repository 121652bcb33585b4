/*
 * Clamps channel messages into their MIDI range and hands them as short messages to an output
 * backend. A value goes from a CMidiChannelState setter, which drops what its cache already holds,
 * through a CMidiOutDevice send method and sendShort to the backend m_active points to: the
 * system's ports or a software synthesiser. CMidiOutDevice::open looks the device name up in a
 * freshly built list and picks that backend. The cache knows nothing of opening and closing, so
 * values count as unsent again only after invalidate.
 */
#include "audio/MidiOutDevice.h"

#include "audio/PitchMath.h"
#include "audio/SoundSystem.h"
#include "framework/NumericHelpers.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <sstream>
#include <utility>

namespace {

int clampMidiInt(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// Ignores case, so "Midi Through Port-0" is found; the name comes by value because it is lowered
// in place. The unsigned char parameter keeps std::tolower defined for bytes above 127, as in
// UTF-8 names.
bool isThroughPort(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("through") != std::string::npos;
}

// Makes its RtMidi client when listPorts or openPort first needs it and turns RtMidi's exceptions
// into return values. closePort and send never make a client.
class CRtMidiOutBackend : public CMidiOutBackend {
 public:
  std::vector<std::string> listPorts() override {
    std::vector<std::string> names;
    std::string reason;
    if (!ensureClient(reason)) return names;
    try {
      const unsigned n = m_out->getPortCount();
      for (unsigned i = 0; i < n; ++i) names.push_back(m_out->getPortName(i));
    } catch (const RtMidiError&) {
      // An exception part way through drops the names already read, because a name's place in the
      // list is the index openPort expects.
      names.clear();
    }
    return names;
  }

  bool openPort(int index, std::string& reason) override {
    if (!ensureClient(reason)) return false;
    try {
      // RtMidi does not move a connection that is already open, so the old one has to go first.
      m_out->closePort();
      const unsigned n = m_out->getPortCount();
      // A negative index means port 0. Without ports n is 0, so the check below refuses that too.
      const unsigned port = index < 0 ? 0u : static_cast<unsigned>(index);
      if (port >= n) {
        reason = "no such MIDI output port";
        return false;
      }
      // With an error callback set, RtMidi reports failures there instead of throwing, so
      // isPortOpen decides about success. The text is emptied first so that no reason from an
      // earlier call is returned.
      m_lastError.clear();
      m_out->openPort(port, "quintor sonolab");
      if (m_out->isPortOpen()) return true;
      reason = m_lastError.empty() ? "MIDI output port not opened" : m_lastError;
      return false;
    } catch (const RtMidiError& e) {
      reason = e.getMessage();
      return false;
    }
  }

  void closePort() override {
    if (!m_out) return;
    try {
      m_out->closePort();
    } catch (const RtMidiError&) {
    }
  }

  bool send(const uint8_t* bytes, int count) override {
    if (!m_out || !m_out->isPortOpen()) return false;
    try {
      m_out->sendMessage(bytes, static_cast<size_t>(count));
      return true;
    } catch (const RtMidiError&) {
      return false;
    }
  }

 private:
  // The client is made again after a failure, so that a sequencer that
  // appears later is found.
  bool ensureClient(std::string& reason) {
    if (m_out) return true;
    silenceSoundLibraries();
    // RtMidi prints a failed start to std::cerr before it throws.
    static std::mutex cerrMutex;
    // std::cerr has one buffer for the whole process: two backends swapping it at once could put
    // back each other's temporary buffer after its end.
    std::lock_guard lock(cerrMutex);
    std::ostringstream swallowed;
    std::streambuf* const cerrBuffer = std::cerr.rdbuf(swallowed.rdbuf());
    // Puts the buffer back on every way out. Declared after swallowed and the lock, it is
    // destroyed before them, so std::cerr never points to a dead buffer.
    struct Restore {
      std::streambuf* buffer;
      ~Restore() { std::cerr.rdbuf(buffer); }
    } restore{cerrBuffer};
    try {
      m_out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "quintor sonolab");
      // Errors are kept for the caller instead of going to stderr.
      m_out->setErrorCallback(&CRtMidiOutBackend::onError, this);
      return true;
    } catch (const RtMidiError& e) {
      reason = e.getMessage();
      // A null m_out makes the next call try again.
      m_out.reset();
      return false;
    }
  }

  // Static because RtMidi takes a plain function pointer; self is the object registered with it.
  // Warnings are dropped so that they do not replace the text of an error.
  static void onError(RtMidiError::Type type, const std::string& text, void* self) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    static_cast<CRtMidiOutBackend*>(self)->m_lastError = text;
  }

  std::unique_ptr<RtMidiOut> m_out;
  std::string m_lastError;
};

// Indexed by the program number from 0, so the order matters: 0 is "Konzertflügel", 40 "Geige",
// 127 "Gewehrschuss". An entry left out would shift the later names and leave a null pointer at
// the end.
const char* const instrumentNames[128] = {
    "Konzertflügel", "Klavier", "Elektrischer Flügel", "Kneipenklavier (honky-tonk)",
    "Fender-Rhodes E-Piano", "Piano mit Chorus-Effekt", "Cembalo", "Hohner Clavinet D6",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphon", "Marimba", "Xylophon",
    "Röhrenglocken", "Hackbrett", "Hammond-Orgel", "Perkussive Orgel", "Rock-Orgel",
    "Kirchenorgel", "Zungenorgel", "Akkordeon", "Mundharmonika", "Tango-Akkordeon",
    "Akustische Gitarre (Nylon)", "Akustische Gitarre (Stahl)", "E-Gitarre (Jazz)",
    "E-Gitarre, unverzerrt", "E-Gitarre, gedämpft", "E-Gitarre, übersteuert",
    "E-Gitarre, stark verzerrt", "Gitarrenflageoletts", "Kontrabass, gezupft",
    "E-Bass, gezupft", "E-Bass Plektrum", "Bundloser Bass", "Schlagbass 1", "Schlagbass 2",
    "Synthesizer-Bass 1", "Synthesizer-Bass 2", "Geige", "Bratsche", "Cello",
    "Kontrabass, gestrichen", "Geigen, tremolo", "Geigen, pizzicato", "Orchesterharfe",
    "Pauken", "Streicherensemble 1", "Streicherensemble 2", "Synthesizer Strings 1",
    "Synthesizer Strings 2", "Chor a singend", "Stimme o singend", "Synthesizerstimme",
    "Orchester komplett", "Trompete", "Posaune", "Tuba", "Gedämpfte Trompete", "Horn",
    "Bläsersatz", "Synthesizer-Bläser 1", "Synthesizer-Bläser 2", "Sopransaxophon",
    "Altsaxophon", "Tenorsaxophon", "Baritonsaxophon", "Oboe", "Englisch Horn", "Fagott",
    "Klarinette", "Piccolo-Flöte", "Querflöte", "Blockflöte", "Panflöte", "Flaschenblasen",
    "Shakuhachi", "Pfeifen", "Okarina", "Lead 1 (Rechteck)", "Lead 2 (Sägezahn)",
    "Lead 3 (caliope lead)", "Lead 4 (chiff lead)", "Lead 5 (charang)", "Lead 6 (voice)",
    "Lead 7 (fifth)", "Lead 8 (brass+lead)", "Pad 1 (new age)", "Pad 2 (warm)",
    "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)", "Pad 6 (metallic)",
    "Pad 7 (halo)", "Pad 8 (sweep)", "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)",
    "FX 4 (atmosphere)", "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)",
    "FX 8 (sci-fi)", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Dudelsack",
    "Fidel (Western-Violine)", "Shanai", "Tinkle Bell", "Agogo", "Stahltrommeln",
    "Klangholz", "Taiko-Trommel", "Melodische Trommel", "Synth. Trommel",
    "Schließendes Hi-Hat", "Gitarrenbund-Geräusch", "Atemgeräusch", "Brandung",
    "Vogelgezwitscher", "Telefonklingeln", "Hubschrauber", "Applaus", "Gewehrschuss",
};

// Indexed by program / 8: program 40 belongs to group 5, "Streicher, Harfe, Pauken".
const char* const groupNames[16] = {
    "Klaviere", "Schlaginstrumente", "Orgeln u. ä.", "Gitarren", "Bässe",
    "Streicher, Harfe, Pauken", "Ensemble", "Blechbläser", "Holzbläser (ohne Flöten)",
    "Flöten", "Synth. Lead", "Synth. Pad", "Synth. Effekte", "Regionale Instrumente",
    "Schlagzeug", "Geräusche"};

}  // namespace

std::unique_ptr<CMidiOutBackend> createRtMidiOutBackend() {
  return std::make_unique<CRtMidiOutBackend>();
}

// ---- Recording backend ---------------------------------------------------------

std::vector<std::string> CMidiRecordingBackend::listPorts() {
  std::lock_guard lock(m_mutex);
  return m_ports;
}

bool CMidiRecordingBackend::openPort(int index, std::string& reason) {
  std::lock_guard lock(m_mutex);
  // The size is cast to int because an unsigned comparison would turn -1 into a huge number and
  // refuse the default port.
  if (index >= static_cast<int>(m_ports.size()) || (index < 0 && m_ports.empty())) {
    reason = "no such port";
    return false;
  }
  m_openPort = index;
  ++m_openCount;
  return true;
}

void CMidiRecordingBackend::closePort() {
  std::lock_guard lock(m_mutex);
  m_openPort = -2;
}

bool CMidiRecordingBackend::send(const uint8_t* bytes, int count) {
  std::lock_guard lock(m_mutex);
  if (m_openPort == -2) return false;
  // Copies the bytes, since the caller's array may last only for the call, as in sendShort.
  m_messages.emplace_back(bytes, bytes + count);
  return true;
}

void CMidiRecordingBackend::setPorts(std::vector<std::string> ports) {
  std::lock_guard lock(m_mutex);
  m_ports = std::move(ports);
}

std::vector<std::vector<uint8_t>> CMidiRecordingBackend::messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<std::vector<uint8_t>> CMidiRecordingBackend::take() {
  std::lock_guard lock(m_mutex);
  // Reading and emptying under one lock means a message sent meanwhile lands either in this result
  // or in the next, never in neither.
  return std::exchange(m_messages, {});
}

int CMidiRecordingBackend::openedPort() const {
  std::lock_guard lock(m_mutex);
  return m_openPort;
}

int CMidiRecordingBackend::openCount() const {
  std::lock_guard lock(m_mutex);
  return m_openCount;
}

// ---- Device ---------------------------------------------------------------------

CMidiOutDevice::CMidiOutDevice() : CMidiOutDevice(createRtMidiOutBackend()) {}

// m_active can be taken from m_backend because the class declares m_backend first, and members are
// initialised in that order.
CMidiOutDevice::CMidiOutDevice(std::unique_ptr<CMidiOutBackend> backend)
    : m_backend(std::move(backend)), m_active(m_backend.get()), m_deviceName(mapperName) {}

CMidiOutDevice::~CMidiOutDevice() { close(); }

// Fills two parallel lists: entry i of the ids belongs to entry i of the names. Ports A and B with
// a soft synth S give the ids mapperId, 0, 1, softId.
void CMidiOutDevice::findDevice() {
  m_deviceNames.assign(1, mapperName);
  m_deviceIds.assign(1, mapperId);
  const std::vector<std::string> ports = m_backend->listPorts();
  for (size_t i = 0; i < ports.size(); ++i) {
    m_deviceNames.push_back(ports[i]);
    m_deviceIds.push_back(static_cast<unsigned>(i));
  }
  if (m_soft)
    for (const std::string& name : m_soft->listPorts()) {
      m_deviceNames.push_back(name);
      m_deviceIds.push_back(softId);
    }
}

void CMidiOutDevice::setSoftSynth(std::unique_ptr<CMidiOutBackend> soft) {
  // m_active may point to the old synthesiser; close shuts its port and points m_active back to
  // m_backend before the object is destroyed.
  close();
  m_soft = std::move(soft);
}

void CMidiOutDevice::getDeviceNames(std::vector<std::string>& names) {
  findDevice();
  names = m_deviceNames;
}

int CMidiOutDevice::open() {
  close();
  // Port indexes can shift when devices come and go, so the name is looked up in a new list. Of
  // equal names the first wins, which puts a system port before the synthesiser.
  findDevice();
  const auto it = std::find(m_deviceNames.begin(), m_deviceNames.end(), m_deviceName);
  if (it == m_deviceNames.end()) {
    m_error = "Midi-Ausgabegerät '" + m_deviceName + "' ist nicht vorhanden.";
    return 0;
  }
  const unsigned id = m_deviceIds[it - m_deviceNames.begin()];
  std::string reason;
  m_active = m_backend.get();
  bool opened = false;
  if (id == softId) {
    // m_soft is not null here, since findDevice lists softId only when there is one.
    m_active = m_soft.get();
    opened = m_soft->openPort(0, reason);
  } else {
    int port = static_cast<int>(id);
    if (id == mapperId) {
      // The mapper takes the first port that sounds somewhere (a through
      // port only passes the notes on): the default port when that is one.
      port = -2;
      // Entry 0 is the mapper itself, so the search starts at 1. With "Midi Through Port-0" and
      // then "Synth", entry 1 is passed over and entry 2 gives port 1. If nothing suits, port
      // stays -2 and no system port is tried.
      for (size_t i = 1; i < m_deviceNames.size() && port == -2; ++i)
        if (m_deviceIds[i] != softId && !isThroughPort(m_deviceNames[i]))
          port = i == 1 ? -1 : static_cast<int>(m_deviceIds[i]);
    }
    opened = port != -2 && m_backend->openPort(port, reason);
    // Else the software synthesiser plays.
    if (!opened && id == mapperId && m_soft) {
      // Only the mapper falls back to the synthesiser; a port chosen by name fails instead of
      // sounding somewhere else.
      m_active = m_soft.get();
      opened = m_soft->openPort(0, reason);
    }
  }
  if (!opened) {
    m_open = false;
    m_active = m_backend.get();
    m_error = "Fehler beim Öffnen von Midi-Ausgabegerät.";
    return 0;
  }
  // Has to come before the sends: they pass through makeReady, which would otherwise call open
  // again or refuse them.
  m_open = true;
  for (int c = 0; c < 16; ++c) sendChannelVolume(c, m_volume);
  for (int c = 0; c < 16; ++c) sendExpression(c, m_expression);
  return 1;
}

void CMidiOutDevice::close() {
  if (!m_open) return;
  m_active->closePort();
  m_active = m_backend.get();
  m_open = false;
}

// The value is kept while the device is closed, and open sends it later.
void CMidiOutDevice::setVolume(int volume) {
  m_volume = clampMidiInt(volume, 0, 127);
  if (m_open)
    for (int c = 0; c < 16; ++c) sendChannelVolume(c, m_volume);
}

bool CMidiOutDevice::makeReady() {
  if (m_open) return true;
  if (m_autoOpen) return open() != 0;
  m_error = "Fehler: Midi-Ausgabegerät wurde nicht erfolgreich geöffnet.";
  return false;
}

// count is the message length: 2 leaves out data2. The result comes from makeReady alone.
int CMidiOutDevice::sendShort(uint8_t status, uint8_t data1, uint8_t data2, int count) {
  if (!makeReady()) return 0;
  const uint8_t bytes[3] = {status, data1, data2};
  m_active->send(bytes, count);
  return 1;
}

namespace {
// The channel is added to the status byte, so 16 would change the kind of message: 0x90 + 16 is
// 0xA0.
uint8_t ch(int channel) { return static_cast<uint8_t>(clampMidiInt(channel, 0, 15)); }
// Data bytes must stay below 128, since a set top bit marks a status byte.
uint8_t d7(int value) { return static_cast<uint8_t>(clampMidiInt(value, 0, 127)); }
}  // namespace

int CMidiOutDevice::sendNote(int channel, int key, int velocity) {
  // Sends a real note off (0x80) and not a note on with velocity 0. Channel 2, key 60, velocity
  // 100 gives 0x92, 60, 100.
  if (velocity < 1) return sendShort(0x80 + ch(channel), d7(key), 0);
  return sendShort(0x90 + ch(channel), d7(key), d7(velocity));
}

int CMidiOutDevice::sendProgramChange(int channel, int program) {
  // A program change has a single data byte, hence the length 2.
  return sendShort(0xC0 + ch(channel), d7(program), 0, 2);
}

int CMidiOutDevice::sendChannelVolume(int channel, int value) {
  return sendShort(0xB0 + ch(channel), 7, d7(value));
}

int CMidiOutDevice::sendExpression(int channel, int value) {
  return sendShort(0xB0 + ch(channel), 11, d7(value));
}

int CMidiOutDevice::sendPan(int channel, int value) {
  return sendShort(0xB0 + ch(channel), 10, d7(value));
}

// Controllers 101 and 100 select the registered parameter and controller 6 then sets its value, so
// the order is fixed. The channel is added to the status byte unchecked and must already be 0 to
// 15.
int CMidiOutDevice::sendRegisteredParameter(uint8_t channel, uint8_t parameter, int data) {
  if (!sendShort(0xB0 + channel, 101, 0)) return 0;
  if (!sendShort(0xB0 + channel, 100, parameter)) return 0;
  return sendShort(0xB0 + channel, 6, d7(data));
}

int CMidiOutDevice::sendPitchBendRange(int channel, int semitones) {
  return sendRegisteredParameter(ch(channel), 0, semitones);
}

int CMidiOutDevice::sendPitchBend(int channel, int value) {
  // The 14 bits go out as two data bytes, the low seven first: 8192 becomes 0 and 64.
  const int v = clampMidiInt(value, 0, 16383);
  return sendShort(0xE0 + ch(channel), static_cast<uint8_t>(v & 127),
                   static_cast<uint8_t>(v >> 7));
}

int CMidiOutDevice::sendFineTuning(int channel, double semitones) {
  const int q = roundToInt(semitones * 64.0);
  // Division truncates towards zero, so half a semitone is added or subtracted first to reach the
  // nearest one. 1.25 semitones give q = 80, coarse 1, fine 16; -0.75 gives q = -48, coarse -1,
  // fine 16. Both are sent with 64 as zero, so the first case sends 80 and 65.
  int coarse = q < 1 ? (q - 32) / 64 : (q + 32) / 64;
  int fine = q - coarse * 64;
  coarse = clampMidiInt(coarse, -64, 63);
  fine = clampMidiInt(fine, -64, 63);
  if (!sendRegisteredParameter(ch(channel), 1, 64 + fine)) return 0;
  return sendRegisteredParameter(ch(channel), 2, 64 + coarse);
}

// ---- Channel state ---------------------------------------------------------------

CMidiChannelState::CMidiChannelState(CMidiOutDevice* device)
    : m_device(device),
      m_noteVelocity(channelCount, std::vector<int>(128, 0)),
      m_noteOwner(channelCount, std::vector<int>(128, 0)) {
  // Also gives the value caches their 16 entries, without which the setters would index empty
  // vectors.
  invalidate();
}

int CMidiChannelState::clampChannel(int channel) { return clampMidiInt(channel, 0, 15); }

void CMidiChannelState::invalidate() {
  // -1 lies outside every clamped range, so the next value always differs and is sent. The 0.0 for
  // the tuning does the same, as setTuning stores nothing below 1.0.
  for (auto* v : {&m_volume, &m_expression, &m_pan, &m_pitchBendRange, &m_pitchBend, &m_program})
    v->assign(channelCount, -1);
  m_tuning.assign(channelCount, 0.0);
  // Sends no note off. Keys still sounding need allNotesOff before this, because setNote takes
  // them as silent afterwards and drops a velocity of 0.
  for (auto& keys : m_noteVelocity) std::fill(keys.begin(), keys.end(), 0);
}

void CMidiChannelState::setValue(std::vector<int>& cache, int channel, int value, int maxValue,
                                 Sender send) {
  const int c = clampChannel(channel);
  const int v = clampMidiInt(value, 0, maxValue);
  if (cache[c] == v) return;
  // The cache takes the new value whatever the send returns, and also without a device.
  if (m_device) (m_device->*send)(c, v);
  cache[c] = v;
}

void CMidiChannelState::setVolume(int channel, int value) {
  setValue(m_volume, channel, value, 127, &CMidiOutDevice::sendChannelVolume);
}
void CMidiChannelState::setExpression(int channel, int value) {
  setValue(m_expression, channel, value, 127, &CMidiOutDevice::sendExpression);
}
void CMidiChannelState::setPan(int channel, int value) {
  setValue(m_pan, channel, value, 127, &CMidiOutDevice::sendPan);
}
void CMidiChannelState::setPitchBendRange(int channel, int value) {
  setValue(m_pitchBendRange, channel, value, 127, &CMidiOutDevice::sendPitchBendRange);
}
void CMidiChannelState::setPitchBend(int channel, int value) {
  setValue(m_pitchBend, channel, value, 16383, &CMidiOutDevice::sendPitchBend);
}
void CMidiChannelState::setProgram(int channel, int value) {
  setValue(m_program, channel, value, 127, &CMidiOutDevice::sendProgramChange);
}

void CMidiChannelState::setTuning(int channel, double frequency) {
  const int c = clampChannel(channel);
  // Keeps the logarithm away from zero and negative ratios. 442 Hz is about 0.08 semitones, which
  // sendFineTuning rounds to 5/64.
  const double f = std::max(frequency, 1.0);
  if (m_tuning[c] == f) return;
  if (m_device) m_device->sendFineTuning(c, frqFactorToSemitones(f / 440.0));
  m_tuning[c] = f;
}

void CMidiChannelState::setNote(int channel, int key, int velocity, int owner) {
  const int c = clampChannel(channel);
  const int k = clampMidiInt(key, 0, 127);
  const int v = clampMidiInt(velocity, 0, 127);
  int& cachedVelocity = m_noteVelocity[c][k];
  int& cachedOwner = m_noteOwner[c][k];
  // With the owner taken over, a note off for a silent key equals the cache and ends at the next
  // line. The last owner stays readable after the key is released.
  if (v == 0) owner = cachedOwner;
  if (v == cachedVelocity && owner == cachedOwner) return;
  if (m_device) {
    // Keeps note on and note off paired. If owner 2 takes a key that owner 1 holds at the same
    // velocity, an off and then an on go out.
    if (v > 0 && cachedVelocity > 0) m_device->sendNote(c, k, 0);
    m_device->sendNote(c, k, v);
  }
  cachedVelocity = v;
  cachedOwner = owner;
}

void CMidiChannelState::allNotesOff(int channel) {
  // Silent keys send nothing, and setNote replaces the owner 0 given here by the cached one.
  for (int k = 0; k < 128; ++k) setNote(channel, k, 0, 0);
}

int CMidiChannelState::getNoteVelocity(int channel, int key) const {
  return m_noteVelocity[clampChannel(channel)][clampMidiInt(key, 0, 127)];
}

int CMidiChannelState::getNoteOwner(int channel, int key) const {
  return m_noteOwner[clampChannel(channel)][clampMidiInt(key, 0, 127)];
}

// ---- General MIDI names ------------------------------------------------------------

std::string getMidiInstrName(int program) {
  return program >= 0 && program < 128 ? instrumentNames[program] : "";
}

std::string getMidiInstrGroupName(int group) {
  return group >= 0 && group < 16 ? groupNames[group] : "";
}
