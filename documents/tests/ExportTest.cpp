#include "analysis/ChordList.h"
#include "analysis/model/MusicChord.h"
#include "analysis/model/MusicClef.h"
#include "analysis/model/MusicKey.h"
#include "audio/WaveSpectrum.h"
#include "documents/MidiExport.h"
#include "documents/PitchCurveExport.h"
#include "documents/ScoreExport.h"
#include "framework/PythonRunner.h"
#include "framework/ZipPacker.h"
#include "documents/SpektrumDok.h"
#include "documents/XmlLatin1.h"
#include "platform/Process.h"
#include "framework/FastMath.h"
#include "recognition/ToneTable.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string outPath(const std::string& name) {
  fs::create_directories(QS_TEST_OUT_DIR);
  return std::string(QS_TEST_OUT_DIR) + "/" + name;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every message of a MIDI file as mido reads it, one line each:
// "track absolute-tick type key=value ...".
std::string midoDump(const std::string& path) {
  const char* script =
      "import sys, mido\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
      "for i, t in enumerate(f.tracks):\n"
      "    tick = 0\n"
      "    for m in t:\n"
      "        tick += m.time\n"
      "        d = m.dict(); d.pop('time'); ty = d.pop('type')\n"
      "        print(i, tick, ty, ' '.join(f'{k}={d[k]}' for k in sorted(d)))\n";
  const ProcessResult r = runProcess({"/usr/bin/python3", "-c", script, path});
  return r.exitCode == 0 ? r.output : "mido failed: " + r.output;
}

bool midoAvailable() {
  return programAvailable("/usr/bin/python3") &&
         runProcess({"/usr/bin/python3", "-c", "import mido"}).exitCode == 0;
}

// A project of 400 samples of 10 ms with named voices 1 and 2.
class Export : public ::testing::Test {
 protected:
  Export() {
    doc.m_pSpectrum[0]->init(kSamples, 16);
    doc.m_pSpectrum[0]->setSampleRate(100.0);
    doc.toneTable()->setNumSamples(kSamples);
    doc.resetVoices(0);
    for (CSpektrumVoice& v : doc.m_voices) v.name.clear();
    named(1, "Melodie", 2, 5);
    named(2, "Bass", 3, 33);
  }
  void named(int i, const char* name, int channel, int program) {
    CSpektrumVoice& v = doc.m_voices[static_cast<size_t>(i)];
    v.name = name;
    v.midiChannel = channel;
    v.midiProgram = program;
    v.midiVolume = 80;
    v.pan = 64;
    v.waveAsMidi = 0;
  }
  // An active tone over samples first..last.
  CToneNote* tone(int voice, int pitch, int velocity, int first, int last) {
    CToneNote* note = doc.toneTable()->addNote();
    note->voice = static_cast<uint8_t>(voice);
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->velocity = static_cast<uint8_t>(velocity);
    CTableTone cell;
    cell.note = note;
    std::vector<CTableTone> cells(static_cast<size_t>(last - first + 1), cell);
    int c = 0;
    doc.toneTable()->insertTone(cells, first, &c);
    return note;
  }
  // Bar lines every four beats of 50 samples from sample 0 to 400.
  void beatsEvery50() {
    for (int b = 0; b <= 8; ++b) doc.m_beatList.beats.push_back({b * 50, b % 4, 0, b / 4});
  }
  std::string exported(const CMidiExportDlgConf& conf, const std::vector<int>& voices,
                       int notes) {
    const std::string path = outPath(::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                     std::string(".mid"));
    const CMidiExportResult r = exportMidiFile(doc, conf, voices, 0, path);
    EXPECT_TRUE(r.written) << r.error;
    EXPECT_EQ(r.notes, notes);
    return midoDump(path);
  }
  static constexpr int kSamples = 400;
  CSpektrumDok doc;
};

TEST_F(Export, AverageTempoAndVoiceLists) {
  EXPECT_EQ(calcAverageTempo(doc), 120);  // no beats
  doc.m_beatList.beats.push_back({10, 0, 0, 0});
  EXPECT_EQ(calcAverageTempo(doc), 120);  // one beat has no length
  doc.m_beatList.beats.clear();
  for (int b = 0; b <= 8; ++b) doc.m_beatList.beats.push_back({b * 40, b % 4, 0, b / 4});
  EXPECT_EQ(calcAverageTempo(doc), 150);  // 8 quarters in 3.2 s

  std::vector<CVoiceViewFlags> flags(14);
  flags[1].shown = 0;
  EXPECT_EQ(getExportVoices(doc, 0, flags), (std::vector<int>{1, 2}));
  EXPECT_EQ(getExportVoices(doc, 1, flags), (std::vector<int>{2}));
  EXPECT_EQ(getExportVoices(doc, 2, flags), (std::vector<int>{0}));
}

// Without bar information the ticks follow the samples: at 120 quarters per
// minute and 96 ticks a sample of 10 ms is 1.92 ticks; a tone ending on the
// table's last sample is switched off at the time of sample N.
TEST_F(Export, RealTimeTicksInOneTrackPerVoice) {
  if (!midoAvailable()) GTEST_SKIP() << "python3 with mido is not installed";
  tone(1, 60, 90, 10, 29);
  tone(2, 40, 70, 390, 399);
  tone(3, 70, 70, 0, 5);  // voice 3 is not exported
  CMidiExportDlgConf conf;
  conf.m_nBarInfo = 0;
  EXPECT_EQ(exported(conf, {1, 2}, 2),
            "1 96 3\n"
            "0 0 key_signature key=C\n"
            "0 0 time_signature clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 "
            "numerator=4\n"
            "0 0 set_tempo tempo=500000\n"
            "0 0 end_of_track \n"
            "1 0 track_name name=Melodie\n"
            "1 0 control_change channel=2 control=7 value=80\n"
            "1 0 control_change channel=2 control=11 value=127\n"
            "1 0 control_change channel=2 control=10 value=64\n"
            "1 0 program_change channel=2 program=5\n"
            "1 19 note_on channel=2 note=60 velocity=90\n"
            "1 58 note_off channel=2 note=60 velocity=0\n"
            "1 58 end_of_track \n"
            "2 0 track_name name=Bass\n"
            "2 0 control_change channel=3 control=7 value=80\n"
            "2 0 control_change channel=3 control=11 value=127\n"
            "2 0 control_change channel=3 control=10 value=64\n"
            "2 0 program_change channel=3 program=33\n"
            "2 749 note_on channel=3 note=40 velocity=70\n"
            "2 768 note_off channel=3 note=40 velocity=0\n"
            "2 768 end_of_track \n");

  // SMF 0: one track, the set-up of every voice without track names, a
  // slower tempo stretched back.
  conf.m_nFileFormat = 0;
  conf.m_nTempo = 60;
  conf.m_dStretch = 2.0;
  const std::string dump = exported(conf, {1, 2}, 2);
  EXPECT_EQ(dump.substr(0, 6), "0 96 1");
  EXPECT_EQ(dump.find("track_name"), std::string::npos);
  EXPECT_NE(dump.find("0 0 set_tempo tempo=1000000\n"), std::string::npos);
  EXPECT_NE(dump.find("0 0 program_change channel=3 program=33\n"), std::string::npos);
  EXPECT_NE(dump.find("0 19 note_on channel=2 note=60 velocity=90\n"), std::string::npos);
}

// With bar information the ticks follow the beat grid; the empty first bar
// is dropped, repeated notes are switched off before they are struck again,
// and a note whose end rounds onto its start lasts one tick.
TEST_F(Export, BeatGridWithLeadingEmptyBarAndDynamicTempo) {
  if (!midoAvailable()) GTEST_SKIP() << "python3 with mido is not installed";
  beatsEvery50();
  tone(1, 60, 90, 200, 224);  // the second bar's first eighth
  tone(1, 60, 91, 225, 249);  // struck again at once
  tone(2, 40, 70, 262, 262);  // one sample: 0.96 ticks at 48
  CMidiExportDlgConf conf;
  conf.m_nResolutionIndex = 0;  // 48 ticks
  conf.m_nTempoMode = 1;
  const std::string dump = exported(conf, {1, 2}, 3);
  EXPECT_NE(dump.find("0 0 set_tempo tempo=500000\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("1 0 note_on channel=2 note=60 velocity=90\n"
                      "1 24 note_off channel=2 note=60 velocity=0\n"
                      "1 24 note_on channel=2 note=60 velocity=91\n"
                      "1 48 note_off channel=2 note=60 velocity=0\n"),
            std::string::npos)
      << dump;
  // Sample 262 lies at 1.25 + 12/200 whole notes: tick 251.52 -> 252, less
  // the dropped bar 60; its end at 252.48 -> 60 as well, so the note off
  // goes one tick later.
  EXPECT_NE(dump.find("2 60 note_on channel=3 note=40 velocity=70\n"
                      "2 61 note_off channel=3 note=40 velocity=0\n"),
            std::string::npos)
      << dump;

  // Uniform tempo 0 stands for the average: 8 quarters in 6 s.
  conf.m_nTempoMode = 0;
  doc.m_beatList.beats.back().sample = 600;
  EXPECT_NE(exported(conf, {1, 2}, 3).find("0 0 set_tempo tempo=750000\n"), std::string::npos);
}

// Voices without any note: the file is written with the set-up only and no
// tempo pairs, and the caller warns.
TEST_F(Export, NoNotesWritesTheSetUpOnly) {
  if (!midoAvailable()) GTEST_SKIP() << "python3 with mido is not installed";
  beatsEvery50();
  CMidiExportDlgConf conf;
  conf.m_nTempoMode = 1;
  const std::string dump = exported(conf, {2}, 0);
  EXPECT_EQ(dump.find("set_tempo"), std::string::npos) << dump;
  EXPECT_NE(dump.find("program_change channel=3 program=33"), std::string::npos);
}

