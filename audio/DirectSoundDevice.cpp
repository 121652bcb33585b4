/*
 * Plays sound through PortAudio behind a device and a buffer that work like those of DirectSound.
 * A buffer owns a ring of frames, which its user fills with write, and a stream whose callback
 * takes frames from the ring at the cursor. The device finds an output by name and must be open
 * before a buffer is created on it. Writer and callback share the ring through atomics, and the
 * ring has to outlive the stream. A second backend opens no hardware: it takes frames when told to
 * and records them.
 */
#include "audio/DirectSoundDevice.h"

#include "audio/SoundSystem.h"
#include "framework/NumericHelpers.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

// ---- Ring ---------------------------------------------------------------------

CSoundRing::CSoundRing(int frames, int bytesPerFrame, bool unsigned8)
    : m_frames(frames),
      m_bytesPerFrame(bytesPerFrame),
      m_silence(unsigned8 ? 0x80 : 0x00),
      m_bytes(new std::atomic<uint8_t>[static_cast<size_t>(frames) * bytesPerFrame]) {
  // Silence is 0x80, the middle of the range, for unsigned 8-bit sound and 0 otherwise. render
  // also uses this byte to tell the two formats apart.
  const size_t n = static_cast<size_t>(frames) * bytesPerFrame;
  for (size_t i = 0; i < n; ++i) m_bytes[i].store(m_silence, std::memory_order_relaxed);
}

// startFrame must lie inside the ring, since the position wraps just when it meets the end
// exactly. In a ring of 100 frames, 20 frames from 90 go to 90..99 and 0..9.
void CSoundRing::write(int startFrame, int count, const uint8_t* bytes) {
  const size_t total = static_cast<size_t>(m_frames) * m_bytesPerFrame;
  size_t pos = static_cast<size_t>(startFrame) * m_bytesPerFrame;
  const size_t n = static_cast<size_t>(count) * m_bytesPerFrame;
  for (size_t i = 0; i < n; ++i) {
    m_bytes[pos].store(bytes[i], std::memory_order_relaxed);
    if (++pos == total) pos = 0;
  }
  // Counted after the bytes and with release order, so that a reader who acquires the new count
  // also sees the bytes.
  m_written.fetch_add(count, std::memory_order_acq_rel);
}

// Leaves the cursor and the counters alone, so silence does not move the playing position.
void CSoundRing::renderSilence(uint8_t* out, unsigned long frames) const {
  std::memset(out, m_silence, frames * static_cast<size_t>(m_bytesPerFrame));
}

// On return no render is still taking bytes, so the ring can be rewritten or repositioned before
// the next play. It must not be called from inside a render, as it would wait for itself.
void CSoundRing::stopAndSettle() {
  // Sequentially consistent on both sides: either the render sees the stop,
  // or the stop sees the render under way.
  m_playing.store(false);
  while (m_rendering.load() != 0) std::this_thread::yield();
}

