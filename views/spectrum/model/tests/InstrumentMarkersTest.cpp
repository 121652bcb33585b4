/*
 * Checks the marker model from text to instrument. A Markers array holds one sample index per
 * piano key, with -1 for a key that has no marker. Text or a file is turned into such an array by
 * way of the sample period and the number of samples, and refused input must leave the caller's
 * array as it was. The last tests hand markers, a small synthetic project and an instrument
 * database to defineInstrumentTones, with hooks standing in for the dialog and the report window.
 */
#include "audio/SpecCoding.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "recognition/InstrDatabase.h"
#include "views/spectrum/model/InstrumentMarkers.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

using namespace instrmarkers;

namespace {

constexpr double kPeriod = 0.01;  // 100 samples per second
// Valid sample indexes are 0 to 999. A time is divided by kPeriod and rounded before it is
// compared with this limit.
constexpr int kSamples = 1000;    // 10 s

// Maps a MIDI pitch to its slot: 21 gives 0, 69 gives 48, 108 gives 87. There is no range check,
// and a pitch below kFirstPitch would wrap to a huge index, so pass valid pitches.
size_t key(int pitch) { return static_cast<size_t>(pitch - kFirstPitch); }

struct ParseCase {
  const char* text;
  const char* error;  // empty: accepted
};

TEST(InstrumentMarkers, TextIsReadAsPairsOrRefusedAsAWhole) {
  // Any white space separates the numbers, so a pair may even span two lines. 9.996 s is refused
  // because it rounds to sample 1000, one past the end. The twenty-digit pitch counts as a format
  // error, not as a bad pitch, because it fits no integer type. Huge, infinite and NaN times have
  // to be caught before they become an int, since that conversion is undefined in C++.
  const ParseCase cases[] = {
      {"", ""},
      {" 60   2.500\r\n 61   3.000\r\n", ""},
      {"60 2.5", ""},  // the last line without its line end
      {"60\n2.5 61\t\t3", ""},
      {"60 2.5\r\n60 3.0\r\n", "Fehler in Datei: Tonnummer '60' ist doppelt vorhanden."},
      {"20 1.0", "Fehler in Datei: Ungültige Tonnummer '20'."},
      {"109 1.0", "Fehler in Datei: Ungültige Tonnummer '109'."},
      {"60", "Formatfehler in Datei."},
      {"60 abc", "Formatfehler in Datei."},
      {"x 1.0", "Formatfehler in Datei."},
      {"99999999999999999999 1.0", "Formatfehler in Datei."},
      {"60 -0.1", "Fehler in Datei: Zeit '-0.100' bei Tonnummer '60' ist ungültig."},
      {"60 9.996", "Fehler in Datei: Zeit '9.996' bei Tonnummer '60' ist ungültig."},
      {"60 1e12", "Fehler in Datei: Zeit '1000000000000.000' bei Tonnummer '60' ist ungültig."},
      {"60 nan", "Fehler in Datei: Zeit 'nan' bei Tonnummer '60' ist ungültig."},
      {"60 inf", "Fehler in Datei: Zeit 'inf' bei Tonnummer '60' ist ungültig."},
  };
  for (const ParseCase& c : cases) {
    Markers m = noMarkers();
    m[0] = 7;  // what a refused text must leave
    // The parser works on a copy, so after a refusal the whole array can be compared with m and
    // not just the slot holding 7.
    Markers out = m;
    std::string error;
    const bool ok = parseMarkerText(c.text, kPeriod, kSamples, out, error);
    EXPECT_EQ(ok, *c.error == 0) << c.text;
    // Slot 0 is pitch 21, which none of the accepted texts names. The 7 must therefore give way to
    // -1, even for the empty text.
    if (ok) EXPECT_EQ(out[0], -1) << "a loaded file replaces every marker";
    else {
      EXPECT_EQ(error, c.error) << c.text;
      EXPECT_EQ(out, m) << c.text;
    }
  }
  Markers out{};
  std::string error;
  // 2.5 s / 0.01 s is sample 250. 9.994 s gives 999.4, which rounds down to the last valid sample,
  // whereas 9.996 s in the table above rounds out of range.
  ASSERT_TRUE(parseMarkerText("60 2.5\n108 9.994", kPeriod, kSamples, out, error));
  EXPECT_EQ(out[key(60)], 250);
  EXPECT_EQ(out[key(108)], 999);
}

TEST(InstrumentMarkers, SavedFileHasFixedColumnsAndLoadsBackToTheSameMarkers) {
  Markers m = noMarkers();
  m[key(60)] = 250;
  m[key(21)] = 0;
  m[key(108)] = 999;
  // Lines come out in pitch order, whatever order the markers were set in, and keys without a
  // marker give no line. The pitch takes three columns and the time eight with three decimals.
  // Sample 0 is a real marker and is written as 0.000.
  EXPECT_EQ(formatMarkerText(m, kPeriod), " 21   0.000\r\n 60   2.500\r\n108   9.990\r\n");

  const modeltest::TempFolder temp("qs-instrument-markers");
  ASSERT_FALSE(temp.path().empty());
  const std::filesystem::path& dir = temp.path();
  const std::string path = (dir / "m.txt").string();
  std::string error;
  // An odd period: times are rounded to milliseconds, samples found again
  // by rounding.
  const double period = 1.0 / 86.1328125;
  Markers odd = noMarkers();
  // Each key gets a different sample, the largest being 87 * 11 = 957, still below kSamples, so
  // the load accepts them all.
  for (int i = 0; i < kKeys; ++i) odd[static_cast<size_t>(i)] = i * 11;
  ASSERT_TRUE(saveMarkerFile(path, odd, period, error)) << error;
  Markers back{};
  // Rounding to milliseconds shifts a time by at most 0.5 ms, far less than half a period of about
  // 5.8 ms. Sample 22 lies at 0.25542 s and is written as 0.255, which reads back as 21.96.
  // Rounding restores 22, while truncating would give 21.
  ASSERT_TRUE(loadMarkerFile(path, period, kSamples, back, error)) << error;
  EXPECT_EQ(back, odd);
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "m.txt") << "nothing is left beside the file";

