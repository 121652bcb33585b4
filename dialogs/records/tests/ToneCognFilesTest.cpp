/*
 * Covers saving and loading of whole tone-cognition parameter sets and single voices, plus the
 * rules that a set's voice lists must meet. A parameter file is accepted only if the container,
 * the payload and those rules are all in order; otherwise the target keeps its contents. The list
 * rules are first tested directly on sets in memory and then through a file that is well formed
 * but breaks one. The final test checks the texts shown when a voice does not suit the current
 * page.
 */
#include "dialogs/records/ToneCognFiles.h"

#include "RecordTestUtil.h"

#include <filesystem>
#include <fstream>

using namespace record_test;
namespace fs = std::filesystem;

namespace {

class ToneCognFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test and emptied first, so files of different tests
    // cannot mix.
    m_dir = fs::path(QS_TEST_OUT_DIR) / "cognfiles" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  std::string write(const std::string& name, const Bytes& b) {
    const fs::path p = m_dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             static_cast<std::streamsize>(b.size()));
    return p.string();
  }
  static Bytes readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // A .cogn file of the parameters as they are, right or wrong.
  static Bytes cognBytes(CToneCognParam p) {
    // Goes through writeParamFile directly instead of saveCognParamFile, so a file with invalid
    // voice lists can be produced. The parameter is a copy because serialize needs a non-const
    // object.
    return store([&](CArchive& ar) { writeParamFile(ar, param_file::cogn, [&](CArchive& a) { p.serialize(a); }); });
  }
  fs::path m_dir;
};

CToneCognParam withExtraBass() {
  CToneCognParam p;
  CToneCognVoice bass;
  bass.setType(CToneCognVoice::bass, 0, CTimeSignature());
  // Voices, active flags and staff voices are parallel lists and must grow together. 13 is the
  // highest staff voice accepted; 14 is among the broken cases below.
  p.vVoices.push_back(bass);
  p.vbActive.push_back(0);
  p.vnScoreVoice.push_back(13);
  return p;
}

TEST(CognVoiceLists, DefaultsAndEveryPresetKeepTheRules) {
  EXPECT_TRUE(cognVoiceListsValid(CToneCognParam()));
  EXPECT_TRUE(cognVoiceListsValid(withExtraBass()));
  // The presets fill the lists themselves, so each one is checked in both 4/4 and 3/4 time.
  for (int preset = 0; preset < CToneCognParam::numPresets; ++preset)
    for (CTimeSignature ts : {CTimeSignature{4, 4}, CTimeSignature{3, 4}}) {
      CToneCognParam p;
      p.setPreset(preset, ts);
      EXPECT_TRUE(cognVoiceListsValid(p)) << preset;
    }
}

TEST(CognVoiceLists, BrokenListsAreFound) {
  struct Case {
    const char* what;
    std::function<void(CToneCognParam&)> spoil;
  };
  // Each entry damages a valid set in a single way, so a failure points to the rule that was
  // missed. When adding a case, keep the other rules intact.
  const Case cases[] = {
      {"leading voices swapped", [](CToneCognParam& p) { std::swap(p.vVoices[0], p.vVoices[2]); }},
      {"leading bass not first", [](CToneCognParam& p) { p.vVoices[2].bFirst = 0; }},
      {"extra voice marked first", [](CToneCognParam& p) { p.vVoices[3].bFirst = 1; }},
      {"staff voice 14", [](CToneCognParam& p) { p.vnScoreVoice[1] = 14; }},
      {"staff voice -1", [](CToneCognParam& p) { p.vnScoreVoice[3] = -1; }},
      {"two voices only", [](CToneCognParam& p) {
         // All three lists are shortened alike; otherwise the unequal lengths would already be
         // reason enough to refuse the set.
         p.vVoices.resize(2);
         p.vbActive.resize(2);
         p.vnScoreVoice.resize(2);
       }},
      {"unequal lists", [](CToneCognParam& p) { p.vbActive.pop_back(); }},
      {"extra voices out of type order", [](CToneCognParam& p) {
         // A melody voice after the extra bass breaks the type order, although the lists stay
         // equal in length.
         CToneCognVoice m;
         m.setType(CToneCognVoice::melody, 0, CTimeSignature());
         p.vVoices.push_back(m);
         p.vbActive.push_back(0);
         p.vnScoreVoice.push_back(2);
       }},
  };
  for (const Case& c : cases) {
    CToneCognParam p = withExtraBass();
    c.spoil(p);
    EXPECT_FALSE(cognVoiceListsValid(p)) << c.what;
  }
}

