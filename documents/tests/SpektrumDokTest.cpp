/*
 * Checks the project document one behaviour at a time: voices and their MIDI channels, bar lines,
 * change marks, the tone carpet cache, tuning, and opening and saving. Most tests build a
 * document, set its public fields directly and call one method, so the expected values can be
 * worked out by hand. The cache and file tests use a folder of their own for each test. Options
 * and the cache folder are global state; the fixture restores the options, while the cache tests
 * handle the folder themselves. Messages meant for the user are collected in a list, which shows
 * whether a failure was reported and in which words.
 */
#include "documents/SpektrumDok.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "framework/FastMath.h"
#include "platform/MessageService.h"
#include "platform/tests/FullDisk.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneTable.h"

#include <gtest/gtest.h>

#include <string>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// The folder is emptied before the test as well as after it, so files left by an interrupted run
// cannot change a result. The options are copied after that and put back in the destructor, which
// lets a test alter them freely.
class SpektrumDokTest : public ::testing::Test {
 protected:
  SpektrumDokTest() : m_scope(messages) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    saved = docOptions();
  }
  ~SpektrumDokTest() override {
    docOptions() = saved;
    fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }

  fs::path dir = fs::path(QS_TEST_OUT_DIR) / ("spektrumdok-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  ScriptedMessageService messages;
  CDocOptions saved;

 private:
  // Declared after messages, so the service exists before the scope takes it and is destroyed
  // after the scope ends.
  ScopedMessageService m_scope;
};

// Both spectra n samples of 200 frequencies at `rate` samples per second.
void giveSpectra(CSpektrumDok& doc, int n, double rate = 100.0) {
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(22050, 1024);
    spec->init(n, 200);
    spec->setSampleRate(rate);
  }
}

TEST_F(SpektrumDokTest, NewProjectDefaults) {
  // Of the 16 channels 0 to 15, channel 9 is kept for drums and 15 is reserved here. That leaves
  // 14, one for each voice, which is why the set of channels below must also hold 14 entries.
  docOptions().reservedMidiChannel = 15;
  CSpektrumDok doc;
  giveSpectra(doc, 400);
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_nNumChan, 2);
  EXPECT_EQ(doc.m_dStdPitch, 440.0);
  ASSERT_EQ(doc.m_voices.size(), 14u);
  EXPECT_EQ(doc.m_voices[0].name, "[Standardstimme]");
  EXPECT_EQ(doc.m_voices[1].name, "Klavier, rechts");
  EXPECT_EQ(doc.m_voices[2].name, "Klavier, links");
  EXPECT_EQ(doc.m_voices[1].notation.barLinesThrough, 1);
  EXPECT_EQ(doc.m_voices[2].notation.clef.type, CMusicClef::bass);
  EXPECT_EQ(doc.m_voices[3].colour, 0xFF0000);
  std::set<int> channels;
  for (const CSpektrumVoice& v : doc.m_voices) {
    EXPECT_NE(v.midiChannel, 9);
    EXPECT_NE(v.midiChannel, 15);
    EXPECT_EQ(v.instrument, "Klavier [Std]");
    channels.insert(v.midiChannel);
  }
  EXPECT_EQ(channels.size(), 14u);
  const std::vector<std::string> names = {"[Ist-Zustand]", "Profil 2", "Profil 3", "Profil 4", "Profil 5", "Profil 6"};
  EXPECT_EQ(doc.m_profileNames, names);
  ASSERT_EQ(doc.m_freqBoxes.size(), 6u);
  EXPECT_EQ(doc.m_toneBoxes[5].size(), 4u);
  EXPECT_EQ(doc.m_pToneCarpet->getNumSamples(), 400);
  EXPECT_EQ(doc.toneTable()->getNumSamples(), 400);
  doc.m_fixedBarLines = {{0, 0, 0}, {100, 0, 0}};
  doc.calcBeatList();
  EXPECT_GE(doc.m_beatList.getNumBeats(), 16);
  // The marker lines: the first level code not below 0.01.
  const CSpecSample& s0 = doc.m_pSpectrum[0]->getSample(3);
  EXPECT_GE(decodeLevel(s0[50].amplCode), 0.01);
  EXPECT_LT(decodeLevel(static_cast<uint8_t>(s0[50].amplCode - 1)), 0.01);
  // The spectra carry their marker at different frequencies: index 50 in the first and index 60 in
  // the second. The first therefore still has the default code at 60, and both markers share one
  // level code.
  EXPECT_EQ(s0[60].amplCode, CSpecPoint::defaultAmplCode);
  EXPECT_EQ(doc.m_pSpectrum[1]->getSample(3)[60].amplCode, s0[50].amplCode);
}

