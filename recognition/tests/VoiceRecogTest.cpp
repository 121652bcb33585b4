/*
 * Tests how a tone is rated against voice profiles, from the single trapezoid up to the weighted
 * total. The first tests cover attribute names, value formatting, membership and weights; the next
 * compares the stored profile with a record built byte by byte and loads altered records. The last
 * puts tones into a small project, gives an instrument database matching or missing keys, and
 * follows values, shares and totals through evaluateTone.
 */
#include "recognition/VoiceRecog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "platform/Archive.h"
#include "platform/CodePage.h"
#include "recognition/InstrDatabase.h"
#include "recognition/tests/CarpetTestUtil.h"

using archive_test::Bytes;
using archive_test::ByteWriter;

namespace {

// Writes one length byte and then the text in code page 1252, where the ö of "Flöte" takes a
// single byte. The length is cut to eight bits, so this suits short strings only.
ByteWriter& cstr(ByteWriter& w, const std::string& s) {
  const std::string bytes = cp1252::fromUtf8(s);
  w.u8(static_cast<uint8_t>(bytes.size()));
  for (char ch : bytes) w.u8(static_cast<uint8_t>(ch));
  return w;
}

// The field order is part of the expected record: four corners, weight, then the invert flag as a
// 32-bit integer.
ByteWriter& condition(ByteWriter& w, double p1, double p2, double p3, double p4, double weight,
                      int32_t invert) {
  return w.f64(p1).f64(p2).f64(p3).f64(p4).f64(weight).i32(invert);
}

// A project of twenty samples (0.01 s each) holding one tone.
struct VoiceProject : CarpetProject {
  VoiceProject() {
    left = makeFFTSpectrum(20);
    bind();
  }
  // A tone over samples s0 .. s0 + length - 1 whose cached structure is
  // set (or left to calcToneAttr when structure is null).
  int addTone(int s0, int length, int pitch, int velocity, const COTStructure* structure) {
    CToneNote* note = table.addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->velocity = static_cast<uint8_t>(velocity);
    if (structure) {
      note->meanOTCode.encode(*structure);
      note->meanLevel = note->peakLevel = 0.5f;
    }
    // All cells point to the same note, and their number sets the duration: 6 cells of 0.01 s make
    // a tone of 0.06 s.
    std::vector<CTableTone> cells(length);
    for (CTableTone& c : cells) c.note = note;
    // insertTone reports the tone's place here; the tests pass it to evaluateTone together with a
    // sample of the tone.
    int first = -1;
    table.insertTone(cells, s0, &first);
    return first;
  }
};

}  // namespace

TEST(VoiceRecog, AttributeTableAndFormatting) {
  CVoiceRecog vr;
  EXPECT_EQ(vr.getToneAttrNames(), (std::vector<std::string>{"Klang", "Lautstärke (Midi-Note)",
                                                             "Tonhöhe (Midi-Note)",
                                                             "Dauer (Midi-Note)"}));
  // The fuzzy descriptions are numbered without the timbre, so duration is 2 here but 3 in the
  // names and in formatAttrValue.
  const CToneFuzzyAttrDesc d = vr.getToneFuzzyAttrDesc(2);
  EXPECT_EQ(d.key, "DURATION_MIDI");
  EXPECT_EQ(d.description, "Dauer der Midi-Note.");
  EXPECT_EQ(d.highest, 100.0);
  EXPECT_EQ(vr.getToneFuzzyAttrDescs()[0].key, "VELOCITY_MIDI");
  EXPECT_EQ(vr.getToneFuzzyAttrDescs()[1].lowest, 21.0);

  struct Case {
    int a;
    double x;
    const char* text;
  };
  // The two extremes of double are markers, not numbers: -DBL_MAX prints as "/" and DBL_MAX as
  // "...". Ordinary values are rounded to the attribute's decimals, so 99.6 becomes 100.
  for (const Case& c : {Case{3, 1.5, "1.50 s"}, Case{2, 60, "60 "}, Case{1, 99.6, "100 "},
                        Case{0, -DBL_MAX, "/"}, Case{0, DBL_MAX, "..."}, Case{3, -DBL_MAX, "/"}})
    EXPECT_EQ(vr.formatAttrValue(c.a, c.x), c.text) << c.a << " " << c.x;
  EXPECT_EQ(vr.formatAttrValueArea(1, 20, 100), "[20 - 100] ");
  EXPECT_EQ(vr.formatAttrValueArea(3, 0.5, 2), "[0.50 - 2.00] s");
  // A marker as the lower bound replaces the whole range, and the unit is dropped with it.
  // Attribute 0 is accepted here only because its bounds hold markers.
  EXPECT_EQ(vr.formatAttrValueArea(0, -DBL_MAX, 3), "[/]");
  EXPECT_EQ(vr.formatAttrValueArea(2, DBL_MAX, -DBL_MAX), "[...]");

  // Each death check runs its statement in a child process, so vr stays usable for the next one.
  EXPECT_DEATH(vr.getToneFuzzyAttrDesc(3), "CVoiceRecog::getToneFuzzyAttrDesc - Invalid attr number");
  EXPECT_DEATH(vr.formatAttrValue(4, 1.0), "CVoiceRecog::formatAttrValue - Invalid attr number");
  EXPECT_DEATH(vr.formatAttrValue(0, 1.0), "Non-Fuzzy-Attr must be non-numerical");
  EXPECT_DEATH(vr.formatAttrValueArea(-1, 1, 2), "formatAttrValueArea - Invalid attr number");
  EXPECT_DEATH(vr.formatAttrValueArea(0, 1, 2), "formatAttrValueArea - Non-Fuzzy-Attr");
}