TEST_F(Export, AFailedWriteKeepsTheOldFile) {
  const std::string path = outPath("kept.mid");
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
  CMidiExportDlgConf conf;
  const CMidiExportResult r = exportMidiFile(doc, conf, {1}, 0, path);
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.error, "Fehler: Die Datei '" + path + "' konnte nicht geöffnet werden.");
  EXPECT_EQ(readAll(path), "old");
}

TEST(PitchCurveExport, FileLayout) {
  const std::string path = outPath("curve.xml");
  std::string error;
  ASSERT_TRUE(writePitchCurveFile(path, 441.23456, 0.0004, {0.5, 1.0 / 3}, {0.0, 0.25},
                                  {69.004, 57.125}, error))
      << error;
  EXPECT_EQ(readAll(path),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
            "<pitchCurve>\n"
            "    <config tuning=\"441.235\" />\n"
            "    <samples>\n"
            "        <sample time=\"0.000\" absAmpl=\"0.500000\" onsetAmpl=\"0.000000\" "
            "pitch=\"69.00\" />\n"
            "        <sample time=\"0.000\" absAmpl=\"0.333333\" onsetAmpl=\"0.250000\" "
            "pitch=\"57.12\" />\n"
            "    </samples>\n"
            "</pitchCurve>\n");
  tinyxml2::XMLDocument parsed;
  EXPECT_EQ(parsed.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);

  EXPECT_FALSE(writePitchCurveFile("/no/such/folder/c.xml", 440, 0.01, {}, {}, {}, error));
  EXPECT_EQ(error, "Fehler beim Schreiben der Datei '/no/such/folder/c.xml'. Der Ordner ist nicht vorhanden.");
}

// Latin-1 bytes, references for the rest, escaped markup, comments, text on
// one line and nested elements indented by four blanks.
TEST(XmlLatin1, TinyXmlLayoutInIso88591) {
  tinyxml2::XMLDocument doc;
  tinyxml2::XMLElement* root = doc.NewElement("score");
  doc.InsertEndChild(root);
  tinyxml2::XMLElement* staff = root->InsertNewChildElement("staff");
  staff->SetAttribute("name", "Größe \xE2\x99\xAF & <\"'>");
  staff->InsertNewComment("a comment");
  // Characters XML does not allow are left out: control characters, a
  // surrogate; tabs and line ends stay as references.
  staff->InsertNewChildElement("content")->SetText("Ä\x01\x1F\t\n\xED\xA0\x80");
  root->InsertNewChildElement("empty");
  EXPECT_EQ(printXmlLatin1(doc),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
            "<score>\n"
            "    <staff name=\"Gr\xF6\xDF" "e &#9839; &amp; &lt;&quot;&apos;&gt;\">\n"
            "        <!--a comment-->\n"
            "        <content>\xC4&#x09;&#x0A;</content>\n"
            "    </staff>\n"
            "    <empty />\n"
            "</score>\n");
}

// A voice played as wave lines sends its line's volume as expression at
// every sample when asked, and nothing but notes otherwise.
TEST_F(Export, WaveLineVoicesSendControllersOnlyWithModulation) {
  if (!midoAvailable()) GTEST_SKIP() << "python3 with mido is not installed";
  CToneNote* note = tone(1, 60, 90, 10, 12);
  note->hasWave[0] = 1;
  for (int s = 10; s <= 12; ++s) {
    CTableTone& cell = doc.toneTable()->getCell(s, 0);
    cell.levelCodes[0][0] = encodeLevel(s == 11 ? 1.0 : 0.25);
    cell.pitchCodes[0] = 0;
  }
  CSpektrumVoice& v = doc.m_voices[1];
  v.waveAsMidi = 1;
  v.modulateVolume = 1;
  v.modulatePitch = 0;
  CMidiExportDlgConf conf;
  conf.m_nBarInfo = 0;
  std::string dump = exported(conf, {1}, 1);
  EXPECT_NE(dump.find("1 19 control_change channel=2 control=11 value=63\n"
                      "1 19 note_on channel=2 note=60 velocity=90\n"
                      "1 21 control_change channel=2 control=11 value=127\n"
                      "1 23 control_change channel=2 control=11 value=63\n"
                      "1 25 note_off channel=2 note=60 velocity=0\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(dump.find("pitchwheel"), std::string::npos);

  v.modulateVolume = 0;
  dump = exported(conf, {1}, 1);
  EXPECT_EQ(dump.find("1 19 control_change"), std::string::npos) << dump;
  EXPECT_NE(dump.find("1 19 note_on channel=2 note=60 velocity=90\n"), std::string::npos);
}

// 9 bars of 4/4 (beats of 50 samples): a quarter note at the start of each
// bar in voice 1, voice 2 silent.
class ScoreExport : public Export {
 protected:
  ScoreExport() {
    doc.m_pSpectrum[0]->init(kLong, 16);
    doc.toneTable()->setNumSamples(kLong);
    for (int b = 0; b <= 36; ++b) doc.m_beatList.beats.push_back({b * 50, b % 4, 0, b / 4});
    for (int bar = 0; bar < 9; ++bar) tone(1, 60 + bar, 90, bar * 200, bar * 200 + 49);
  }
  std::string xml(const CNoteExportDlgConf& conf, const std::vector<int>& voices,
                  bool* hasNotes = nullptr) {
    return buildQntXmlScore(doc, conf, voices, hasNotes);
  }
  static size_t count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
    return n;
  }
  static constexpr int kLong = 1850;
};

TEST_F(ScoreExport, SystemsTempoKeyAndTime) {
  CNoteExportDlgConf conf;
  conf.m_nSystemBreak = 1;
  conf.m_nBarsPerSystem = 4;
  conf.m_bMarginAdjust = 1;
  bool hasNotes = false;
  std::string s = xml(conf, {1, 2}, &hasNotes);
  EXPECT_TRUE(hasNotes);
  tinyxml2::XMLDocument parsed;
  ASSERT_EQ(parsed.Parse(s.c_str()), tinyxml2::XML_SUCCESS) << s;
  EXPECT_EQ(s.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<score "
                    "xmlns=\"", 0),
            0u);
  EXPECT_EQ(count(s, "<system "), 3u);
  EXPECT_EQ(count(s, "justified=\"true\""), 2u);
  EXPECT_EQ(count(s, "<system tempo=\"120\""), 3u);
  EXPECT_EQ(count(s, "<timeSign time=\"4/4\" />"), 2u);  // two staves, first system
  EXPECT_EQ(count(s, "<clefSign clef=\"treble\" />"), 3u);
  EXPECT_EQ(count(s, "<clefSign clef=\"bass\" />"), 3u);
  EXPECT_EQ(count(s, "keySign"), 0u);  // C major
  EXPECT_EQ(count(s, "<barline type=\"end\" />"), 2u);
  EXPECT_EQ(count(s, "instrNotation=\"long\""), 1u);
  EXPECT_EQ(count(s, "panorama"), 0u);
  EXPECT_EQ(count(s, "<head pitch="), 9u);

  // Dynamic tempo: three decimals; a key, a pan and a transposition.
  conf.m_nTempoMode = 1;
  doc.m_notationConfig.key = CMusicKey(-2, 0);
  doc.m_voices[1].pan = 30;
  doc.m_voices[1].midiPitchShift = -12;
  s = xml(conf, {1});
  EXPECT_EQ(count(s, "<system tempo=\"120.000\""), 3u) << s;
  EXPECT_EQ(count(s, "<keySign fifths=\"-2\" />"), 3u);
  EXPECT_NE(s.find("<sound instr=\"5\" volume=\"80\" panorama=\"-34\" transpose=\"-12\" "
                   "preferredChannel=\"3\">\n"
                   "                    <!--panorama is not defined in QntXML 1.0, but understood "
                   "by some applications, however.-->\n"),
            std::string::npos)
      << s;
}

// Leading empty bars are left out; a voice list without notes still gives
// clefs and an end bar line, and says so.
TEST_F(ScoreExport, EmptyBarsAndNoNotes) {
  doc.toneTable()->setNumSamples(0);
  doc.toneTable()->setNumSamples(kLong);
  tone(1, 60, 90, 600, 649);  // bar 3 only
  CNoteExportDlgConf conf;
  std::string s = xml(conf, {1});
  EXPECT_EQ(count(s, "<chord>"), 1u) << s;
  EXPECT_EQ(s.find("<rest>"), s.find("<chord>") + s.substr(s.find("<chord>")).find("<rest>"))
      << "the written music starts with the note";

  bool hasNotes = true;
  s = xml(conf, {2}, &hasNotes);
  EXPECT_FALSE(hasNotes);
  EXPECT_EQ(count(s, "<barline type=\"end\" />"), 1u);
  EXPECT_EQ(count(s, "<chord>") + count(s, "<rest>"), 0u);
}

