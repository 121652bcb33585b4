// sonolab-measure: measures the program's road on a sound file and prints
// one JSON line per run. Not a feature for users.
//
//   sonolab-measure spectrum FILE [--threads N]
//   sonolab-measure carpet FILE [--threads N] [--png OUT]
//   sonolab-measure transcribe FILE --mid OUT.mid [--csv OUT.csv] [--threads N]
//   sonolab-measure resynth FILE --out OUT.wav [--phase N] [--threads N]
//   sonolab-measure analyse FILE [--threads N]
//   sonolab-measure cognize FILE --csv OUT.csv [--chords OUT2.csv] [--ensemble N]
//                   [--melody-preset NAME] [--param FILE.cogn] [--threads N]
//   sonolab-measure project FILE --save OUT.fspec [--outside] [--threads N]
//   sonolab-measure export FILE --mid OUT.mid [--qntx OUT.qntx] [--musicxml OUT.xml]
//                   [--threads N]
//
// Exit codes: 0 done, 1 the file or the computation failed, 2 bad usage.
#include <QImage>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/model/KeyRecog.h"
#include "audio/CreatePoolFromSamples_iFFT.h"
#include "audio/FFT.h"
#include "audio/WavFile.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/records/ParamFile.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/MidiExport.h"
#include "documents/ScoreExport.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

namespace {

using Args = std::vector<std::string>;

// The project's creation settings: Gauss window 2.0 of 0.1 s, 100 spectrum
// samples per second, improved resolution, no cut-off.
constexpr double windowSeconds = 0.1;
constexpr double spectrumRate = 100.0;
constexpr double gaussParam = 2.0;
constexpr int improvedResolution = 1;

struct Sound {
  std::unique_ptr<CWavePool> left, right;  // right null for mono
};

// The arguments FILE [--threads N], the named options, each with a value,
// and the named flags (value "1" when given).
struct Options {
  std::string file;
  int threads = 0;  // one worker per processor
  std::map<std::string, std::string> values;
};

bool parseArgs(const Args& args, std::initializer_list<std::string_view> valueOptions,
               Options& options, std::initializer_list<std::string_view> flags = {}) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      options.values[a].assign(1, '1');
      continue;
    }
    const bool takesValue = a == "--threads" || std::find(valueOptions.begin(), valueOptions.end(),
                                                          a) != valueOptions.end();
    if (takesValue) {
      if (i + 1 >= args.size()) return false;
      const std::string& v = args[++i];
      if (a != "--threads") {
        options.values[a] = v;
        continue;
      }
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), options.threads);
      if (ec != std::errc() || end != v.data() + v.size() || options.threads < 1) return false;
    } else if (options.file.empty()) {
      options.file = a;
    } else {
      return false;
    }
  }
  return !options.file.empty();
}