void CSoundRing::render(uint8_t* out, unsigned long frames) {
  // Must come before the read of m_playing below; stopAndSettle relies on this order.
  m_rendering.fetch_add(1);
  // Its destructor runs on both ways out. The render is counted before m_rendering falls, so a
  // stop that has settled finds it counted.
  struct Done {
    CSoundRing& ring;
    ~Done() {
      ring.m_renders.fetch_add(1, std::memory_order_acq_rel);
      ring.m_rendering.fetch_sub(1, std::memory_order_release);
    }
  } done{*this};
  const size_t n = frames * static_cast<size_t>(m_bytesPerFrame);
  if (!m_playing.load()) {
    renderSilence(out, frames);
    return;
  }
  const double gain = m_gain.load(std::memory_order_acquire);
  int cursor = getCursor();
  size_t pos = static_cast<size_t>(cursor) * m_bytesPerFrame;
  const size_t total = static_cast<size_t>(m_frames) * m_bytesPerFrame;
  // 8-bit rings have a silence of 0x80, so a silence of 0 with an even frame size means 16-bit
  // samples.
  const bool is16 = m_silence == 0 && m_bytesPerFrame % 2 == 0;
  // At full gain the bytes pass unchanged, whichever the format.
  if (gain == 1.0) {
    for (size_t i = 0; i < n; ++i) {
      out[i] = m_bytes[pos].load(std::memory_order_relaxed);
      if (++pos == total) pos = 0;
    }
  } else if (is16) {
    for (size_t i = 0; i < n; i += 2) {
      const uint8_t lo = m_bytes[pos].load(std::memory_order_relaxed);
      const uint8_t hi = m_bytes[pos + 1].load(std::memory_order_relaxed);
      // Low byte first: 0x34, 0x12 is 4660. A gain of 0.5 gives 2330, which goes out as 0x1A,
      // 0x09. CSoundBuffer sets no gain above 1, so the result fits 16 bits.
      const int16_t s = static_cast<int16_t>(lo | (hi << 8));
      const int16_t scaled = static_cast<int16_t>(std::lround(s * gain));
      out[i] = static_cast<uint8_t>(scaled & 0xFF);
      out[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
      pos += 2;
      if (pos == total) pos = 0;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      // Scaled around the middle value: 200 is 72 above it, and with gain 0.5 becomes 164.
      const int s = m_bytes[pos].load(std::memory_order_relaxed) - 128;
      out[i] = static_cast<uint8_t>(128 + std::lround(s * gain));
      if (++pos == total) pos = 0;
    }
  }
  // With 1000 frames in the ring, 256 frames from cursor 900 lead to 156. The remainder also
  // covers requests longer than the ring.
  const int next = static_cast<int>((cursor + frames) % static_cast<unsigned long>(m_frames));
  // A cursor that the writer set meanwhile wins over the advance.
  m_cursor.compare_exchange_strong(cursor, next, std::memory_order_acq_rel);
  // Counts just what came out of the ring; the silence of a stopped ring is left out.
  m_taken.fetch_add(static_cast<int64_t>(frames), std::memory_order_acq_rel);
}

// ---- PortAudio ------------------------------------------------------------------

namespace {

// PortAudio for the whole process: initialised on first use; the device list
// is refreshed by a new initialisation while no stream is open.
class PortAudioSession {
 public:
  static PortAudioSession& get() {
    static PortAudioSession session;
    return session;
  }

  // Pa_Terminate would close streams still open, so while one is counted the device list stays as
  // it was. Device indices got before a refresh may mean other devices afterwards.
  void refresh() {
    std::lock_guard lock(m_mutex);
    if (m_initialised && m_streams == 0) {
      Pa_Terminate();
      m_initialised = false;
    }
    ensure();
  }
  bool ready() {
    std::lock_guard lock(m_mutex);
    return ensure();
  }
  void streamOpened() {
    std::lock_guard lock(m_mutex);
    ++m_streams;
  }
  void streamClosed() {
    std::lock_guard lock(m_mutex);
    --m_streams;
  }

 private:
  // The caller holds m_mutex. A failed initialisation is tried again at the next call.
  bool ensure() {
    if (!m_initialised) {
      silenceSoundLibraries();
      m_initialised = Pa_Initialize() == paNoError;
    }
    return m_initialised;
  }
  std::mutex m_mutex;
  bool m_initialised = false;
  int m_streams = 0;
};

// The players read the ring's cursor as a sound card's clock, as a
// DirectSound buffer's cursor is. A device that takes frames faster than it
// sounds them (ALSA's null plug-in takes millions a second) would run that
// clock far ahead, and a cursor that wraps between two reads is lost: the
// ring hands the device no more frames than the time since the start allows,
// and silence beyond that. A sound card, which takes them as it sounds them,
// never reaches the limit; its clock may run a little fast, hence the
// margin.
class PacedRing {
 public:
  PacedRing(CSoundRing& ring, int sampleRate) : m_ring(ring), m_rate(sampleRate) {}

  void render(uint8_t* out, unsigned long frames) {
    const auto now = std::chrono::steady_clock::now();
    // The clock starts at the first callback, not when the stream is opened, so a slow start does
    // not add to the allowance.
    if (!m_started) {
      m_started = true;
      m_start = now;
    }
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // At 48000 Hz, one second after the start, (1.02 + 0.1) * 48000 = 53760 frames may have gone
    // out.
    const double allowed = (seconds * kRateMargin + kLeadSeconds) * m_rate;
    if (static_cast<double>(m_handedOut + static_cast<int64_t>(frames)) > allowed) {
      // This silence is not added to m_handedOut and does not move the cursor, so the ring goes on
      // from the same place once enough time has passed.
      m_ring.renderSilence(out, frames);
      return;
    }
    m_handedOut += static_cast<int64_t>(frames);
    m_ring.render(out, frames);
  }

 private:
  static constexpr double kRateMargin = 1.02;
  // A card's own buffer fills at the start: that much may go out at once.
  static constexpr double kLeadSeconds = 0.1;
  CSoundRing& m_ring;
  const double m_rate;
  bool m_started = false;
  std::chrono::steady_clock::time_point m_start;
  int64_t m_handedOut = 0;
};

// user is the PacedRing given to Pa_OpenStream. The stream goes on even while the ring is stopped,
// which then yields silence; it ends when PortAudioStream is destroyed.
int renderCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
  static_cast<PacedRing*>(user)->render(static_cast<uint8_t*>(output), frames);
  return paContinue;
}

class PortAudioStream : public CSoundStream {
 public:
  PortAudioStream(CSoundRing& ring, int sampleRate) : m_paced(ring, sampleRate) {}
  ~PortAudioStream() override {
    if (!m_stream) return;
    // Aborting does not wait for buffered sound to play out. Once the stream is closed the
    // callback runs no more, so the ring may go; only then is the stream uncounted, because
    // refresh could otherwise terminate PortAudio under it.
    Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
    PortAudioSession::get().streamClosed();
  }

  bool open(const PaStreamParameters& out, int sampleRate) {
    if (Pa_OpenStream(&m_stream, nullptr, &out, sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                      renderCallback, &m_paced) != paNoError) {
      // A null stream tells the destructor that there is nothing to close and nothing was counted.
      m_stream = nullptr;
      return false;
    }
    // Counted before the start: if starting fails, the caller destroys the object, and the
    // destructor closes and uncounts the stream.
    PortAudioSession::get().streamOpened();
    return Pa_StartStream(m_stream) == paNoError;
  }

 private:
  PacedRing m_paced;
  PaStream* m_stream = nullptr;
};

class PortAudioBackend : public CSoundOutputBackend {
 public:
  std::vector<std::pair<std::string, int>> listDevices() override {
    std::vector<std::pair<std::string, int>> list;
    PortAudioSession::get().refresh();
    if (!PortAudioSession::get().ready()) return list;
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      // Inputs are left out but the ids stay PortAudio's own indices, so they can have gaps: one
      // input followed by two outputs gives 1 and 2.
      if (info && info->maxOutputChannels > 0 && info->name) list.emplace_back(info->name, i);
    }
    return list;
  }

  bool openDevice(int id) override { return resolve(id) != paNoDevice; }

  std::unique_ptr<CSoundStream> openStream(int id, int channels, int bitsPerSample, int sampleRate,
                                           CSoundRing& ring) override {
    const PaDeviceIndex device = resolve(id);
    if (device == paNoDevice) return nullptr;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = channels;
    out.sampleFormat = bitsPerSample == 16 ? paInt16 : paUInt8;
    out.suggestedLatency = info->defaultLowOutputLatency;
    auto stream = std::make_unique<PortAudioStream>(ring, sampleRate);
    if (!stream->open(out, sampleRate)) return nullptr;
    return stream;
  }

 private:
  // A negative id means the system's default output, which may itself be paNoDevice. The index is
  // checked at each use, since the device list can have changed after the id was handed out.
  static PaDeviceIndex resolve(int id) {
    if (!PortAudioSession::get().ready()) return paNoDevice;
    if (id < 0) return Pa_GetDefaultOutputDevice();
    if (id >= Pa_GetDeviceCount()) return paNoDevice;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(id);
    return info && info->maxOutputChannels > 0 ? id : paNoDevice;
  }
};

}  // namespace