// Chord symbols on the anchor voice: a repeated symbol right after the same
// one is left out only when asked, and the transposable form follows the
// flag.
TEST_F(ScoreExport, ChordSymbols) {
  for (int bar = 0; bar < 3; ++bar) {
    CChordListEntry e;
    e.start = bar;
    e.end = bar + 1;
    e.symbol = CChordSymbol(2, 7, 7);
    doc.m_chordList.entries.push_back(e);
  }
  CNoteExportDlgConf conf;
  conf.m_chordSymbols.m_nAnchorVoiceId = 1;
  std::string s = xml(conf, {1});
  EXPECT_EQ(count(s, "<transposable base=\"G\""), 1u) << s;
  conf.m_chordSymbols.m_bSkipRepeated = 0;
  s = xml(conf, {1});
  EXPECT_EQ(count(s, "<transposable base=\"G\""), 3u);
  conf.m_chordSymbols.m_bTransposable = 0;
  s = xml(conf, {1});
  EXPECT_EQ(count(s, "transposable"), 0u);
  EXPECT_EQ(count(s, "<group>"), 3u);
  conf.m_bChordSymbols = 0;
  EXPECT_EQ(count(xml(conf, {1}), "<group>"), 0u);
}

// The archive holds only score.xml; MusicXML goes through the shipped script
// and arrives under the chosen name, whatever its extension.
TEST_F(ScoreExport, ArchiveAndMusicXml) {
  CNoteExportDlgConf conf;
  const std::string qntx = outPath("score export.qntx");
  CScoreExportResult r = exportScoreFile(doc, conf, {1}, qntx);
  ASSERT_TRUE(r.written) << r.error;
  const ProcessResult list = runProcess({"/usr/bin/python3", "-c",
                                         "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())",
                                         qntx});
  EXPECT_EQ(list.output, "['score.xml']\n");

  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, ""});
  conf.m_nFormat = 1;
  const std::string chosen = outPath("score export.musicxml");
  r = exportScoreFile(doc, conf, {1}, chosen);
  setPythonPathsForTest({});
  ASSERT_TRUE(r.written) << r.error;
  const std::string out = readAll(chosen);
  EXPECT_NE(out.find("<score-partwise version=\"3.1\">"), std::string::npos);
  EXPECT_EQ(count(out, "<pitch>"), 9u);
  EXPECT_FALSE(fs::exists(outPath("score export.xml")));
  // The longest name a folder allows: the converter's work folder, named
  // after it, is cut to fit.
  const fs::path longFolder = outPath("score export long");
  fs::remove_all(longFolder);
  fs::create_directories(longFolder);
  const std::string longest = (longFolder / (std::string(246, 'n') + ".musicxml")).string();
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, ""});
  r = exportScoreFile(doc, conf, {1}, longest);
  setPythonPathsForTest({});
  ASSERT_TRUE(r.written) << r.error;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(longFolder)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{fs::path(longest).filename().string()});
  fs::remove_all(longFolder);
  // MuseScore reads our MusicXML and shows every note. It exits with 0 on a
  // bad file too, so its own file is read.
  if (programAvailable("/usr/bin/mscore3")) {
    const std::string mscx = outPath("score-export.mscx");
    fs::remove(mscx);
    const ProcessResult m =
        runProcess({"env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/mscore3", "-o", mscx, chosen});
    EXPECT_EQ(m.exitCode, 0) << m.output;
    EXPECT_EQ(count(readAll(mscx), "<Note>"), 9u) << m.output;
    fs::remove(mscx);
  }
  for (const auto& e : fs::directory_iterator(QS_TEST_OUT_DIR))
    EXPECT_NE(e.path().filename().string().rfind("temp", 0), 0u) << e.path();
}

