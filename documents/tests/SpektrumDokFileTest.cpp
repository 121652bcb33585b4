/*
 * Checks saving and loading of whole spectrum projects, in memory and through real files. A filled
 * project is saved to bytes, which are loaded unchanged, patched at known offsets, cut short or
 * given an older version number, and the tests then look at the result, the messages shown and
 * whether the project asks to be saved. Spectrum content may lie inside the file or be supplied
 * through a hook in the document options. The last groups replace the background service or the
 * file itself to see how cancelled and failing jobs end, and write a version-76 file by hand.
 */
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/tests/SpektrumDokFileUtil.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "testsupport/SweepSample.h"

#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

using spektrum_file::lastArchiveError;
using spektrum_file::load;
using spektrum_file::save;

using Bytes = std::vector<uint8_t>;

// Fills both channels with 33 rows, which is 64 / 2 + 1 for the transform length of 64. The
// pattern differs between neighbouring samples and rows, so a shifted read shows up: sample 7, row
// 3 holds 7 * 7 + 3 = 52.
void giveSpectra(CSpektrumDok& doc, int n) {
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(22050, 64);
    spec->init(n, 33);
    spec->setSampleRate(100.0);
    for (int s = 0; s < n; ++s)
      for (int f = 0; f < 33; ++f) spec->getSample(s)[f].amplCode = static_cast<uint8_t>((s * 7 + f) % 251);
    spec->setSampleTimes(0, n - 1);
  }
}

// A project with something in every section.
void fill(CSpektrumDok& doc, int samples = 24) {
  // The spectra come before OnNewDocument and the other content after it, so that its presets
  // cannot replace what is filled in here.
  giveSpectra(doc, samples);
  ASSERT_TRUE(doc.OnNewDocument());
  doc.m_dStdPitch = 443.0;
  doc.m_fixedBarLines = {{5, 0, 0}, {17, 1, 1}};
  doc.m_rhythmCurves[1] = {0.5f, 0.25f};
  doc.m_chordSymbols.resize(1);
  doc.m_chordSymbols[0].position = 9;
  doc.m_profileNames[3] = "Mein Profil";
  doc.m_nAssistScript = 2;
  doc.m_timeStamp = fileTimeFromTicks(0x0123456789ABCDEFull);
  // Records as loading shapes them.
  CSpektrumViewConf rec;
  CMemFile f;
  {
    CArchive ar(f, CArchive::store);
    rec.serialize(ar);
  }
  CMemFile g(f.data());
  CArchive in(g, CArchive::load);
  rec.serialize(in);
  doc.m_windowRecords.assign(2, rec);
  doc.m_nPhaseCorrMode = 1;
}

