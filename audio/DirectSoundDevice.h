#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The looping PCM ring of one sound buffer: a writer thread puts frames ahead
// of the play cursor, the device's callback takes them from it. The cursor
// is the next frame to hand to the device. Bytes, cursor and flags are
// atomics, so neither side ever waits for the other; render never blocks and
// never allocates.
class CSoundRing {
 public:
  CSoundRing(int frames, int bytesPerFrame, bool unsigned8);

  int getFrames() const { return m_frames; }
  int getBytesPerFrame() const { return m_bytesPerFrame; }

  // count frames (at most the ring) from startFrame on, wrapping at the end.
  void write(int startFrame, int count, const uint8_t* bytes);
  // Fills frames frames from the cursor and advances it while playing;
  // silence while stopped. For the device's callback.
  void render(uint8_t* out, unsigned long frames);

  // Factor on every rendered sample (the buffer's volume).
  void setGain(double gain) { m_gain.store(gain, std::memory_order_release); }
  void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_release); }
  bool isPlaying() const { return m_playing.load(std::memory_order_acquire); }
  // Stops and returns once no render that began while playing is under
  // way: from then on the cursor stands still.
  void stopAndSettle();
  // Calls of render since the ring was made; a stopped ring still gets them.
  int64_t getRenders() const { return m_renders.load(std::memory_order_acquire); }
  void setCursor(int frame) { m_cursor.store(frame, std::memory_order_release); }
  int getCursor() const { return m_cursor.load(std::memory_order_acquire); }
  // Frames written since the ring was made (a linear count).
  int64_t getFramesWritten() const { return m_written.load(std::memory_order_acquire); }
  // Frames handed out from the ring while it played, since it was made (a
  // linear count; the cursor wraps).
  int64_t getFramesTaken() const { return m_taken.load(std::memory_order_acquire); }
  // Silence of the ring's sample format, the cursor untouched.
  void renderSilence(uint8_t* out, unsigned long frames) const;

 private:
  const int m_frames;
  const int m_bytesPerFrame;
  const uint8_t m_silence;
  std::unique_ptr<std::atomic<uint8_t>[]> m_bytes;
  std::atomic<double> m_gain{1.0};
  std::atomic<int> m_cursor{0};
  std::atomic<bool> m_playing{false};
  std::atomic<int64_t> m_written{0};
  std::atomic<int64_t> m_taken{0};
  std::atomic<int> m_rendering{0};
  std::atomic<int64_t> m_renders{0};
};

// One running output of a ring on a device; stopping and closing happen in
// the destructor.
class CSoundStream {
 public:
  virtual ~CSoundStream() = default;
};

// The system's output devices, or in tests a recorder.
class CSoundOutputBackend {
 public:
  virtual ~CSoundOutputBackend() = default;
  // The system's output devices as (description, identifier >= 0), in the
  // system's order.
  virtual std::vector<std::pair<std::string, int>> listDevices() = 0;
  // Whether the device can be used (-1: the system's default device).
  virtual bool openDevice(int id) = 0;
  // A stream that feeds the ring to the device from now on (silence until
  // the ring plays); null when the device refuses the format. The ring must
  // outlive the stream.
  virtual std::unique_ptr<CSoundStream> openStream(int id, int channels, int bitsPerSample,
                                                   int sampleRate, CSoundRing& ring) = 0;
};

// PortAudio (ALSA, JACK): device list and default device of the system.
std::shared_ptr<CSoundOutputBackend> portAudioBackend();

// A device that records what would be played. The test hands frames to it
// (consume) as a sound card would, sample-exact and at its own pace.
class CCaptureSoundBackend : public CSoundOutputBackend {
 public:
  // What one stream recorded; outlives the stream.
  class Capture {
   public:
    Capture(int channels, int bitsPerSample, int sampleRate, CSoundRing* ring)
        : channels(channels), bitsPerSample(bitsPerSample), sampleRate(sampleRate), m_ring(ring) {}
    const int channels, bitsPerSample, sampleRate;

    // Takes frames frames from the ring as the device's callback would; false
    // (and nothing recorded) once the stream has closed.
    bool consume(int frames);
    // Waits until the writer has written at least n frames in all, or the
    // stream has closed, or the timeout has passed; true in the first case.
    bool waitForWritten(int64_t n, std::chrono::milliseconds timeout);
    // Waits until the ring plays or the stream has closed; true in the
    // first case.
    bool waitPlaying(std::chrono::milliseconds timeout);
    // Waits until the stream has closed.
    bool waitClosed(std::chrono::milliseconds timeout);
    bool isClosed() const;
    int64_t framesWritten() const;
    // The recorded 16-bit samples, interleaved.
    std::vector<int16_t> samples16() const;
    const std::vector<uint8_t> recordedBytes() const;
    // Moves the play cursor as a paced device would without recording
    // (skipping frames like a device that ran ahead).
    void skip(int frames);
    int cursor() const;