  // A folder in place of the file: nothing written, the old file kept.
  EXPECT_FALSE(saveMarkerFile((dir / "missing" / "m.txt").string(), m, kPeriod, error));
  EXPECT_EQ(error, "Fehler: Kann Datei '" + (dir / "missing" / "m.txt").string() +
                       "' nicht öffnen. Der Ordner ist nicht vorhanden.");
  EXPECT_FALSE(loadMarkerFile((dir / "none.txt").string(), kPeriod, kSamples, back, error));
  // The failed load must not touch its output, so the markers from the earlier successful load are
  // still there.
  EXPECT_EQ(back, odd);
  // Opened, but the writing failed: said as such.
  if (std::filesystem::exists("/dev/full")) {
    // On Linux this device opens normally and then fails writes with "no space left". A save that
    // checked just the opening would report success here.
    EXPECT_FALSE(saveMarkerFile("/dev/full", m, kPeriod, error));
    EXPECT_EQ(error, "Fehler beim Schreiben der Datei '/dev/full'. Der Datenträger ist voll.");
  }
}

// Files that are not what the save writes: each refused as a whole, the
// markers as they were, and nothing read far beyond the limit.
TEST(InstrumentMarkers, DamagedOrOversizedFilesAreRefused) {
  const modeltest::TempFolder temp("qs-instrument-markers");
  ASSERT_FALSE(temp.path().empty());
  const std::string path = (temp.path() / "m.txt").string();
  const std::string tooBig = "Fehler: Die Datei '" + path + "' ist zu groß für eine Marker-Datei.";
  std::string padded = " 60   2.500\r\n";
  // Fills the text with blanks to exactly the limit. That size is still accepted and one more byte
  // is refused, so the limit itself is included.
  padded.resize(kMaxMarkerFileBytes, ' ');
  // Strings with NUL bytes carry an explicit length, because a plain literal would end at the
  // first NUL. The literal with the NUL inside a number is split in two, as "\x001" would be read
  // as one escape. The text cut after a pitch shows that one complete pair does not save a damaged
  // file.
  const struct {
    const char* name;
    std::string bytes;
    std::string error;  // empty: accepted
  } cases[] = {
      {"cut in the time", " 60   2.500\r\n 61   3.", ""},  // "3." is a time
      {"cut after a pitch", " 60   2.500\r\n 61", "Formatfehler in Datei."},
      {"binary", std::string("\x00\xff\x7fMZ\x90\x00", 6), "Formatfehler in Datei."},
      {"a NUL inside a number", std::string("60 2.5\x00" "1", 8), "Formatfehler in Datei."},
      {"blanks up to the limit", padded, ""},
      {"one byte past the limit", padded + " ", tooBig},
      {"many megabytes of digits", std::string(8u << 20, '7'), tooBig},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before it is loaded. Binary mode keeps the line ends exactly as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes.data(), std::streamsize(c.bytes.size()));
    Markers m = noMarkers();
    m[0] = 7;
    std::string error;
    const bool ok = loadMarkerFile(path, kPeriod, kSamples, m, error);
    EXPECT_EQ(ok, c.error.empty());
    if (!ok) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(m[0], 7);
    }
  }
  // A device without end is read only up to the limit.
  Markers m = noMarkers();
  std::string error;
  // This device never reports an end of file. Reading everything first and checking the size
  // afterwards would not return.
  EXPECT_FALSE(loadMarkerFile("/dev/zero", kPeriod, kSamples, m, error));
  EXPECT_EQ(error, "Fehler: Die Datei '/dev/zero' ist zu groß für eine Marker-Datei.");
}