// The chords of a MIDI file in order, track after track: the pitches of
// the note-ons (velocity > 0) at one tick, sorted.
std::vector<std::vector<int>> midiChords(const std::string& path) {
  const ProcessResult r = runProcess(
      {"/usr/bin/python3", "-c",
       "import sys, mido\n"
       "for i, t in enumerate(mido.MidiFile(sys.argv[1]).tracks):\n"
       "    tick = 0\n"
       "    notes = []\n"
       "    for m in t:\n"
       "        tick += m.time\n"
       "        if m.type == 'note_on' and m.velocity > 0: notes.append((tick, m.note))\n"
       "    for tick, note in sorted(notes): print(i, tick, note)\n",
       path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::vector<int>> out;
  std::istringstream in(r.output);
  long lastTrack = -1, lastTick = -1;
  for (long track, tick, pitch; in >> track >> tick >> pitch;) {
    if (track != lastTrack || tick != lastTick) out.emplace_back();
    out.back().push_back(int(pitch));
    lastTrack = track;
    lastTick = tick;
  }
  return out;
}

int childInt(const tinyxml2::XMLElement* e, const char* name, int otherwise = 0) {
  const tinyxml2::XMLElement* c = e ? e->FirstChildElement(name) : nullptr;
  return c && c->GetText() ? std::atoi(c->GetText()) : otherwise;
}

// What a score file says: its title, its tempo marks, and its chords in
// order (sounding pitches, each chord's sorted), part after part.
struct ScoreRead {
  std::string title;
  int tempoMarks = 0;
  std::vector<std::vector<int>> chords;
  std::vector<int> concertKeys;  // MusicXML: of each part that transposes
};

// Our MusicXML; every attributes element's children are checked against
// the schema's order on the way.
ScoreRead readMusicXml(const std::string& path) {
  tinyxml2::XMLDocument d;
  EXPECT_EQ(d.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
  const std::vector<std::string> order{"footnote", "level",  "divisions", "key",
                                       "time",     "staves", "part-symbol", "instruments",
                                       "clef",     "staff-details", "transpose", "directive",
                                       "measure-style"};
  ScoreRead out;
  const tinyxml2::XMLElement* root = d.RootElement();
  if (!root) return out;
  const tinyxml2::XMLElement* title = root->FirstChildElement("work");
  title = title ? title->FirstChildElement("work-title") : nullptr;
  out.title = title && title->GetText() ? title->GetText() : "";
  for (auto* part = root->FirstChildElement("part"); part; part = part->NextSiblingElement("part")) {
    int transpose = 0, fifths = 0;
    for (auto* m = part->FirstChildElement("measure"); m; m = m->NextSiblingElement("measure")) {
      for (auto* e = m->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string name = e->Name();
        if (name == "attributes") {
          size_t at = 0;
          for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            const auto it = std::find(order.begin(), order.end(), c->Name());
            EXPECT_TRUE(it != order.end() && size_t(it - order.begin()) >= at)
                << c->Name() << " out of order in measure " << m->Attribute("number");
            if (it != order.end()) at = size_t(it - order.begin());
          }
          if (auto* k = e->FirstChildElement("key")) fifths = childInt(k, "fifths");
          if (auto* t = e->FirstChildElement("transpose")) {
            transpose = childInt(t, "chromatic") + 12 * childInt(t, "octave-change");
            // An interval moves the key by 7 fifths a semitone, -12 a step.
            out.concertKeys.push_back(fifths + 7 * childInt(t, "chromatic") - 12 * childInt(t, "diatonic"));
          }
        }
        if (name == "direction")
          for (auto* t = e->FirstChildElement("direction-type"); t; t = t->NextSiblingElement("direction-type"))
            if (t->FirstChildElement("metronome")) ++out.tempoMarks;
        const tinyxml2::XMLElement* p = name == "note" ? e->FirstChildElement("pitch") : nullptr;
        if (!p) continue;
        static const std::string steps = "C D EF G A B";
        const char* step = p->FirstChildElement("step")->GetText();
        if (!e->FirstChildElement("chord") || out.chords.empty()) out.chords.emplace_back();
        out.chords.back().push_back(12 * (childInt(p, "octave") + 1) + int(steps.find(step[0])) +
                                    childInt(p, "alter") + transpose);
      }
    }
  }
  for (auto& chord : out.chords) std::sort(chord.begin(), chord.end());
  return out;
}

// MuseScore's own file of a score: the title of its metadata, its tempo
// texts and its chords (pitches as they sound).
void readMscx(const tinyxml2::XMLElement* e, ScoreRead& out) {
  for (; e; e = e->NextSiblingElement()) {
    const std::string name = e->Name();
    if (name == "metaTag" && e->Attribute("name", "workTitle") && e->GetText()) out.title = e->GetText();
    if (name == "Tempo") ++out.tempoMarks;
    if (name == "Chord") {
      out.chords.emplace_back();
      for (auto* n = e->FirstChildElement("Note"); n; n = n->NextSiblingElement("Note"))
        out.chords.back().push_back(childInt(n, "pitch"));
      std::sort(out.chords.back().begin(), out.chords.back().end());
      continue;
    }
    readMscx(e->FirstChildElement(), out);
  }
}

// MuseScore 3 converts the file: what it read, or why not.
ScoreRead museScoreRead(const std::string& musicXml, const fs::path& home, std::string* complaint) {
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_all);
  const std::string mscx = (home / "score.mscx").string();
  fs::remove(mscx);
  const std::string h = home.string();
  // A fresh HOME: MuseScore writes its settings there; timeout bounds a hang.
  const ProcessResult r = runProcess(
      {"env", "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config", "XDG_DATA_HOME=" + h + "/.local/share",
       "XDG_CACHE_HOME=" + h + "/.cache", "XDG_RUNTIME_DIR=" + h, "QT_QPA_PLATFORM=offscreen",
       "timeout", "300", "/usr/bin/mscore3", "-o", mscx, musicXml});
  *complaint = r.exitCode != 0 || r.output.find("not a valid MusicXML file") != std::string::npos
                   ? r.output
                   : std::string();
  ScoreRead out;
  tinyxml2::XMLDocument d;
  if (d.LoadFile(mscx.c_str()) == tinyxml2::XML_SUCCESS) readMscx(d.RootElement(), out);
  return out;
}

// 10 bars of 4/4, beats of 50 samples, voices 1 "Melodie" and 2 "Bass";
// tones are set per case.
struct ScorePitches {
  ScorePitches() {
    doc.m_pSpectrum[0]->init(kLong, 16);
    doc.m_pSpectrum[0]->setSampleRate(100.0);
    doc.toneTable()->setNumSamples(kLong);
    doc.resetVoices(0);
    for (CSpektrumVoice& v : doc.m_voices) v.name.clear();
    doc.m_voices[1].name = "Melodie";
    doc.m_voices[2].name = "Bass";
    for (int v : {1, 2}) doc.m_voices[size_t(v)].waveAsMidi = 0;
    for (int b = 0; b <= 40; ++b) doc.m_beatList.beats.push_back({b * 50, b % 4, 0, b / 4});
  }
  void tone(int voice, int pitch, int first, int last) {
    CToneNote* note = doc.toneTable()->addNote();
    note->voice = static_cast<uint8_t>(voice);
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->velocity = 90;
    CTableTone cell;
    cell.note = note;
    std::vector<CTableTone> cells(static_cast<size_t>(last - first + 1), cell);
    int c = 0;
    doc.toneTable()->insertTone(cells, first, &c);
  }
  // A quarter note per pitch, one a beat.
  void melody(int voice, const std::vector<int>& pitches) {
    for (size_t i = 0; i < pitches.size(); ++i) tone(voice, pitches[i], int(i) * 50, int(i) * 50 + 45);
  }
  static constexpr int kLong = 2050;
  CSpektrumDok doc;
  CNoteExportDlgConf conf;
};

// What a user reads in another program is what the MIDI file plays: every
// note's MusicXML pitch (with the part's transposition) is its MIDI pitch,
// in the same order, and MuseScore opens the file without complaint and
// reads the same. The work is titled after the file, and the tempo is
// marked once and again only where it changes.
TEST(ScoreExportPitches, MusicXmlNotesSoundAtTheirMidiPitches) {
  if (!midoAvailable()) GTEST_SKIP() << "python3 with mido is not installed";
  const bool museScore = programAvailable("/usr/bin/mscore3");
  const struct {
    const char* name;
    std::function<void(ScorePitches&)> make;
    std::vector<int> voices;
    int tempoMarks = 1;
  } cases[] = {
      {"scale", [](ScorePitches& t) {  // a system a bar: still one tempo mark
         t.conf.m_nSystemBreak = 1;
         t.conf.m_nBarsPerSystem = 1;
         t.melody(1, {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84});
       }, {1}},
      {"sharps", [](ScorePitches& t) {  // C# major: B#, E# and C#
         t.doc.m_notationConfig.key = CMusicKey(7, 0);
         t.melody(1, {60, 61, 65, 71, 72, 73});
       }, {1}},
      {"flats", [](ScorePitches& t) {  // Cb major: Cb and Fb
         t.doc.m_notationConfig.key = CMusicKey(-7, 0);
         t.melody(1, {59, 64, 70, 71, 83});
       }, {1}},
      {"bass clef", [](ScorePitches& t) {
         t.doc.m_voices[2].notation.clef = CMusicClef(CMusicClef::bass, 0);
         t.melody(2, {36, 40, 43, 47, 48, 52});
       }, {2}},
      {"treble clef an octave down", [](ScorePitches& t) {
         t.doc.m_voices[1].notation.clef = CMusicClef(CMusicClef::treble, -1);
         t.melody(1, {48, 55, 60, 64});
       }, {1}},
      {"midi octave up", [](ScorePitches& t) {  // "Oktavierung für Midi-Klang"
         t.doc.m_voices[1].midiPitchShift = 12;
         t.melody(1, {60, 64, 67, 72});
       }, {1}},
      {"midi and notation shifts", [](ScorePitches& t) {
         t.doc.m_voices[1].midiPitchShift = -12;
         t.doc.m_voices[1].notation.transposition = 2;
         t.melody(1, {60, 62, 66});
       }, {1}},
      {"tritone up from C", [](ScorePitches& t) {  // written in F# major
         t.doc.m_voices[1].notation.transposition = 6;
         t.melody(1, {60, 62, 64, 65, 67});
       }, {1}},
      {"tritone down from D", [](ScorePitches& t) {
         t.doc.m_notationConfig.key = CMusicKey(2, 0);
         t.doc.m_voices[1].notation.transposition = -6;
         t.melody(1, {62, 64, 66, 67, 69});
       }, {1}},
      {"eleven semitones down from D flat", [](ScorePitches& t) {  // written in D major
         t.doc.m_notationConfig.key = CMusicKey(-5, 0);
         t.doc.m_voices[1].notation.transposition = -11;
         t.melody(1, {61, 63, 65, 66, 68});
       }, {1}},
      {"chord and two staves", [](ScorePitches& t) {
         for (int p : {60, 64, 67}) t.tone(1, p, 0, 45);
         t.melody(2, {36, 43, 38});
         for (int b : {1, 2, 3}) t.tone(1, 60 - 2 * b, b * 50, b * 50 + 45);
       }, {1, 2}},
      {"tempo doubled from bar 3", [](ScorePitches& t) {
         // Two bars of beats of 50 samples (120), then of 25 (240) from a
         // fixed bar line on.
         t.doc.m_pSpectrum[0]->setSampleRate(100.0);
         t.conf.m_nTempoMode = 1;
         t.conf.m_nSystemBreak = 1;
         t.conf.m_nBarsPerSystem = 1;
         t.doc.m_beatList.beats.clear();
         for (int b = 0; b <= 24; ++b)
           t.doc.m_beatList.beats.push_back({b <= 8 ? b * 50 : 400 + (b - 8) * 25, b % 4, b == 8, b / 4});
         for (int b = 0; b < 16; ++b) {
           const int at = t.doc.m_beatList.beats[size_t(b)].sample;
           t.tone(1, 60 + b, at, at + (b < 8 ? 45 : 20));
         }
       }, {1}, 2},
  };
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScorePitches t;
    c.make(t);
    const std::string base = outPath(std::string("pitches ") + c.name);
    const CMidiExportResult midi = exportMidiFile(t.doc, CMidiExportDlgConf(), c.voices, 0, base + ".mid");
    ASSERT_TRUE(midi.written) << midi.error;
    CNoteExportDlgConf conf = t.conf;
    conf.m_nFormat = 1;
    const CScoreExportResult score = exportScoreFile(t.doc, conf, c.voices, base + ".xml");
    ASSERT_TRUE(score.written) << score.error;
    const std::vector<std::vector<int>> played = midiChords(base + ".mid");
    ASSERT_FALSE(played.empty());
    const ScoreRead written = readMusicXml(base + ".xml");
    EXPECT_EQ(written.chords, played);
    EXPECT_EQ(written.title, std::string("pitches ") + c.name);
    EXPECT_EQ(written.tempoMarks, c.tempoMarks);
    for (int key : written.concertKeys) EXPECT_EQ(key, t.doc.m_notationConfig.key.fifths);
    if (museScore) {
      std::string complaint;
      const ScoreRead read = museScoreRead(base + ".xml", base + " home", &complaint);
      EXPECT_EQ(complaint, "");
      EXPECT_EQ(read.chords, played);
      EXPECT_EQ(read.title, std::string("pitches ") + c.name);
      EXPECT_EQ(read.tempoMarks, c.tempoMarks);
      fs::remove_all(base + " home");
    }
  }
  setPythonPathsForTest({});
  if (!museScore) GTEST_SKIP() << "MuseScore 3 (/usr/bin/mscore3) is not installed: its reading was not checked";
}

// Runs the shipped converter's main, as the export calls it, on each archive
// "<base>.qntx" in one python process, each to "<base>.xml"; the process's
// address space is limited to addressSpaceMB when that is given.
ProcessResult convertAll(const std::vector<std::string>& bases, int addressSpaceMB = 0) {
  std::vector<std::string> argv{"/usr/bin/python3", "-B", "-c",
                                "import resource, sys\n"
                                "if int(sys.argv[2]) > 0:\n"
                                "    limit = int(sys.argv[2]) << 20\n"
                                "    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
                                "sys.path.insert(0, sys.argv[1])\n"
                                "import QntToMusic\n"
                                "sys.exit(max(QntToMusic.main(['-l1', '-f', b, '-o', b]) for b in sys.argv[3:]))\n",
                                QS_PYTHON_SCRIPTS_DIR, std::to_string(addressSpaceMB)};
  argv.insert(argv.end(), bases.begin(), bases.end());
  return runProcess(argv);
}

void writeArchive(const std::string& base, const std::string& score) {
  std::string archive, error;
  ASSERT_TRUE(zipToMemory(score, "score.xml", &archive, &error)) << error;
  std::ofstream(base + ".qntx", std::ios::binary) << archive;
}