TEST_F(SpektrumDokTest, ReservedChannelZeroMovesTheDefaultVoice) {
  // With 0 reserved and 9 left out, the voices take channels in order: voices 0 to 7 get 1 to 8,
  // and voices 8 to 13 get 10 to 15. All 14 channels are used up.
  docOptions().reservedMidiChannel = 0;
  CSpektrumDok doc;
  doc.resetVoices(0);
  EXPECT_EQ(doc.m_voices[0].midiChannel, 1);
  EXPECT_EQ(doc.m_voices[7].midiChannel, 8);
  EXPECT_EQ(doc.m_voices[8].midiChannel, 10);
  EXPECT_EQ(doc.m_voices[13].midiChannel, 15);
}

TEST_F(SpektrumDokTest, ToneCognitionPreset) {
  CSpektrumDok doc;
  doc.resetVoices(1);
  const std::vector<std::string> names = {"[Standardstimme]", "Melodie", "", "", "Begleitung 1", "Begleitung 2", "",
                                          "", "", "", "", "", "Bass", ""};
  // An empty name does not mean an unset voice: voice 2 has no name here but still gets its own
  // program, volume and display settings, as checked below.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(doc.m_voices[i].name, names[i]) << i;
  EXPECT_EQ(doc.m_voices[1].midiProgram, 56);
  EXPECT_EQ(doc.m_voices[1].waveAsMidi, 1);
  EXPECT_EQ(doc.m_voices[2].midiProgram, 73);
  EXPECT_EQ(doc.m_voices[2].midiVolume, 110);
  EXPECT_EQ(doc.m_voices[2].notation.display.triplets, 0);
  EXPECT_EQ(doc.m_voices[4].midiProgram, 0);
  EXPECT_EQ(doc.m_voices[5].midiProgram, 48);
  EXPECT_EQ(doc.m_voices[5].midiVolume, 60);
  EXPECT_EQ(doc.m_voices[13].notation.clef.type, CMusicClef::bass);
  EXPECT_EQ(doc.m_voices[12].colour, 0xFF0000);
}

TEST_F(SpektrumDokTest, FreeMidiChannel) {
  docOptions().reservedMidiChannel = 15;
  CSpektrumDok doc;
  doc.resetVoices(0);  // voices 0..2 named, channels 0, 1, 2
  // This puts a named voice on channel 0 and frees channel 3. Named voices now hold 0, 1 and 2, so
  // 3 is the lowest channel that can be given out.
  doc.m_voices[3].name = "Dritte";
  doc.m_voices[3].midiChannel = 0;
  struct Case {
    int channel;
    int expected;
  } cases[] = {{1, 3}, {9, 3}, {15, 3}, {-1, 3}, {16, 3}, {0, 3}, {7, 7}};
  for (const Case& c : cases) {
    // The call changes voice 0, so its channel is set anew for each case.
    doc.m_voices[0].midiChannel = c.channel;
    doc.m_voices[0].name = "[Standardstimme]";
    doc.assignFreeMidiChannel(0);
    EXPECT_EQ(doc.m_voices[0].midiChannel, c.expected) << c.channel;
  }
}