// One backend shared by the devices that name none of their own.
std::shared_ptr<CSoundOutputBackend> portAudioBackend() {
  static auto backend = std::make_shared<PortAudioBackend>();
  return backend;
}

// ---- Capture ----------------------------------------------------------------------

namespace {
// Ties the capture to the stream's life: destroying the stream closes the capture, while the
// shared pointer in the backend's list keeps its record readable.
class CaptureStream : public CSoundStream {
 public:
  explicit CaptureStream(std::shared_ptr<CCaptureSoundBackend::Capture> capture)
      : m_capture(std::move(capture)) {}
  ~CaptureStream() override { m_capture->close(); }

 private:
  std::shared_ptr<CCaptureSoundBackend::Capture> m_capture;
};
}  // namespace

// Plays the part of the sound card's callback. The lock is held during the render, so close cannot
// take the ring away in the middle. A stopped ring is recorded as silence; after closing nothing
// is added and the result is false.
bool CCaptureSoundBackend::Capture::consume(int frames) {
  std::lock_guard lock(m_mutex);
  if (!m_ring) return false;
  const size_t old = m_record.size();
  m_record.resize(old + static_cast<size_t>(frames) * m_ring->getBytesPerFrame());
  m_ring->render(m_record.data() + old, static_cast<unsigned long>(frames));
  return true;
}

