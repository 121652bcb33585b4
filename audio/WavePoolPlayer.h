#pragma once
#include "audio/DirectSoundDevice.h"
#include "audio/WavePool.h"
#include "platform/NotifyTarget.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Plays a range of one or two wave pools through a looping sound buffer from
// its own thread: two pools mixed to mono or as a stereo pair, optionally
// repeating, with position reports to a window. The pools must stay alive
// and unchanged while it plays.
class CWavePoolPlayer {
 public:
  // Posted with wParam = the pool index reached (bit 31 set while playing
  // goes on, clear in the final report) and lParam = the player.
  static constexpr unsigned WM_POSITION = WM_APP + 10;
  static constexpr WPARAM playingBit = 0x80000000u;

  CWavePoolPlayer() = default;
  virtual ~CWavePoolPlayer();
  CWavePoolPlayer(const CWavePoolPlayer&) = delete;
  CWavePoolPlayer& operator=(const CWavePoolPlayer&) = delete;

  // 1 when playback of first..last started; 0 with the error text.
  int play(CDirectSoundDevice* device, int stereo, const CWavePool* pool0, const CWavePool* pool1,
           int first, int last, int repeat, CNotifyTarget* notify);
  // The whole pools.
  int playStereo(CDirectSoundDevice* device, int stereo, const CWavePool* pool0,
                 const CWavePool* pool1, int repeat, CNotifyTarget* notify);
  // Ends playback and returns when the thread has ended.
  void stop();
  // Returns when the range has played to its end.
  void waitUntilStopped();
  int isPlaying() const { return m_playing.load(); }
  std::string getError() const;
  static int getNotifyInterval() { return 50; }

  int getBufferLength() const { return m_bufferLength; }
  int getLead() const { return m_lead; }
  int getBlockSize() const { return m_blockSize; }
  // The frame at which the range counts as played: the range plus 0.2 s.
  int getEndFrame() const;

  // The mixing of the playing thread without the thread, for measuring it:
  // prepares as play does (0 with the error text), then each call mixes and
  // writes the next block, starting the range again after its end.
  int prepareForMeasure(CDirectSoundDevice* device, int stereo, const CWavePool* pool0,
                        const CWavePool* pool1);
  void writeBlockForMeasure();

 private:
  int prepare(CDirectSoundDevice* device, int stereo, const CWavePool* pool0,
              const CWavePool* pool1, int first, int last, int repeat, CNotifyTarget* notify);
  void writeBlock();
  bool writeLead();
  void threadProc();
  void report(int position, bool playing);
  void playLoop(int endFrame, int& position);
  void joinThread();

  std::atomic<int> m_playing{0};
  mutable std::mutex m_errorMutex;
  std::string m_error;
  int m_stereo = 0;
  int m_first = 0, m_last = -1;
  int m_repeat = 0;
  int m_sampleRate = 0;
  int m_bufferLength = 0;
  int m_lead = 0;
  int m_blockSize = 0;
  const CWavePool* m_pools[2] = {nullptr, nullptr};
  std::unique_ptr<CSoundBuffer> m_buffer;
  CNotifyTarget* m_notify = nullptr;
  int m_framesWritten = 0;
  int m_ringPos = 0;
  std::atomic<int> m_stop{0};
  std::vector<int16_t> m_block;
  int m_lastReported = -1;
  int m_lastReportedPlaying = 0;
  bool m_bufferOk = true;
  std::thread m_thread;
};