// The value of a named option, empty when not given.
std::string valueOf(const Options& options, const std::string& name) {
  auto it = options.values.find(name);
  return it == options.values.end() ? std::string() : it->second;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int failure(const std::string& error) {
  fmt::print(stderr, "{}\n", error);
  return 1;
}

// The spectrum of every channel, as a new project makes it (creation, then
// the real frequencies). Returns false with the reason in error.
bool createSpectra(const Sound& sound, int threads,
                   std::vector<std::unique_ptr<CWaveSpectrum>>& spectra, std::string& error) {
  const CWavePool& left = *sound.left;
  const int channels = sound.right ? 2 : 1;
  const int fftSize = getNearestFFTSize(windowSeconds, left.getSampleRate());
  for (int c = 0; c < channels; ++c) {
    std::unique_ptr<CWaveSpectrum> s(createSpectrumFromPools(
        sound.left.get(), sound.right.get(), c == 0 ? 1 : 2, 0, left.getSize() - 1, fftSize,
        spectrumRate, WINDOW_GAUSS, gaussParam, 0, improvedResolution, 0.0, &error, nullptr,
        threads));
    if (!s) return false;
    s->calcAllFrqOffsets();
    spectra.push_back(std::move(s));
  }
  return true;
}

// The JSON fields of the spectrum run, without the closing brace.
std::string spectrumJson(const Sound& sound,
                         const std::vector<std::unique_ptr<CWaveSpectrum>>& spectra,
                         double seconds) {
  const CWavePool& left = *sound.left;
  const CWaveSpectrum& first = *spectra.front();
  const int channels = static_cast<int>(spectra.size());
  const long long points = static_cast<long long>(channels) * first.getSampleCount() *
                           first.getFrqCount();
  return fmt::format("{{\"audio_s\":{},\"channels\":{},\"samples\":{},\"points\":{},\"spectrum_s\":{:.3f}",
                     static_cast<double>(left.getSize()) / left.getSampleRate(), channels,
                     first.getSampleCount(), points, seconds);
}

// Loads the file and makes its spectra; seconds gets the time of the
// spectra alone.
bool measureSpectra(const Options& options, Sound& sound,
                    std::vector<std::unique_ptr<CWaveSpectrum>>& spectra, double& seconds,
                    std::string& error) {
  if (!loadSoundFile(options.file, sound.left, sound.right, error)) return false;
  const auto start = Clock::now();
  if (!createSpectra(sound, options.threads, spectra, error)) return false;
  seconds = secondsSince(start);
  return true;
}

int runSpectrum(const Args& args) {
  Options options;
  if (!parseArgs(args, {}, options)) return 2;
  Sound sound;
  std::vector<std::unique_ptr<CWaveSpectrum>> spectra;
  double seconds = 0.0;
  std::string error;
  if (!measureSpectra(options, sound, spectra, seconds, error)) return failure(error);
  fmt::print("{}}}\n", spectrumJson(sound, spectra, seconds));
  return 0;
}

// ---- carpet: the tone carpet of the whole file --------------------------------

// The carpet as a picture: time across, pitch up (one row per fine cell),
// the level of both channels together as brightness on a 60 dB scale; a
// faint line marks every C.
bool writeCarpetPng(const CToneCarpet& carpet, const std::string& path) {
  constexpr int rows = 880;
  const int width = std::max(1, carpet.getNumSamples());
  QImage image(width, rows, QImage::Format_RGB32);
  image.fill(qRgb(0, 0, 0));
  for (int pitch = 24; pitch <= 108; pitch += 12) {
    const int y = rows - 1 - ((pitch - 21) * 10 + 5);
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(0, 0, 70));
  }
  for (int t = 0; t < carpet.getNumSamples(); ++t) {
    const CToneCarpetSample& s = carpet.getSample(t);
    for (int j = 0; j < s.getNumPitches(); ++j) {
      const int p = s.getCellPitch(j, 0);
      const double level = decodeLevel(s.getCellCodes(-1, j));
      if (p < 0 || p >= rows || !(level > 0.0)) continue;
      const double b = std::clamp((20.0 * std::log10(level) + 60.0) / 60.0, 0.0, 1.0);
      const int v = static_cast<int>(b * 255.0 + 0.5);
      image.setPixel(t, rows - 1 - p, qRgb(v, v, std::min(255, v / 2 + 40)));
    }
  }
  return image.save(QString::fromStdString(path), "PNG");
}

// The carpet of the spectra on the 440 Hz grid, as a new project computes
// it, with the recogniser bound to it.
struct CarpetRun {
  CToneCarpet carpet;
  CToneTable table;
  CToneRecog recog;
  std::recursive_mutex documentLock;

  // Binds the recogniser at the standard pitch; the carpet is kept.
  bool bind(const std::vector<std::unique_ptr<CWaveSpectrum>>& spectra, double stdPitch,
            std::string& error) {
    return recog.init(spectra[0].get(), spectra.size() > 1 ? spectra[1].get() : nullptr, &carpet,
                      &table, stdPitch, 0, 2, 1, RGB(0, 128, 128), RGB(255, 128, 0), &error);
  }

  bool compute(const std::vector<std::unique_ptr<CWaveSpectrum>>& spectra, int threads,
               std::string& error) {
    const int samples = spectra.front()->getSampleCount();
    carpet.setNumChan(static_cast<int>(spectra.size()));
    carpet.setNumSamples(samples);
    table.setNumSamples(samples);
    if (!bind(spectra, 440.0, error)) return false;
    CCarpetWorkers::calcRange(&recog, 0, samples - 1, threads, &documentLock);
    return true;
  }
};