template <typename T>
void patch(Bytes& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

class SpektrumDokFileTest : public spektrum_file::Fixture {};

TEST_F(SpektrumDokFileTest, EmbeddedSaveLoadSaveGivesSameBytes) {
  CSpektrumDok doc;
  fill(doc);
  const Bytes first = save(doc);
  CSpektrumDok back;
  ASSERT_EQ(load(back, first), 0);
  // Comparing the second save with the first covers every stored field at once; the single checks
  // after it tell which part was lost.
  const Bytes second = save(back);
  EXPECT_EQ(second, first);
  EXPECT_EQ(back.m_nNumChan, 2);
  EXPECT_EQ(back.m_dStdPitch, 443.0);
  EXPECT_EQ(back.getNumSamples(), 24);
  EXPECT_EQ(back.m_pSpectrum[1]->getSample(7)[3].amplCode, doc.m_pSpectrum[1]->getSample(7)[3].amplCode);
  EXPECT_EQ(back.m_fixedBarLines, doc.m_fixedBarLines);
  EXPECT_EQ(back.m_rhythmCurves, doc.m_rhythmCurves);
  EXPECT_EQ(back.m_chordSymbols, doc.m_chordSymbols);
  EXPECT_EQ(back.m_profileNames[3], "Mein Profil");
  EXPECT_EQ(back.m_nAssistScript, 2);
  EXPECT_EQ(fileTimeToTicks(back.m_timeStamp), 0x0123456789ABCDEFull);
  EXPECT_EQ(back.m_windowRecords.size(), 2u);
  EXPECT_EQ(back.m_nPhaseCorrMode, 1);
  EXPECT_EQ(back.m_voices[1].name, doc.m_voices[1].name);
  EXPECT_FALSE(back.m_bModifyAfterLoad);
  EXPECT_TRUE(texts().empty());
  // Framing: version, channels, pitch, separation, embedded.
  int32_t head[2];
  std::memcpy(head, first.data(), 8);
  EXPECT_EQ(head[0], 79);
  EXPECT_EQ(head[1], 2);
}

TEST_F(SpektrumDokFileTest, BadFramingIsRefusedWithItsMessage) {
  CSpektrumDok doc;
  fill(doc);
  const Bytes good = save(doc);
  const std::string bad = "Fehler: Ungültiges Dateiformat.";
  // The offsets follow the framing: version at 0, channel count at 4, pitch as a double at 8,
  // separation at 16. The last member selects whether the integer or the double is written.
  struct Case {
    const char* name;
    size_t at;
    int32_t i;
    double d;
    bool isDouble;
  };
  const Case cases[] = {{"version -1", 0, -1, 0, false},   {"no channels", 4, 0, 0, false},
                        {"three channels", 4, 3, 0, false}, {"pitch 0", 8, 0, 0.0, true},
                        {"pitch NaN", 8, 0, NAN, true},     {"pitch denormal", 8, 0, 4.6e-310, true},
                        {"pitch below 1 Hz", 8, 0, 0.999, true},
                        {"pitch above 100000 Hz", 8, 0, 100000.5, true},
                        {"separation 2", 16, 2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    if (c.isDouble) patch(b, c.at, c.d);
    else patch(b, c.at, c.i);
    // Emptied for each case, so that the count of one below means exactly one message for this
    // load.
    messages.clear();
    CSpektrumDok back;
    EXPECT_EQ(load(back, b), 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], bad);
  }
  // The ends of the properties dialog's range.
  for (double pitch : {1.0, 100000.0}) {
    Bytes edge = good;
    patch(edge, 8, pitch);
    CSpektrumDok accepted;
    EXPECT_EQ(load(accepted, edge), 0) << pitch;
    EXPECT_EQ(accepted.m_dStdPitch, pitch);
  }

  Bytes newer = good;
  // One above the version that saving writes. The message differs from the general format error:
  // it has to name both the file's version and the newest one supported.
  patch(newer, 0, int32_t{80});
  messages.clear();
  CSpektrumDok refused;
  EXPECT_EQ(load(refused, newer), 1);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("80"), std::string::npos);
  EXPECT_NE(texts()[0].find("79"), std::string::npos);
}

TEST_F(SpektrumDokFileTest, TruncatedAndDamagedFilesAreRefusedWithoutCrash) {
  CSpektrumDok doc;
  fill(doc, 6);
  const Bytes good = save(doc);
  // Cuts fall on every byte in the first 64 and near the end, and on every seventh in between. The
  // counter i also advances for skipped cuts, so the sweep helper sees an unbroken numbering to
  // choose from.
  for (size_t n = 0, i = 0; n < good.size(); n += (n < 64 || good.size() - n < 600) ? 1 : 7, ++i) {
    if (!sweep::takes(i)) continue;
    SCOPED_TRACE(n);
    CSpektrumDok back;
    EXPECT_NE(load(back, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))), 0);
  }
  // Flipped bytes load or are refused, never crash.
  for (size_t at = 20; at < good.size(); at += 13 * sweep::step()) {
    Bytes b = good;
    b[at] ^= 0xA5;
    CSpektrumDok back;
    (void)load(back, b);
  }
}