TEST(InstrumentMarkers, SetMarkerMovesOnAndRefusesPastTheTopKey) {
  Markers m = noMarkers();
  int pitch = 108;
  std::string error;
  // A sample of -1 means that no time sample is marked. The refusal leaves the pitch where it was,
  // so the user can try again with the same key.
  EXPECT_FALSE(setMarker(m, pitch, -1, error));
  EXPECT_EQ(error, "Ein Marker kann im Moment nicht gesetzt werden, da im Spektrum kein Zeit-Sample markiert ist.");
  EXPECT_EQ(pitch, 108);
  ASSERT_TRUE(setMarker(m, pitch, 42, error));
  EXPECT_EQ(m[key(108)], 42);
  // The pitch is passed by reference and moves on after each success. From the top key 108 it
  // reaches 109, which is left standing and refused by the next call.
  EXPECT_EQ(pitch, 109);
  const Markers before = m;
  EXPECT_FALSE(setMarker(m, pitch, 43, error));
  // Finding the text at position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(error.rfind("Der Marker kann nicht gesetzt werden, da keine gültige Tonnummer angegeben ist.", 0), 0u);
  EXPECT_EQ(m, before);
}

TEST(InstrumentMarkers, SetAllFollowsTheRuleOrChangesNothing) {
  struct Case {
    int first;
    double start;
    int count;
    double interval;
    const char* error;
  };
  const double huge = 1e9, nan = std::numeric_limits<double>::quiet_NaN();
  // Marker i gets pitch first + i and time start + i * interval. The first case ends at pitch 108
  // and 0.5 + 87 * 0.1 = 9.2 s, inside the 10 s. Ten tones from 100 would reach 109, and a spacing
  // of 1.0 would reach 87.5 s. The 1e9 cases give about 1e11 samples, too many for a 32-bit int.
  const Case cases[] = {
      {21, 0.5, 88, 0.1, ""},
      {100, 0.5, 10, 0.1, "Fehler: Bei den gewählten Parametern entstehen ungültige Tonnummern."},
      {21, 0.5, 88, 1.0, "Fehler: Bei den gewählten Parametern entstehen ungültige Zeiten."},
      {60, huge, 1, 1.0, "Fehler: Bei den gewählten Parametern entstehen ungültige Zeiten."},
      {60, nan, 1, 1.0, "Fehler: Bei den gewählten Parametern entstehen ungültige Zeiten."},
      {60, 0.0, 2, huge, "Fehler: Bei den gewählten Parametern entstehen ungültige Zeiten."},
  };
  for (const Case& c : cases) {
    Markers m = noMarkers();
    // A marker that exists beforehand shows whether a refused call has cleared or partly
    // overwritten the array.
    m[key(30)] = 5;
    const Markers before = m;
    CMarkerSetAllDlgConf conf;
    conf.m_nFirstTone = c.first;
    conf.m_dFirstTime = c.start;
    conf.m_nCount = c.count;
    conf.m_dSpacing = c.interval;
    std::string error;
    const bool ok = setAllMarkers(conf, kPeriod, kSamples, m, error);
    EXPECT_EQ(ok, *c.error == 0) << c.first << " " << c.start;
    if (!ok) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(m, before);
    }
  }
  Markers m = noMarkers();
  std::string error;
  // Apart from the spacing the dialog's defaults are used. The results show them to be pitch 21,
  // 0.5 s and 88 tones: slot 0 gets sample 50 and slot 87 gets 50 + 870 = 920.
  CMarkerSetAllDlgConf conf;
  conf.m_dSpacing = 0.1;
  ASSERT_TRUE(setAllMarkers(conf, kPeriod, kSamples, m, error));
  EXPECT_EQ(m[0], 50);
  EXPECT_EQ(m[87], 50 + 87 * 10);
}