TEST(VoiceRecog, MembershipAndWeights) {
  CToneFuzzyAttr a;
  a.corners[0] = 60;
  a.corners[1] = 62;
  a.corners[2] = 70;
  a.corners[3] = 72;
  // Membership is 1 between the inner corners and 0 outside the outer ones. On the rising edge 61
  // gives (61 - 60) / (62 - 60) = 0.5.
  for (auto [x, m] : {std::pair{65.0, 1.0}, {40.0, 0.0}, {72.5, 0.0}, {61.0, 0.5}})
    EXPECT_DOUBLE_EQ(a.getMembership(x), m) << x;
  // Inverting turns the result into one minus the membership, so values far outside now fit fully.
  a.invert = 1;
  EXPECT_DOUBLE_EQ(a.getMembership(65), 0.0);
  EXPECT_DOUBLE_EQ(a.getMembership(40), 1.0);

  CVoiceRecog vr;
  CVoiceRecogProfile p;
  EXPECT_EQ(p.flagWord, 15);
  EXPECT_EQ(p.instrumentName, "[Anderes]");
  EXPECT_EQ(p.colour, 255);
  p.reset(vr);
  // After a reset the first two corners coincide at the lowest value, so the rising edge has no
  // width.
  EXPECT_EQ(p.getAttrEntry(1).corners[0], 21.0);
  EXPECT_EQ(p.getAttrEntry(1).corners[1], 21.0);
  EXPECT_EQ(p.getAttrEntry(1).corners[3], 108.0);
  std::vector<double> rel;
  double total = -1;
  p.evaluateAttrValues(rel, &total);
  // With all weights zero the shares must come out as 0, not as the result of a division by zero.
  EXPECT_EQ(rel, std::vector<double>(4, 0.0));
  EXPECT_EQ(total, 0.0);
  EXPECT_EQ(p.getToneAttrRel(2), 0.0);
  // Timbre is attribute 0 and entry i is attribute i + 1, so entry 2 is the last one. The shares
  // are 2 / 8 = 0.25 and 6 / 8 = 0.75.
  p.timbreWeight = 2.0;
  p.getAttrEntry(2).weight = 6.0;
  p.evaluateAttrValues(rel, &total);
  EXPECT_EQ(rel, (std::vector<double>{0.25, 0.0, 0.0, 0.75}));
  EXPECT_EQ(total, 8.0);
  EXPECT_EQ(p.getToneAttrWeight(3), 6.0);
  EXPECT_EQ(p.getToneAttrRel(0), 0.25);
  EXPECT_DEATH(p.getToneAttrRel(4), "CVoiceRecogProfile::getToneAttrRel - Invalid attr number");
  EXPECT_DEATH(p.getToneAttrWeight(-1), "getToneAttrWeight");
}