TEST_F(SpektrumDokFileTest, LoadRepairsVoiceNamesAndChannels) {
  docOptions().reservedMidiChannel = 0;
  CSpektrumDok doc;
  fill(doc);
  // A voice 0 with a name of its own is what sets off the renaming on load: it becomes the
  // standard voice, and the second "Bass" gets a number.
  doc.m_voices[0].name = "Melodie";
  doc.m_voices[1].name = "Bass";
  doc.m_voices[2].name = "Bass";
  for (int i = 3; i <= 6; ++i) doc.m_voices[static_cast<size_t>(i)].name = "Stimme " + std::to_string(i);
  // Voices 3 and 5 share channel 4, while 1, 3, 5, 6 and 7 are taken by other named voices. The
  // earlier voice has to move and gets 2, the lowest free channel; the later one keeps 4 and is
  // named in the message.
  doc.m_voices[3].midiChannel = 4;
  doc.m_voices[5].midiChannel = 4;
  doc.m_voices[4].midiChannel = 1;
  doc.m_voices[6].midiChannel = 3;
  // Voices without a name do not count as users of a channel; otherwise their presets could occupy
  // the one expected to be free.
  for (int i = 7; i < CSpektrumDok::kVoices; ++i) doc.m_voices[static_cast<size_t>(i)].name.clear();
  doc.m_voices[0].midiChannel = 5;
  doc.m_voices[1].midiChannel = 6;
  doc.m_voices[2].midiChannel = 7;
  CSpektrumDok back;
  ASSERT_EQ(load(back, save(doc)), 0);
  EXPECT_EQ(back.m_voices[0].name, "[Standardstimme]");
  EXPECT_EQ(back.m_voices[1].name, "Bass");
  EXPECT_EQ(back.m_voices[2].name, "Bass 2");
  EXPECT_EQ(back.m_voices[3].midiChannel, 2);
  EXPECT_EQ(back.m_voices[5].midiChannel, 4);
  EXPECT_TRUE(back.m_bModifyAfterLoad);
  ASSERT_FALSE(texts().empty());
  EXPECT_NE(texts()[0].find("wie Stimme '" + doc.m_voices[5].name + "'"), std::string::npos);

  // With voice 0 already the standard voice no name changes.
  CSpektrumDok same;
  fill(same);
  same.m_voices[1].name = "Bass";
  same.m_voices[2].name = "Bass";
  CSpektrumDok sameBack;
  ASSERT_EQ(load(sameBack, save(same)), 0);
  EXPECT_EQ(sameBack.m_voices[2].name, "Bass");
}

TEST_F(SpektrumDokFileTest, AssistantStateOutsideItsTablesGetsTheDefaults) {
  // The hooks make the defaults easy to tell apart: the default step is the script plus 10, and
  // steps 0 to 19 exist, except that express mode lacks step 3.
  docOptions().assistScript = 1;
  docOptions().assistDefaultStep = [](int script) { return script + 10; };
  docOptions().assistStepAvailable = [](int, int step, bool express) { return step >= 0 && step < 20 && !(express && step == 3); };
  struct Case {
    int script, express, step, wantScript, wantStep;
  };
  // A script outside the table falls back to script 1 and its step 11, even though the stored step
  // 2 would exist. With a valid script only the step is replaced: script 2 with step 25 gets 12.
  // The last two cases differ in the express flag alone.
  const Case cases[] = {{4, 0, 2, 1, 11}, {-1, 0, 2, 1, 11}, {2, 0, 25, 2, 12}, {2, 1, 3, 2, 12}, {2, 0, 3, 2, 3}};
  for (const Case& c : cases) {
    CSpektrumDok doc;
    fill(doc, 4);
    doc.m_nAssistScript = c.script;
    doc.m_bAssistExpress = c.express;
    doc.m_nAssistStep = c.step;
    CSpektrumDok back;
    ASSERT_EQ(load(back, save(doc)), 0);
    EXPECT_EQ(back.m_nAssistScript, c.wantScript) << c.script << " " << c.step;
    EXPECT_EQ(back.m_nAssistStep, c.wantStep) << c.script << " " << c.step;
  }
}

TEST_F(SpektrumDokFileTest, BoxProfilesAreShapedToSixOfFour) {
  CSpektrumDok doc;
  fill(doc, 4);
  // One profile gets a fifth list and the project a seventh profile. Saving writes these sizes as
  // they are; it is loading that brings them back to six profiles of four lists.
  doc.m_freqBoxes[2].resize(5);
  doc.m_freqBoxes.resize(7);
  CSpektrumDok back;
  ASSERT_EQ(load(back, save(doc)), 0);
  ASSERT_EQ(back.m_freqBoxes.size(), 6u);
  for (const auto& lists : back.m_freqBoxes) EXPECT_EQ(lists.size(), 4u);
  ASSERT_EQ(back.m_toneBoxes.size(), 6u);
}