// Moves the cursor as if frames had been played, but records nothing.
void CCaptureSoundBackend::Capture::skip(int frames) {
  std::lock_guard lock(m_mutex);
  if (m_ring) m_ring->setCursor((m_ring->getCursor() + frames) % m_ring->getFrames());
}

int CCaptureSoundBackend::Capture::cursor() const {
  std::lock_guard lock(m_mutex);
  return m_ring ? m_ring->getCursor() : -1;
}

// False means a timeout or a closed capture. The wait releases the lock between two looks, so that
// close and consume can get in.
bool CCaptureSoundBackend::Capture::waitForWritten(int64_t n, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(m_mutex);
  // The writer does not notify: poll.
  while (m_ring && m_ring->getFramesWritten() < n) {
    if (std::chrono::steady_clock::now() >= until) return false;
    m_changed.wait_for(lock, std::chrono::milliseconds(1));
  }
  return m_ring != nullptr;
}

bool CCaptureSoundBackend::Capture::waitPlaying(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(m_mutex);
  while (m_ring && !m_ring->isPlaying()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    m_changed.wait_for(lock, std::chrono::milliseconds(1));
  }
  return m_ring != nullptr;
}

bool CCaptureSoundBackend::Capture::waitClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // close does notify, so this wait needs no polling.
  return m_changed.wait_for(lock, timeout, [&] { return m_ring == nullptr; });
}

bool CCaptureSoundBackend::Capture::isClosed() const {
  std::lock_guard lock(m_mutex);
  return m_ring == nullptr;
}

int64_t CCaptureSoundBackend::Capture::framesWritten() const {
  std::lock_guard lock(m_mutex);
  // After closing, the count saved by close still answers.
  return m_ring ? m_ring->getFramesWritten() : m_closedWritten;
}

std::vector<int16_t> CCaptureSoundBackend::Capture::samples16() const {
  std::lock_guard lock(m_mutex);
  // An odd last byte is left out: 7 bytes give 3 samples.
  std::vector<int16_t> out(m_record.size() / 2);
  std::memcpy(out.data(), m_record.data(), out.size() * 2);
  return out;
}

const std::vector<uint8_t> CCaptureSoundBackend::Capture::recordedBytes() const {
  std::lock_guard lock(m_mutex);
  return m_record;
}

// Waits for a consume under way through the lock, then lets go of the ring, which its owner may
// free afterwards. The count is saved before the pointer is cleared; a second call leaves it as it
// is.
void CCaptureSoundBackend::Capture::close() {
  {
    std::lock_guard lock(m_mutex);
    if (m_ring) m_closedWritten = m_ring->getFramesWritten();
    m_ring = nullptr;
  }
  m_changed.notify_all();
}

std::vector<std::pair<std::string, int>> CCaptureSoundBackend::listDevices() {
  std::lock_guard lock(m_mutex);
  std::vector<std::pair<std::string, int>> list;
  // The id is the position in m_devices, so setDevices can change what an id refers to.
  for (size_t i = 0; i < m_devices.size(); ++i)
    list.emplace_back(m_devices[i], static_cast<int>(i));
  return list;
}

bool CCaptureSoundBackend::openDevice(int id) {
  std::lock_guard lock(m_mutex);
  if (id < 0) return m_defaultAvailable;
  return id < static_cast<int>(m_devices.size());
}

