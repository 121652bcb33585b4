/*
 * Decodes the first audio track of a local media file through FFmpeg into one or two wave pools of
 * float samples at the track's own rate. readWMAudioFile opens and checks the file, then decodeAll
 * reads packets, drainDecoder takes the decoded frames out, PcmConverter makes 16-bit PCM of them
 * and onSample appends that to the vectors in a ReadingContext. That context is shared by all
 * stages, and its readingState is what stops the loops on cancel, error or too many frames. The
 * pools are built from the vectors only after the state has been turned into a result or an error
 * text.
 */
#include "audio/WMAudioReader.h"

#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "framework/BackgrWorkProt.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Only stateReading lets the loops go on; the other values are final. An error is recorded only
// while the state is still stateReading, so a cancel or an overlong track keeps its own message.
enum ReadingState {
  stateReading = 0,
  stateEndOfFile = 1,
  stateCancelled = 2,
  stateError = 3,
  stateTooLong = 4
};

const char* const kTooLong = ": Zu viele Samples für einen Wave-Pool.";

// Frames reserved up front at most: a duration read from the header may lie.
constexpr int64_t kMaxReserve = int64_t(1) << 25;

// What the decode loop hands to the sample handler and what it collects.
struct ReadingContext {
  // keepStereo is the caller's wish, stereo says whether the delivered PCM has two channels. The
  // right vector is filled only when both are set.
  int keepStereo = 0;
  int stereo = 0;
  // Divisor of the progress value, therefore never below 1.
  int expectedFrames = 1;
  std::vector<float> left;
  std::vector<float> right;  // only for a stereo track read with keepStereo
  CBackgrWorkProt* prot = nullptr;
  // Index of the chosen audio stream in the container, -1 until one is found.
  int outputNumber = -1;
  int64_t maxFrames = INT_MAX;
  int64_t framesWritten = 0;
  int readingState = stateReading;
};

// One delivered block of interleaved 16-bit frames.
void onSample(ReadingContext& ctx, const uint8_t* bytes, size_t length) {
  if (ctx.readingState != stateReading) return;
  const int channels = ctx.stereo ? 2 : 1;
  // Two bytes per sample and channel: 4096 bytes are 1024 stereo frames or 2048 mono frames.
  const int64_t frames = static_cast<int64_t>(length / (2u * channels));
  // More than a pool holds is refused as a whole, before it is held: a
  // duration in the header may have been too short.
  if (frames > ctx.maxFrames - ctx.framesWritten) {
    ctx.readingState = stateTooLong;
    return;
  }
  // An empty block adds nothing but still reaches the progress call below, so a stop request is
  // noticed there too.
  if (frames > 0) {
    const size_t at = static_cast<size_t>(ctx.framesWritten);
    ctx.left.resize(at + frames);
    const bool split = ctx.stereo && ctx.keepStereo;
    if (split) ctx.right.resize(at + frames);
    // Without the split the block still goes in with its two interleaved channels, and null stands
    // for the right target.
    convertPcmFrames(bytes, frames, channels, 16, ctx.left.data() + at,
                     split ? ctx.right.data() + at : nullptr);
    ctx.framesWritten += frames;
  }
  // The fraction can pass 1 when the track runs longer than the header said. A false answer is the
  // only source of stateCancelled, so a stop takes effect once per delivered block.
  if (ctx.prot && !ctx.prot->setProgress(double(ctx.framesWritten) / ctx.expectedFrames))
    ctx.readingState = stateCancelled;
}

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own copy, which lets unique_ptr hold these objects.
struct FormatCloser {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct SwrFreer {
  void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Turns decoded frames into interleaved 16-bit PCM of the output layout and
// rate, rebuilding the converter when the decoder's format changes.
class PcmConverter {
 public:
  PcmConverter(int outChannels, int outRate) : m_outRate(outRate) {
    av_channel_layout_default(&m_outLayout, outChannels);
  }
  ~PcmConverter() {
    av_channel_layout_uninit(&m_outLayout);
    av_channel_layout_uninit(&m_inLayout);
  }