TEST_F(SpektrumDokFileTest, BoxBoundsOutsideTheSpectrumAreHeldToItAndSurviveARetune) {
  CSpektrumDok doc;
  fill(doc);  // 24 samples of 33 frequency rows
  auto handle = [](int32_t first, int32_t low, int32_t end, int32_t high, std::unique_ptr<CSpecBox> box) {
    CSpecBoxHandle h;
    h.first = first;
    h.low = low;
    h.end = end;
    h.high = high;
    h.box = std::move(box);
    return h;
  };
  // The extreme values also show that the bounds are limited without an overflow on the way.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  // The second index is the kind of the list, so each box is put into the list that matches its
  // own kind.
  doc.m_toneBoxes[0][1].push_back(handle(2, 100, 20, 300, createToneViewBox(1)));
  doc.m_toneBoxes[0][1].push_back(handle(kMin, kMax, kMax, kMax, createToneViewBox(1)));
  doc.m_toneBoxes[1][2].push_back(handle(5, -40, 30, 0, createToneViewBox(2)));
  doc.m_freqBoxes[0][0].push_back(handle(3, 1, 20, 30, createFreqViewBox(0)));
  doc.m_freqBoxes[0][0].push_back(handle(-1, -7, 99, 5000, createFreqViewBox(0)));
  CSpektrumDok back;
  ASSERT_EQ(load(back, save(doc)), 0);
  // A project that had to be mended asks to be saved.
  EXPECT_TRUE(back.m_bModifyAfterLoad);
  struct Want {
    const CSpecBoxHandle& h;
    int32_t first, low, end, high;
  };
  // Starts and ends are held to 24 samples, and rows to 880 for tone boxes and 33 for frequency
  // boxes. At least one row always remains: a low bound far too large stops at 879 below 880, and
  // a high bound of 0 is raised to 1.
  const Want wants[] = {{back.m_toneBoxes[0][1][0], 2, 100, 20, 300},
                        {back.m_toneBoxes[0][1][1], 0, 879, 24, 880},
                        {back.m_toneBoxes[1][2][0], 5, 0, 24, 1},
                        {back.m_freqBoxes[0][0][0], 3, 1, 20, 30},
                        {back.m_freqBoxes[0][0][1], 0, 0, 24, 33}};
  for (const Want& w : wants) {
    EXPECT_EQ(w.h.first, w.first);
    EXPECT_EQ(w.h.low, w.low);
    EXPECT_EQ(w.h.end, w.end);
    EXPECT_EQ(w.h.high, w.high);
  }
  // Retuning moves the tone boxes within the 880 rows: 443 Hz to 415.3 Hz
  // is 11 tenths down, on to 466.2 Hz 20 up.
  const auto rows = [&back] {
    // Reads the current bounds on each call, as low and high in turn for the three tone boxes, so
    // that it can be used again after every retune.
    std::vector<int32_t> v;
    for (const CSpecBoxHandle* h : {&back.m_toneBoxes[0][1][0], &back.m_toneBoxes[0][1][1], &back.m_toneBoxes[1][2][0]})
      v.insert(v.end(), {h->low, h->high});
    return v;
  };
  back.setTuning(415.3);
  // The first box moves by 11 to 89 and 289. The one at the bottom cannot go lower and keeps its
  // height of one row at 0 and 1.
  EXPECT_EQ(rows(), (std::vector<int32_t>{89, 289, 868, 869, 0, 1}));
  back.setTuning(466.2);
  // The bottom box now moves up by the full 20 although it did not move down before, so a retune
  // works from the current bounds. The top box would reach 888 and 889 and is held at 879 and 880.
  EXPECT_EQ(rows(), (std::vector<int32_t>{109, 309, 879, 880, 20, 21}));

  // Bounds inside the spectrum are no repair.
  doc.m_toneBoxes[0][1].pop_back();
  doc.m_toneBoxes[1][2].clear();
  doc.m_freqBoxes[0][0].pop_back();
  CSpektrumDok kept;
  ASSERT_EQ(load(kept, save(doc)), 0);
  EXPECT_FALSE(kept.m_bModifyAfterLoad);
  EXPECT_EQ(kept.m_toneBoxes[0][1], doc.m_toneBoxes[0][1]);
}

