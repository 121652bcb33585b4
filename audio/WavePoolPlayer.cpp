/*
 * Plays a range of float samples as 16-bit frames by feeding a looping sound buffer ahead of its
 * play position. play checks the arguments and fills the first half second through prepare, then
 * starts a thread whose playLoop polls the position, reports it and calls writeBlock to top the
 * ring up. While m_playing is set, that thread owns the buffer and the counters and hears from
 * outside through m_stop. Each new start therefore runs stop first, which waits for the thread and
 * joins it.
 */
#include "audio/WavePoolPlayer.h"

#include "framework/NumericHelpers.h"
#include "framework/ThreadStart.h"
#include "platform/Archive.h"

#include <algorithm>
#include <chrono>

namespace {
int16_t toSample(double v) {
  // Clamping before the cast keeps an overdriven sample from wrapping: 1.5 becomes 32767 and -1.5
  // becomes -32767, so -32768 is not produced.
  return static_cast<int16_t>(roundToInt(std::clamp(v, -1.0, 1.0) * 32767.0));
}
}  // namespace

CWavePoolPlayer::~CWavePoolPlayer() { stop(); }

std::string CWavePoolPlayer::getError() const {
  std::lock_guard lock(m_errorMutex);
  return m_error;
}

int CWavePoolPlayer::getEndFrame() const {
  // One second at 44100 gives 44100 + 8820 = 52920. writeBlock supplies zeros for the extra
  // frames, so the loop ends inside silence and not on the last audible sample.
  return (m_last - m_first + 1) + roundToInt(0.2 * m_sampleRate);
}

int CWavePoolPlayer::playStereo(CDirectSoundDevice* device, int stereo, const CWavePool* pool0,
                                const CWavePool* pool1, int repeat, CNotifyTarget* notify) {
  // A running playback ends even when the arguments are then refused. An empty pool gives last =
  // -1, which prepare rejects as an invalid range.
  stop();
  std::string error;
  if (pool0 && pool1 && pool0->getSize() != pool1->getSize())
    error = "Fehler: Größen der beiden Stereo-Pools sind uneinheitlich.";
  else if (!pool0 && !pool1)
    error = "Fehler: Kein Wave-Pool angegeben.";
  if (!error.empty()) {
    std::lock_guard lock(m_errorMutex);
    m_error = error;
    return 0;
  }
  const int size = (pool0 ? pool0 : pool1)->getSize();
  return play(device, stereo, pool0, pool1, 0, size - 1, repeat, notify);
}

int CWavePoolPlayer::play(CDirectSoundDevice* device, int stereo, const CWavePool* pool0,
                          const CWavePool* pool1, int first, int last, int repeat,
                          CNotifyTarget* notify) {
  stop();
  // Not started: idle as before, the sound buffer given back.
  const auto abandon = [this] {
    m_playing = 0;
    m_buffer.reset();
    m_block = {};
  };
  try {
    if (!prepare(device, stereo, pool0, pool1, first, last, repeat, notify)) return 0;
    // The thread's last report, that playing ended, cannot fail.
    if (notify) notify->reserveFinalPost();
    // A request left over from an earlier stop would make playLoop leave before its first poll.
    m_stop = 0;
    // Set before the thread runs, which clears it as it ends.
    m_playing = 1;
    m_thread = startThread([this] { threadProc(); });
  } catch (const std::system_error& e) {
    abandon();
    std::lock_guard lock(m_errorMutex);
    m_error = "Fehler: Die Wiedergabe konnte nicht beginnen. " + writeErrorText(e.code().value());
    return 0;
  } catch (...) {
    abandon();
    throw;
  }
  return 1;
}

int CWavePoolPlayer::prepareForMeasure(CDirectSoundDevice* device, int stereo,
                                       const CWavePool* pool0, const CWavePool* pool1) {
  stop();
  const CWavePool* pool = pool0 ? pool0 : pool1;
  return prepare(device, stereo, pool0, pool1, 0, pool ? pool->getSize() - 1 : 0, 0, nullptr);
}

void CWavePoolPlayer::writeBlockForMeasure() {
  if (m_first + m_framesWritten > m_last) m_framesWritten = 0;
  writeBlock();
}

int CWavePoolPlayer::prepare(CDirectSoundDevice* device, int stereo, const CWavePool* pool0,
                             const CWavePool* pool1, int first, int last, int repeat,
                             CNotifyTarget* notify) {
  auto fail = [&](const std::string& text) {
    std::lock_guard lock(m_errorMutex);
    m_error = text;
    return 0;
  };
  if (!pool0 && !pool1) return fail("Fehler: Kein Wave-Pool angegeben.");
  if (last < first || first < 0 || (pool0 && last >= pool0->getSize()) ||
      (pool1 && last >= pool1->getSize()))
    return fail("Fehler: Ungültiger Bereich im Wave-Pool.");
  if (pool0 && pool1 && pool0->getSampleRate() != pool1->getSampleRate())
    return fail("Fehler: Sample-Raten der beiden Stereo-Pools sind uneinheitlich.");

  m_pools[0] = pool0;
  m_pools[1] = pool1;
  m_first = first;
  m_last = last;
  m_stereo = stereo;
  m_repeat = repeat;
  m_notify = notify;
  // No pool index is -1, so the first report of a new playback gets past the duplicate check.
  m_lastReported = -1;
  m_lastReportedPlaying = 0;
  m_sampleRate = (pool0 ? pool0 : pool1)->getSampleRate();
  // At 44100 the ring holds 176400 frames, the lead is 22050 and a block 4410, so writeLead writes
  // six blocks (26460 frames) before it passes the lead.
  m_bufferLength = 4 * m_sampleRate;
  m_lead = roundToInt(0.5 * m_sampleRate);
  m_blockSize = roundToInt(0.1 * m_sampleRate);

  m_buffer = std::make_unique<CSoundBuffer>();
  if (!m_buffer->create(device, stereo, 1, m_bufferLength, m_sampleRate,
                        CSoundBuffer::deviceAttenuation)) {
    const std::string text = m_buffer->getError();
    m_buffer.reset();
    return fail(text);
  }
  m_block.assign(2 * static_cast<size_t>(std::max(m_blockSize, 0)), 0);
  m_framesWritten = 0;
  m_ringPos = 0;
  m_bufferOk = true;
  writeLead();
  return 1;
}