TEST_F(ToneCognFilesTest, ParamFileRoundTripsAndRefusesDamage) {
  CToneCognParam p = withExtraBass();
  p.vVoices[0]._dThr() = 0.25;
  const std::string path = (m_dir / "a.cogn").string();
  ASSERT_EQ(saveCognParamFile(path, p).result, ParamFileResult::ok);
  CToneCognParam back;
  ASSERT_EQ(loadCognParamFile(path, back).result, ParamFileResult::ok);
  EXPECT_TRUE(back == p);

  // Every truncation and a foreign file are refused; nothing is taken over.
  const Bytes whole = readAll(path);
  // Samples about 97 lengths instead of trying all of them: a file of 970 bytes gives steps of 10.
  // The minimum of 1 prevents an endless loop on a very short file. Starting at 0 also covers a
  // cut inside the header.
  for (size_t n = 0; n < whole.size(); n += std::max<size_t>(1, whole.size() / 97)) {
    CToneCognParam t;
    const CParamFileStatus st = loadCognParamFile(write("t.cogn", Bytes(whole.begin(), whole.begin() + static_cast<long>(n))), t);
    EXPECT_EQ(st.result, ParamFileResult::badFormat) << n;
    EXPECT_EQ(st.message, "Ungültiges Dateiformat.");
    EXPECT_TRUE(t == CToneCognParam()) << n;
  }
  CToneCognParam t;
  // 300 bytes are more than the header needs, so the refusal rests on the wrong identification,
  // not on the length.
  EXPECT_EQ(loadCognParamFile(write("g.cogn", Bytes(300, 0xA5)), t).result, ParamFileResult::badFormat);
  EXPECT_EQ(loadCognParamFile((m_dir / "missing.cogn").string(), t).result, ParamFileResult::cannotOpen);
  EXPECT_TRUE(t == CToneCognParam());
}

TEST_F(ToneCognFilesTest, ParamFileWithBrokenVoiceListsIsRefused) {
  CToneCognParam bad = withExtraBass();
  // The file itself is complete and readable; only the order of the leading voices is wrong, so
  // the refusal must come from the list check after reading.
  std::swap(bad.vVoices[0], bad.vVoices[1]);
  CToneCognParam t = withExtraBass();
  const CParamFileStatus st = loadCognParamFile(write("bad.cogn", cognBytes(bad)), t);
  EXPECT_EQ(st.result, ParamFileResult::badFormat);
  EXPECT_EQ(st.message, "Ungültiges Dateiformat.");
  // The target starts with an extra bass rather than the defaults, which shows that a refusal
  // keeps the contents instead of resetting them.
  EXPECT_TRUE(t == withExtraBass());
}

TEST_F(ToneCognFilesTest, VoiceFileRoundTripsAndRefusesDamage) {
  CToneCognVoice bass;
  bass.setPreset(CToneCognVoice::bass, 1, 2, CTimeSignature{3, 4});
  const std::string path = (m_dir / "b.cognv").string();
  ASSERT_EQ(saveCognVoiceFile(path, bass).result, ParamFileResult::ok);
  const Bytes whole = readAll(path);
  // The header is 15 characters of identification plus 4 bytes of version, 19 in all. The fatal
  // check secures the accesses to the first 14 bytes and to byte 15 below.
  ASSERT_GT(whole.size(), 18u);
  EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 14), Bytes({'C', 'o', 'g', 'n', '-', 'V', 'o', 'i', 'c', 'e', '-', 'F', 'i', 'l'}));
  CToneCognVoice back;
  ASSERT_EQ(loadCognVoiceFile(path, back).result, ParamFileResult::ok);
  EXPECT_TRUE(back == bass);
  for (size_t n = 0; n < whole.size(); n += std::max<size_t>(1, whole.size() / 61)) {
    CToneCognVoice t;
    EXPECT_EQ(loadCognVoiceFile(write("t.cognv", Bytes(whole.begin(), whole.begin() + static_cast<long>(n))), t).result,
              ParamFileResult::badFormat)
        << n;
    EXPECT_TRUE(t == CToneCognVoice()) << n;
  }
  // A newer file version names itself and the highest known one.
  Bytes newer = whole;
  // Byte 15 directly follows the identification and is the low byte of the version, stored lowest
  // byte first. Changing it turns version 1 into 2 and leaves the rest of the file valid.
  newer[15] = 2;
  CToneCognVoice t;
  const CParamFileStatus st = loadCognVoiceFile(write("n.cognv", newer), t);
  EXPECT_EQ(st.result, ParamFileResult::tooNew);
  EXPECT_EQ(st.fileVersion, 2);
  EXPECT_TRUE(t == CToneCognVoice());
}

TEST(CognVoiceTexts, TypeMismatchAndTimeSignature) {
  // The first argument is the type in the file, the second that of the current page. The file's
  // type appears twice, since it is also the page the user is told to select.
  EXPECT_EQ(cognVoiceTypeMismatchText(2, 0),
            "Die gewählte Datei enthält eine Erkennungsstimme vom Typ 'Bass (Ba)', die aktuelle Registerkarte ist "
            "aber vom Typ 'Melodie (M)'.\n\nWählen Sie bitte zunächst eine Registerkarte des Typs 'Bass (Ba)' aus, "
            "um diese Datei laden zu können.");
  // The first time signature is the one in use, the second the one the voice was saved with.
  // Swapped arguments would still give a plausible text, so each number is checked together with
  // its wording.
  const std::string t = cognVoiceTimeSignatureText(CTimeSignature{4, 4}, CTimeSignature{3, 4});
  EXPECT_NE(t.find("anderen Takt verwendet (4/4)"), std::string::npos);
  EXPECT_NE(t.find("gespeichert (3/4)."), std::string::npos);
}

}  // namespace