// Every transposition of a voice's notation (-128..128 semitones) in every
// concert key (-6..6): the part is written in the program's key of the
// voice, and its <transpose> (7 fifths a semitone, -12 a step) leads from
// there back to the concert key. Who reads the file sees only the written
// key, so F# and Gb major cannot be told apart: the sounding key takes the
// kind of the written key's accidentals (sharps for C major).
TEST(ScoreExportPitches, EveryTranspositionLeadsBackToTheConcertKey) {
  const fs::path folder = outPath("transpositions");
  fs::remove_all(folder);
  fs::create_directories(folder);
  struct Part {
    int concert, transposition;
  };
  std::vector<std::vector<Part>> scores;
  std::vector<std::string> bases;
  for (int concert = -6; concert <= 6; ++concert) {
    ScorePitches t;
    t.doc.m_notationConfig.key = CMusicKey(concert, 0);
    // Thirteen voices a score.
    for (int first = -128; first <= 128; first += 13) {
      std::vector<int> voices;
      scores.emplace_back();
      for (int v = 1; v <= 13 && first + v - 1 <= 128; ++v) {
        t.doc.m_voices[size_t(v)].notation.transposition = first + v - 1;
        voices.push_back(v);
        scores.back().push_back({concert, first + v - 1});
      }
      bases.push_back((folder / ("key " + std::to_string(concert) + " from " + std::to_string(first))).string());
      writeArchive(bases.back(), buildQntXmlScore(t.doc, t.conf, voices));
    }
  }
  const ProcessResult r = convertAll(bases);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (size_t s = 0; s < scores.size(); ++s) {
    tinyxml2::XMLDocument d;
    ASSERT_EQ(d.LoadFile((bases[s] + ".xml").c_str()), tinyxml2::XML_SUCCESS) << bases[s];
    const tinyxml2::XMLElement* part = d.RootElement()->FirstChildElement("part");
    for (const Part& p : scores[s]) {
      SCOPED_TRACE("concert key " + std::to_string(p.concert) + ", transposition " + std::to_string(p.transposition));
      ASSERT_NE(part, nullptr);
      const tinyxml2::XMLElement* attributes = part->FirstChildElement("measure")->FirstChildElement("attributes");
      CMusicKey written;
      transposeMusicChords(CMusicKey(p.concert, 0), p.transposition, written, nullptr);
      EXPECT_EQ(childInt(attributes->FirstChildElement("key"), "fifths"), written.fifths);
      const tinyxml2::XMLElement* transpose = attributes->FirstChildElement("transpose");
      if (p.transposition == 0) {
        EXPECT_EQ(transpose, nullptr);
      } else if (transpose) {
        const int chromatic = childInt(transpose, "chromatic"), diatonic = childInt(transpose, "diatonic");
        EXPECT_EQ(chromatic + 12 * childInt(transpose, "octave-change"), -p.transposition);
        EXPECT_GE(chromatic * diatonic, 0) << "steps against semitones: " << diatonic << ", " << chromatic;
        const int sounding = std::abs(p.concert) == 6 ? (written.fifths < 0 ? -6 : 6) : p.concert;
        EXPECT_EQ(written.fifths + 7 * chromatic - 12 * diatonic, sounding)
            << "written " << written.fifths << ", steps " << diatonic << ", semitones " << chromatic;
      } else {
        ADD_FAILURE() << "no transpose element";
      }
      part = part->NextSiblingElement("part");
    }
  }
  fs::remove_all(folder);
}

// A project of the given voices (numbered from 0) of sixteenths over the
// given bars, with a chord symbol on each of the first symbols beats,
// anchored to voice 1.
std::unique_ptr<ScorePitches> barsOfSixteenths(int voiceCount, int bars, int symbols) {
  constexpr int kBeat = 48;  // samples a beat: a sixteenth every 12
  auto t = std::make_unique<ScorePitches>();
  const int samples = bars * 4 * kBeat + kBeat;
  t->doc.m_pSpectrum[0]->init(samples, 16);
  t->doc.toneTable()->setNumSamples(samples);
  t->doc.m_beatList.beats.clear();
  for (int b = 0; b <= bars * 4; ++b) t->doc.m_beatList.beats.push_back({b * kBeat, b % 4, 0, b / 4});
  for (int v = 0; v < voiceCount; ++v) {
    t->doc.m_voices[size_t(v)].name = "Stimme " + std::to_string(v);
    t->doc.m_voices[size_t(v)].notation.display.grid = 16;
    t->doc.m_voices[size_t(v)].notation.display.smallestRest = 16;
    for (int n = 0; n < bars * 16; ++n) t->tone(v, 40 + v * 3 + n % 12, n * 12, n * 12 + 10);
  }
  for (int beat = 0; beat < symbols; ++beat) {
    CChordListEntry e;
    e.start = beat / 4.0;
    e.end = (beat + 1) / 4.0;
    e.symbol = CChordSymbol(beat % 12, beat % 7, (beat + 4) % 12);
    t->doc.m_chordList.entries.push_back(e);
  }
  t->conf.m_chordSymbols.m_nAnchorVoiceId = 1;
  return t;
}

size_t countOf(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

// The value of "NAME = 256 * 1024" in the converter.
size_t scriptLimit(const std::string& script, const std::string& name) {
  const size_t at = script.find("\n" + name + " = ");
  if (at == std::string::npos) {
    ADD_FAILURE() << name << " is not in the converter";
    return 0;
  }
  const size_t from = at + name.size() + 4;
  std::stringstream terms(script.substr(from, script.find_first_of("#\n", from) - from));
  size_t product = 1;
  for (std::string term; std::getline(terms, term, '*');) {
    std::erase_if(term, [](char c) { return c == '_' || c == ' '; });
    product *= std::stoul(term);
  }
  return product;
}


// The largest score the MusicXML export takes: the most chord symbols
// (transposable, 21 drawings each) and nearly the most notes, fourteen
// voices of sixteenths over 820 bars. It converts, in an address space of
// 96 MB: the MusicXML is written as it is produced, not held whole.
TEST(ScoreExportPitches, TheLargestScoreConverts) {
  constexpr int kBars = 820;
  const auto t = barsOfSixteenths(14, kBars, int(MusicXmlLimits::symbols));
  std::vector<int> voices;
  for (int v = 0; v < 14; ++v) voices.push_back(v);
  CQntXmlScoreSize size;
  const std::string score = buildQntXmlScore(t->doc, t->conf, voices, nullptr, &size);
  const size_t heads = countOf(score, "<head "), symbols = countOf(score, "<transposable ");
  EXPECT_EQ(heads, size_t(14 * 16 * kBars));
  EXPECT_EQ(symbols, MusicXmlLimits::symbols);
  EXPECT_EQ(size.notes, heads);
  EXPECT_EQ(size.symbols, symbols);
  EXPECT_EQ(size.bytes, score.size());
  EXPECT_EQ(musicXmlLimitError(size), "") << size.items << " items, " << size.bytes << " bytes";
  EXPECT_GT(size.items, MusicXmlLimits::items * 9 / 10) << size.items << " items, " << size.bytes << " bytes";
  const std::string base = outPath("largest score");
  writeArchive(base, score);
  const ProcessResult r = convertAll({base}, 96);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string xml = readAll(base + ".xml");
  EXPECT_EQ(countOf(xml, "<pitch>"), heads);
  EXPECT_EQ(countOf(xml, "<harmony>"), symbols);
  fs::remove(base + ".qntx");
  fs::remove(base + ".xml");
}

// The export's limits are the converter's, and each is named when a
// score goes beyond it.
TEST(ScoreExportLimits, AreTheConvertersAndNamedWhenPassed) {
  using L = MusicXmlLimits;
  const std::string script = readAll(std::string(QS_PYTHON_SCRIPTS_DIR) + "/QntToMusic.py");
  EXPECT_EQ(scriptLimit(script, "MAX_SCORE_BYTES"), L::bytes);
  EXPECT_EQ(scriptLimit(script, "MAX_ITEMS"), L::items);
  EXPECT_EQ(scriptLimit(script, "MAX_NOTES"), L::notes);
  EXPECT_EQ(scriptLimit(script, "MAX_SYMBOLS"), L::symbols);
  EXPECT_EQ(scriptLimit(script, "MAX_SYSTEMS"), L::systems);
  EXPECT_EQ(scriptLimit(script, "MAX_NAME_CHARS"), L::nameChars);
  EXPECT_EQ(scriptLimit(script, "MIN_OCTAVE"), size_t(L::lowestOctave));
  EXPECT_EQ(scriptLimit(script, "MAX_OCTAVE"), size_t(L::highestOctave));
  CQntXmlScoreSize within;
  within.bytes = L::bytes;
  within.items = L::items;
  within.notes = L::notes;
  within.symbols = L::symbols;
  within.systems = L::systems;
  within.longestName = L::nameChars;
  within.lowestOctave = L::lowestOctave;
  within.highestOctave = L::highestOctave;
  within.lowestVoice = "Kontrabass (+12 Halbt.)";
  within.highestVoice = "Piccolo (-12 Halbt.)";
  EXPECT_EQ(musicXmlLimitError(within), "");
  const std::string prefix = "Fehler: Das Notenblatt ist zu groß für den MusicXML-Export: ";
  const std::vector<std::pair<size_t CQntXmlScoreSize::*, std::string>> cases{
      {&CQntXmlScoreSize::bytes, "es ist größer als 256 MB."},
      {&CQntXmlScoreSize::items, "es besteht aus mehr als 4000000 Elementen und Attributen."},
      {&CQntXmlScoreSize::notes, "es enthält mehr als 200000 Noten und Pausen."},
      {&CQntXmlScoreSize::symbols, "es enthält mehr als 3000 Akkordsymbole."},
      {&CQntXmlScoreSize::systems, "es enthält mehr als 50000 Systeme."},
      {&CQntXmlScoreSize::longestName, "der Name einer Stimme ist mit ihrer Transposition länger als 1000 Zeichen."},
  };
  for (const auto& [member, why] : cases) {
    CQntXmlScoreSize beyond = within;
    ++(beyond.*member);
    EXPECT_EQ(musicXmlLimitError(beyond), prefix + why);
  }
  CQntXmlScoreSize low = within, high = within;
  --low.lowestOctave;
  ++high.highestOctave;
  EXPECT_EQ(musicXmlLimitError(low), prefix + "die Stimme 'Kontrabass (+12 Halbt.)' hat notierte Noten in der Oktave "
                                              "-1, MusicXML schreibt nur die Oktaven 0 bis 9 (C4 ist das mittlere C).");
  EXPECT_EQ(musicXmlLimitError(high), prefix + "die Stimme 'Piccolo (-12 Halbt.)' hat notierte Noten in der Oktave "
                                               "10, MusicXML schreibt nur die Oktaven 0 bis 9 (C4 ist das mittlere C).");
}

// A voice's notes moved by its transposition are written in their own
// octaves, within MusicXML's 0..9: at each edge the last written octave
// converts and sounds at its tone's pitch, also where the key spells the
// note across the octave (Cb0, B#9) and where a chord spans more than the
// staff's ten octaves; a note an octave further is refused before anything
// is written, naming the voice, and the converter refuses that score, too.
TEST(ScoreExportLimits, TransposedNotesWithinMusicXmlsOctaves) {
  const fs::path folder = outPath("transposed octaves");
  fs::remove_all(folder);
  fs::create_directories(folder);
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  const bool museScore = programAvailable("/usr/bin/mscore3");
  const struct {
    int fifths, transposition;
    std::vector<int> chord;  // sounding together
    int octave;              // written, of the highest or lowest head
  } cases[] = {
      {0, -12, {24}, 0},        // C0
      {0, -12, {23}, -1},       // B-1
      {-6, -12, {23}, 0},       // Cb0 in G flat major
      {0, 24, {107}, 9},        // B9
      {0, 24, {108}, 10},       // C10
      {6, 24, {108}, 9},        // B#9 in F sharp major
      {0, 12, {96, 108}, 9},    // C8 and C9
  };
  for (const auto& c : cases) {
    const std::string name = fmt::format("key {} by {} from {}", c.fifths, c.transposition, c.chord.back());
    SCOPED_TRACE(name);
    ScorePitches t;
    t.doc.m_notationConfig.key = CMusicKey(c.fifths, 0);
    t.doc.m_voices[1].notation.transposition = c.transposition;
    for (int pitch : c.chord) t.tone(1, pitch, 0, 45);
    t.conf.m_nFormat = 1;
    const std::string target = (folder / (name + ".xml")).string();
    std::ofstream(target) << "alt";
    const CScoreExportResult r = exportScoreFile(t.doc, t.conf, {1}, target);
    // The converter on the same score, built without the export's check.
    const std::string base = (folder / name).string();
    writeArchive(base, buildQntXmlScore(t.doc, t.conf, {1}));
    const ProcessResult script = convertAll({base});
    if (c.octave < MusicXmlLimits::lowestOctave || c.octave > MusicXmlLimits::highestOctave) {
      EXPECT_FALSE(r.written);
      EXPECT_EQ(r.error, fmt::format("Fehler: Das Notenblatt ist zu groß für den MusicXML-Export: die Stimme "
                                     "'Melodie ({:+d} Halbt.)' hat notierte Noten in der Oktave {}, MusicXML "
                                     "schreibt nur die Oktaven 0 bis 9 (C4 ist das mittlere C).",
                                     c.transposition, c.octave));
      EXPECT_EQ(readAll(target), "alt");
      EXPECT_EQ(script.exitCode, 2);
      EXPECT_NE(script.output.find(fmt::format("liegt in der Oktave {} von MusicXML, MusicXML schreibt nur die "
                                               "Oktaven 0 bis 9 (C4 ist das mittlere C).", c.octave)),
                std::string::npos)
          << script.output;
      continue;
    }
    ASSERT_TRUE(r.written) << r.error;
    EXPECT_EQ(script.exitCode, 0) << script.output;
    EXPECT_EQ(readMusicXml(target).chords, std::vector<std::vector<int>>{c.chord});
    EXPECT_EQ(countOf(readAll(target), fmt::format("<octave>{}</octave>", c.octave)), 1u);
    // MuseScore keeps a written pitch as a MIDI number: one above 127 (G9)
    // it reads as 0.
    if (museScore && c.chord.back() + c.transposition <= 127) {
      std::string complaint;
      const ScoreRead read = museScoreRead(target, folder / "home", &complaint);
      EXPECT_EQ(complaint, "");
      EXPECT_EQ(read.chords, std::vector<std::vector<int>>{c.chord});
    }
  }
  setPythonPathsForTest({});
  fs::remove_all(folder);
}

// A score beyond the limits is refused before anything is written: the
// file that was there stays, and no converter's file is left.
TEST(ScoreExportLimits, AScoreBeyondIsRefusedBeforeWriting) {
  const fs::path folder = outPath("score beyond the limits");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string target = (folder / "lied.xml").string();
  std::ofstream(target) << "alt";
  const auto t = barsOfSixteenths(2, 751, 3004);
  t->conf.m_nFormat = 1;
  t->conf.m_chordSymbols.m_bTransposable = 0;
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  const CScoreExportResult r = exportScoreFile(t->doc, t->conf, {0, 1}, target);
  setPythonPathsForTest({});
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.error, "Fehler: Das Notenblatt ist zu groß für den MusicXML-Export: es enthält mehr als 3000 Akkordsymbole.");
  EXPECT_EQ(readAll(target), "alt");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"lied.xml"});
  fs::remove_all(folder);
}