int runCarpet(const Args& args) {
  Options options;
  if (!parseArgs(args, {"--png"}, options)) return 2;
  const std::string png = valueOf(options, "--png");
  Sound sound;
  std::vector<std::unique_ptr<CWaveSpectrum>> spectra;
  double spectrumSeconds = 0.0;
  std::string error;
  if (!measureSpectra(options, sound, spectra, spectrumSeconds, error)) return failure(error);

  CarpetRun run;
  const auto start = Clock::now();
  if (!run.compute(spectra, options.threads, error)) return failure(error);
  const double carpetSeconds = secondsSince(start);

  if (!png.empty() && !writeCarpetPng(run.carpet, png))
    return failure(fmt::format("Fehler: Das Bild '{}' ließ sich nicht schreiben.", png));
  fmt::print("{},\"carpet_s\":{:.3f}}}\n", spectrumJson(sound, spectra, spectrumSeconds),
             carpetSeconds);
  return 0;
}

// ---- transcribe: sound in, notes out ----------------------------------------

// The whole road through a new project with its default recognition
// parameters, every stage on --threads workers; the recognised tones go to a
// Standard MIDI File and, with --csv, to a CSV file.
int runTranscribe(const Args& args) {
  Options options;
  if (!parseArgs(args, {"--mid", "--csv"}, options)) return 2;
  const std::string midPath = valueOf(options, "--mid");
  const std::string csvPath = valueOf(options, "--csv");
  if (midPath.empty()) return 2;

  ProjectRoad road;
  std::string error;
  auto t = Clock::now();
  const bool imported = road.importSound(options.file, error);
  const double importSeconds = secondsSince(t);
  t = Clock::now();
  const bool made = imported && road.createSpectrum(options.threads, error);
  const double spectrumSeconds = secondsSince(t);
  t = Clock::now();
  const bool carpet = made && road.computeCarpet(options.threads, error);
  const double carpetSeconds = secondsSince(t);
  if (!carpet) return failure(error);
  t = Clock::now();
  road.recognise();
  const double recognitionSeconds = secondsSince(t);

  if (!writeNotesAsMidi(midPath, road.notes, error)) return failure(error);
  if (!csvPath.empty()) {
    const std::string csv = notesAsCsv(road.notes);
    std::FILE* f = std::fopen(csvPath.c_str(), "wb");
    bool written = f && std::fwrite(csv.data(), 1, csv.size(), f) == csv.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written)
      return failure(
          fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden.", csvPath));
  }
  fmt::print(
      "{{\"audio_s\":{:.3f},\"samples\":{},\"import_s\":{:.3f},\"spectrum_s\":{:.3f},"
      "\"carpet_s\":{:.3f},\"recognition_s\":{:.3f},\"notes\":{}}}\n",
      road.audioSeconds(), road.spectrum().getSampleCount(), importSeconds, spectrumSeconds,
      carpetSeconds, recognitionSeconds, road.notes.size());
  return 0;
}

// ---- end of transcribe -------------------------------------------------------

// ---- resynth: the spectra back to sound by inverse FFT ------------------------