// ---- Content kept outside ------------------------------------------------------

class OutsideTest : public SpektrumDokFileTest {
 protected:
  // Starts from an empty folder and installs the hook that stands for the provider of outside
  // content. The hook captures this fixture, so it must not be called once the fixture is gone.
  OutsideTest() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    docContentCache().setFolder(dir.string());
    fill(source);
    docOptions().provideSpecContent = [this](const CWaveFileDesc& src, const CSpecCreateDesc&, const std::string& path,
                                             std::unique_ptr<CWaveSpectrum> spectra[2], const std::string& folder,
                                             bool& changed) {
      // Counted before the refusal, so a failed request is seen as well.
      ++provided;
      seenName = src.m_strFileName;
      seenPath = path;
      seenFolder = folder;
      if (!provide) return false;
      for (int c = 0; c < 2; ++c) {
        auto spec = std::make_unique<CWaveSpectrum>();
        // The format has to be in place before init sizes the samples. The samples are copied
        // because the loading document takes ownership of the spectra, while the source is still
        // needed for comparison.
        spec->copyFormat(*source.m_pSpectrum[c]);
        spec->init(source.getNumSamples(), source.m_pSpectrum[c]->getFrqCount());
        for (int s = 0; s < source.getNumSamples(); ++s) spec->getSample(s) = source.m_pSpectrum[c]->getSample(s);
        spectra[c] = std::move(spec);
      }
      changed = refsChanged;
      return true;
    };
  }
  ~OutsideTest() override { fs::remove_all(dir); }
  // Named after the running test, so that tests running at the same time do not delete each
  // other's folder.
  fs::path dir = fs::path(QS_TEST_OUT_DIR) / ("spektrumdokfile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  CSpektrumDok source;
  int provided = 0;
  bool provide = true;
  bool refsChanged = false;
  std::string seenName, seenPath, seenFolder;
};

TEST_F(OutsideTest, EditedSamplesRoundTripOverTheProvidedContent) {
  CSpektrumDok doc;
  fill(doc);
  doc.m_bContentOutside = 1;
  doc.m_recoverySource.m_strFileName = "lied.wav";
  doc.m_strRecoveryPath = "/musik";
  doc.m_strFilePath = "/projekte/lied.fspec";
  // One flag for each sample and channel; loading refuses a list of another length.
  doc.m_changedSamples[0].assign(24, 0);
  doc.m_changedSamples[1].assign(24, 0);
  // Only flagged samples are written to the file. Sample 9 must therefore come back as edited,
  // while its neighbour 8 comes from the provider.
  doc.m_changedSamples[1][9] = 1;
  doc.m_pSpectrum[1]->getSample(9)[4].amplCode = 3;
  doc.m_pSpectrum[1]->getSample(9).setTime(1.25);
  doc.m_carpetComputed.assign(9, 0);
  doc.m_carpetComputed[0] = 1;
  const Bytes first = save(doc);

  CSpektrumDok back;
  back.m_strFilePath = "/projekte/lied.fspec";
  ASSERT_EQ(load(back, first), 0);
  EXPECT_EQ(provided, 1);
  EXPECT_EQ(seenName, "lied.wav");
  EXPECT_EQ(seenPath, "/musik");
  // The folder handed to the provider is taken from the path of the document being loaded, which
  // is why that path has to be set before the load.
  EXPECT_EQ(seenFolder, "/projekte");
  EXPECT_EQ(back.m_pSpectrum[1]->getSample(9)[4].amplCode, 3);
  EXPECT_EQ(back.m_pSpectrum[1]->getSample(9).getTime(), 1.25);
  EXPECT_EQ(back.m_pSpectrum[1]->getSample(8)[4].amplCode, source.m_pSpectrum[1]->getSample(8)[4].amplCode);
  EXPECT_EQ(back.m_carpetComputed.size(), 9u);
  EXPECT_EQ(back.m_carpetComputed[0], 1);
  EXPECT_EQ(back.m_pToneCarpet->getNumSamples(), 24);
  EXPECT_FALSE(back.m_bModifyAfterLoad);
  EXPECT_EQ(save(back), first);

  // Without edited samples the file holds only the flags: 24 flags in 3 bytes.
  CSpektrumDok plain;
  fill(plain);
  plain.m_bContentOutside = 1;
  plain.m_recoverySource.m_strFileName = "lied.wav";
  plain.m_changedSamples[0].assign(24, 0);
  plain.m_changedSamples[1].assign(24, 0);
  const Bytes small = save(plain);
  plain.m_changedSamples[1][9] = 1;
  // The flags take the same space in both saves and cancel out, leaving the one edited sample: 4 +
  // 66 + 8 = 78 bytes.
  EXPECT_EQ(save(plain).size() - small.size(), 4u + 33u * 2u + 8u);  // count, points of two codes, time
  EXPECT_LT(small.size(), first.size());
}