TEST(InstrumentMarkers, DeletingARangeIncludesBothEnds) {
  Markers m = noMarkers();
  m[0] = 9;
  m[1] = 10;
  m[2] = 20;
  m[3] = 21;
  // The limits are sample indexes, not keys. Samples 10 and 20 go, their neighbours 9 and 21 stay,
  // and the result is the number of markers removed.
  EXPECT_EQ(deleteMarkersInRange(m, 10, 20), 2);
  EXPECT_EQ(m[0], 9);
  EXPECT_EQ(m[1], -1);
  EXPECT_EQ(m[2], -1);
  EXPECT_EQ(m[3], 21);
}

// A mono project in the instrument format whose sample s holds a sine of
// the given frequency.
void makeInstrumentProject(CSpektrumDok& doc, double hz) {
  doc.m_nNumChan = 1;
  doc.m_pSpectrum[0] = std::make_unique<CWaveSpectrum>();
  CWaveInstrument::initKeySpectrum(*doc.m_pSpectrum[0], 20);
  CWaveSpectrum& s = *doc.m_pSpectrum[0];
  for (int i = 0; i < s.getSampleCount(); ++i) {
    CSpecSample& sample = s.getSample(i);
    sample.setSize(s.getFrqCount());
    sample.resetPoints(1, 1, 1);
    const int bin = s.getFrqIndex(hz);
    // Five neighbouring rows form a peak with its maximum in the row nearest to hz. The rows are
    // not checked against the size, so hz must lie at least two rows from either end.
    for (int k = bin - 2; k <= bin + 2; ++k) sample[k].amplCode = encodeLevel(k == bin ? 0.5 : 0.2);
  }
}

TEST(InstrumentMarkers, DefiningTonesChecksTheProjectFirst) {
  CSpektrumDok doc;
  makeInstrumentProject(doc, 440.0);
  CInstrDatabase db;
  db.addInstrument("Flöte");
  Markers m = noMarkers();
  CInstrToneDefDlgConf conf;
  int asked = 0;
  CDefineTonesHooks hooks;
  // Counts its calls and accepts. The count must still be 0 after all the project checks, which
  // proves that they run before the user is asked anything.
  hooks.chooseInstrument = [&](const CInstrDatabase&, CInstrToneDefDlgConf&) { return ++asked > 0; };

  EXPECT_EQ(defineInstrumentTones(m, doc, db, conf, hooks).error,
            "Im Moment können keine Töne definiert werden, da keine Marker gesetzt sind.");
  m[key(69)] = 3;
  // Each fault is put right before the next is introduced, so every message can be traced to a
  // single cause.
  doc.m_dStdPitch = 441.0;
  EXPECT_EQ(defineInstrumentTones(m, doc, db, conf, hooks).error,
            "Dieses Spektrum eignet sich nicht zum Definieren von Tönen, da seine Stimmung nicht 440 Hz beträgt.");
  doc.m_dStdPitch = 440.0;
  doc.m_pSpectrum[0]->setWaveSampleRate(22050);
  EXPECT_EQ(defineInstrumentTones(m, doc, db, conf, hooks).error,
            "Dieses Spektrum eignet sich aufgrund seines Formats nicht zum Definieren von Tönen: Ungültige "
            "Wave-Sample-Rate.");
  doc.m_pSpectrum[0]->setWaveSampleRate(44100);
  doc.m_nNumChan = 2;
  EXPECT_EQ(defineInstrumentTones(m, doc, db, conf, hooks).error,
            "Dieses Spektrum eignet sich nicht zum Definieren von Tönen, da es Stereo-Format besitzt.");
  doc.m_nNumChan = 1;
  CInstrDatabase empty;
  EXPECT_EQ(defineInstrumentTones(m, doc, empty, conf, hooks).error,
            "Im Moment können keine Töne definiert werden, da noch kein Instrument zur Verfügung steht.");
  EXPECT_EQ(asked, 0);

  // A predefined instrument stays as it is.
  db.setPredefEntriesEditable(true);
  ASSERT_TRUE(db.addInstrument("Klavier [Std]"));
  // The entry is added while predefined entries are editable. With the switch off again, the
  // definition must be refused after the choice and key 48 must stay empty.
  db.setPredefEntriesEditable(false);
  hooks.chooseInstrument = [](const CInstrDatabase&, CInstrToneDefDlgConf& c) {
    c.m_strInstrument = "Klavier [Std]";
    return true;
  };
  const CDefineTonesResult predef = defineInstrumentTones(m, doc, db, conf, hooks);
  EXPECT_FALSE(predef.defined);
  EXPECT_EQ(predef.error.rfind("Fehler: Es wurde ein vordefiniertes Instrument ausgewählt", 0), 0u);
  EXPECT_EQ(db.getInstrument("Klavier [Std]")->getKeyValue(48), 0);
}