std::unique_ptr<CSoundStream> CCaptureSoundBackend::openStream(int id, int channels,
                                                               int bitsPerSample, int sampleRate,
                                                               CSoundRing& ring) {
  // openDevice locks m_mutex itself, so it has to be called before the lock below is taken.
  if (!openDevice(id)) return nullptr;
  auto capture = std::make_shared<Capture>(channels, bitsPerSample, sampleRate, &ring);
  // The stream owns the capture before it is listed: one that fails to be
  // made is never listed as open.
  auto stream = std::make_unique<CaptureStream>(capture);
  {
    std::lock_guard lock(m_mutex);
    m_captures.push_back(capture);
  }
  m_opened.notify_all();
  return stream;
}

void CCaptureSoundBackend::setDevices(std::vector<std::string> devices) {
  std::lock_guard lock(m_mutex);
  m_devices = std::move(devices);
}

void CCaptureSoundBackend::setDefaultAvailable(bool available) {
  std::lock_guard lock(m_mutex);
  m_defaultAvailable = available;
}

std::vector<std::shared_ptr<CCaptureSoundBackend::Capture>> CCaptureSoundBackend::captures() const {
  std::lock_guard lock(m_mutex);
  return m_captures;
}

// n counts from 1: 1 waits for the first capture. Closed captures stay in the list and count too.
std::shared_ptr<CCaptureSoundBackend::Capture> CCaptureSoundBackend::waitForCapture(
    size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  if (!m_opened.wait_for(lock, timeout, [&] { return m_captures.size() >= n; })) return nullptr;
  return m_captures[n - 1];
}

// ---- Device --------------------------------------------------------------------------

CDirectSoundDevice::CDirectSoundDevice() : CDirectSoundDevice(portAudioBackend()) {}

CDirectSoundDevice::CDirectSoundDevice(std::shared_ptr<CSoundOutputBackend> backend)
    : m_backend(std::move(backend)), m_deviceName(defaultDeviceName) {}

CDirectSoundDevice::~CDirectSoundDevice() { close(); }

// Keeps two parallel lists, where a name and its id share the same position. The default device
// comes first with id -1, which the backends take as their default.
void CDirectSoundDevice::enumerate() {
  comInitialize();
  m_descriptions.assign(1, defaultDeviceName);
  m_ids.assign(1, -1);
  for (auto& [name, id] : m_backend->listDevices()) {
    m_descriptions.push_back(name);
    m_ids.push_back(id);
  }
}

void CDirectSoundDevice::getDeviceNames(std::vector<std::string>& names) {
  enumerate();
  names = m_descriptions;
}

// Closes first, so a failed open leaves the device closed. The devices are listed anew because ids
// may have changed since the last listing.
int CDirectSoundDevice::open(void* window) {
  (void)window;  // output is shared with other programs whatever the window
  comInitialize();
  close();
  enumerate();
  // If two devices have the same name, the first one listed is taken.
  const auto it = std::find(m_descriptions.begin(), m_descriptions.end(), m_deviceName);
  if (it == m_descriptions.end()) {
    m_error = "DirectSound-Gerät '" + m_deviceName + "' ist nicht vorhanden.";
    return 0;
  }
  const int id = m_ids[it - m_descriptions.begin()];
  // This asks whether the output can be used; sound starts to flow when a buffer creates its
  // stream.
  if (!m_backend->openDevice(id)) {
    m_error = "Fehler beim Öffnen von DirectSound.";
    return 0;
  }
  m_openId = id;
  m_open = true;
  return 1;
}

// Streams of existing buffers are not touched, as they belong to the buffers; new buffers are
// refused until the next open.
void CDirectSoundDevice::close() {
  m_open = false;
  m_openId = -1;
}

// ---- Buffer ----------------------------------------------------------------------------

CSoundBuffer::~CSoundBuffer() { release(); }