TEST_F(OutsideTest, ProvisionOutcomesAndFlagCounts) {
  CSpektrumDok doc;
  fill(doc);
  doc.m_bContentOutside = 1;
  doc.m_recoverySource.m_strFileName = "lied.wav";
  doc.m_changedSamples[0].assign(24, 0);
  doc.m_changedSamples[1].assign(24, 0);
  const Bytes good = save(doc);

  // The provider reports that the references to the content changed. The load succeeds, but the
  // project has to be saved to keep the new ones.
  refsChanged = true;
  CSpektrumDok moved;
  ASSERT_EQ(load(moved, good), 0);
  EXPECT_TRUE(moved.m_bModifyAfterLoad);

  provide = false;
  CSpektrumDok failed;
  EXPECT_EQ(load(failed, good), 1);
  EXPECT_TRUE(texts().empty());  // the provider told the user itself
  provide = true;

  // Flags of another count than the channel's samples.
  doc.m_changedSamples[1].assign(23, 0);
  CSpektrumDok wrong;
  EXPECT_EQ(load(wrong, save(doc)), 1);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "Fehler: Ungültiges Dateiformat.");
}

}  // namespace

namespace {

TEST_F(SpektrumDokFileTest, Version78CountsAssistantScriptsFromZero) {
  docOptions().assistDefaultStep = [](int) { return 0; };
  CSpektrumDok doc;
  fill(doc, 4);
  doc.m_nAssistScript = 2;
  doc.m_nAssistStep = 1;
  Bytes b = save(doc);
  // Changing the number alone is enough because loading reads both versions with the same layout
  // here; they differ in how the script is counted. The stored 2 becomes 3 and the step stays as
  // it is.
  patch(b, 0, int32_t{78});
  CSpektrumDok back;
  ASSERT_EQ(load(back, b), 0);
  EXPECT_EQ(back.m_nAssistScript, 3);
  EXPECT_EQ(back.m_nAssistStep, 1);
}

TEST_F(SpektrumDokFileTest, OpenAndSaveThroughFiles) {
  const fs::path dir = fs::path(QS_TEST_OUT_DIR) / "spektrumdokfile-files";
  // Removed first, so that files left by an aborted run cannot influence the result.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "lied.fspec").string();
  CSpektrumDok doc;
  fill(doc);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  CSpektrumDok back;
  ASSERT_TRUE(back.OnOpenDocument(path));
  EXPECT_EQ(back.m_fixedBarLines, doc.m_fixedBarLines);
  EXPECT_FALSE(back.IsModified());

  // A file cut inside a section opens nothing and says so.
  const auto size = fs::file_size(path);
  fs::resize_file(path, size / 2);
  messages.clear();
  CSpektrumDok cut;
  EXPECT_FALSE(cut.OnOpenDocument(path));
  EXPECT_FALSE(texts().empty());

  // A version-8 project whose standard pitch is a denormal: refused before
  // any tuning shift is computed from it.
  const std::string hex =
      "08000000020000000001000055000000fc45030000000000000000001616000000000000000000000000000000000000000000000000000000000000";
  {
    // The inner block closes the stream before the document opens the file. Truncating drops the
    // rest of the project cut above.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Two hex digits make one byte; the loop condition keeps substr from starting a pair that has
    // only one digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.put(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  messages.clear();
  CSpektrumDok tiny;
  EXPECT_FALSE(tiny.OnOpenDocument(path));
  EXPECT_EQ(texts(), std::vector<std::string>{"Fehler: Ungültiges Dateiformat."});
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Stops every worker at its first report and keeps what it was asked.
class StoppingService : public IBackgrWorkService {
 public:
  // Runs the worker at once on the calling thread. The stop is requested before the worker starts,
  // so it is already set when the worker first looks, and the worker's result still decides the
  // return value.
  bool run(const BackgrWorkRequest& request) override {
    questions.push_back(request.cancelQuestion);
    descriptions.push_back(request.description);
    CBackgrWorkProt prot(0);
    prot.requestStop();
    return request.worker(request.arg, &prot) != 0;
  }
  std::vector<std::string> questions, descriptions;
};

TEST_F(SpektrumDokFileTest, CancelledJobsEndTheOperation) {
  CSpektrumDok doc;
  fill(doc, 4);
  const Bytes good = save(doc);
  StoppingService service;
  // The service lives on this function's stack, so it has to be taken out again before the
  // function ends. Up to that point only EXPECT checks are used, since a failing ASSERT would
  // return early and leave the pointer behind.
  setBackgrWorkService(&service);
  CSpektrumDok back;
  EXPECT_EQ(load(back, good), 1);
  CMemFile f;
  CArchive ar(f, CArchive::store);
  // A cancelled save reaches the caller as an exception, whereas the load helper above turns its
  // failure into the result 1.
  EXPECT_THROW(doc.Serialize(ar), CUserException);
  setBackgrWorkService(nullptr);
  ASSERT_EQ(service.descriptions.size(), 2u);
  EXPECT_EQ(service.descriptions[0], "Lade Spektruminhalt (direkt aus Projektdatei)...");
  // Breaking off a load needs no confirmation text; breaking off a save does, because of what it
  // does to the project file.
  EXPECT_EQ(service.questions[0], "");
  EXPECT_EQ(service.descriptions[1], "Speichere Spektruminhalt (direkt in Projektdatei)...");
  EXPECT_NE(service.questions[1].find("Warnung: Das Abbrechen des Speicherns"), std::string::npos);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Aktion abgebrochen.", "Aktion abgebrochen."}));
}

// A file whose reads and writes past a point throw what the machine threw
// there.
class FailingFile : public CMemFile {
 public:
  // The data is what reads deliver; for writing it starts empty. Position and limit are counted in
  // bytes from the start of the file.
  FailingFile(Bytes data, uint64_t from, std::function<void()> fail)
      : CMemFile(std::move(data)), m_from(from), m_fail(std::move(fail)) {}
  size_t read(void* buf, size_t n) override {
    // Checked before the transfer, so an access that would cross the limit fails as a whole and
    // moves no bytes. The callback is expected to throw; if it returned, the access would simply
    // go on.
    if (getPosition() + n > m_from) m_fail();
    return CMemFile::read(buf, n);
  }
  void write(const void* buf, size_t n) override {
    if (getPosition() + n > m_from) m_fail();
    CMemFile::write(buf, n);
  }

 private:
  uint64_t m_from;
  std::function<void()> m_fail;
};

// The spectrum content read or written out of memory, or with work the
// system would not start: the box names the part and why, both ways.
TEST_F(SpektrumDokFileTest, AJobThatRunsOutOfMemorySaysSoLoadingAndSaving) {
  CSpektrumDok doc;
  fill(doc, 4);
  const Bytes good = save(doc);
  const std::string part = "Fehler beim Speicher-/Ladevorgang (Spektruminhalt direkt in Projektdatei). ";
  const struct {
    const char* what;
    std::function<void()> fail;
    std::string why;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Es ist nicht genügend Arbeitsspeicher vorhanden."},
      {"system_error", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "Das Programm konnte einen Arbeitsschritt nicht beginnen. Das System hat gerade keine Mittel dafür frei."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // The framing takes 24 bytes, so a limit of 64 lies behind it and the failure happens within
    // the spectrum content.
    FailingFile in(good, 64, c.fail);
    CArchive load(in, CArchive::load);
    CSpektrumDok back;
    // The original exception must not get through: it is turned into one message and a
    // CUserException, which tells the callers that the user already knows.
    EXPECT_THROW(back.Serialize(load), CUserException);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], part + c.why);

    messages.clear();
    FailingFile out({}, 64, c.fail);
    CArchive store(out, CArchive::store);
    // The same document is saved again in the next case, so a failed save must leave its content
    // usable.
    EXPECT_THROW(doc.Serialize(store), CUserException);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], part + c.why);
  }
}

}  // namespace