    void close();

   private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    CSoundRing* m_ring;
    int64_t m_closedWritten = 0;
    std::vector<uint8_t> m_record;
  };

  explicit CCaptureSoundBackend(std::vector<std::string> devices = {"Aufnahme"})
      : m_devices(std::move(devices)) {}

  std::vector<std::pair<std::string, int>> listDevices() override;
  bool openDevice(int id) override;
  std::unique_ptr<CSoundStream> openStream(int id, int channels, int bitsPerSample, int sampleRate,
                                           CSoundRing& ring) override;

  void setDevices(std::vector<std::string> devices);
  // With false, no device opens (a machine without sound).
  void setDefaultAvailable(bool available);
  // The captures of all streams so far, oldest first.
  std::vector<std::shared_ptr<Capture>> captures() const;
  // Waits until at least n streams were opened; the n-th, or null.
  std::shared_ptr<Capture> waitForCapture(size_t n, std::chrono::milliseconds timeout);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_opened;
  std::vector<std::string> m_devices;
  bool m_defaultAvailable = true;
  std::vector<std::shared_ptr<Capture>> m_captures;
};

// The output device: chosen by its description, opened for the program and
// keeping a general attenuation. Opened and closed on the user-interface
// thread.
class CDirectSoundDevice {
 public:
  static constexpr const char* defaultDeviceName = "[Standardgerät]";

  // PortAudio's devices.
  CDirectSoundDevice();
  explicit CDirectSoundDevice(std::shared_ptr<CSoundOutputBackend> backend);
  virtual ~CDirectSoundDevice();
  CDirectSoundDevice(const CDirectSoundDevice&) = delete;
  CDirectSoundDevice& operator=(const CDirectSoundDevice&) = delete;

  void setDeviceName(const std::string& name) { m_deviceName = name; }
  const std::string& getDeviceName() const { return m_deviceName; }
  // 0 or below; a positive value is kept as 0.
  void setAttenuation(double dB) { m_attenuation = dB > 0.0 ? 0.0 : dB; }
  double getAttenuation() const { return m_attenuation; }

  // "[Standardgerät]" first, then the system's devices.
  void enumerate();
  void getDeviceNames(std::vector<std::string>& names);

  // 1 when the device of the name is ready for buffers; 0 with the error
  // text set. The window is that of the program (null: none).
  int open(void* window = nullptr);
  void close();
  int isOpen() const { return m_open ? 1 : 0; }
  std::string getError() const { return m_error; }

  // For sound buffers: the backend and the open device's identifier.
  CSoundOutputBackend& backend() { return *m_backend; }
  int getOpenId() const { return m_openId; }

 private:
  std::shared_ptr<CSoundOutputBackend> m_backend;
  std::string m_deviceName;
  bool m_open = false;
  int m_openId = -1;
  std::vector<std::string> m_descriptions;
  std::vector<int> m_ids;  // -1: the default device
  double m_attenuation = 0.0;
  std::string m_error;
};

// One looping PCM buffer on an open device: 1 or 2 channels of 8-bit
// unsigned or 16-bit signed samples. Created and then written and polled by
// one player thread. Every int result is 1 on success, 0 with the error text.
class CSoundBuffer {
 public:
  // The attenuation that stands for the device's own.
  static constexpr double deviceAttenuation = -1.7976931348623157e308;

  CSoundBuffer() = default;
  virtual ~CSoundBuffer();
  CSoundBuffer(const CSoundBuffer&) = delete;
  CSoundBuffer& operator=(const CSoundBuffer&) = delete;

  int create(CDirectSoundDevice* device, int stereo, int bits16, int frames, int sampleRate,
             double attenuation);
  int play();
  int stop();
  int setPlayPosition(int frame);
  int getPlayPosition(int& frame);
  // count frames from startFrame on, wrapping; a count above the buffer is
  // cut to it.
  int write(int startFrame, int count, const void* bytes);
  void release();
  int isValid();
  std::string getError() const { return m_error; }

  int getBufferLength() const { return m_frames; }
  int getSampleRate() const { return m_sampleRate; }
  int getBytesPerFrame() const { return m_bytesPerFrame; }
  // In hundredths of a dB, -10000 .. 0.
  int getVolume() const { return m_volume; }

 private:
  std::unique_ptr<CSoundRing> m_ring;
  std::unique_ptr<CSoundStream> m_stream;
  int m_bytesPerFrame = 0;
  int m_frames = 0;
  int m_sampleRate = 0;
  int m_volume = 0;
  std::string m_error;
};
