#pragma once
#include "audio/DirectSoundDevice.h"
#include "audio/FFT.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "recognition/OTStructure.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Turns one or two spectrum samples into a continuous sound while the user
// listens: block by block, written ahead of the play position into a looping
// sound buffer from a thread of its own. A point sounds as one sine, as
// sixteen weighted overtones (additive mode with overtone structures), or
// the whole sample is resynthesised by inverse FFT with overlap-add. The
// samples can be exchanged and short pools mixed in while it plays.
//
// Only inline members of COTStructure are used here, so the audio library
// needs the header of the overtone structures, not their library.
class CDurSoundSynth {
 public:
  CDurSoundSynth() = default;
  virtual ~CDurSoundSynth();
  CDurSoundSynth(const CDurSoundSynth&) = delete;
  CDurSoundSynth& operator=(const CDurSoundSynth&) = delete;

  // 1 when playback started; 0 with the error text. The spectrum is only
  // read here (its format is copied).
  int play(CDirectSoundDevice* device, int stereo, const CWaveSpectrum* spectrum, double latency,
           double synthRate, int phaseCorrMode, int smoothHalfWidth, const CSpecSample* sample0,
           const std::vector<COTStructure>& overtones, const CSpecSample* sample1, int fft);
  // The samples to sound from the next block on; the pattern of given
  // samples must be that of play. Nothing when not playing.
  void changeSamples(const CSpecSample* sample0, const CSpecSample* sample1,
                     const std::vector<COTStructure>& overtones);
  // Mixes the pool once into the sound from the next block on; it must stay
  // alive until it has sounded or playback ends. Nothing when not playing.
  void playWavePool(const CWavePool* pool, double volume);
  // Ends playback; returns when the thread has ended.
  void stop();
  int isPlaying() const { return m_playing.load(); }
  // Whether stop has asked the playing thread to end.
  bool stopRequested() const { return m_stop.load() != 0; }
  // Called on the playing thread before a mixed-in pool is read for a
  // block; tests hold the thread there. Set only while not playing.
  void setPoolMixHook(std::function<void(const CWavePool* pool)> hook) { m_poolMixHook = std::move(hook); }
  std::string getError() const;

  // The figures of the last play.
  int getBlockSize() const { return m_blockSize; }
  int getBlockCount() const { return m_blockCount; }
  int getFFTSize() const { return m_fftSize; }
  double getSynthRate() const { return m_synthRate; }

  // One block of the running synthesis, for measuring its cost: makes the
  // next block without a device. Only between prepareForMeasure and the end
  // of the object, never while playing.
  int prepareForMeasure(const CWaveSpectrum* spectrum, double synthRate, int phaseCorrMode,
                        int smoothHalfWidth, const CSpecSample* sample0,
                        const std::vector<COTStructure>& overtones, int fft);
  void makeBlockForMeasure() { makeBlock(true, false, false); }

 private:
  int prepare(CDirectSoundDevice* device, int stereo, const CWaveSpectrum* spectrum, double latency,
              double synthRate, const CSpecSample* sample0,
              const std::vector<COTStructure>& overtones, const CSpecSample* sample1, int fft,
              bool withBuffer);
  bool fail(const std::string& text);
  void setCurrentSamples(const CSpecSample* sample0, const CSpecSample* sample1);
  int soundingChannels() const;
  void makeBlock(bool continuePhases, bool silent, bool write = true);
  void writeFillerBlock();
  void clearOverlapAfterFrame(int channel);
  void finishBlock(bool write);
  void threadProc();
  void freeBuffers();

  std::atomic<int> m_playing{0};
  mutable std::mutex m_errorMutex;
  std::string m_error;
  int m_stereo = 0;
  int m_hasSample[2] = {0, 0};
  double m_latency = 0.0;
  int m_phaseCorrMode = 0;
  int m_smoothHalfWidth = 0;
  int m_frqCount = 0;
  double m_synthRate = 0.0;
  int m_waveRate = 0;
  int m_blockSize = 0;
  int m_blockCount = 0;
  int m_bufferLength = 0;
  int m_fftSize = 0;
  int m_windowType = 0;
  std::unique_ptr<CWaveSpectrum> m_work[2];
  std::vector<COTStructure> m_activeOT;
  std::unique_ptr<CSoundBuffer> m_buffer;
  std::unique_ptr<CFFT> m_fft;
  std::unique_ptr<CDoubleVector> m_window;
  CSpecSample m_current[2];
  std::vector<COTStructure> m_pendingOT;
  bool m_pendingOTChanged = false;
  struct PendingPool {
    const CWavePool* pool;
    double volume;
  };
  struct ActivePool {
    const CWavePool* pool;
    double volume;
    int64_t start;
  };
  std::vector<PendingPool> m_pendingPools;
  std::vector<ActivePool> m_activePools;
  std::function<void(const CWavePool*)> m_poolMixHook;
  int m_writeBlock = 0;
  int64_t m_samplesWritten = 0;
  std::atomic<int> m_stop{0};
  std::mutex m_lock;
  CComplexVector m_frame;
  std::vector<double> m_acc;
  std::vector<double> m_oscOut;  // block size x the oscillators run at once
  std::vector<int16_t> m_block;
  std::vector<double> m_overlapSum[2], m_overlapWeight[2];
  std::thread m_thread;
};