  // Converts frame (null: flush what the converter holds). False on error.
  bool convert(const AVFrame* frame, ReadingContext& ctx) {
    // A rebuild happens for the first frame and whenever format, rate or layout changes. A flush
    // skips this test and uses the converter as it stands.
    if (frame && !matches(frame) && !rebuild(frame)) return false;
    // Reached on a flush when no frame ever arrived: nothing is held, so this is no error.
    if (!m_swr) return true;
    const int inCount = frame ? frame->nb_samples : 0;
    // An upper bound that includes samples still buffered in the converter, so the real count,
    // produced, can be smaller and alone decides how many bytes are passed on.
    const int outCapacity = swr_get_out_samples(m_swr.get(), inCount);
    if (outCapacity < 0) return false;
    if (outCapacity == 0) return true;
    m_buffer.resize(static_cast<size_t>(outCapacity) * 2 * m_outLayout.nb_channels);
    uint8_t* out = m_buffer.data();
    const int produced =
        swr_convert(m_swr.get(), &out, outCapacity,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
    if (produced < 0) return false;
    // True is returned even if onSample ends the reading here; callers have to look at
    // ctx.readingState for that.
    onSample(ctx, m_buffer.data(), static_cast<size_t>(produced) * 2 * m_outLayout.nb_channels);
    return true;
  }

 private:
  // Without a converter nothing matches, so a failed rebuild is tried again with the next frame
  // instead of trusting stale format fields.
  bool matches(const AVFrame* f) const {
    return m_swr && f->format == m_inFormat && f->sample_rate == m_inRate &&
           av_channel_layout_compare(&f->ch_layout, &m_inLayout) == 0;
  }

  bool rebuild(const AVFrame* f) {
    m_swr.reset();
    av_channel_layout_uninit(&m_inLayout);
    if (f->ch_layout.nb_channels <= 0 || f->sample_rate <= 0) return false;
    // The frame's own layout is remembered, even an unspecified one, and not the substitute built
    // below. Otherwise such a frame would never match and the converter would be rebuilt for each
    // one.
    if (av_channel_layout_copy(&m_inLayout, &f->ch_layout) < 0) return false;
    AVChannelLayout in{};
    // Channels without named positions cannot be mixed; take the usual ones.
    if (m_inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, m_inLayout.nb_channels);
    else if (av_channel_layout_copy(&in, &m_inLayout) < 0)
      return false;
    SwrContext* swr = nullptr;
    const int rc = swr_alloc_set_opts2(&swr, &m_outLayout, AV_SAMPLE_FMT_S16, m_outRate, &in,
                                       static_cast<AVSampleFormat>(f->format), f->sample_rate,
                                       0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || !swr) return false;
    // Owned before swr_init, so that a failing init can free it through reset.
    m_swr.reset(swr);
    if (swr_init(swr) < 0) {
      m_swr.reset();
      return false;
    }
    m_inFormat = f->format;
    m_inRate = f->sample_rate;
    return true;
  }

  int m_outRate;
  AVChannelLayout m_outLayout{};
  AVChannelLayout m_inLayout{};
  int m_inFormat = -1;
  int m_inRate = 0;
  std::unique_ptr<SwrContext, SwrFreer> m_swr;
  std::vector<uint8_t> m_buffer;
};

// Hands every frame the decoder has ready to the converter. False when
// decoding or conversion failed for another reason than bad data.
bool drainDecoder(AVCodecContext* codec, AVFrame* frame, PcmConverter& converter,
                  ReadingContext& ctx) {
  // One packet can yield no frame or several, so frames are taken until the decoder asks for more
  // input or reports its end. A cancel or an overlong track also ends the loop and returns true.
  while (ctx.readingState == stateReading) {
    const int rc = avcodec_receive_frame(codec, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    // A damaged frame is skipped, as players do; the rest of the file counts.
    if (rc == AVERROR_INVALIDDATA) continue;
    if (rc < 0) return false;
    const bool ok = converter.convert(frame, ctx);
    av_frame_unref(frame);
    if (!ok) return false;
  }
  return true;
}

void decodeAll(AVFormatContext* format, int streamIndex, AVCodecContext* codec,
               PcmConverter& converter, ReadingContext& ctx) {
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) {
    ctx.readingState = stateError;
    return;
  }
  while (ctx.readingState == stateReading) {
    const int rc = av_read_frame(format, packet.get());
    if (rc == AVERROR_EOF) {
      // The order matters at the end of the file: the null packet makes the decoder give up its
      // delayed frames, these go through the converter, and only then is the converter itself
      // flushed.
      if (avcodec_send_packet(codec, nullptr) < 0 ||
          !drainDecoder(codec, frame.get(), converter, ctx) ||
          (ctx.readingState == stateReading && !converter.convert(nullptr, ctx))) {
        if (ctx.readingState == stateReading) ctx.readingState = stateError;
        return;
      }
      if (ctx.readingState == stateReading) ctx.readingState = stateEndOfFile;
      return;
    }
    if (rc < 0) {
      ctx.readingState = stateError;
      return;
    }
    // Packets of other streams, such as a cover picture, are dropped. Invalid data in a packet
    // does not end the reading.
    if (packet->stream_index == streamIndex) {
      const int sent = avcodec_send_packet(codec, packet.get());
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
        ctx.readingState = stateError;
      else if (!drainDecoder(codec, frame.get(), converter, ctx) &&
               ctx.readingState == stateReading)
        ctx.readingState = stateError;
    }
    av_packet_unref(packet.get());
  }
}

// The log level belongs to the whole process, so it is set once, however many threads load files.
void quietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// Moves the samples into a new pool and leaves the vector without them. Shrinking first gives back
// the surplus of the reservation; it may allocate, so the caller must expect bad_alloc.
std::unique_ptr<CWavePool> makePool(std::vector<float>& samples, int64_t frames, int rate) {
  auto pool = std::make_unique<CWavePool>();
  samples.resize(static_cast<size_t>(frames));
  samples.shrink_to_fit();
  pool->getSamples() = std::move(samples);
  pool->setSampleRate(rate);
  return pool;
}

// Returns 1 with pools that the caller owns, or 0 with both pointers null. The error text starts
// with the file name and each failure appends its reason; as the prefix also remains after
// success, only the return value tells the outcome.
int readWMAudioFile(ReadingContext& ctx, const std::string& path, int keepStereo,
                    CWavePool** left, CWavePool** right, std::string& error,
                    CBackgrWorkProt* prot, int64_t maxFrames) {
  error = "Fehler beim Laden der Datei '" + path + "'";
  *left = nullptr;
  *right = nullptr;
  quietLibraries();
  ctx = ReadingContext{};
  ctx.keepStereo = keepStereo;
  ctx.prot = prot;
  // The upper clamp keeps every accepted frame count within an int; a negative limit becomes 0.
  ctx.maxFrames = std::clamp<int64_t>(maxFrames, 0, INT_MAX);

  AVFormatContext* rawFormat = avformat_alloc_context();
  if (!rawFormat) {
    error += ": Reader-Objekt kann nicht erstellt werden.";
    return 0;
  }
  // A file that cannot even be opened is told apart from one FFmpeg cannot
  // make sense of.
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    // No unique_ptr owns the context yet, so this exit frees it by hand.
    avformat_free_context(rawFormat);
    error += ": Direkter Fehler beim Öffnen.";
    return 0;
  }
  // Only the local file: no protocol prefix in the name, no network or
  // other files reached through playlists.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&rawFormat, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {  // rawFormat is freed by the failed call
    error += ": Fehler beim Öffnen.";
    return 0;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
  // The stream information stands where the header of the stored format is.
  if (avformat_find_stream_info(format.get(), nullptr) < 0) {
    error += ": Kann Header nicht lesen.";
    return 0;
  }