// Names as they come from the voices dialog: a pasted control character
// is left out of the score, which every XML reader takes, and a carriage
// return stays one; a name at the dialog's longest converts with the
// longest transposition; one longer (from a file) is refused before
// writing.
TEST(ScoreExportLimits, NamesWithControlCharactersAndAtTheLongestConvert) {
  const fs::path folder = outPath("score names");
  fs::remove_all(folder);
  fs::create_directories(folder);
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  std::string longest;
  for (int i = 0; i < kMaxVoiceNameChars; ++i) longest += i % 2 ? "\xE2\x82\xAC" : "\xC3\xBC";  // € and ü
  const std::string longestPart = longest + " (-128 Halbt.)";
  struct Case {
    std::string name;
    int transposition;
    std::string part;  // "" when the export refuses
  };
  const std::vector<Case> cases{
      {"Gei\x01ge\x1F\x7F", 0, "Geige\x7F"},
      {"Bass\tlinks", 3, "Bass\tlinks (+3 Halbt.)"},
      {"Bass\r\nrechts\r", 0, "Bass\r\nrechts\r"},
      {longest, -128, longestPart},
      {longest + "\xC3\xBC", -128, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    ScorePitches t;
    // The named voice holds no notes: its transposition leaves no pitch
    // out of range.
    t.melody(2, {60, 62, 64});
    t.doc.m_voices[1].name = c.name;
    t.doc.m_voices[1].notation.transposition = c.transposition;
    t.conf.m_nFormat = 1;
    tinyxml2::XMLDocument qnt;
    const std::string score = buildQntXmlScore(t.doc, t.conf, {1, 2});
    ASSERT_EQ(qnt.Parse(score.data(), score.size()), tinyxml2::XML_SUCCESS);
    for (const char* bad : {"&#x01;", "&#x1F;", "\x01"}) EXPECT_EQ(score.find(bad), std::string::npos) << bad;
    const std::string target = (folder / "lied.xml").string();
    const CScoreExportResult r = exportScoreFile(t.doc, t.conf, {1, 2}, target);
    if (c.part.empty()) {
      EXPECT_FALSE(r.written);
      EXPECT_NE(r.error.find("der Name einer Stimme ist mit ihrer Transposition länger als 1000 Zeichen"),
                std::string::npos) << r.error;
      EXPECT_FALSE(fs::exists(target));
      continue;
    }
    ASSERT_TRUE(r.written) << r.error;
    tinyxml2::XMLDocument d;
    ASSERT_EQ(d.LoadFile(target.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* name =
        d.RootElement()->FirstChildElement("part-list")->FirstChildElement("score-part")->FirstChildElement("part-name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->GetText()), c.part);
    // MuseScore opens it without complaint, the named part and its notes.
    if (programAvailable("/usr/bin/mscore3")) {
      std::string complaint;
      const ScoreRead read = museScoreRead(target, folder / "home", &complaint);
      EXPECT_EQ(complaint, "");
      EXPECT_EQ(read.chords, (std::vector<std::vector<int>>{{60}, {62}, {64}}));
      // Its own file holds the name as it stands (a reader of it would
      // turn a carriage return into a line feed).
      const std::string mscx = readAll((folder / "home" / "score.mscx").string());
      const size_t track = mscx.find("<trackName>", mscx.find("<Part>"));
      ASSERT_NE(track, std::string::npos);
      const std::string expected = "<trackName>" + c.part + "</trackName>";
      EXPECT_EQ(mscx.substr(track, expected.size()), expected);
    }
    fs::remove(target);
  }
  setPythonPathsForTest({});
  fs::remove_all(folder);
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Runs in the test's own folder and goes back at the end.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : m_old(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(m_old); }

 private:
  fs::path m_old;
};

// The user's options file of the converter, in a folder of the test's own
// for as long as it lives.
class ScopedConverterOptions {
 public:
  ScopedConverterOptions(const fs::path& data, const std::string& json) {
    const char* before = std::getenv("XDG_DATA_HOME");
    if (before) m_before = before;
    m_had = before != nullptr;
    const fs::path file = data / "quintor-software" / "quintor sonolab" / "QntToMusic.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << json;
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  ~ScopedConverterOptions() {
    if (m_had)
      ::setenv("XDG_DATA_HOME", m_before.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  ScopedConverterOptions(const ScopedConverterOptions&) = delete;
  ScopedConverterOptions& operator=(const ScopedConverterOptions&) = delete;

 private:
  std::string m_before;
  bool m_had = false;
};

// A title or composer from the options, or a file name, that holds
// characters XML forbids (typed or pasted control characters, U+FFFE, a
// lone surrogate, bytes that are no UTF-8): the score is well-formed for
// every reader, the forbidden characters left out and a name's other bytes
// taken as Latin-1.
TEST(ScoreExportLimits, TitlesComposersAndFileNamesWithForbiddenCharactersGiveWellFormedScores) {
  const fs::path folder = outPath("forbidden characters");
  fs::remove_all(folder);
  fs::create_directories(folder);
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  const bool museScore = programAvailable("/usr/bin/mscore3");
  const struct {
    const char* name;
    std::string options;  // the options file
    std::string file;     // the target's name
    std::string title, composer;
  } cases[] = {
      {"title with U+000B and U+000C", R"({"title": "Lied\u000beins\u000c"})", "lied.xml", "Liedeins", ""},
      {"title of forbidden characters only, composer with U+0001",
       R"({"title": "\u0001\ufffe", "composer": "Bach\u0001 & S\u00f6hne"})", "lied.xml", "lied",
       "Bach & S\xC3\xB6hne"},
      {"title with a lone surrogate", R"({"title": "\ud800Lied"})", "lied.xml", "Lied", ""},
      {"file name with U+0001 and U+001B", "{}", "li\x01" "ed\x1B.xml", "lied", ""},
      {"file name of bytes that are no UTF-8", "{}", "li\xFF\x85" "ed.xml", "li\xC3\xBF\xC2\x85" "ed", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedConverterOptions options(folder / "data", c.options);
    ScorePitches t;
    t.melody(1, {60, 62, 64});
    t.conf.m_nFormat = 1;
    const std::string target = (folder / c.file).string();
    const CScoreExportResult r = exportScoreFile(t.doc, t.conf, {1}, target);
    ASSERT_TRUE(r.written) << r.error;
    const ProcessResult lint = runProcess({"/usr/bin/xmllint", "--noout", "--nonet", target});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
    tinyxml2::XMLDocument d;
    ASSERT_EQ(d.LoadFile(target.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* title = d.RootElement()->FirstChildElement("work")->FirstChildElement("work-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title->GetText()), c.title);
    const tinyxml2::XMLElement* creator =
        d.RootElement()->FirstChildElement("identification")->FirstChildElement("creator");
    EXPECT_EQ(creator && creator->GetText() ? std::string(creator->GetText()) : std::string(), c.composer);
    if (museScore) {
      // Under a name MuseScore can be given: it takes its arguments as UTF-8.
      const fs::path copy = folder / "copy.xml";
      fs::copy_file(target, copy, fs::copy_options::overwrite_existing);
      std::string complaint;
      const ScoreRead read = museScoreRead(copy.string(), folder / "home", &complaint);
      EXPECT_EQ(complaint, "");
      EXPECT_EQ(read.title, c.title);
      EXPECT_EQ(read.chords, (std::vector<std::vector<int>>{{60}, {62}, {64}}));
    }
    fs::remove(target);
  }
  setPythonPathsForTest({});
  fs::remove_all(folder);
}

// The export takes the converter's file only when it is a well-formed
// partwise score: one that every reader refuses is not written, with the
// reason, and the user's file stays; a converter's failure tells what
// became of the user's file after the converter's own message.
TEST_F(ScoreExport, AConvertersFileThatIsNotWellFormedIsNotWritten) {
  const fs::path folder = outPath("not well-formed");
  fs::remove_all(folder);
  fs::create_directories(folder / "scripts");
  // A converter that copies "output.xml" of its folder, or fails as the
  // shipped one does on a full disk when there is none.
  std::ofstream(folder / "scripts" / "QntToMusic.py")
      << "import os, shutil, sys\n"
         "out = sys.argv[sys.argv.index('-o') + 1]\n"
         "if not os.path.exists('output.xml'):\n"
         "    sys.stderr.write(\"QntToMusic: Die Datei '%s.xml' kann nicht geschrieben werden: der Datentr\\u00e4ger \"\n"
         "                     \"ist voll; es wurde keine Datei angelegt.\\n\" % out)\n"
         "    sys.exit(2)\n"
         "shutil.copyfile('output.xml', out + '.xml')\n";
  setPythonPathsForTest({"", (folder / "scripts").string(), (folder / "log").string()});
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const auto score = [&](const std::string& title) {
    return head + "<score-partwise version=\"3.1\">\n<work><work-title>" + title +
           "</work-title></work>\n</score-partwise>\n";
  };
  const struct {
    const char* name;
    std::string output;
    std::string problem;  // "" when it is written
  } cases[] = {
      {"a good score", score("Lied &amp; &#233;&#x10000; \xC3\xBC"), ""},
      {"an ampersand in a comment", head + "<!-- a & b --><score-partwise/>\n", ""},
      {"a vertical tab", score("Lied\x0B"), "Zeile 3 enthält das in XML verbotene Zeichen U+000B"},
      {"an escape", score("\x1B"), "Zeile 3 enthält das in XML verbotene Zeichen U+001B"},
      {"U+FFFE", score("\xEF\xBF\xBE"), "Zeile 3 enthält das in XML verbotene Zeichen U+FFFE"},
      {"a reference to U+000B", score("&#11;"), "Zeile 3 enthält einen ungültigen Verweis"},
      {"a reference to U+FFFF", score("&#xFFFF;"), "Zeile 3 enthält einen ungültigen Verweis"},
      {"a reference to a surrogate", score("&#xD800;"), "Zeile 3 enthält einen ungültigen Verweis"},
      {"an unknown entity", score("&nbsp;"), "Zeile 3 enthält einen ungültigen Verweis"},
      {"empty references", score("&; &#; &#x;"), "Zeile 3 enthält einen ungültigen Verweis"},
      {"a bare ampersand", score("A & B"), "Zeile 3 enthält einen ungültigen Verweis"},
      {"a byte that is no UTF-8", score("Lied \xFC"), "Zeile 3 ist kein UTF-8-Text"},
      {"an encoded surrogate", score("\xED\xA0\x80"), "Zeile 3 ist kein UTF-8-Text"},
      {"an overlong slash", score("\xC0\xAF"), "Zeile 3 ist kein UTF-8-Text"},
      {"a cut character", score("") + "\xE2\x82", "Zeile 5 ist kein UTF-8-Text"},
      {"tags that do not match", head + "<score-partwise>\n<work></part>\n</score-partwise>\n",
       "Zeile 3 ist kein gültiges XML"},
      {"two roots", score("Lied") + "<score-partwise/>\n", "Zeile 5 ist kein gültiges XML"},
      {"a timewise score", head + "<score-timewise/>\n", "sie enthält keine MusicXML-Partitur"},
  };
  CNoteExportDlgConf conf;
  conf.m_nFormat = 1;
  const std::string target = (folder / "lied.xml").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / "scripts" / "output.xml", std::ios::binary) << c.output;
    std::ofstream(target) << "alt";
    const CScoreExportResult r = exportScoreFile(doc, conf, {1}, target);
    if (c.problem.empty()) {
      EXPECT_TRUE(r.written) << r.error;
      EXPECT_EQ(readAll(target), c.output);
    } else {
      EXPECT_FALSE(r.written);
      EXPECT_EQ(r.error, "Fehler: Die Umwandlung in MusicXML hat keine gültige Datei '" + target + "' erzeugt (" +
                             c.problem + "). Die Datei '" + target + "' bleibt unverändert.");
      EXPECT_EQ(readAll(target), "alt");
    }
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"lied.xml", "log", "scripts"}));
  }
  // The converter fails: its message, then what became of the user's file.
  fs::remove(folder / "scripts" / "output.xml");
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "over an old file" : "a new file");
    if (!old) fs::remove(target);
    const CScoreExportResult r = exportScoreFile(doc, conf, {1}, target);
    EXPECT_FALSE(r.written);
    const std::string prefix = "Fehler bei Python-Skript-Ausführung: Code 2. QntToMusic: Die Datei '";
    EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
    const std::string tail = "' kann nicht geschrieben werden: der Datenträger ist voll; es "
                             "wurde keine Datei angelegt. Die Datei '" + target + "' " +
                             (old ? "bleibt unverändert." : "wurde nicht angelegt.");
    EXPECT_TRUE(r.error.ends_with(tail)) << r.error;
    if (old)
      EXPECT_EQ(readAll(target), "alt");
    else
      EXPECT_FALSE(fs::exists(target));
  }
  setPythonPathsForTest({});
  fs::remove_all(folder);
}

// The check of the converter's output takes only what is well-formed XML
// with its namespaces, the root a partwise score in no namespace.
TEST(MusicXmlScoreCheck, TakesOnlyWellFormedScores) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string notXml = "Zeile 2 ist kein gültiges XML", noScore = "sie enthält keine MusicXML-Partitur";
  const struct {
    const char* name;
    std::string text;
    std::string problem;  // "" when it is taken
  } cases[] = {
      {"a \"<\" in an attribute value", "<score-partwise a=\"<\"/>", notXml},
      {"\"]]>\" in a text", "<score-partwise>a ]]> b</score-partwise>", notXml},
      {"\"--\" in a comment", "<score-partwise><!-- a -- b --></score-partwise>", notXml},
      {"a comment ending in \"--->\"", "<score-partwise><!-- a ---></score-partwise>", notXml},
      {"attributes without a space between them", "<score-partwise a=\"1\"b=\"2\"/>", notXml},
      {"a text before the root", "Lied<score-partwise/>", notXml},
      {"an element of an unbound prefix", "<score-partwise><p:work/></score-partwise>", notXml},
      {"an attribute of an unbound prefix", "<score-partwise p:a=\"1\"/>", notXml},
      {"a root of an unbound prefix", "<p:score-partwise/>", notXml},
      {"a doubled attribute", "<score-partwise a=\"1\" a=\"2\"/>", notXml},
      {"a \"<\" in a text", "<score-partwise>a < b</score-partwise>", notXml},
      {"an unclosed element", "<score-partwise><work></score-partwise>", notXml},
      {"a text after the root", "<score-partwise/>Lied", notXml},
      {"no root", "<!-- nichts -->", notXml},
      {"a root in a namespace", "<score-partwise xmlns=\"urn:x\"/>", noScore},
      {"a prefixed root", "<m:score-partwise xmlns:m=\"urn:x\"/>", noScore},
      // Well-formed, however near the above.
      {"\">\" in an attribute value", "<score-partwise a=\">\"/>", ""},
      {"\"]]\" and \"]]&gt;\" in a text", "<score-partwise>a ]] b ]]&gt; c ]]]</score-partwise>", ""},
      {"\"<\", \"&\" and \"]]\" in a CDATA section", "<score-partwise><![CDATA[<&]]]]></score-partwise>", ""},
      {"single dashes in a comment", "<score-partwise><!-- a - b -x- --></score-partwise>", ""},
      {"attributes apart by a line and a tab", "<score-partwise a=\"1\"\n\tb='2' />", ""},
      {"a bound prefix", "<score-partwise xmlns:p=\"urn:x\"><p:work p:a=\"1\"/></score-partwise>", ""},
      {"xml:lang", "<score-partwise xml:lang=\"de\"/>", ""},
      {"a document type, a comment and an instruction before the root",
       "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
       "\"http://www.musicxml.org/dtds/partwise.dtd\"><!-- a --><?pi x?>\n<score-partwise/>\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(musicXmlScoreProblem(head + c.text), c.problem);
  }
  EXPECT_EQ(musicXmlScoreProblem(""), "Zeile 1 ist kein gültiges XML");
  // Longer than a piece the reader is given at a time.
  const std::string longScore = head + "<score-partwise>" + std::string(3 << 20, 'x') + "</score-partwise>";
  EXPECT_EQ(musicXmlScoreProblem(longScore), "");
  EXPECT_EQ(musicXmlScoreProblem(longScore + "<"), "Zeile 2 ist kein gültiges XML");
}

// A relative target, and a name whose extension is not ".xml": the file
// arrives under the chosen name, and a file the user did not name (the
// same name with ".xml") stays as it was.
TEST_F(ScoreExport, MusicXmlToARelativePathTouchesNoOtherFile) {
  const fs::path folder = outPath("relative score export");
  fs::remove_all(folder);
  fs::create_directories(folder / "exp");
  const std::string unrelated = "nicht anfassen\n";
  std::ofstream(folder / "exp" / "lied.xml") << unrelated;
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  CNoteExportDlgConf conf;
  conf.m_nFormat = 1;
  {
    InFolder here(folder);
    for (const char* name : {"exp/lied.musicxml", "exp/lied.mxl.txt", "exp/ohne"}) {
      SCOPED_TRACE(name);
      const CScoreExportResult r = exportScoreFile(doc, conf, {1}, name);
      ASSERT_TRUE(r.written) << r.error;
      EXPECT_NE(readAll(name).find("<score-partwise version=\"3.1\">"), std::string::npos);
    }
  }
  setPythonPathsForTest({});
  EXPECT_EQ(readAll((folder / "exp" / "lied.xml").string()), unrelated);
  EXPECT_EQ(namesIn(folder / "exp"),
            (std::set<std::string>{"lied.musicxml", "lied.mxl.txt", "ohne", "lied.xml"}));
  fs::remove_all(folder);
}

// A target written in place (a device, a pipe): the converter works in a
// folder of its own in the temporary folder, and the files the user keeps
// there, whatever their names, stay as they were. The work is titled after
// the target's name.
TEST_F(ScoreExport, MusicXmlToADeviceOrPipeLeavesTheTemporaryFolderAlone) {
  const fs::path folder = outPath("in-place score export");
  fs::remove_all(folder);
  fs::create_directories(folder / "tmp");
  const std::vector<std::pair<std::string, std::string>> mine{
      {"temp0.qntx", "mein Archiv\n"}, {"temp0.out.xml", "meine Noten\n"}, {"temp1.out.xml", "mein Lied\n"}};
  std::set<std::string> names;
  for (const auto& [name, text] : mine) {
    std::ofstream(folder / "tmp" / name) << text;
    names.insert(name);
  }
  const fs::path pipe = folder / "pipe.xml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Open for reading before the export opens it; the score fits into the
  // pipe's buffer.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string restoreTmp = oldTmp ? oldTmp : "";
  ASSERT_EQ(::setenv("TMPDIR", (folder / "tmp").c_str(), 1), 0);
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  CNoteExportDlgConf conf;
  conf.m_nFormat = 1;
  for (const std::string& target : {std::string("/dev/null"), pipe.string()}) {
    SCOPED_TRACE(target);
    const CScoreExportResult r = exportScoreFile(doc, conf, {1}, target);
    EXPECT_TRUE(r.written) << r.error;
    EXPECT_EQ(namesIn(folder / "tmp"), names);
    for (const auto& [name, text] : mine) EXPECT_EQ(readAll((folder / "tmp" / name).string()), text) << name;
  }
  setPythonPathsForTest({});
  if (oldTmp)
    ::setenv("TMPDIR", restoreTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  std::string written;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) written.append(buf, size_t(n));
  ::close(reader);
  EXPECT_NE(written.find("<work-title>pipe</work-title>"), std::string::npos) << written.substr(0, 400);
  EXPECT_NE(written.find("</score-partwise>"), std::string::npos);
  fs::remove_all(folder);
}

// An export killed while the converter runs: the converter dies with it,
// and the next export removes every file the killed one left beside the
// target.
TEST_F(ScoreExport, AKilledMusicXmlExportLeavesNothingForGood) {
  const fs::path folder = outPath("killed score export");
  fs::remove_all(folder);
  fs::create_directories(folder / "scripts");
  const fs::path fifo = folder / "started";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A converter that writes half its output, reports its pid and hangs.
  std::ofstream(folder / "scripts" / "QntToMusic.py")
      << "import os, sys, time\n"
         "out = sys.argv[sys.argv.index('-o') + 1]\n"
         "open(out + '.xml.part', 'w').write('<score-partwise')\n"
         "with open(" << '"' << fifo.string() << '"' << ", 'w') as f:\n"
         "    f.write(str(os.getpid()))\n"
         "time.sleep(3600)\n";
  const std::string target = (folder / "lied.xml").string();
  setPythonPathsForTest({"", (folder / "scripts").string(), (folder / "log").string()});
  CNoteExportDlgConf conf;
  conf.m_nFormat = 1;
  const pid_t exporter = fork();
  ASSERT_GE(exporter, 0);
  if (exporter == 0) {
    exportScoreFile(doc, conf, {1}, target);
    _exit(0);
  }
  // Waits for the converter's pid; an export that fails before it started
  // ends the wait, too, after a while.
  const int started = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(started, 0);
  pollfd ready{started, POLLIN, 0};
  std::string pid;
  while (::poll(&ready, 1, 120000) == 1) {
    char buf[32];
    const ssize_t n = ::read(started, buf, sizeof buf);
    if (n <= 0) break;
    pid.append(buf, static_cast<size_t>(n));
  }
  ::close(started);
  const int converter = std::atoi(pid.c_str());
  if (converter <= 0) ::kill(exporter, SIGKILL);
  ASSERT_GT(converter, 0) << "the converter did not start";
  const int converterFd = static_cast<int>(syscall(SYS_pidfd_open, converter, 0));
  ASSERT_GE(converterFd, 0);
  ASSERT_EQ(::kill(exporter, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
  // The converter ends with its parent (the pid descriptor turns readable).
  pollfd p{converterFd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 60000), 1) << "the converter outlived the killed export";
  ::close(converterFd);
  const std::set<std::string> left = namesIn(folder);
  EXPECT_GT(left.size(), 3u) << "the killed export left no file: the test shows nothing";

  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, (folder / "log").string()});
  const CScoreExportResult r = exportScoreFile(doc, conf, {1}, target);
  setPythonPathsForTest({});
  ASSERT_TRUE(r.written) << r.error;
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"lied.xml", "log", "scripts", "started"}));
  fs::remove_all(folder);
}

