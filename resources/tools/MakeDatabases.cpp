// Makes the predefined databases shipped with the program,
// "InstrumentDB0.cfg" and "RecogProfileDB0.cfg": each predefined instrument
// is played key by key on the General MIDI sound font through fluidsynth,
// and every key tone is defined as the define-tones command does it (a
// spectrum sample of the project format copied into the key, retuned,
// its overtone structure computed). Each predefined profile names one of
// the instruments; the piano has a profile for each hand besides.
//
//   qs_make_databases OUTPUT_FOLDER [SOUND_FONT]
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/FFT.h"
#include "audio/MidiFile.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/GdiTypes.h"
#include "platform/Process.h"
#include "recognition/InstrDatabase.h"
#include "recognition/RecogProfDatabase.h"
#include "recognition/VoiceRecog.h"

namespace {

struct Instrument {
  const char* name;
  int program;  // General MIDI, from 0
  int loPitch, hiPitch;
  COLORREF colour;
};

// Two octaves each; all five share 60..72, so a tone there is told apart by
// its timbre alone.
const Instrument kInstruments[] = {
    {"Klavier [Std]", 0, 48, 72, RGB(200, 30, 30)},
    {"Streicher [Std]", 48, 55, 79, RGB(30, 140, 30)},
    {"Flöte [Std]", 73, 60, 84, RGB(30, 60, 200)},
    {"Orgel [Std]", 19, 48, 72, RGB(160, 100, 20)},
    {"Gitarre [Std]", 24, 48, 72, RGB(140, 40, 160)},
};

constexpr double kNoteSpacing = 1.5;  // seconds from onset to onset
constexpr double kNoteLength = 1.0;
constexpr int kVelocity = 100;

bool renderInstrument(const Instrument& instr, const std::string& soundFont,
                      const std::string& folder, std::unique_ptr<CWavePool>& pool,
                      std::string& error) {
  CMidiFileTrack conductor, part;
  conductor.addTempo(0, 500000);  // 960 ticks a second at 480 a quarter
  part.addProgramChange(0, 0, instr.program);
  for (int p = instr.loPitch; p <= instr.hiPitch; ++p) {
    const int on = static_cast<int>(std::lround((p - instr.loPitch) * kNoteSpacing * 960.0));
    part.addNote(on, 0, p, kVelocity);
    part.addNote(on + static_cast<int>(kNoteLength * 960.0), 0, p, 0);
  }
  CMidiFile file;
  file.setDivision(480);
  file.addTrack(&conductor);
  file.addTrack(&part);
  const std::string stem = folder + "/instrument-" + std::to_string(instr.program);
  if (!file.write(stem + ".mid")) {
    error = file.getError();
    return false;
  }
  // Dry tones: no reverb, no chorus.
  const ProcessResult r = runProcess({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0",
                                      "-F", stem + ".wav", "-r", "44100", "-O", "s16", "-T",
                                      "wav", soundFont, stem + ".mid"});
  if (!r.succeeded()) {
    error = "fluidsynth: " + r.output;
    return false;
  }
  CWavePool* left = nullptr;
  CWavePool* right = nullptr;
  if (!loadWaveFile(stem + ".wav", 0, &left, &right, error, nullptr)) return false;
  pool.reset(left);
  delete right;
  return true;
}

// The key tone of pitch p: the loudest sample of the sounding note in a
// spectrum of the project format, where the tone is most like the mean that
// the recognition measures of it.
bool defineKey(CWaveInstrument& instrument, const CWavePool& pool, int p, int loPitch,
               double* deviation, std::string& error) {
  const double t = (p - loPitch) * kNoteSpacing;
  const int first = static_cast<int>(std::lround(t * pool.getSampleRate()));
  const int last = first + static_cast<int>(kNoteLength * pool.getSampleRate());
  std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
      &pool, nullptr, 1, first, last, 4096, 100.0, WINDOW_GAUSS, 2.0, 1, 0, 0.0, &error,
      nullptr, 1));
  if (!spectrum) return false;
  if (const std::string why = getInstrSpectrumError(*spectrum); !why.empty()) {
    error = why;
    return false;
  }
  // Inner samples only: their real frequencies come from both neighbours.
  int loudest = 1;
  for (int s = 1; s + 1 < spectrum->getSampleCount(); ++s)
    if (spectrum->getSample(s).getNorm() > spectrum->getSample(loudest).getNorm()) loudest = s;
  *deviation = instrument.defineKeyTone(p - CWaveInstrument::firstPitch,
                                        spectrum->getSample(loudest));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [SOUND_FONT]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string soundFont = argc > 2 ? argv[2] : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("qs_make_databases-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);

  CInstrDatabase instruments;
  CRecogProfDatabase profiles;
  CVoiceRecog vr;
  instruments.setPredefEntriesEditable(true);
  profiles.setPredefEntriesEditable(true);
  std::string error;
  for (const Instrument& instr : kInstruments) {
    std::unique_ptr<CWavePool> pool;
    if (!renderInstrument(instr, soundFont, work.string(), pool, error) ||
        !instruments.addInstrument(instr.name)) {
      std::fprintf(stderr, "%s: %s%s\n", instr.name, error.c_str(),
                   instruments.getLastError().c_str());
      return 1;
    }
    CWaveInstrument& instrument = *instruments.getInstrument(instr.name);
    double worst = 0.0;
    for (int p = instr.loPitch; p <= instr.hiPitch; ++p) {
      double d = 0.0;
      if (!defineKey(instrument, *pool, p, instr.loPitch, &d, error)) {
        std::fprintf(stderr, "%s, pitch %d: %s\n", instr.name, p, error.c_str());
        return 1;
      }
      worst = std::max(worst, std::fabs(d));
    }
    std::printf("%-16s pitches %d..%d, largest deviation %.2f semitones\n", instr.name,
                instr.loPitch, instr.hiPitch, worst);

    // The profile leans on the timbre; the pitch range helps where the
    // instruments do not overlap.
    profiles.addProfile(instr.name, vr);
    CVoiceRecogProfile& profile = *profiles.findProfile(instr.name);
    profile.instrumentName = instr.name;
    profile.timbreWeight = 1.0;
    profile.getAttrEntry(1) = {{instr.loPitch - 3.0, double(instr.loPitch), double(instr.hiPitch),
                                instr.hiPitch + 3.0},
                               0.5,
                               0};
    profile.colour = static_cast<int32_t>(instr.colour);
  }
  // The piano's two hands, which a new project's voices "Klavier, rechts" and
  // "Klavier, links" take: the same timbre, told apart by pitch at middle C.
  const struct {
    const char* name;
    double corners[4];
    COLORREF colour;
  } hands[] = {{"Klavier, rechts [Std]", {57.0, 60.0, 108.0, 108.0}, RGB(220, 60, 60)},
               {"Klavier, links [Std]", {21.0, 21.0, 59.0, 62.0}, RGB(60, 60, 220)}};
  for (const auto& hand : hands) {
    profiles.addProfile(hand.name, vr);
    CVoiceRecogProfile& profile = *profiles.findProfile(hand.name);
    profile.instrumentName = "Klavier [Std]";
    profile.timbreWeight = 1.0;
    profile.getAttrEntry(1) = {{hand.corners[0], hand.corners[1], hand.corners[2], hand.corners[3]}, 1.0, 0};
    profile.colour = static_cast<int32_t>(hand.colour);
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);

  const std::string instrPath = out + "/InstrumentDB0.cfg";
  const std::string profPath = out + "/RecogProfileDB0.cfg";
  if (!instruments.saveFile(instrPath, CNamedDatabase::selectPredef)) {
    std::fprintf(stderr, "%s\n", instruments.getLastError().c_str());
    return 1;
  }
  if (!profiles.saveFile(profPath, vr, CNamedDatabase::selectPredef)) {
    std::fprintf(stderr, "%s\n", profiles.getLastError().c_str());
    return 1;
  }
  std::printf("%s\n%s\n", instrPath.c_str(), profPath.c_str());
  return 0;
}