namespace {

// A version-76 file of doc's content: nine voices, no tone-cognition
// parameters, the assistant script counted from 0.
Bytes saveVersion76(CSpektrumDok& doc) {
  // The order of the writes is the file format; a value added, dropped or moved here shifts
  // everything after it. The first line holds version, channels, pitch, and zeros for separation
  // and outside content.
  CMemFile f;
  CArchive ar(f, CArchive::store);
  ar << int32_t{76} << int32_t{2} << doc.m_dStdPitch << int32_t{0} << int32_t{0};
  for (auto& spec : doc.m_pSpectrum) spec->serializeContent(ar, 76, 0, nullptr);
  doc.m_pToneCarpet->serialize(ar, 76, nullptr);
  doc.toneTable()->serialize(ar);
  // Both box families are written empty: six profiles, each with its list count of 4 and four
  // lists of length 0.
  for (int family = 0; family < 2; ++family) {
    ar << int32_t{6};
    for (int p = 0; p < 6; ++p) ar << int32_t{4} << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{0};
  }
  ar << static_cast<int32_t>(doc.m_fixedBarLines.size());
  for (auto& b : doc.m_fixedBarLines) b.serialize(ar);
  ar << int32_t{0};
  doc.m_barLineAutoConf.serialize(ar);
  ar << int32_t{0};
  ar << int32_t{1} << int32_t{0};
  doc.m_toneExtractParam.serialize(ar);
  ar << int32_t{1} << 12.5;
  doc.m_notationConfig.serialize(ar);
  doc.m_noteViewConf.serialize(ar);
  doc.m_staffViewConf.serialize(ar);
  // Only voices 0 to 8 are written, so whatever the document holds in the later ones does not
  // reach the file.
  for (int i = 0; i < 9; ++i) doc.m_voices[static_cast<size_t>(i)].serialize(ar, 76, docVoiceRecog());
  for (auto& name : doc.m_profileNames) ar << name;
  ar << int32_t{1} << int32_t{0} << int32_t{2} << int32_t{0};
  // The time stamp is stored as two halves with the lower one first, so these two give 7 ticks.
  ar << uint32_t{7} << uint32_t{0};
  ar << int32_t{0};
  return f.data();
}

TEST_F(SpektrumDokFileTest, Version76FileGetsTheOlderForms) {
  CSpektrumDok doc;
  fill(doc);
  doc.m_voices[3].name = "Geige";
  doc.m_voices[3].midiChannel = 13;
  // Voice 11 is beyond the nine stored ones. Its name must be gone after loading, with the preset
  // name in its place.
  doc.m_voices[11].name = "Verloren";
  CSpektrumDok back;
  ASSERT_EQ(load(back, saveVersion76(doc)), 0) << lastArchiveError;
  EXPECT_EQ(back.m_fixedBarLines, doc.m_fixedBarLines);
  EXPECT_EQ(back.m_voiceRecogSetting.value, 12.5);
  EXPECT_EQ(back.m_nPhaseCorrMode, 1);
  EXPECT_EQ(back.m_voices[3].name, "Geige");
  // Voices 9 to 13 come from the preset of a new project.
  CSpektrumDok fresh;
  giveSpectra(fresh, 4);
  ASSERT_TRUE(fresh.OnNewDocument());
  for (int i = 9; i < CSpektrumDok::kVoices; ++i)
    EXPECT_EQ(back.m_voices[static_cast<size_t>(i)].name, fresh.m_voices[static_cast<size_t>(i)].name);
  // The file holds script 1 counted from 0, which loads as 2.
  EXPECT_EQ(back.m_nAssistScript, 2);
  EXPECT_EQ(back.m_nAssistStep, 2);
  EXPECT_EQ(fileTimeToTicks(back.m_timeStamp), 7u);
  EXPECT_TRUE(back.m_windowRecords.empty());
  EXPECT_EQ(back.m_pSpectrum[0]->getSample(3)[5].amplCode, doc.m_pSpectrum[0]->getSample(3)[5].amplCode);
}

}  // namespace