TEST(InstrumentMarkers, DefiningTonesFillsTheMarkedKeysAndReportsTheirDeviation) {
  CSpektrumDok doc;
  makeInstrumentProject(doc, 440.0);
  CInstrDatabase db;
  db.addInstrument("Alt");
  db.addInstrument("Flöte");
  Markers m = noMarkers();
  // Samples 3 and 4 hold the same tone, so the two deviations differ by exactly one semitone:
  // +0.06 against pitch 69 and -0.94 against pitch 70. The second exceeds 0.50 and brings up the
  // warning.
  m[key(69)] = 3;   // the tone (the bin next to 440 Hz) is a4: hardly off
  m[key(70)] = 4;   // the same tone taken for b flat 4: almost a semitone off
  CInstrToneDefDlgConf conf;
  conf.m_strInstrument = "Flöte";
  std::string offered, heading, report;
  CDefineTonesHooks hooks;
  hooks.chooseInstrument = [&](const CInstrDatabase&, CInstrToneDefDlgConf& c) {
    offered = c.m_strInstrument;
    return true;
  };
  hooks.showReport = [&](const std::string& h, const std::string& t) {
    heading = h;
    report = t;
  };
  const CDefineTonesResult r = defineInstrumentTones(m, doc, db, conf, hooks);
  ASSERT_TRUE(r.defined) << r.error;
  EXPECT_EQ(offered, "Flöte");
  EXPECT_EQ(heading, "Informationen zum Definieren der Töne:");
  const CWaveInstrument* flute = db.getInstrument("Flöte");
  EXPECT_EQ(flute->getKeyValue(48), 1);
  EXPECT_EQ(flute->getKeyValue(49), 1);
  EXPECT_EQ(flute->getKeyValue(47), 0);
  // The definition goes to the chosen instrument alone. The other one in the database keeps its
  // empty key.
  EXPECT_EQ(db.getInstrument("Alt")->getKeyValue(48), 0);
  EXPECT_NE(report.find("  Ton-Nr  69: Abweichung = +0.06 Halbtöne\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Ton-Nr  70: Abweichung = -0.94 Halbtöne\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nWARNUNG: Die Abweichung einer oder mehrerer Töne betrug mehr als 0.50 Halbtöne!\r\n"),
            std::string::npos);

  // Cancelled: nothing changes, no message.
  hooks.chooseInstrument = [](const CInstrDatabase&, CInstrToneDefDlgConf&) { return false; };
  const CDefineTonesResult cancelled = defineInstrumentTones(m, doc, db, conf, hooks);
  EXPECT_FALSE(cancelled.defined);
  // Cancelling and failing both leave defined false. The empty error text is what tells a caller
  // that there is nothing to show.
  EXPECT_TRUE(cancelled.error.empty());
}

}  // namespace
