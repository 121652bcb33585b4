/*
 * Turns spectrum samples into 16-bit sound block by block and keeps a looping sound buffer filled
 * about one latency ahead of the play cursor. play lays everything out through prepare, writes the
 * silent lead-in and starts threadProc, which polls the play position and calls makeBlock or
 * writeFillerBlock; both end in finishBlock, which advances the ring's write slot. Callers leave
 * new samples, overtones and wave pools under m_lock, and makeBlock picks them up when its next
 * block begins. Blocks come from sine oscillators, or from an inverse FFT when m_fftSize is above
 * 0. A new setup must follow stop, because thread and setup share members without a lock.
 */
#include "audio/DurSoundSynth.h"

#include "audio/PitchMath.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ThreadStart.h"
#include "platform/Archive.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {
// Values beyond full scale are clipped, not wrapped. The scale is symmetric: -1.0 gives -32767, so
// -32768 does not occur.
int16_t synthToSample(double v) {
  return static_cast<int16_t>(roundToInt(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Sine oscillators run eight at a time: their recursions are independent, so
// the processor overlaps them. Each output is added to the accumulator in the
// order the oscillators came, as one oscillator after the other would.
class OscillatorGroup {
 public:
  static constexpr int width = 8;
  // The scratch vector must hold width times acc.size() values, as prepare sizes m_oscOut. Nothing
  // is flushed on destruction, so the owner has to call flush after the last add.
  OscillatorGroup(std::vector<double>& acc, std::vector<double>& scratch)
      : m_acc(acc), m_out(scratch), m_n(static_cast<int>(acc.size())) {}
  void add(const CSineOscillator& osc) {
    m_c[m_count] = osc.m_coefficient;
    m_y0[m_count] = osc.m_first;
    m_y1[m_count] = osc.m_second;
    if (++m_count == width) flush();
  }
  void flush() {
    if (m_count == 0) return;
    // Unused lanes are zeroed so that the fixed-width loops below compute plain zeros there
    // instead of reading values left from an earlier group.
    for (int j = m_count; j < width; ++j) m_c[j] = m_y0[j] = m_y1[j] = 0.0;
    // Outputs of oscillator j at out[j * n + i].
    double* out = m_out.data();
    const size_t n = static_cast<size_t>(m_n);
    for (int j = 0; j < width; ++j) {
      // The guards matter for blocks of one sample or none: with n = 1, the second start value
      // would land in the next oscillator's row.
      if (m_n > 0) out[j * n] = m_y0[j];
      if (m_n > 1) out[j * n + 1] = m_y1[j];
    }
    double a[width], b[width];
    for (int j = 0; j < width; ++j) {
      a[j] = m_y0[j];
      b[j] = m_y1[j];
    }
    for (size_t i = 2; i < n; ++i) {
      for (int j = 0; j < width; ++j) {
        // The two-term sine recursion: a sample is the coefficient times the one before, minus the
        // one before that. It needs no sine call per sample, but each step depends on the last
        // two, so the parallelism is across oscillators.
        const double y = m_c[j] * b[j] - a[j];
        a[j] = b[j];
        b[j] = y;
        out[j * n + i] = y;
      }
    }
    // Adding row by row, not sample by sample across the rows, keeps the floating-point sum in the
    // order of the add calls.
    for (int j = 0; j < m_count; ++j) {
      const double* o = out + j * n;
      for (size_t i = 0; i < n; ++i) m_acc[i] += o[i];
    }
    m_count = 0;
  }

 private:
  std::vector<double>& m_acc;
  std::vector<double>& m_out;
  const int m_n;
  int m_count = 0;
  double m_c[width], m_y0[width], m_y1[width];
};

}  // namespace

// The thread uses this object's members, so it must have ended before they are destroyed.
CDurSoundSynth::~CDurSoundSynth() { stop(); }

std::string CDurSoundSynth::getError() const {
  std::lock_guard lock(m_errorMutex);
  return m_error;
}

// Returns false so that a caller can set the text and leave in one statement; in prepare that
// becomes the result 0.
bool CDurSoundSynth::fail(const std::string& text) {
  std::lock_guard lock(m_errorMutex);
  m_error = text;
  return false;
}

int CDurSoundSynth::soundingChannels() const { return m_stereo ? 2 : 1; }

int CDurSoundSynth::play(CDirectSoundDevice* device, int stereo, const CWaveSpectrum* spectrum,
                         double latency, double synthRate, int phaseCorrMode, int smoothHalfWidth,
                         const CSpecSample* sample0, const std::vector<COTStructure>& overtones,
                         const CSpecSample* sample1, int fft) {
  // Ends and joins the previous thread, so prepare can rebuild the buffers with no other block
  // being made.
  stop();
  m_phaseCorrMode = phaseCorrMode;
  m_smoothHalfWidth = smoothHalfWidth;
  // Not started: idle as before, the sound buffer and the work given back.
  const auto abandon = [this] {
    m_playing = 0;
    freeBuffers();
  };
  try {
    if (!prepare(device, stereo, spectrum, latency, synthRate, sample0, overtones, sample1, fft,
                 true))
      return 0;
    // The first latency's worth of blocks is silent.
    bool first = true;
    // With a latency of 0.1 s and 100 blocks per second, slots 0 to 10 are written and the loop
    // ends at slot 11. The first block has no predecessor to continue phases from.
    while (m_writeBlock / m_synthRate <= m_latency) {
      makeBlock(!first, true);
      first = false;
      if (m_writeBlock == 0) break;  // the whole ring is written
    }
    m_stop = 0;
    // Set before the thread runs, which clears it as it ends.
    m_playing = 1;
    m_thread = startThread([this] { threadProc(); });
  } catch (const std::system_error& e) {
    // Buffers go back before the error text is set; an exception of another kind gets the same
    // cleanup and is passed on to the caller.
    abandon();
    fail("Fehler: Die Wiedergabe konnte nicht beginnen. " + writeErrorText(e.code().value()));
    return 0;
  } catch (...) {
    abandon();
    throw;
  }
  return 1;
}

int CDurSoundSynth::prepareForMeasure(const CWaveSpectrum* spectrum, double synthRate,
                                      int phaseCorrMode, int smoothHalfWidth,
                                      const CSpecSample* sample0,
                                      const std::vector<COTStructure>& overtones, int fft) {
  stop();
  m_phaseCorrMode = phaseCorrMode;
  m_smoothHalfWidth = smoothHalfWidth;
  // The latency of 0.1 s merely sizes the ring here, as there is no device to stay ahead of. With
  // no sound buffer made, finishBlock just advances the counters.
  return prepare(nullptr, 0, spectrum, 0.1, synthRate, sample0, overtones, nullptr, fft, false)
             ? 1
             : 0;
}

int CDurSoundSynth::prepare(CDirectSoundDevice* device, int stereo, const CWaveSpectrum* spectrum,
                            double latency, double synthRate, const CSpecSample* sample0,
                            const std::vector<COTStructure>& overtones, const CSpecSample* sample1,
                            int fft, bool withBuffer) {
  if (!spectrum) return fail("Fehler: Kein Wave-Spektrum angegeben.");
  if (fft && !spectrum->getFFT()) return fail("Fehler: Spektrum ist kein FFT-Spektrum.");
  if (!sample0 && !sample1) return fail("Fehler: Kein Wave-Sample angegeben.");
  const int frqCount = spectrum->getFrqCount();
  if ((sample0 && sample0->getSize() != frqCount) || (sample1 && sample1->getSize() != frqCount))
    return fail("Fehler: Angegebenes Sample passt nicht zum Spektrum.");
  if (!overtones.empty()) {
    if (fft) return fail("Fehler: Obertonstruktur kann nur im Nicht-FFT-Modus abgespielt werden.");
    if (stereo || sample1)
      return fail("Fehler: Obertonstruktur nur im Mono-Modus und einem Sample verwendbar.");
    if (static_cast<int>(overtones.size()) != frqCount)
      return fail("Fehler: Angegebene Obertonstruktur passt nicht zum Spektrum.");
  }
  // Written as a negated comparison so that a NaN is refused as well.
  if (!(latency > 0.0)) return fail("Fehler: Ungültige Latenzzeit.");
  const int waveRate = spectrum->getWaveSampleRate();
  // A block is a whole number of wave samples, so the rate asked for is rounded: 44100 / 80 =
  // 551.25 gives 551 samples.
  const int blockSize = synthRate > 0.0 ? roundToInt(waveRate / synthRate) : 0;
  if (!(synthRate > 0.0) || blockSize <= 0) return fail("Fehler: Ungültige Syntheserate.");

  // A refusal above this point leaves the previous setup's members as they were, apart from the
  // error text.
  m_stereo = stereo;
  m_hasSample[0] = sample0 != nullptr;
  m_hasSample[1] = sample1 != nullptr;
  m_latency = latency;
  m_frqCount = frqCount;
  m_waveRate = waveRate;
  m_blockSize = blockSize;
  // The rate that the rounded block really gives, about 80.04 for 551 samples at 44100. Ring times
  // are computed from it, so they agree with the frame positions.
  m_synthRate = static_cast<double>(waveRate) / blockSize;
  m_fftSize = 0;
  if (fft) {
    // A real transform of N samples has N / 2 + 1 frequencies, so 513 frequencies mean 1024
    // samples. A size of 0 marks oscillator mode throughout the class.
    m_fftSize = 2 * frqCount - 2;
    if (m_fftSize < blockSize)
      return fail("Fehler: Wave-Blöcke werden durch iFFT nicht vollständig überdeckt.");
  }
  // The two seconds beyond the latency let threadProc tell a wrapped write position from a late
  // one. At latency 0.1 s and 100 blocks per second this gives 220 blocks.
  m_blockCount = roundToInt((latency + 2.0) * m_synthRate) + 10;
  // A frame plus the block cleared behind it must fit without running into its own start: 4096
  // samples in blocks of 441 need at least 9 + 3 = 12 blocks, 5292 frames for the 4537 touched.
  if (fft) m_blockCount = std::max(m_blockCount, m_fftSize / blockSize + 3);
  m_bufferLength = m_blockCount * blockSize;

  // The work spectra take the source's format; the current samples are made
  // against channel 0's.
  double windowParam = 0.0;
  spectrum->getWindow(m_windowType, windowParam);
  for (int c = 0; c < 2; ++c) {
    m_work[c].reset();
    // Mono uses channel 0 alone, even when two samples were given; they are mixed into one.
    const bool sounds = stereo ? m_hasSample[c] : c == 0;
    if (!sounds) continue;
    auto work = std::make_unique<CWaveSpectrum>();
    work->init(m_blockCount, frqCount);
    work->setFrequencies(spectrum->frequencies());
    work->setSampleRate(m_synthRate);
    work->setWaveSampleRate(waveRate);
    work->setFFT(spectrum->getFFT());
    work->setWindow(m_windowType, windowParam);
    work->setPhaseTimeOffset(spectrum->getPhaseTimeOffset());
    m_work[c] = std::move(work);
  }
  {
    std::lock_guard lock(m_lock);
    m_current[0] = CSpecSample();
    m_current[1] = CSpecSample();
    if (stereo) {
      if (sample0) m_current[0] = *sample0;
      if (sample1) m_current[1] = *sample1;
    } else if (sample0 && sample1) {
      m_current[0].setSize(frqCount);
      spectrum->getMonoSample(*sample0, *sample1, m_current[0]);
    } else {
      m_current[0] = sample0 ? *sample0 : *sample1;
    }
    m_pendingOT = fft ? std::vector<COTStructure>() : overtones;
    // Set even for an empty structure, so that the first block takes over this setup's choice.
    m_pendingOTChanged = true;
    m_activeOT.clear();
    m_pendingPools.clear();
    m_activePools.clear();
  }

  if (withBuffer) {
    // Without a device the buffer refuses with its own text.
    m_buffer = std::make_unique<CSoundBuffer>();
    if (!m_buffer->create(device, stereo, 1, m_bufferLength, waveRate,
                          CSoundBuffer::deviceAttenuation)) {
      // The text is copied first because freeBuffers destroys the buffer that holds it.
      const std::string text = m_buffer->getError();
      freeBuffers();
      return fail(text);
    }
  }
  if (fft) {
    m_fft = std::make_unique<CFFT>(m_fftSize);
    m_window = std::make_unique<CDoubleVector>();
    if (m_windowType == WINDOW_RECTANGLE)
      m_window->resize(m_fftSize, WINDOW_RECTANGLE, windowParam);
    else
      m_window->resize(m_fftSize, WINDOW_LINEAR, 2.0 * blockSize);
    m_frame.assign(m_fftSize, CComplex(0.0, 0.0));
    for (int c = 0; c < 2; ++c) {
      const bool sounds = m_work[c] != nullptr;
      // One running sum and one sum of window weights per ring frame; their quotient is the output
      // where frames overlap.
      m_overlapSum[c].assign(sounds ? m_bufferLength : 0, 0.0);
      m_overlapWeight[c].assign(sounds ? m_bufferLength : 0, 0.0);
    }
  } else {
    m_acc.assign(blockSize, 0.0);
    m_oscOut.assign(static_cast<size_t>(blockSize) * OscillatorGroup::width, 0.0);
  }
  // Room for two interleaved channels; mono uses the first half.
  m_block.assign(2 * static_cast<size_t>(blockSize), 0);
  m_writeBlock = 0;
  m_samplesWritten = 0;
  return true;
}

void CDurSoundSynth::setCurrentSamples(const CSpecSample* sample0, const CSpecSample* sample1) {
  // Under the lock: a thread that ends by itself frees the work spectra.
  std::lock_guard lock(m_lock);
  // Without work spectra there is no setup to feed, so a call that arrives after the sound has
  // ended does nothing.
  if (!m_work[0] && !m_work[1]) return;
  if (m_stereo) {
    // In stereo a null sample leaves that channel's current one in place. In mono at least one of
    // the two must be given, since the last branch dereferences one.
    if (sample0) m_current[0].copyFrom(*sample0);
    if (sample1) m_current[1].copyFrom(*sample1);
  } else if (sample0 && sample1) {
    m_work[0]->getMonoSample(*sample0, *sample1, m_current[0]);
  } else {
    m_current[0].copyFrom(sample0 ? *sample0 : *sample1);
  }
}

void CDurSoundSynth::changeSamples(const CSpecSample* sample0, const CSpecSample* sample1,
                                   const std::vector<COTStructure>& overtones) {
  if (!isPlaying()) return;
  // The same channels must be given as at the start, because prepare made work spectra just for
  // those.
  if ((sample0 != nullptr) != (m_hasSample[0] != 0) ||
      (sample1 != nullptr) != (m_hasSample[1] != 0))
    fatalError("CDurSoundSynth::changeSamples - Inconsistency error with init");
  if ((sample0 && sample0->getSize() != m_frqCount) ||
      (sample1 && sample1->getSize() != m_frqCount))
    fatalError("CDurSoundSynth::changeSamples - Invalid sample size");
  if (!overtones.empty()) {
    if (m_fftSize > 0)
      fatalError(
          "CDurSoundSynth::changeSamples - Use of overtone vector is only possible in "
          "none-fft-mode");
    if (m_stereo || sample1)
      fatalError(
          "CDurSoundSynth::changeSamples - Use of overtone vector is only possible in mono-mode "
          "and with one sample");
    if (static_cast<int>(overtones.size()) != m_frqCount)
      fatalError("CDurSoundSynth::changeSamples - Invalid size of overtone vector");
  }
  setCurrentSamples(sample0, sample1);
  if (m_fftSize == 0) {
    // Taken after setCurrentSamples has returned, since that method locks m_lock itself.
    std::lock_guard lock(m_lock);
    m_pendingOT = overtones;
    m_pendingOTChanged = true;
  }
}

void CDurSoundSynth::playWavePool(const CWavePool* pool, double volume) {
  if (!isPlaying()) return;
  if (!pool) fatalError("CDurSoundSynth::playWavePool - No wave pool specified");
  std::lock_guard lock(m_lock);
  // The pool is kept by pointer and read while blocks are made, so it must stay alive until it has
  // played out or a new setup clears the list. Adding a pool twice plays it twice.
  m_pendingPools.push_back({pool, volume});
}

void CDurSoundSynth::makeBlock(bool continuePhases, bool silent, bool write) {
  const int slot = m_writeBlock;
  {
    // The lock covers the copying alone; the synthesis below works on the slot's own copy, so
    // callers do not wait for it.
    std::lock_guard lock(m_lock);
    for (int c = 0; c < 2; ++c)
      if (m_work[c]) m_work[c]->getSample(slot).copyFrom(m_current[c]);
    if (m_fftSize == 0 && m_pendingOTChanged) {
      m_activeOT = m_pendingOT;
      m_pendingOTChanged = false;
    }
    // The pool starts with the first sample of this block, whatever the moment of the call, and is
    // heard once the play cursor gets there.
    for (const PendingPool& p : m_pendingPools)
      m_activePools.push_back({p.pool, p.volume, m_samplesWritten});
    m_pendingPools.clear();
  }
  // The phases continue from the ring's previous slot (the last for slot 0);
  // two sounding channels keep one phase reference.
  if (continuePhases) {
    if (m_work[0] && m_work[1]) {
      CWaveSpectrum* pair[2] = {m_work[0].get(), m_work[1].get()};
      correctPhasesStereoRange(pair, slot, slot, m_phaseCorrMode, m_smoothHalfWidth);
    } else {
      for (auto& work : m_work)
        if (work) work->correctPhases(slot, slot, m_phaseCorrMode, m_smoothHalfWidth);
    }
  }

  const int channels = soundingChannels();
  const double period = 1.0 / m_waveRate;
  for (int c = 0; c < channels; ++c) {
    CWaveSpectrum* work = m_work[c].get();
    // Channels are interleaved: channel c starts at index c and steps by the channel count.
    int16_t* out = m_block.data() + c;
    if (!work) {
      for (int i = 0; i < m_blockSize; ++i) out[i * channels] = 0;
      continue;
    }
    const CSpecSample& sample = work->getSample(slot);
    if (m_fftSize == 0) {
      std::fill(m_acc.begin(), m_acc.end(), 0.0);
      const bool withOvertones = !m_activeOT.empty() && c == 0;
      OscillatorGroup group(m_acc, m_oscOut);
      for (int f = 0; f < m_frqCount; ++f) {
        const CSpecPoint& point = sample[f];
        const double a = decodeLevel(point.amplCode);
        if (a == 0.0) continue;
        const double frq = work->getFrq(f);
        // At frequency 0 the level is a constant offset. The group is flushed first so that the
        // order of summation stays that of the frequencies.
        if (frq == 0.0) {
          group.flush();
          for (double& v : m_acc) v += a;
          continue;
        }
        const double exact = frq + decodeRange16(1, point.frqOffsetCode);
        const double phase = decodeRange8(1, point.phaseCode);
        CSineOscillator osc;
        if (!withOvertones) {
          if (osc.init(exact, a, phase, period)) group.add(osc);
          continue;
        }
        const COTStructure& ot = m_activeOT[f];
        for (int k = 1; k <= COTStructure::count; ++k) {
          // With overtones the point's level just decides whether the tone sounds; the amplitudes
          // come from the structure. Partial k takes k times frequency and phase, so for a tone at
          // 440 the third runs at 1320 and stays locked to the fundamental.
          const double w = ot[k - 1];
          if (w != 0.0 && osc.init(k * exact, w, k * phase, period)) group.add(osc);
        }
      }
      group.flush();
      for (int i = 0; i < m_blockSize; ++i) out[i * channels] = synthToSample(m_acc[i]);
    } else {
      work->fillFFTFromSample(sample, m_frame);
      m_fft->ifft(m_frame);
      if (m_windowType == WINDOW_RECTANGLE) {
        // Without overlap the block is the start of the frame, and the rest of the frame is
        // dropped.
        for (int i = 0; i < m_blockSize; ++i) out[i * channels] = synthToSample(m_frame[i].real());
      } else {
        std::vector<double>& sum = m_overlapSum[c];
        std::vector<double>& weight = m_overlapWeight[c];
        const int base = m_blockSize * slot;
        // The whole frame is added ahead of time, and later frames begin after this block, so its
        // sums are final now. With 1024-sample frames and blocks of 441, the first 142 samples of
        // a block get three frames and the others two.
        for (int i = 0; i < m_fftSize; ++i) {
          const int p = (base + i) % m_bufferLength;
          const double w = m_window->get(i);
          sum[p] += w * m_frame[i].real();
          weight[p] += w;
        }
        clearOverlapAfterFrame(c);
        for (int i = 0; i < m_blockSize; ++i) {
          const int p = (base + i) % m_bufferLength;
          // Dividing by the summed weights evens out the window; where no weight fell, the sum is
          // taken as it is to avoid dividing by zero.
          out[i * channels] = synthToSample(weight[p] > 0.0 ? sum[p] / weight[p] : sum[p]);
        }
      }
    }
  }
  // Silenced after the synthesis, so phases and overlap sums carry on into the first audible
  // block.
  if (silent) std::fill(m_block.begin(), m_block.end(), int16_t(0));

  for (size_t k = 0; k < m_activePools.size();) {
    const ActivePool& ap = m_activePools[k];
    if (m_poolMixHook) m_poolMixHook(ap.pool);
    const double offset = static_cast<double>(m_samplesWritten - ap.start) / m_waveRate;
    const double poolPeriod = ap.pool->getSamplePeriod();
    const int size = ap.pool->getSize();
    bool finished = false;
    for (int i = 0; i < m_blockSize; ++i) {
      // Picks the nearest pool sample by time, which also converts the rate: at 44100 output and a
      // pool at 22050, output sample 882 after the start reads pool sample 441.
      const int index = roundToInt((static_cast<double>(i) / m_waveRate + offset) / poolPeriod);
      if (index >= size) {
        finished = true;
        break;
      }
      const double s = (*ap.pool)[index] * ap.volume;
      for (int c = 0; c < channels; ++c) {
        int16_t& v = m_block[static_cast<size_t>(i) * channels + c];
        // The sum is clipped again after each pool, so loud pools saturate instead of wrapping
        // around.
        v = synthToSample(v / 32767.0 + s);
      }
    }
    // Erasing moves the next pool to index k, so k advances only when this one stays.
    if (finished)
      m_activePools.erase(m_activePools.begin() + static_cast<std::ptrdiff_t>(k));
    else
      ++k;
  }
  finishBlock(write);
}

void CDurSoundSynth::clearOverlapAfterFrame(int channel) {
  std::vector<double>& sum = m_overlapSum[channel];
  std::vector<double>& weight = m_overlapWeight[channel];
  if (sum.empty()) return;
  // The next frame is the first to reach this block, which still holds sums from the previous trip
  // round the ring. With slot 0, 1024-sample frames and blocks of 441, frames 1024 to 1464 are
  // zeroed.
  const int from = m_blockSize * m_writeBlock + m_fftSize;
  for (int i = 0; i < m_blockSize; ++i) {
    const int p = (from + i) % m_bufferLength;
    sum[p] = 0.0;
    weight[p] = 0.0;
  }
}

void CDurSoundSynth::finishBlock(bool write) {
  if (write && m_buffer) m_buffer->write(m_blockSize * m_writeBlock, m_blockSize, m_block.data());
  if (++m_writeBlock == m_blockCount) m_writeBlock = 0;
  // Unlike the slot, this count does not go back to 0 at the ring's end, so pool offsets stay
  // right across it.
  m_samplesWritten += m_blockSize;
}

// A quiet 1000 Hz tone, peak about 655 of 32767, that costs far less than synthesis. Pools are not
// mixed in, but the sample count moves on, so they resume where they would have been by then.
void CDurSoundSynth::writeFillerBlock() {
  const int channels = soundingChannels();
  const double t0 = static_cast<double>(m_blockSize) * m_writeBlock / m_waveRate;
  for (int c = 0; c < channels; ++c) {
    const bool sounds = m_work[c] != nullptr;
    for (int i = 0; i < m_blockSize; ++i) {
      const double t = t0 + static_cast<double>(i) / m_waveRate;
      m_block[static_cast<size_t>(i) * channels + c] =
          sounds ? static_cast<int16_t>(
                       roundToInt(32767.0 * 0.02 * std::sin(2.0 * std::numbers::pi * 1000.0 * t)))
                 : int16_t(0);
    }
    // No frame is added here, yet the slot moves on, so the region the next frame newly reaches
    // must still be cleared.
    if (sounds && m_fftSize > 0 && m_windowType != WINDOW_RECTANGLE) clearOverlapAfterFrame(c);
  }
  finishBlock(true);
}

void CDurSoundSynth::threadProc() {
  // Ring times in seconds; a lead below -1 s means the writing has wrapped.
  const double bufferDuration = m_blockCount / m_synthRate;
  auto leadOf = [&](double writeTime, int playFrame) {
    double lead = writeTime - static_cast<double>(playFrame) / m_waveRate;
    // With a ring of 2.2 s, writing at 0.05 s and playing at 2.17 s gives -2.12 s, corrected to a
    // lead of 0.08 s. Between -1 s and 0 the writer is late and the value stays negative.
    if (lead < -1.0) lead += bufferDuration;
    return lead;
  };
  int fillerDue = 0;
  bool fillerBefore = false;
  // Memory running out on this thread ends the sound, not the program.
  try {
    if (m_buffer->play()) {
      while (!m_stop.load()) {
        int q = 0;
        if (!m_buffer->getPlayPosition(q)) break;
        const double writeTime = m_writeBlock / m_synthRate;
        // At most one block is made per turn, so a stop request is seen between blocks.
        if (leadOf(writeTime, q) <= m_latency) {
          if (fillerDue > 0) {
            writeFillerBlock();
            --fillerDue;
            fillerBefore = true;
          } else {
            // After filler the previous slot holds no current spectrum, so the phases are not
            // continued from it.
            makeBlock(!fillerBefore, false);
            fillerBefore = false;
            if (!m_buffer->getPlayPosition(q)) break;
            // Measured against the start of the block just made: under 30 ms left means synthesis
            // cannot keep up. Half a second of filler, 50 blocks at 100 per second, lets the lead
            // build up again.
            if (leadOf(writeTime, q) < 0.03) fillerDue = std::max(1, roundToInt(0.5 * m_synthRate));
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  } catch (const std::exception&) {
  }
  // Released before m_playing is cleared, so whoever sees the sound as ended finds the sound
  // buffer already gone.
  freeBuffers();
  m_playing = 0;
}

void CDurSoundSynth::freeBuffers() {
  {
    // setCurrentSamples may be using the work spectra from another thread; the members released
    // below are not touched by the calls that hand over new data.
    std::lock_guard lock(m_lock);
    m_work[0].reset();
    m_work[1].reset();
  }
  m_buffer.reset();
  m_fft.reset();
  m_window.reset();
  m_block.clear();
  m_block.shrink_to_fit();
}

// Must not be called on the playing thread, which would wait for itself: m_playing is cleared at
// the end of threadProc.
void CDurSoundSynth::stop() {
  if (m_playing.load()) {
    m_stop = 1;
    while (m_playing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Needed also when the thread ended by itself, since it stays joinable until joined and play
  // stores a new one in its place.
  if (m_thread.joinable()) m_thread.join();
}