void CWavePoolPlayer::writeBlock() {
  const int channels = m_stereo ? 2 : 1;
  for (int i = 0; i < m_blockSize; ++i) {
    const int index = m_first + m_framesWritten + i;
    int16_t* frame = &m_block[static_cast<size_t>(i) * channels];
    if (index > m_last) {
      std::fill(frame, frame + channels, int16_t(0));
      continue;
    }
    const double s0 = m_pools[0] ? (*m_pools[0])[index] : 0.0;
    const double s1 = m_pools[1] ? (*m_pools[1])[index] : 0.0;
    // In stereo a missing pool is a silent channel; in mono a single pool is taken at full level
    // and two are averaged.
    if (m_stereo) {
      frame[0] = toSample(s0);
      frame[1] = toSample(s1);
    } else if (m_pools[0] && m_pools[1]) {
      frame[0] = toSample((s0 + s1) * 0.5);
    } else {
      frame[0] = toSample(m_pools[0] ? s0 : s1);
    }
  }
  if (!m_buffer->write(m_ringPos, m_blockSize, m_block.data())) m_bufferOk = false;
  m_framesWritten += m_blockSize;
  m_ringPos += m_blockSize;
  if (m_ringPos >= m_bufferLength) m_ringPos -= m_bufferLength;
}

bool CWavePoolPlayer::writeLead() {
  while (m_bufferOk && m_ringPos <= m_lead) writeBlock();
  return m_bufferOk;
}

void CWavePoolPlayer::report(int position, bool playing) {
  if (!m_notify) return;
  if (position == m_lastReported && int(playing) == m_lastReportedPlaying) return;
  m_lastReported = position;
  m_lastReportedPlaying = playing;
  WPARAM w = static_cast<WPARAM>(static_cast<uint32_t>(position));
  if (playing) w |= playingBit;
  if (playing) m_notify->postMessage(WM_POSITION, w, reinterpret_cast<LPARAM>(this));
  else m_notify->postFinal(WM_POSITION, w, reinterpret_cast<LPARAM>(this));
}

void CWavePoolPlayer::threadProc() {
  const int endFrame = getEndFrame();
  int position = m_first;
  // Memory running out on this thread ends the playing, not the program.
  try {
    playLoop(endFrame, position);
  } catch (const std::exception&) {
  }
  // Reported before m_playing is cleared, so a receiver may still see isPlaying() as 1; the
  // missing playingBit marks the end.
  report(position, false);
  m_buffer.reset();
  m_block.clear();
  m_block.shrink_to_fit();
  m_playing = 0;
}

void CWavePoolPlayer::playLoop(int endFrame, int& position) {
  for (;;) {
    bool done = false;
    if (!m_buffer->play()) break;
    int p = 0, w = 0;
    while (!m_stop.load() && m_bufferOk) {
      int q = 0;
      if (!m_buffer->getPlayPosition(q)) {
        m_bufferOk = false;
        break;
      }
      // q lies inside the ring, while p counts frames since the start. With p = 176000 and q = 500
      // at 44100, w grows by 176400 and p becomes 176900. This needs at least one poll per 4 s
      // turn of the ring.
      if (q + w < p) w += m_bufferLength;
      p = q + w;
      if (p >= endFrame) {
        done = true;
        break;
      }
      position = std::clamp(m_first + p, m_first, m_last);
      report(position, true);
      while (m_bufferOk && m_framesWritten - p <= m_lead) writeBlock();
      // With a working buffer more than m_lead frames (0.5 s) are queued here, so a wake-up well
      // after 50 ms still finds sound ahead of the play position.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!(done && m_repeat && m_bufferOk && !m_stop.load())) break;
    // The ring is rewound together with the counters, so that position 0 again means the range
    // start and writeLead replaces the old sound there.
    if (!m_buffer->stop() || !m_buffer->setPlayPosition(0)) break;
    m_framesWritten = 0;
    m_ringPos = 0;
    if (!writeLead()) break;
  }
}

void CWavePoolPlayer::joinThread() {
  // A thread that ended by itself is still joinable, and assigning to it or destroying it unjoined
  // would end the program.
  if (m_thread.joinable()) m_thread.join();
}

void CWavePoolPlayer::stop() {
  if (m_playing.load()) {
    m_stop = 1;
    while (m_playing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  joinThread();
}

void CWavePoolPlayer::waitUntilStopped() {
  while (m_playing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // m_stop is not set here, so with m_repeat the wait lasts until something else ends the thread.
  joinThread();
}