// The spectra after phase correction (--phase: mode 0, 1 or 2; a stereo
// pair is corrected together) as a WAV file of the input's length. resynth_s
// times the correction and the inverse FFT; snr_db compares all channels
// with the input where the frames rebuild it.
int runResynth(const Args& args) {
  Options options;
  if (!parseArgs(args, {"--out", "--phase"}, options)) return 2;
  const std::string outPath = valueOf(options, "--out");
  const std::string phase = valueOf(options, "--phase");
  int mode = 0;
  if (!phase.empty()) {
    const auto [end, ec] = std::from_chars(phase.data(), phase.data() + phase.size(), mode);
    if (ec != std::errc() || end != phase.data() + phase.size() || mode < 0 || mode > 2) return 2;
  }
  if (outPath.empty()) return 2;
  Sound sound;
  std::vector<std::unique_ptr<CWaveSpectrum>> spectra;
  double spectrumSeconds = 0.0;
  std::string error;
  if (!measureSpectra(options, sound, spectra, spectrumSeconds, error)) return failure(error);

  const auto start = Clock::now();
  if (spectra.size() == 2) {
    CWaveSpectrum* pair[2] = {spectra[0].get(), spectra[1].get()};
    correctPhasesStereo(pair, mode, 2);
  } else {
    spectra[0]->correctAllPhases(mode, 2);
  }
  std::vector<std::unique_ptr<CWavePool>> pools;
  std::pair<int, int> covered;
  for (const auto& s : spectra) {
    pools.push_back(createPoolFromSpectrumIFFT(s.get(), 0, s->getSampleCount() - 1, error,
                                               nullptr, options.threads, &covered));
    if (!pools.back()) return failure(error);
  }
  const double resynthSeconds = secondsSince(start);

  const CWavePool* inputs[2] = {sound.left.get(), sound.right.get()};
  double signal = 0.0, noise = 0.0;
  for (size_t c = 0; c < pools.size(); ++c) {
    const CWavePool& in = *inputs[c];
    CWavePool& out = *pools[c];
    out.setSize(in.getSize());
    for (int i = covered.first; i <= std::min(covered.second, in.getSize() - 1); ++i) {
      const double x = in[i], d = out[i] - x;
      signal += x * x;
      noise += d * d;
    }
  }
  // JSON has no infinity: an exact copy reports 999.
  const double snr = signal > 0.0 ? std::min(999.0, 10.0 * std::log10(signal / noise)) : 0.0;
  if (!saveWavePoolsToWaveFile(pools[0].get(), pools.size() > 1 ? pools[1].get() : nullptr,
                               outPath, 1, error))
    return failure(error);
  fmt::print("{},\"resynth_s\":{:.3f},\"snr_db\":{:.2f}}}\n",
             spectrumJson(sound, spectra, spectrumSeconds), resynthSeconds, snr);
  return 0;
}

// ---- analyse: standard pitch and key of the whole file ---------------------------

// The carpet, then the standard pitch on the 440 Hz grid and the key on the
// scale of that pitch, as the spectrum view's tuning and key dialogs find
// them over the whole file. A file without tones gives null values.
int runAnalyse(const Args& args) {
  Options options;
  if (!parseArgs(args, {}, options)) return 2;
  Sound sound;
  std::vector<std::unique_ptr<CWaveSpectrum>> spectra;
  double spectrumSeconds = 0.0;
  std::string error;
  if (!measureSpectra(options, sound, spectra, spectrumSeconds, error)) return failure(error);
  CarpetRun run;
  auto start = Clock::now();
  if (!run.compute(spectra, options.threads, error)) return failure(error);
  const double carpetSeconds = secondsSince(start);

  start = Clock::now();
  const int last = spectra.front()->getSampleCount() - 1;
  double stdPitch = 440.0, spread = 0.0;
  const bool tuned = run.recog.calcStdPitchFrq(-1, 0, last, &stdPitch, &spread, nullptr) == 0;
  std::vector<CKeyInfo> keys;
  std::vector<double> scores;
  if (!run.bind(spectra, stdPitch, error)) return failure(error);
  const bool keyed = run.recog.calcKey(-1, 0, last, 1, keys, scores, nullptr) == 0;
  const double analyseSeconds = secondsSince(start);

  const std::string pitchJson = tuned ? fmt::format("{:.2f}", stdPitch) : "null";
  const std::string keyJson =
      keyed ? fmt::format("\"key_mode\":{},\"key_fifths\":{},\"key_name\":\"{}\"", keys[0].mode,
                          keys[0].fifths, getKeyText(keys[0]))
            : "\"key_mode\":null,\"key_fifths\":null,\"key_name\":null";
  fmt::print("{},\"carpet_s\":{:.3f},\"standard_pitch_hz\":{},{},\"analyse_s\":{:.3f}}}\n",
             spectrumJson(sound, spectra, spectrumSeconds), carpetSeconds, pitchJson, keyJson,
             analyseSeconds);
  return 0;
}

// ---- cognize: the holistic tone cognition -------------------------------------

// Writes text to path; false when it could not be written.
bool writeTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) written = false;
  return written;
}

// Texts go into the CSV quoted, with inner quotes doubled.
std::string csvText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// A JSON string, or null for an empty text.
std::string jsonText(const std::string& text) {
  if (text.empty()) return "null";
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    if (static_cast<unsigned char>(c) < 0x20)
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out + "\"";
}

