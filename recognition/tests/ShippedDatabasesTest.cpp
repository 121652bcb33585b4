// The predefined databases shipped under resources/, as the program loads
// them at start, and how well their profiles tell rendered voices apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "audio/tests/ExternalTool.h"
#include "audio/MidiFile.h"
#include "documents/ProjectRoad.h"
#include "platform/Archive.h"
#include "recognition/InstrDatabase.h"
#include "recognition/RecogProfDatabase.h"
#include "recognition/VoiceRecog.h"

namespace {

const std::string kResources = std::string(QS_RESOURCES_DIR) + "/";

struct Shipped {
  CInstrDatabase instruments;
  CRecogProfDatabase profiles;
  CVoiceRecog vr;

  Shipped() {
    EXPECT_TRUE(instruments.loadFile(kResources + "InstrumentDB0.cfg", 1)) << instruments.getLastError();
    EXPECT_TRUE(profiles.loadFile(kResources + "RecogProfileDB0.cfg", vr, 1)) << profiles.getLastError();
  }
};

// Which profile fits each recognised tone of a rendered voice best: the
// share of tones won by profile `expected`.
double shareRecognisedAs(Shipped& db, int program, const std::string& expected,
                         const std::vector<int>& pitches, const std::string& tag) {
  std::vector<TranscribedNote> notes;
  for (size_t i = 0; i < pitches.size(); ++i)
    notes.push_back({0.25 + i * 0.8, 0.25 + i * 0.8 + 0.6, pitches[i], 70 + 7 * static_cast<int>(i % 4)});
  const std::string mid = testOutPath("voice-" + tag + ".mid");
  const std::string wav = testOutPath("voice-" + tag + ".wav");
  std::string error;
  EXPECT_TRUE(writeNotesAsMidi(mid, notes, error)) << error;
  // writeNotesAsMidi plays the piano: the program is set afterwards.
  if (program != 0) {
    CMidiFileTrack conductor, part;
    conductor.addTempo(0, 500000);
    part.addProgramChange(0, 0, program);
    for (const TranscribedNote& n : notes) {
      part.addNote(static_cast<int>(n.onset * 960), 0, n.pitch, n.velocity);
      part.addNote(static_cast<int>(n.offset * 960), 0, n.pitch, 0);
    }
    CMidiFile file;
    file.setDivision(480);
    file.addTrack(&conductor);
    file.addTrack(&part);
    EXPECT_EQ(file.write(mid), 1);
  }
  EXPECT_TRUE(renderMidi(mid, wav));
  ProjectRoad road;
  if (!road.createProject(wav, 0, error)) {
    ADD_FAILURE() << error;
    return 0.0;
  }
  // The timbre needs the tones' wave lines.
  road.params().recogWaveLines = 1;
  EXPECT_TRUE(road.computeCarpet(0, error)) << error;
  road.recognise();
  const std::vector<int>& starts = road.starts;
  const std::vector<int>& firstCells = road.firstCells;

  // The instruments' own profiles compete; the piano's hands are one timbre.
  std::vector<const CVoiceRecogProfile*> profiles;
  std::vector<std::string> names;
  for (int i = 0; i < db.profiles.getNumProfiles(); ++i)
    if (db.instruments.getInstrument(db.profiles.getProfileName(i))) {
      profiles.push_back(db.profiles.getProfile(i));
      names.push_back(db.profiles.getProfileName(i));
    }
  int won = 0, tones = 0;
  std::vector<double> values, totals;
  std::vector<std::vector<double>> results;
  for (size_t t = 0; t < starts.size(); ++t) {
    db.vr.evaluateTone(starts[t], firstCells[t], road.recog.get(), &db.instruments, profiles,
                       values, results, &totals);
    int best = 0;
    for (size_t j = 1; j < totals.size(); ++j)
      if (totals[j] > totals[best]) best = static_cast<int>(j);
    ++tones;
    won += names[static_cast<size_t>(best)] == expected;
  }
  return tones ? static_cast<double>(won) / tones : 0.0;
}

}  // namespace

TEST(ShippedDatabases, LoadAsTheProgramStartsAndRoundTrip) {
  Shipped db;
  const std::vector<std::string> names{"Flöte [Std]", "Gitarre [Std]", "Klavier [Std]",
                                       "Orgel [Std]", "Streicher [Std]"};
  EXPECT_EQ(db.instruments.getNames(), names);
  const std::vector<std::string> profileNames{"Flöte [Std]",           "Gitarre [Std]",  "Klavier [Std]",
                                              "Klavier, links [Std]", "Klavier, rechts [Std]", "Orgel [Std]",
                                              "Streicher [Std]"};
  EXPECT_EQ(db.profiles.getProfileNames(), profileNames);
  // The hands of a new project's piano voices: the piano's timbre, split at
  // middle C by pitch.
  for (const char* hand : {"Klavier, rechts [Std]", "Klavier, links [Std]"}) {
    const CVoiceRecogProfile* p = db.profiles.findProfile(hand);
    ASSERT_NE(p, nullptr) << hand;
    EXPECT_EQ(p->instrumentName, "Klavier [Std]");
    const bool right = std::string(hand).find("rechts") != std::string::npos;
    EXPECT_GT(p->getAttrEntry(1).getMembership(right ? 60.0 : 59.0), 0.99) << hand;
    EXPECT_LT(p->getAttrEntry(1).getMembership(right ? 59.0 : 60.0), 0.99) << hand;
  }
  for (const std::string& name : names) {
    const CVoiceRecogProfile* p = db.profiles.findProfile(name);
    const CWaveInstrument* instr = db.instruments.getInstrument(p->instrumentName);
    ASSERT_NE(instr, nullptr) << name;
    // Every profile covers 60..72 with tones of its instrument.
    for (int pitch = 60; pitch <= 72; ++pitch) EXPECT_EQ(instr->getKeyValue(pitch - 21), 1) << name;
    EXPECT_GT(p->timbreWeight, 0.0);
  }
  // The files are exactly what the program writes for them.
  const auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return archive_test::Bytes(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(archive_test::store([&](CArchive& ar) { db.instruments.serialize(ar, 1); }),
            readAll(kResources + "InstrumentDB0.cfg"));
  EXPECT_EQ(archive_test::store([&](CArchive& ar) { db.profiles.serialize(ar, db.vr, 1); }),
            readAll(kResources + "RecogProfileDB0.cfg"));
}

TEST(ShippedDatabases, PianoProfileRecognisesRenderedPianoTones) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  Shipped db;
  const std::vector<int> pitches{60, 62, 64, 65, 67, 69, 71, 72, 61, 66, 70};
  const double piano = shareRecognisedAs(db, 0, "Klavier [Std]", pitches, "piano");
  const double flute = shareRecognisedAs(db, 73, "Flöte [Std]", pitches, "flute");
  const double organ = shareRecognisedAs(db, 19, "Orgel [Std]", pitches, "organ");
  // Reached: piano 0.91, flute 0.81, organ 0.62 (the organ's tones are
  // close to the strings' in their first sixteen overtones).
  std::printf("recognised: piano %.2f flute %.2f organ %.2f\n", piano, flute, organ);
  EXPECT_GE(piano, 0.8);
  EXPECT_GE(flute, 0.7);
}