// The old ring and stream are released first, so after a failure the buffer is empty and not what
// it was before.
int CSoundBuffer::create(CDirectSoundDevice* device, int stereo, int bits16, int frames,
                         int sampleRate, double attenuation) {
  comInitialize();
  release();
  if (!device) {
    m_error = "Fehler beim Anlegen von SoundBuffer: Kein DirectSound-Gerät angegeben.";
    return 0;
  }
  if (!device->isOpen()) {
    m_error = "Fehler beim Anlegen von SoundBuffer: DirectSound-Gerät ist nicht geöffnet.";
    return 0;
  }
  if (frames < 1) {
    m_error = "Fehler beim Anlegen von SoundBuffer: Ungültige Puffergröße.";
    return 0;
  }
  if (sampleRate < 1) {
    m_error = "Fehler beim Anlegen von SoundBuffer: Ungültige Sample-Rate.";
    return 0;
  }
  // The special value is compared before positive values are cut to 0, and stands for the device's
  // own setting. That setting gets its limits from the clamp below.
  if (attenuation == deviceAttenuation)
    attenuation = device->getAttenuation();
  else if (attenuation > 0.0)
    attenuation = 0.0;
  const int channels = stereo ? 2 : 1;
  const int bytesPerSample = bits16 ? 2 : 1;
  m_frames = frames;
  m_sampleRate = sampleRate;
  m_bytesPerFrame = channels * bytesPerSample;

  auto ring = std::make_unique<CSoundRing>(frames, m_bytesPerFrame, !bits16);
  // Hundredths of a decibel from -10000 to 0: -6 dB becomes -600, and 10^(-600 / 2000) is a gain
  // of about 0.501.
  m_volume = std::clamp(roundToInt(attenuation * 100.0), -10000, 0);
  ring->setGain(std::pow(10.0, m_volume / 2000.0));
  auto stream = device->backend().openStream(device->getOpenId(), channels, 8 * bytesPerSample,
                                             sampleRate, *ring);
  if (!stream) {
    m_error = "Fehler beim Anlegen von SoundBuffer.";
    return 0;
  }
  // Stored just after success, because isValid takes a ring as proof of a working buffer. Moving
  // the pointer leaves the ring at the address the stream holds.
  m_ring = std::move(ring);
  m_stream = std::move(stream);
  return 1;
}

// The other calls start with this, so using a buffer that was not created gives an error text and
// 0.
int CSoundBuffer::isValid() {
  if (m_ring) return 1;
  m_error = "Fehler: SoundBuffer wurde nicht erfolgreich initialisiert.";
  return 0;
}

int CSoundBuffer::play() {
  if (!isValid()) return 0;
  // The cursor is left alone, so playing resumes where it stopped unless setPlayPosition moved it.
  m_ring->setPlaying(true);
  return 1;
}

int CSoundBuffer::stop() {
  if (!isValid()) return 0;
  // Waits for a render under way, so the caller may change the ring's contents straight after.
  m_ring->stopAndSettle();
  return 1;
}

int CSoundBuffer::setPlayPosition(int frame) {
  if (!isValid()) return 0;
  if (frame < 0 || frame >= m_frames) {
    m_error = "Fehler: Ungültige Pufferposition.";
    return 0;
  }
  // Works during playback as well: a render under way does not overwrite the new position with its
  // own advance.
  m_ring->setCursor(frame);
  return 1;
}

int CSoundBuffer::getPlayPosition(int& frame) {
  if (!isValid()) return 0;
  frame = m_ring->getCursor();
  return 1;
}

int CSoundBuffer::write(int startFrame, int count, const void* bytes) {
  if (!isValid()) return 0;
  if (startFrame < 0 || startFrame >= m_frames) {
    m_error = "Fehler beim Schreiben von Sound-Daten: Ungültige Startposition.";
    return 0;
  }
  if (count < 0) {
    m_error = "Fehler beim Schreiben von Sound-Daten: Ungültige Sample-Anzahl.";
    return 0;
  }
  // At most one full ring is taken, from the front of the data: 1500 frames for a ring of 1000
  // write the first 1000.
  count = std::min(count, m_frames);
  // Returns before bytes is used, so a null pointer is fine with a count of 0.
  if (count == 0) return 1;
  m_ring->write(startFrame, count, static_cast<const uint8_t*>(bytes));
  return 1;
}

// Also works on a buffer that was never created. The order matters: the stream must be gone before
// the ring, since its callback reads from it.
void CSoundBuffer::release() {
  if (m_ring) m_ring->setPlaying(false);
  m_stream.reset();  // the device lets go of the ring before it goes
  m_ring.reset();
}