  if (format->duration == AV_NOPTS_VALUE || format->duration < 0) {
    error += ": Kann Abspiellänge nicht ermitteln.";
    return 0;
  }
  // FFmpeg gives the duration in microseconds: 180500000 becomes 180.5 seconds. A duration of 0 is
  // accepted.
  const double duration = format->duration * (1.0 / AV_TIME_BASE);

  if (format->nb_streams == 0) {
    error += ": Ungültige Output-Anzahl.";
    return 0;
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      ctx.outputNumber = static_cast<int>(i);
      break;
    }
  }
  if (ctx.outputNumber < 0) {
    error += ": Datei enthält keine Audiodaten.";
    return 0;
  }
  const AVCodecParameters* par = format->streams[ctx.outputNumber]->codecpar;

  // The delivered format: 16-bit PCM of at most two channels at the track's rate.
  const int sourceChannels = par->ch_layout.nb_channels;
  if (sourceChannels < 1) {
    error += fmt::format(
        ": Ungültiges WAV-Format. Anzahl Kanäle der Datei ist {}, muss aber 1 (Mono) oder 2 "
        "(Stereo) sein.",
        sourceChannels);
    return 0;
  }
  const int sampleRate = par->sample_rate;
  if (sampleRate <= 0) {
    error += ": Ungültiges WAV-Format.";
    return 0;
  }
  // Tracks with more than two channels are mixed down to two by the converter.
  ctx.stereo = sourceChannels >= 2;
  // As the WAV reader does: what no pool can hold is refused before reading.
  if (std::round(double(sampleRate) * duration) > double(ctx.maxFrames)) {
    error += kTooLong;
    return 0;
  }
  const double expected = std::min(double(sampleRate) * duration, double(INT_MAX));
  // At least 1, since a duration of 0 would otherwise make the progress divide by zero.
  ctx.expectedFrames = std::max(static_cast<int>(std::lround(expected)), 1);

  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) {
    error += ": Fehler während des Lesens.";
    return 0;
  }
  std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0) {
    error += ": Fehler beim Starten des Lesens.";
    return 0;
  }

  try {
    // Five seconds of slack avoid a reallocation when the header is slightly short: 10 s at 44100
    // Hz reserve 441000 + 220500 = 661500 frames. The sum is formed in 64 bits because
    // expectedFrames may be near INT_MAX.
    const int64_t reserve = std::min<int64_t>(
        int64_t(ctx.expectedFrames) + int64_t(5) * sampleRate, kMaxReserve);
    ctx.left.reserve(static_cast<size_t>(reserve));
    if (ctx.stereo && keepStereo) ctx.right.reserve(static_cast<size_t>(reserve));
    PcmConverter converter(ctx.stereo ? 2 : 1, sampleRate);
    decodeAll(format.get(), ctx.outputNumber, codec.get(), converter, ctx);
  } catch (const std::bad_alloc&) {
    // Running out of memory while the vectors grow is reported like a read error, and the partial
    // samples are discarded.
    ctx.readingState = stateError;
  }

  if (ctx.readingState == stateCancelled) {
    // Replaces the text instead of appending, so a cancel carries no file name.
    error = "Aktion abgebrochen.";
    return 0;
  }
  if (ctx.readingState == stateError) {
    error += ": Fehler während des Lesens.";
    return 0;
  }
  if (ctx.readingState == stateTooLong) {
    error += kTooLong;
    return 0;
  }
  if (ctx.framesWritten == 0) {
    error += ": Kein Inhalt vorhanden.";
    return 0;
  }
  try {
    // Both pools exist before either output is set. If the second allocation throws, the first
    // pool is freed and the caller still sees two null pointers. For mono or mixed output r stays
    // empty and *right remains null.
    std::unique_ptr<CWavePool> l = makePool(ctx.left, ctx.framesWritten, sampleRate);
    std::unique_ptr<CWavePool> r;
    if (ctx.stereo && keepStereo) r = makePool(ctx.right, ctx.framesWritten, sampleRate);
    *left = l.release();
    *right = r.release();
  } catch (const std::bad_alloc&) {
    error += ": Fehler während des Lesens.";
    return 0;
  }
  return 1;
}

}  // namespace

int loadWMAudioFile(const std::string& path, int keepStereo, CWavePool** left,
                    CWavePool** right, std::string& error, CBackgrWorkProt* prot) {
  return loadWMAudioFileLimited(path, keepStereo, left, right, error, prot, INT_MAX);
}

// maxFrames lowers the longest accepted track; a longer one is refused, not cut off, either from
// the header's duration or while decoding.
int loadWMAudioFileLimited(const std::string& path, int keepStereo, CWavePool** left,
                           CWavePool** right, std::string& error, CBackgrWorkProt* prot,
                           int64_t maxFrames) {
  ReadingContext ctx;
  return readWMAudioFile(ctx, path, keepStereo, left, right, error, prot, maxFrames);
}