TEST(VoiceRecog, ProfileRecordMatchesAttributesByKey) {
  CVoiceRecog vr;
  CVoiceRecogProfile p;
  p.reset(vr);
  p.flagWord = 7;
  p.instrumentName = "Klavier [Std]";
  p.timbreWeight = 0.5;
  p.colour = 0x00FF8000;
  // Entry 1 is left alone, so the record below must carry its reset values: 21, 21, 108, 108 and
  // weight 0.
  p.getAttrEntry(0) = {{10, 20, 90, 100}, 1.0, 1};
  p.getAttrEntry(2) = {{0.25, 0.5, 2, 3}, 0.75, 0};
  ByteWriter w;
  w.i32(3);
  cstr(w, "VELOCITY_MIDI");
  condition(w, 10, 20, 90, 100, 1.0, 1);
  cstr(w, "PITCH_MIDI");
  condition(w, 21, 21, 108, 108, 0.0, 0);
  cstr(w, "DURATION_MIDI");
  condition(w, 0.25, 0.5, 2, 3, 0.75, 0);
  w.i32(7);
  cstr(w, "Klavier [Std]").f64(0.5).i32(0x00FF8000);
  const Bytes stored = archive_test::store([&](CArchive& ar) { p.serialize(ar, vr); });
  EXPECT_EQ(stored, w.get());

  // Unknown keys are dropped, missing ones keep their defaults, and corners
  // are rounded to the attribute's decimals.
  ByteWriter other;
  other.i32(3);
  cstr(other, "TEMPO");
  condition(other, 1, 2, 3, 4, 9.0, 1);
  cstr(other, "PITCH_MIDI");
  condition(other, 60.4, 61.6, 70.6, 72.49, 0.5, 0);
  cstr(other, "DURATION_MIDI");
  condition(other, 0.123, 0.5, 1.005, 2.999, 1.0, 0);
  other.i32(15);
  cstr(other, "Flöte").f64(0.0).i32(255);
  // q starts with the altered velocity entry of p. Finding 1 to 127 and weight 0 after loading
  // shows that a missing key is reset, not carried over.
  CVoiceRecogProfile q = p;
  EXPECT_TRUE(archive_test::load(other.get(), [&](CArchive& ar) { q.serialize(ar, vr); }));
  const CToneFuzzyAttr& vel = q.getAttrEntry(0);
  EXPECT_EQ(std::vector<double>(vel.corners, vel.corners + 4), (std::vector<double>{1, 1, 127, 127}));
  EXPECT_EQ(vel.weight, 0.0);
  const CToneFuzzyAttr& pitch = q.getAttrEntry(1);
  // Pitch is rounded to whole numbers: 60.4 to 60, 61.6 to 62, 70.6 to 71 and 72.49 to 72.
  // Duration keeps two decimals, so 0.123 becomes 0.12.
  EXPECT_EQ(std::vector<double>(pitch.corners, pitch.corners + 4), (std::vector<double>{60, 62, 71, 72}));
  const CToneFuzzyAttr& dur = q.getAttrEntry(2);
  EXPECT_EQ(dur.corners[0], 0.12);
  EXPECT_EQ(dur.corners[3], 3.0);
  EXPECT_EQ(q.flagWord, 15);
  EXPECT_EQ(q.instrumentName, "Flöte");

  // Truncations and impossible attribute counts leave the profile as it was.
  const Bytes before = archive_test::store([&](CArchive& ar) { q.serialize(ar, vr); });
  // Every proper prefix must throw, the empty one included; the full length is left out because it
  // loads.
  for (size_t n = 0; n < stored.size(); ++n) {
    CMemFile f(Bytes(stored.begin(), stored.begin() + static_cast<long>(n)));
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(q.serialize(ar, vr), CArchiveException) << n;
  }
  // The count is the first four bytes of the record. The class has three fuzzy attributes, so even
  // 4 is too many.
  for (int32_t count : {-1, 4, 1 << 30}) {
    Bytes bad = stored;
    std::memcpy(bad.data(), &count, 4);
    CMemFile f(bad);
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(q.serialize(ar, vr), CArchiveException) << count;
  }
  // Comparing the stored bytes covers every serialized field at once, after all the failed loads
  // on the same object.
  EXPECT_EQ(archive_test::store([&](CArchive& ar) { q.serialize(ar, vr); }), before);
}