TEST_F(SpektrumDokTest, LoadRepairMovesSharedReservedAndInvalidChannels) {
  docOptions().reservedMidiChannel = 0;
  CSpektrumDok doc;
  // Voices without a name do not count as users of a channel, so after this only the voices set up
  // below take part in the repair.
  for (auto& v : doc.m_voices) v.name.clear();
  const auto voice = [&](int i, int channel) {
    doc.m_voices[static_cast<size_t>(i)].name = "S" + std::to_string(i);
    doc.m_voices[static_cast<size_t>(i)].midiChannel = channel;
  };
  voice(3, 4);
  voice(5, 4);
  EXPECT_TRUE(doc.repairMidiChannels());
  // Of two voices sharing channel 4 the earlier one moves and the later one stays. Channel 0 is
  // reserved, so voice 3 gets 1, and the message names S5 as the voice it clashed with.
  EXPECT_EQ(doc.m_voices[3].midiChannel, 1);
  EXPECT_EQ(doc.m_voices[5].midiChannel, 4);
  EXPECT_EQ(doc.m_bModifyAfterLoad, 1);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("wie Stimme 'S5'"), std::string::npos);
  messages.clear();
  voice(6, 0);   // reserved
  voice(7, 9);   // drums
  voice(8, 16);  // no such channel
  voice(9, -1);
  EXPECT_TRUE(doc.repairMidiChannels());
  // Channels 1 and 4 are in use by now, and 0 is reserved. Voices 6 to 9 are served in order from
  // what is left, which gives 2, 3, 5 and 6, with one message for each move.
  EXPECT_EQ(doc.m_voices[6].midiChannel, 2);
  EXPECT_EQ(doc.m_voices[7].midiChannel, 3);
  EXPECT_EQ(doc.m_voices[8].midiChannel, 5);
  EXPECT_EQ(doc.m_voices[9].midiChannel, 6);
  EXPECT_EQ(messages.shown().size(), 4u);
  messages.clear();
  // A second repair finds nothing to do, so it returns false and stays silent.
  EXPECT_FALSE(doc.repairMidiChannels());
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(SpektrumDokTest, BarLineInsertPositionKeepsATenthOfASecond) {
  CSpektrumDok doc;
  giveSpectra(doc, 1000, 100.0);
  // At 100 samples per second a tenth of a second is 10 samples, and that distance itself is still
  // too close. Around the line at 100, samples 90 to 110 give -1, while 89 gives position 0 and
  // 111 gives position 1. Past the last line the result is 2, the end of the list.
  doc.m_fixedBarLines = {{100, 0, 0}, {300, 0, 0}};
  struct Case {
    int sample;
    int expected;
  } cases[] = {{0, 0}, {89, 0}, {90, -1}, {110, -1}, {111, 1}, {200, 1}, {289, 1}, {290, -1}, {310, -1}, {311, 2}};
  for (const Case& c : cases) EXPECT_EQ(doc.findBarLineInsertPos(c.sample), c.expected) << c.sample;
  doc.m_fixedBarLines.clear();
  // With no bar lines there is nothing to keep away from, so any sample leads to position 0.
  EXPECT_EQ(doc.findBarLineInsertPos(5), 0);
}

TEST_F(SpektrumDokTest, SegmentWeightsMultiplyTheEnabledCurves) {
  CSpektrumDok doc;
  doc.m_rhythmCurves = {{2, 3}, {5, 7}, {11, 13}};
  // The second curve is switched off, so its 5 and 7 do not enter the products: 2 * 11 = 22 and 3
  // * 13 = 39.
  doc.m_barLineAutoConf.soundFeatures = {1, 0, 1};
  std::vector<double> w;
  doc.calcSegmentWeights(w);
  EXPECT_EQ(w, (std::vector<double>{22, 39}));
  // Curves without values give no weights at all, and the old contents of w must be cleared rather
  // than left standing.
  doc.m_rhythmCurves.assign(3, {});
  doc.calcSegmentWeights(w);
  EXPECT_TRUE(w.empty());
}