// Spectrum and carpet as for transcribe, then cognition steps 1 to 3 over bar
// lines at the default tempo and time signature, with the parameter set a
// user would choose in the cognition dialog: a new project's, an ensemble
// (--ensemble 0..8), or a saved set (--param FILE.cogn); --melody-preset
// then sets the first melody voice by its menu text. cognition_s times the
// three steps.
int runCognize(const Args& args) {
  Options options;
  if (!parseArgs(args, {"--csv", "--chords", "--ensemble", "--melody-preset", "--param"}, options))
    return 2;
  const std::string csvPath = valueOf(options, "--csv");
  const std::string chordsPath = valueOf(options, "--chords");
  const std::string ensembleText = valueOf(options, "--ensemble");
  const std::string melodyPreset = valueOf(options, "--melody-preset");
  const std::string paramPath = valueOf(options, "--param");
  if (csvPath.empty()) return 2;
  if (!ensembleText.empty() && !paramPath.empty()) return 2;  // two whole sets
  int ensemble = -1;
  if (!ensembleText.empty()) {
    const char* end = ensembleText.data() + ensembleText.size();
    const auto [p, ec] = std::from_chars(ensembleText.data(), end, ensemble);
    if (ec != std::errc() || p != end || ensemble < 0 || ensemble >= CToneCognParam::numPresets)
      return 2;
  }

  CognizeRoad cr;
  std::string ensembleName;
  if (ensemble >= 0) {
    cr.setEnsemble(ensemble);
    ensembleName = CToneCognParam::getPresetName(ensemble);
  }
  if (!paramPath.empty()) {
    const CParamFileStatus st = loadParamRecord(paramPath, param_file::cogn, cr.param);
    if (st.result != ParamFileResult::ok) return failure(st.message);
  }
  if (!melodyPreset.empty() && !cr.setMelodyPreset(melodyPreset)) {
    if (std::none_of(cr.param.vVoices.begin(), cr.param.vVoices.end(),
                     [](const CToneCognVoice& v) { return v.nType == CToneCognVoice::melody; }))
      return failure("Fehler: Der Parametersatz hat keine Melodiestimme.");
    fmt::print(stderr, "Unbekannte Melodie-Vorgabe '{}'\n", melodyPreset);
    return 2;
  }

  std::string error;
  auto t = Clock::now();
  const bool made = cr.road.importSound(options.file, error) &&
                    cr.road.createSpectrum(options.threads, error);
  const double spectrumSeconds = secondsSince(t);
  t = Clock::now();
  const bool carpet = made && cr.road.computeCarpet(options.threads, error);
  const double carpetSeconds = secondsSince(t);
  if (!carpet) return failure(error);
  t = Clock::now();
  cr.cognize();
  const double cognitionSeconds = secondsSince(t);

  std::string csv = "onset_s,offset_s,midi_pitch,velocity,voice\n";
  int perType[3] = {0, 0, 0};
  for (const CognizedNote& n : cr.notes) {
    csv += fmt::format("{:.3f},{:.3f},{},{},{}\n", n.onset, n.offset, n.pitch, n.velocity,
                       csvText(n.voiceName));
    if (n.voiceType >= 0 && n.voiceType < 3) ++perType[n.voiceType];
  }
  if (!writeTextFile(csvPath, csv))
    return failure(fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden.", csvPath));
  if (!chordsPath.empty()) {
    std::string text = "start_s,chord\n";
    for (const CognizedChord& c : cr.chords)
      text += fmt::format("{:.3f},{}\n", c.start, csvText(c.text));
    if (!writeTextFile(chordsPath, text))
      return failure(
          fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden.", chordsPath));
  }
  fmt::print(
      "{{\"audio_s\":{:.3f},\"samples\":{},\"spectrum_s\":{:.3f},\"carpet_s\":{:.3f},"
      "\"cognition_s\":{:.3f},\"melody_notes\":{},\"accompaniment_notes\":{},"
      "\"bass_notes\":{},\"chords\":{},\"ensemble\":{},\"melody_preset\":{},"
      "\"param_file\":{}}}\n",
      cr.road.audioSeconds(), cr.road.spectrum().getSampleCount(), spectrumSeconds, carpetSeconds,
      cognitionSeconds, perType[0], perType[1], perType[2], cr.chords.size(),
      jsonText(ensembleName), jsonText(melodyPreset), jsonText(paramPath));
  return 0;
}

// ---- end of cognize ----------------------------------------------------------

// ---- project: the road into a project file and out again -----------------------

// The file's bytes; empty when it cannot be read.
std::vector<char> fileBytes(const std::string& path) {
  std::vector<char> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// The transcribe road in a new project, saved to OUT (with --outside the
// spectrum and carpet go to content-cache files in OUT's folder), opened
// again and saved a second time beside it, every stage of the road on
// --threads workers. save_s and load_s time the first save and the opening;
// same tells whether the second save gave the first one's bytes.
// A new project from the file, its carpet and the tone-by-tone notes, with
// the seconds of the last two steps.
bool roadToNotes(ProjectRoad& road, const Options& options, std::string& error,
                 double& carpetSeconds, double& recognitionSeconds) {
  if (!road.createProject(options.file, options.threads, error)) return false;
  auto t = Clock::now();
  if (!road.computeCarpet(options.threads, error)) return false;
  carpetSeconds = secondsSince(t);
  t = Clock::now();
  road.recognise();
  recognitionSeconds = secondsSince(t);
  return true;
}

int runProject(const Args& args) {
  Options options;
  if (!parseArgs(args, {"--save"}, options, {"--outside"})) return 2;
  const std::string out = valueOf(options, "--save");
  if (out.empty()) return 2;
  const bool outside = !valueOf(options, "--outside").empty();
  if (outside) {
    std::string folder = std::filesystem::absolute(out).parent_path().string();
    docContentCache().setFolder(folder);
  }
  ProjectRoad road;
  road.contentOutside = outside;
  std::string error;
  double carpetSeconds = 0.0, recognitionSeconds = 0.0;
  if (!roadToNotes(road, options, error, carpetSeconds, recognitionSeconds)) return failure(error);

  auto t = Clock::now();
  if (!road.doc->OnSaveDocument(out))
    return failure(fmt::format("Fehler: Das Projekt ließ sich nicht als '{}' speichern.", out));
  const double saveSeconds = secondsSince(t);
  const std::vector<char> first = fileBytes(out);

  CSpektrumDok reopened;
  t = Clock::now();
  if (!reopened.OnOpenDocument(out))
    return failure(fmt::format("Fehler: Das Projekt '{}' ließ sich nicht wieder öffnen.", out));
  const double loadSeconds = secondsSince(t);
  const std::string again = out + ".again";
  if (!reopened.OnSaveDocument(again))
    return failure(fmt::format("Fehler: Das Projekt ließ sich nicht als '{}' speichern.", again));
  const bool same = !first.empty() && fileBytes(again) == first;
  std::remove(again.c_str());

  fmt::print(
      "{{\"audio_s\":{:.3f},\"samples\":{},\"import_s\":{:.3f},\"spectrum_s\":{:.3f},"
      "\"carpet_s\":{:.3f},\"recognition_s\":{:.3f},\"notes\":{},\"save_s\":{:.3f},"
      "\"load_s\":{:.3f},\"file_bytes\":{},\"same\":{}}}\n",
      road.audioSeconds(), road.spectrum().getSampleCount(), road.importSeconds,
      road.spectrumSeconds, carpetSeconds, recognitionSeconds, road.notes.size(), saveSeconds,
      loadSeconds, first.size(), same);
  return 0;
}

// ---- export: the project's tones as MIDI and score files -----------------------

// A sound file takes the road to tone-by-tone notes (in the standard voice)
// and gets bar lines at 120 quarters a minute; a saved project (".fspec")
// exports its own tones and bar lines as they stand, all named voices.
// Default export records otherwise.
int runExport(const Args& args) {
  Options options;
  if (!parseArgs(args, {"--mid", "--qntx", "--musicxml"}, options)) return 2;
  const std::string midPath = valueOf(options, "--mid");
  if (midPath.empty()) return 2;
  std::string error;
  ProjectRoad road;
  CSpektrumDok opened;
  CSpektrumDok* doc = nullptr;
  std::string fields;
  int voicesMode = 0;
  if (std::filesystem::path(options.file).extension() == ".fspec") {
    if (!opened.OnOpenDocument(options.file))
      return failure(fmt::format("Fehler: Das Projekt '{}' ließ sich nicht öffnen.", options.file));
    doc = &opened;
  } else {
    double carpetSeconds = 0.0, recognitionSeconds = 0.0;
    if (!roadToNotes(road, options, error, carpetSeconds, recognitionSeconds)) return failure(error);
    doc = road.doc;
    voicesMode = 2;
    // Uniform bar lines of 4/4 at 120 quarters a minute: two fixed beats on
    // the first two beats at or after sample 0, which the beat list extends.
    const CWaveSpectrum& spec = road.spectrum();
    auto sampleOf = [&](double seconds) {
      return static_cast<int>(
          std::lround((seconds - spec.getPhaseTimeOffset()) / spec.getSamplePeriod()));
    };
    int k = 0;
    while (sampleOf(k * 0.5) < 0) ++k;
    doc->m_notationConfig.timeSignature = CTimeSignature();
    doc->m_fixedBarLines = {{sampleOf(k * 0.5), k % 4, 0}, {sampleOf((k + 1) * 0.5), (k + 1) % 4, 0}};
    doc->m_barLineAutoConf.adaptToSound = 0;
    doc->calcBeatList();
    fields = fmt::format(
        "\"audio_s\":{:.3f},\"samples\":{},\"import_s\":{:.3f},\"spectrum_s\":{:.3f},"
        "\"carpet_s\":{:.3f},\"recognition_s\":{:.3f},",
        road.audioSeconds(), road.spectrum().getSampleCount(), road.importSeconds,
        road.spectrumSeconds, carpetSeconds, recognitionSeconds);
  }
  const std::vector<CVoiceViewFlags> shown(CSpektrumDok::kVoices);
  const auto t = Clock::now();
  CMidiExportDlgConf midi;
  const CMidiExportResult written =
      exportMidiFile(*doc, midi, getExportVoices(*doc, voicesMode, shown), 0, midPath);
  if (!written.written) return failure(written.error);
  for (const auto& [option, format] : {std::pair{"--qntx", 0}, std::pair{"--musicxml", 1}}) {
    const std::string path = valueOf(options, option);
    if (path.empty()) continue;
    CNoteExportDlgConf score;
    score.m_nFormat = format;
    score.m_nVoices = voicesMode;
    const CScoreExportResult r =
        exportScoreFile(*doc, score, getExportVoices(*doc, voicesMode, shown), path);
    if (!r.written) return failure(r.error);
  }
  fmt::print("{{{}\"notes\":{},\"export_s\":{:.3f}}}\n", fields, written.notes, secondsSince(t));
  return 0;
}

struct Subcommand {
  const char* name;
  const char* usage;
  int (*run)(const Args& args);
};

const Subcommand subcommands[] = {
    {"spectrum", "spectrum FILE [--threads N]", runSpectrum},
    {"carpet", "carpet FILE [--threads N] [--png OUT]", runCarpet},
    {"transcribe", "transcribe FILE --mid OUT.mid [--csv OUT.csv] [--threads N]", runTranscribe},
    {"resynth", "resynth FILE --out OUT.wav [--phase N] [--threads N]", runResynth},
    {"analyse", "analyse FILE [--threads N]", runAnalyse},
    {"cognize",
     "cognize FILE --csv OUT.csv [--chords OUT2.csv] [--ensemble N] [--melody-preset NAME] "
     "[--param FILE.cogn] [--threads N]",
     runCognize},
    {"project", "project FILE --save OUT.fspec [--outside] [--threads N]", runProject},
    {"export", "export FILE --mid OUT.mid [--qntx OUT.qntx] [--musicxml OUT.xml] [--threads N]",
     runExport},
};

int usage() {
  std::fputs("usage:\n", stderr);
  for (const Subcommand& s : subcommands) fmt::print(stderr, "  sonolab-measure {}\n", s.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string name = argv[1];
  for (const Subcommand& s : subcommands) {
    if (name == s.name) {
      const int result = s.run(Args(argv + 2, argv + argc));
      return result == 2 ? usage() : result;
    }
  }
  return usage();
}