TEST(VoiceRecog, EvaluateToneAgainstProfiles) {
  VoiceProject project;
  COTStructure timbre = structureOf({0.8, 0.5, 0.3, 0.1});
  const int c = project.addTone(2, 6, 64, 90, &timbre);
  const int bare = project.addTone(10, 3, 50, 40, nullptr);

  CInstrDatabase db;
  ASSERT_TRUE(db.addInstrument("Probe"));
  CWaveInstrument* instr = db.getInstrument("Probe");
  // Keys are counted from MIDI pitch 21, so pitch 64 is key 43.
  instr->setKeyValue(64 - 21, 1);
  instr->getKeyOTStructure(64 - 21) = COTStructure::normalizeNorm(timbre);
  instr->setKeyValue(50 - 21, 1);

  CVoiceRecog vr;
  auto profile = [&](const char* instrument, double timbreWeight, double pitchWeight) {
    CVoiceRecogProfile p;
    p.reset(vr);
    p.instrumentName = instrument;
    p.timbreWeight = timbreWeight;
    p.getAttrEntry(1) = {{60, 62, 70, 72}, pitchWeight, 0};
    // Full marks run from 0.02 to 0.04 s and fall to zero at 0.06 s, which is exactly the length
    // of the first tone.
    p.getAttrEntry(2) = {{0.0, 0.02, 0.04, 0.06}, 1.0, 0};
    return p;
  };
  CVoiceRecogProfile zero;
  zero.reset(vr);
  const CVoiceRecogProfile fits = profile("Probe", 2.0, 1.0);
  const CVoiceRecogProfile other = profile("[Anderes]", 2.0, 1.0);
  const CVoiceRecogProfile missingKey = profile("Probe", 2.0, 1.0);
  const std::vector<const CVoiceRecogProfile*> profiles{&zero, &fits, &other};

  std::vector<double> v, totals;
  std::vector<std::vector<double>> e;
  // v gets one value per attribute, while e and totals get one entry per profile, in the order of
  // the list.
  vr.evaluateTone(2, c, &project.recog, &db, profiles, v, e, &totals);
  ASSERT_EQ(v.size(), 4u);
  // A timbre has no single number, so an existing structure is reported by the marker DBL_MAX.
  EXPECT_EQ(v[0], DBL_MAX);
  EXPECT_EQ(v[1], 90.0);
  EXPECT_EQ(v[2], 64.0);
  EXPECT_NEAR(v[3], 0.06, 1e-12);
  EXPECT_EQ(vr.formatAttrValue(0, v[0]), "...");
  EXPECT_EQ(e[0], std::vector<double>(4, 0.0));
  EXPECT_EQ(totals[0], 0.0);
  // Weights 2, 0, 1, 1 of 4: the same timbre gives full marks, the pitch
  // lies inside, the duration of 0.06 s on the trapezoid's end.
  EXPECT_NEAR(e[1][0], 0.5, 0.01);
  EXPECT_EQ(e[1][1], 0.0);
  EXPECT_DOUBLE_EQ(e[1][2], 0.25);
  EXPECT_DOUBLE_EQ(e[1][3], 0.0);
  EXPECT_LE(totals[1], 1.0);
  EXPECT_NEAR(totals[1], 0.75, 0.01);
  // The profile's instrument is not the one added above, so the timbre scores nothing. Its weight
  // of 2 still counts in the divisor, so the pitch share stays 1 / 4.
  EXPECT_EQ(e[2][0], 0.0);
  EXPECT_DOUBLE_EQ(totals[2], 0.25);

  // A tone without a wave line has no structure: "/" and no timbre fit, even
  // where the instrument holds its key.
  vr.evaluateTone(10, bare, &project.recog, &db, {&missingKey}, v, e, nullptr);
  // This is the opposite marker to the one for a tone with a structure.
  EXPECT_EQ(v[0], -DBL_MAX);
  EXPECT_EQ(vr.formatAttrValue(0, v[0]), "/");
  EXPECT_EQ(e[0][0], 0.0);
  EXPECT_NEAR(v[3], 0.03, 1e-12);

  // An instrument without the tone's key gives no timbre fit.
  instr->setKeyValue(64 - 21, 0);
  // The key's structure was not removed; clearing the key value alone is enough to lose the timbre
  // share, leaving 0.25 from the pitch.
  vr.evaluateTone(2, c, &project.recog, &db, {&fits}, v, e, &totals);
  EXPECT_EQ(e[0][0], 0.0);
  EXPECT_DOUBLE_EQ(totals[0], 0.25);

  EXPECT_DEATH(vr.evaluateTone(2, c, nullptr, &db, {&fits}, v, e, nullptr), "Tone-recog is NULL");
  EXPECT_DEATH(vr.evaluateTone(2, c, &project.recog, nullptr, {&fits}, v, e, nullptr), "Instr-DB is NULL");
  // The null stands behind a valid profile, so a check of the first entry alone would miss it.
  EXPECT_DEATH(vr.evaluateTone(2, c, &project.recog, &db, {&fits, nullptr}, v, e, nullptr),
               "A profile is NULL");
}