TEST_F(SpektrumDokTest, ChangedSamplesOnlyWhileContentIsOutside) {
  CSpektrumDok doc;
  doc.m_changedSamples[0].assign(10, 0);
  doc.m_changedSamples[1].assign(10, 0);
  // The arguments are the first and last channel, then the first and last sample; -1 throughout
  // means everything. While the content is embedded the project becomes modified, but no single
  // sample is marked.
  doc.markChangedSamples(-1, -1, -1, -1);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(std::count(doc.m_changedSamples[0].begin(), doc.m_changedSamples[0].end(), 1), 0);
  doc.m_bContentOutside = 1;
  // Both ends of the sample range are included, so 3 to 5 marks three samples, and only in channel
  // 1.
  doc.markChangedSamples(1, 1, 3, 5);
  EXPECT_EQ(doc.m_changedSamples[1], (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(std::count(doc.m_changedSamples[0].begin(), doc.m_changedSamples[0].end(), 1), 0);
  doc.markChangedSamples(1, 0, 0, 9);  // c0 > c1: nothing
  EXPECT_EQ(std::count(doc.m_changedSamples[0].begin(), doc.m_changedSamples[0].end(), 1), 0);
  // Now that the content lies outside the project, the same call marks all ten samples of channel
  // 0.
  doc.markChangedSamples(-1, -1, -1, -1);
  EXPECT_EQ(std::count(doc.m_changedSamples[0].begin(), doc.m_changedSamples[0].end(), 1), 10);
}

TEST_F(SpektrumDokTest, ExampleSongIgnoresCaseButNotFolders) {
  docOptions().exampleSongs[0] = "Beispiel1.wav";
  docOptions().exampleSongs[1] = "Beispiel2.wav";
  CSpektrumDok doc;
  // Differs from the second example only in case, so the index is 1 once the content is outside. A
  // folder in front of the name prevents a match even though the file name itself would fit.
  doc.m_recoverySource.m_strFileName = "BEISPIEL2.wav";
  EXPECT_EQ(doc.getExampleSongIndex(), -1);  // embedded
  doc.m_bContentOutside = 1;
  EXPECT_EQ(doc.getExampleSongIndex(), 1);
  doc.m_recoverySource.m_strFileName = "x/beispiel1.wav";
  EXPECT_EQ(doc.getExampleSongIndex(), -1);
}

TEST_F(SpektrumDokTest, CarpetSegmentsAreTheRunsWhereCacheAndCarpetDiffer) {
  CSpektrumDok doc;
  doc.m_pToneCarpet->setNumSamples(8);
  doc.m_bContentOutside = 1;
  // A sample's state is 1 where the carpet is computed but not cached, 0 where it is cached but
  // not computed, and -1 where both agree.
  doc.m_carpetComputed = {1, 1, 0, 1, 1, 1, 0, 1};
  doc.m_carpetCached = {1, 0, 1, 0, 0, 1, 0, 0};
  doc.updateCarpetSegments();
  // States: -1, 1, 0, 1, 1, -1, -1, 1.
  EXPECT_EQ(doc.m_carpetSegStart, (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(doc.m_carpetSegEnd, (std::vector<int>{1, 2, 4, 7}));
  // The argument is a sample, not a segment: sample 2 is not computed, although segment 2 covers
  // the computed samples 3 and 4.
  EXPECT_TRUE(doc.isCarpetComputed(3));
  EXPECT_FALSE(doc.isCarpetComputed(2));
}

TEST_F(SpektrumDokTest, UnchangedCarpetIsNotStored) {
  CSpektrumDok doc;
  doc.m_bContentOutside = 1;
  // With no change flagged, storing reports success at once; neither a source name nor a cache
  // folder has been set up for it here.
  EXPECT_TRUE(doc.storeCarpetCache(0));
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(SpektrumDokTest, CarpetCacheWrittenAndReadOnlyWhenNewer) {
  // A reference to the one shared cache, so the new folder would outlast this test unless the old
  // one is set again at the end.
  CSpektrumContentCache& cache = docContentCache();
  const std::string oldFolder = cache.m_strFolder;
  cache.setFolder(dir.string());
  CSpektrumDok doc;
  doc.m_bContentOutside = 1;
  doc.m_recoverySource.m_strFileName = "song.wav";
  doc.m_recoverySource.m_nNumSamples = 3;
  doc.m_recoverySource.m_nSpecChannels = 1;
  doc.m_recoveryFormat.m_nNumSpecSamples = 3;
  doc.m_pToneCarpet->setNumChan(1);
  doc.m_pToneCarpet->setNumSamples(3);
  doc.m_carpetComputed = {1, 1, 0};
  doc.m_carpetCached = {0, 0, 0};
  // No cache file yet: the carpet is empty and nothing is cached.
  EXPECT_TRUE(doc.loadCarpetFromCache());
  EXPECT_EQ(doc.m_carpetCached, (std::vector<uint8_t>{0, 0, 0}));
  // Storing does its work only with this flag set. Success clears it and notes the time of the
  // file written, which later loads compare with the file on disk.
  doc.m_bCarpetChanged = 1;
  ASSERT_TRUE(doc.storeCarpetCache(0)) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  EXPECT_EQ(doc.m_bCarpetChanged, 0);
  EXPECT_NE(fileTimeToTicks(doc.m_carpetCacheTime), 0u);
  // The same file time: nothing to read.
  EXPECT_TRUE(doc.loadCarpetFromCache());
  // A zero time makes the file count as newer, so this load has to read it; the noted time is
  // non-zero again afterwards.
  doc.m_carpetCacheTime = FILETIME{};
  EXPECT_TRUE(doc.loadCarpetFromCache());
  EXPECT_NE(fileTimeToTicks(doc.m_carpetCacheTime), 0u);
  EXPECT_TRUE(messages.shown().empty());
  if (!oldFolder.empty()) cache.setFolder(oldFolder);
}

// A carpet cache file the full disk cannot take: the message names the full
// disk, the file stays as it was, and the project is to be saved again.
TEST_F(SpektrumDokTest, ACarpetCacheOntoAFullDiskSaysSoAndKeepsTheFile) {
  CSpektrumContentCache& cache = docContentCache();
  const std::string oldFolder = cache.m_strFolder;
  cache.setFolder(dir.string());
  CSpektrumDok doc;
  doc.m_bContentOutside = 1;
  doc.m_recoverySource.m_strFileName = "song.wav";
  doc.m_recoverySource.m_nSpecChannels = 1;
  doc.m_recoveryFormat.m_nNumSpecSamples = 3;
  doc.m_pToneCarpet->setNumChan(1);
  doc.m_pToneCarpet->setNumSamples(3);
  doc.m_carpetCached = {1, 0, 1};
  doc.m_bCarpetChanged = 1;
  // This first store succeeds and creates the file that the failing one must leave alone.
  ASSERT_TRUE(doc.storeCarpetCache(0)) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  std::string path;
  // The cache chooses the file name itself, so the test looks for the extension.
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.path().extension() == ".cachet") path = f.path().string();
  ASSERT_FALSE(path.empty());
  std::ifstream in(path, std::ios::binary);
  const std::string old{std::istreambuf_iterator<char>(in), {}};
  // Closed so that no open handle stands in the way when the file is written again, and so that
  // the stream can be opened a second time below.
  in.close();

  // The content must differ from the first store; otherwise equal bytes afterwards would not show
  // that the old file was kept.
  doc.m_carpetCached = {1, 1, 1};
  doc.m_bCarpetChanged = 1;
  {
    // The disk counts as full only inside this block, so reading the file back is not affected.
    const ScopedFullDisk full(20);
    EXPECT_FALSE(doc.storeCarpetCache(0));
  }
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Fehler beim Speichern des Tonteppichs in Cache-Datei '" + path +
                                          "'. Der Datenträger ist voll. Die bisherige Datei bleibt erhalten.");
  in.open(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  EXPECT_EQ(doc.m_bModifyAfterSave, 1);
  if (!oldFolder.empty()) cache.setFolder(oldFolder);
}

// A second project of the same sound (its date an hour off, as after a
// change of daylight-saving time; other separation values it does not use)
// takes the carpet another one left, and keeps its own descriptions.
TEST_F(SpektrumDokTest, ReadingACarpetFileKeepsTheProjectsOwnDescriptions) {
  CSpektrumContentCache& cache = docContentCache();
  const std::string oldFolder = cache.m_strFolder;
  cache.setFolder(dir.string());
  // Both projects share the source name and all counts, so they lead to the same cache file. Only
  // the file time and the suppression value differ, and these are what the second project must
  // still have after loading.
  auto project = [](CSpektrumDok& doc, int64_t seconds, double suppressDb) {
    doc.m_bContentOutside = 1;
    doc.m_recoverySource.m_strFileName = "song.wav";
    doc.m_recoverySource.m_fileTime = fileTimeFromUnix(seconds, 0);
    doc.m_recoverySource.m_nNumSamples = 3;
    doc.m_recoverySource.m_nSpecChannels = 1;
    doc.m_recoveryFormat.m_nNumSpecSamples = 3;
    doc.m_recoveryFormat.m_sepRange.m_dSuppressDb = suppressDb;
    doc.m_pToneCarpet->setNumChan(1);
    doc.m_pToneCarpet->setNumSamples(3);
    doc.m_carpetComputed = {0, 0, 0};
    doc.m_carpetCached = {0, 0, 0};
  };
  CSpektrumDok first, second;
  project(first, 1700000000, -10.0);
  first.m_carpetCached = {1, 0, 1};
  first.m_bCarpetChanged = 1;
  ASSERT_TRUE(first.storeCarpetCache(0)) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  project(second, 1700000000 + 3600, -20.0);
  ASSERT_TRUE(second.loadCarpetFromCache());
  // The marks set in the first project arrive here, which shows the file was really read and not
  // just skipped because of the different time.
  EXPECT_EQ(second.m_carpetCached, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(fileTimeToTicks(second.m_recoverySource.m_fileTime), fileTimeToTicks(fileTimeFromUnix(1700000000 + 3600, 0)));
  EXPECT_EQ(second.m_recoveryFormat.m_sepRange.m_dSuppressDb, -20.0);
  EXPECT_TRUE(messages.shown().empty());
  if (!oldFolder.empty()) cache.setFolder(oldFolder);
}

TEST_F(SpektrumDokTest, PitchCodes) {
  // The range -150 to 150 is spread over the codes 0 to 65534, and values beyond it are clamped to
  // the ends. Zero lies in the middle, at 65534 / 2 = 32767.
  EXPECT_EQ(CSpektrumDok::scaledDoubleToU16(150.0), 65534);
  EXPECT_EQ(CSpektrumDok::scaledDoubleToU16(1e9), 65534);
  EXPECT_EQ(CSpektrumDok::scaledDoubleToU16(-150.0), 0);
  EXPECT_EQ(CSpektrumDok::scaledDoubleToU16(-1e9), 0);
  EXPECT_EQ(CSpektrumDok::scaledDoubleToU16(0.0), 32767);
}

TEST_F(SpektrumDokTest, TuningMovesEnabledWaveLinesAndToneBoxes) {
  CSpektrumDok doc;
  doc.toneTable()->setNumSamples(1);
  CToneNote note(doc.toneTable());
  // Only the first of the two wave lines is enabled, although both get the same level and pitch,
  // so any difference afterwards comes from this flag.
  note.hasWave[0] = 1;
  CTableTone cell;
  cell.note = &note;
  cell.levelCodes[0][0] = encodeLevel(0.5);
  cell.levelCodes[1][0] = encodeLevel(0.5);
  cell.pitchCodes[0] = cell.pitchCodes[1] = CSpektrumDok::scaledDoubleToU16(60.0);
  doc.toneTable()->getSample(0).cells.push_back(cell);
  CSpecBoxHandle box;
  box.low = 6000;
  box.high = 6100;
  box.box = createToneViewBox(0);
  doc.m_toneBoxes[2][1].push_back(box);
  doc.m_freqBoxes[2][1].push_back(box);
  doc.setTuning(880.0);
  const CTableTone& after = doc.toneTable()->getSample(0).cells[0];
  // Doubling the standard pitch from 440 to 880 lowers every tone by an octave, 12 semitones, so
  // 60 becomes 48. One code step is 300 / 65534, about 0.005, and the tolerance leaves room for
  // rounding.
  EXPECT_NEAR(decodeRange16(3, after.pitchCodes[0]), 48.0, 0.01);
  EXPECT_EQ(after.pitchCodes[1], CSpektrumDok::scaledDoubleToU16(60.0));  // line not enabled
  EXPECT_EQ(doc.m_dStdPitch, 880.0);
  CSpecBoxHandle retuned = box;
  // The expected box comes from retune itself, so this checks that tuning applies it to the tone
  // boxes, not the arithmetic inside it. Frequency boxes do not depend on the standard pitch and
  // stay at 6000.
  retuned.retune(440.0, 880.0);
  EXPECT_EQ(doc.m_toneBoxes[2][1][0].low, retuned.low);
  EXPECT_EQ(doc.m_freqBoxes[2][1][0].low, 6000);
  // The cell points to the local note, which is destroyed before the document, so the cell is
  // removed while the pointer is still good.
  doc.toneTable()->getSample(0).cells.clear();
}

TEST_F(SpektrumDokTest, OpeningRefusesEmptyFilesAndEmptySpectra) {
  {
    std::ofstream(file("empty.fspec"));
    CSpektrumDok doc;
    EXPECT_FALSE(doc.OnOpenDocument(file("empty.fspec")));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Fehler: Datei enthält keinen Inhalt.");
  }
  messages.clear();
  {
    // One byte is enough to get past the check for an empty file, so the refusal has to come from
    // the spectrum after loading.
    std::ofstream(file("nospec.fspec")) << "x";
    // What a file without spectrum content loads.
    struct EmptyLoad : CSpektrumDok {
      void Serialize(CArchive&) override { m_pSpectrum[0]->init(0, 0); }
    } doc;
    EXPECT_FALSE(doc.OnOpenDocument(file("nospec.fspec")));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Fehler: Das Spektrum der Datei ist leer.");
  }
}

TEST_F(SpektrumDokTest, SaveHintFollowsModeAndAge) {
  int hints = 0;
  // The hook counts in a local variable; the fixture's destructor replaces it when it puts the
  // saved options back. The hint is given the bare file name without its folder.
  docOptions().showSaveHint = [&](const std::string& name, const std::string&, const std::string&) {
    EXPECT_EQ(name, "p.fspec");
    ++hints;
  };
  // In this mode the hint appears when the last one is more than saveHintHours old. Showing it
  // renews the stamp, so the next save right afterwards stays quiet.
  docOptions().saveHintMode = 2;
  docOptions().saveHintHours = 1.0;
  CSpektrumDok doc;
  giveSpectra(doc, 4);
  // Embedded content: never a hint, the time stamp stays.
  ASSERT_TRUE(doc.OnSaveDocument(file("p.fspec")));
  EXPECT_EQ(hints, 0);
  EXPECT_EQ(fileTimeToTicks(doc.m_timeStamp), 0u);
  doc.m_bContentOutside = 1;
  ASSERT_TRUE(doc.OnSaveDocument(file("p.fspec")));  // stamp 0: long ago
  EXPECT_EQ(hints, 1);
  EXPECT_NE(fileTimeToTicks(doc.m_timeStamp), 0u);
  ASSERT_TRUE(doc.OnSaveDocument(file("p.fspec")));  // just shown
  EXPECT_EQ(hints, 1);
  // Saving under a new name brings the hint even though the last one was only just shown.
  doc.m_bSaveAs = 1;
  ASSERT_TRUE(doc.OnSaveDocument(file("p.fspec")));
  EXPECT_EQ(hints, 2);
  doc.m_bSaveAs = 0;
  docOptions().saveHintMode = 1;
  // A zero stamp would be old enough in mode 2, but mode 1 shows no hint for this plain save and
  // leaves the stamp at zero.
  doc.m_timeStamp = FILETIME{};
  ASSERT_TRUE(doc.OnSaveDocument(file("p.fspec")));
  EXPECT_EQ(hints, 2);
  // A failed save puts the old stamp back.
  docOptions().saveHintMode = 0;
  // The folder does not exist, so the file cannot be written. The stamp must read zero again, as
  // it did before the attempt.
  EXPECT_FALSE(doc.OnSaveDocument(file("missing/p.fspec")));
  EXPECT_EQ(fileTimeToTicks(doc.m_timeStamp), 0u);
  EXPECT_EQ(hints, 2);
}

}  // namespace