// Files of the export's temporary names that belong to another user stay
// where they are, even for root; the user's own leftovers go.
TEST_F(ScoreExport, LeftoversOfAnotherUserStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const fs::path folder = outPath("shared score export");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string target = (folder / "lied.xml").string();
  const std::vector<std::string> suffixes{"", ".qntx", ".out.xml", ".out.xml.part"};
  for (const std::string& suffix : suffixes) {
    const std::string foreign = target + ".tmp3" + suffix, own = target + ".tmp5" + suffix;
    std::ofstream(foreign) << "fremd";
    ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0) << foreign;
    std::ofstream(own) << "eigen";
  }
  // A killed save's temporary file, another user's: it stays too.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string killed = ".qs-save-" + std::to_string(gone) + "-0.tmp";
  std::ofstream((folder / killed).string()) << "fremd";
  ASSERT_EQ(::chown((folder / killed).c_str(), 4242, 4242), 0);
  CNoteExportDlgConf conf;
  const CScoreExportResult r = exportScoreFile(doc, conf, {1}, target);
  ASSERT_TRUE(r.written) << r.error;
  std::set<std::string> expected{"lied.xml", killed};
  for (const std::string& suffix : suffixes) {
    expected.insert("lied.xml.tmp3" + suffix);
    EXPECT_EQ(readAll(target + ".tmp3" + suffix), "fremd") << suffix;
  }
  EXPECT_EQ(namesIn(folder), expected);
  fs::remove_all(folder);
}

}  // namespace
