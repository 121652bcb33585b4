/*
 * Exercises the parameter file container: an identification text, a file version and then the
 * payload of a single record. Files are written into a directory of their own per test, either by
 * saving or byte by byte, then loaded and judged by status, message and the state of the target
 * record. Loading must take over a complete record or nothing, and saving must replace the old
 * file completely or leave it alone. Tables of the file kinds and of decibel entries close the
 * tests.
 */
#include "analysis/ToneCognParam.h"
#include "dialogs/records/DecibelEntry.h"
#include "dialogs/records/FilterDlgConf.h"
#include "dialogs/records/ParamFile.h"

#include "RecordTestUtil.h"
#include "framework/Error.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace record_test;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory named after it. Several tests count directory entries, so
// leftovers from an earlier run or another test would make them fail.
class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(QS_TEST_OUT_DIR) / "paramfiles" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  std::string write(const std::string& name, const Bytes& b) {
    const fs::path p = m_dir / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is returned. Binary mode prevents newline translation.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             static_cast<std::streamsize>(b.size()));
    return p.string();
  }
  static Bytes readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  static Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
  static Bytes maskPayload(const CFilterMaskDlgConf& m) {
    // serialize both loads and stores and so needs a non-const object; the copy keeps the
    // parameter const.
    CFilterMaskDlgConf c = m;
    return store([&](CArchive& ar) { c.serialize(ar); });
  }
  fs::path m_dir;
};

CFilterMaskDlgConf changedMask() {
  CFilterMaskDlgConf m;
  m.m_grid[1][2] = "0.5";
  m.m_nMode = 1;
  return m;
}

TEST_F(ParamFileTest, SaveWritesIdentVersionAndPayloadAndLoadReadsItBack) {
  const std::string path = (m_dir / "a.wmask").string();
  const CParamFileStatus st = saveParamRecord(path, param_file::wmask, changedMask());
  EXPECT_EQ(st.result, ParamFileResult::ok);
  EXPECT_EQ(st.message, "Speichern erfolgreich.");
  // The identification is written as its 14 bare characters, without length or terminator,
  // followed by the version as an int. The record's own version is the first part of the payload
  // and independent of it.
  EXPECT_EQ(readAll(path),
            ByteWriter().bytes(text("Wave-Mask-File")).i32(1).bytes(maskPayload(changedMask())).get());
  // Saving again overwrites; no temporary file is left behind.
  EXPECT_EQ(saveParamRecord(path, param_file::wmask, CFilterMaskDlgConf()).result, ParamFileResult::ok);
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
  // Starts from the changed mask, so equality with the defaults proves that the load overwrote it.
  CFilterMaskDlgConf m = changedMask();
  EXPECT_EQ(loadParamRecord(path, param_file::wmask, m).result, ParamFileResult::ok);
  EXPECT_EQ(m, CFilterMaskDlgConf());
}

TEST_F(ParamFileTest, SaveRefusesAReadOnlyFileAndKeepsAPrivateOnePrivate) {
  const std::string path = write("b.wmask", text("alt"));
  // Read-only for everyone. The save has to respect this on the target itself, because replacing a
  // file by renaming needs write permission on the directory, not on the file.
  fs::permissions(path, fs::perms(0444));
  const CParamFileStatus refused = saveParamRecord(path, param_file::wmask, changedMask());
  EXPECT_EQ(refused.result, ParamFileResult::cannotOpen);
  EXPECT_NE(refused.message.find(path), std::string::npos);
  EXPECT_EQ(readAll(path), text("alt"));

  // A link at the temporary name gets nothing; a killed save's leftover goes.
  fs::permissions(path, fs::perms(0600));
  // The link points to a file that does not exist. Writing through it would create that file,
  // which is what the check for "gestohlen" looks for.
  fs::create_symlink(m_dir / "gestohlen", path + ".tmp0");
  write("b.wmask.tmp1", text("halb"));
  EXPECT_EQ(saveParamRecord(path, param_file::wmask, changedMask()).result, ParamFileResult::ok);
  // The saved file must keep the mode 0600 of the one it replaces; a newly created file would
  // otherwise get the process's default permissions.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_FALSE(fs::exists(m_dir / "gestohlen"));
  EXPECT_FALSE(fs::exists(path + ".tmp1"));
  CFilterMaskDlgConf m;
  EXPECT_EQ(loadParamRecord(path, param_file::wmask, m).result, ParamFileResult::ok);
  EXPECT_EQ(m, changedMask());
}

TEST_F(ParamFileTest, IdentificationAndVersionCases) {
  const Bytes payload = maskPayload(changedMask());
  struct Case {
    const char* name;
    Bytes bytes;
    ParamFileResult result;
  };
  // Only a version above the known one is too new; 0 and -1 are read like 1. The identification
  // must match completely and in case, so 13 of its 14 characters are not enough, and a complete
  // one without a version is a bad format as well.
  const std::vector<Case> cases = {
      {"current", ByteWriter().bytes(text("Wave-Mask-File")).i32(1).bytes(payload).get(), ParamFileResult::ok},
      {"version 0", ByteWriter().bytes(text("Wave-Mask-File")).i32(0).bytes(payload).get(), ParamFileResult::ok},
      {"version -1", ByteWriter().bytes(text("Wave-Mask-File")).i32(-1).bytes(payload).get(), ParamFileResult::ok},
      {"too new", ByteWriter().bytes(text("Wave-Mask-File")).i32(2).bytes(payload).get(), ParamFileResult::tooNew},
      {"short ident", text("Wave-Mask-Fil"), ParamFileResult::badFormat},
      {"empty", Bytes{}, ParamFileResult::badFormat},
      {"lower case", ByteWriter().bytes(text("wave-mask-file")).i32(1).bytes(payload).get(), ParamFileResult::badFormat},
      {"other kind", ByteWriter().bytes(text("Wave-Morph-File")).i32(1).bytes(payload).get(), ParamFileResult::badFormat},
      {"no version", text("Wave-Mask-File"), ParamFileResult::badFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFilterMaskDlgConf m;
    const CParamFileStatus st = loadParamRecord(write("x.wmask", c.bytes), param_file::wmask, m);
    EXPECT_EQ(st.result, c.result);
    // The changed mask may appear only on success. In the other cases the target still holds its
    // defaults.
    EXPECT_EQ(m, c.result == ParamFileResult::ok ? changedMask() : CFilterMaskDlgConf());
    if (c.result == ParamFileResult::badFormat) {
      EXPECT_EQ(st.message, "Ungültiges Dateiformat.");
    }
    if (c.result == ParamFileResult::tooNew) {
      EXPECT_EQ(st.fileVersion, 2);
      EXPECT_EQ(st.message, fileVersionErrorText(2, 1));
    }
  }
  // A .cogn file of version 2 or 1 passes the container; 3 does not.
  for (int v : {1, 2, 3}) {
    CFilterThresholdDlgConf t;
    // The payload is a threshold record, not tone-cognition parameters. The container checks only
    // identification and file version and leaves the payload to the record it is given.
    const Bytes b = ByteWriter().bytes(text("Cogn-Param-File")).i32(v).i32(1).f64(0.5).get();
    EXPECT_EQ(loadParamRecord(write("x.cogn", b), param_file::cogn, t).result,
              v <= 2 ? ParamFileResult::ok : ParamFileResult::tooNew);
  }
}

TEST_F(ParamFileTest, PayloadEndingEarlyChangesNothing) {
  const Bytes full =
      ByteWriter().bytes(text("Wave-Mask-File")).i32(1).bytes(maskPayload(changedMask())).get();
  // 18 is 14 bytes of identification plus 4 of version. From there on the header is complete, so
  // the failures come from the payload, beginning with an empty one.
  for (size_t n = 18; n < full.size(); ++n) {
    CFilterMaskDlgConf m;
    const CParamFileStatus st =
        loadParamRecord(write("t.wmask", Bytes(full.begin(), full.begin() + static_cast<long>(n))),
                      param_file::wmask, m);
    ASSERT_EQ(st.result, ParamFileResult::badFormat) << n;
    EXPECT_EQ(st.message, "Ungültiges Dateiformat.");
    ASSERT_EQ(m, CFilterMaskDlgConf()) << n;
  }
}

TEST_F(ParamFileTest, ToneCognitionSetsAndVoicesRoundTrip) {
  CToneCognParam p;
  // One changed flag makes the set differ from a fresh CToneCognParam; otherwise a load that did
  // nothing would pass.
  p.vbActive.at(1) = 0;
  const std::string cogn = (m_dir / "a.cogn").string();
  ASSERT_EQ(saveParamRecord(cogn, param_file::cogn, p).result, ParamFileResult::ok);
  CToneCognParam back;
  ASSERT_EQ(loadParamRecord(cogn, param_file::cogn, back).result, ParamFileResult::ok);
  EXPECT_EQ(back, p);
  // The bass voice as a voice file; a truncated one leaves the page's voice.
  const CToneCognVoice bass = p.vVoices.at(2);
  const std::string cognv = (m_dir / "b.cognv").string();
  ASSERT_EQ(saveParamRecord(cognv, param_file::cognv, bass).result, ParamFileResult::ok);
  CToneCognVoice v;
  ASSERT_EQ(loadParamRecord(cognv, param_file::cognv, v).result, ParamFileResult::ok);
  EXPECT_EQ(v, bass);
  Bytes b = readAll(cognv);
  // Cutting 3 bytes off the end leaves the header intact, so the refusal happens while the voice
  // is being read.
  b.resize(b.size() - 3);
  CToneCognVoice melody;
  EXPECT_EQ(loadParamRecord(write("c.cognv", b), param_file::cognv, melody).result,
            ParamFileResult::badFormat);
  EXPECT_EQ(melody, CToneCognVoice());
}

TEST_F(ParamFileTest, UnopenableFilesAndFailedSaves) {
  CFilterMorphDlgConf m;
  const std::string missing = (m_dir / "missing.wmorph").string();
  const CParamFileStatus st = loadParamRecord(missing, param_file::wmorph, m);
  EXPECT_EQ(st.result, ParamFileResult::cannotOpen);
  EXPECT_EQ(st.message, "Fehler: Die Datei '" + missing + "' konnte nicht geöffnet werden.");
  // A save into a missing folder fails without creating anything.
  const std::string nowhere = (m_dir / "no" / "x.wmorph").string();
  // The missing folder is not created on demand; the caller gets the same result as for a file
  // that cannot be opened.
  EXPECT_EQ(saveParamRecord(nowhere, param_file::wmorph, m).result, ParamFileResult::cannotOpen);
  // A payload writer that fails, as on a full disk, says so and leaves the
  // old file as it was.
  const std::string path = write("keep.wmorph", text("old"));
  // The writer throws in place of a real full disk. The exception carries the cause, and
  // saveParamFile must turn it into a status instead of letting it escape.
  const CParamFileStatus failed = saveParamFile(path, param_file::wmorph, [](CArchive&) {
    throw CArchiveException(CArchiveException::writeFailed, writeErrorText(ENOSPC), ENOSPC);
  });
  EXPECT_EQ(failed.result, ParamFileResult::writeFailed);
  // The message has three parts: the file name, the cause for ENOSPC, and the assurance that the
  // previous file is kept. The two checks below hold it to that assurance.
  EXPECT_EQ(failed.message, "Fehler: Die Datei '" + path +
                                "' konnte nicht gespeichert werden. Der Datenträger ist voll. Die bisherige Datei "
                                "bleibt erhalten.");
  EXPECT_EQ(readAll(path), text("old"));
  // One entry means that the temporary file of the failed save has been removed too.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST(ParamFileKindsTest, IdentsVersionsAndFilters) {
  struct Case {
    const CParamFileKind& kind;
    const char *ident, *ext;
    int version;
  };
  // These texts and versions are part of the file format: changing an identification makes
  // existing files unreadable. The cogn kind is the one at version 2.
  for (const Case& c : {Case{param_file::recog, "Recog-Param-File", "recog", 1},
                        Case{param_file::cogn, "Cogn-Param-File", "cogn", 2},
                        Case{param_file::cognv, "Cogn-Voice-File", "cognv", 1},
                        Case{param_file::wequ, "Wave-Equalizer-File", "wequ", 1},
                        Case{param_file::wmask, "Wave-Mask-File", "wmask", 1},
                        Case{param_file::wmorph, "Wave-Morph-File", "wmorph", 1}}) {
    EXPECT_STREQ(c.kind.ident, c.ident);
    EXPECT_STREQ(c.kind.defaultExt, c.ext);
    EXPECT_EQ(c.kind.version, c.version);
  }
  // A filter is a description and a pattern, each closed by a bar.
  EXPECT_STREQ(param_file::wmask.filter, "Wave-Masken-Dateien (*.wmask)|*.wmask|");
  EXPECT_STREQ(param_file::cognv.filter, "Erkennungsstimmen-Dateien (*.cognv)|*.cognv|");
}

TEST(DecibelEntryTest, FactorsThatAreNotFiniteAreInvalidEntries) {
  struct Case {
    const char* text;
    bool zeroAllowed;
    bool valid;
    double factor;
  };
  // The factor is 10^(dB/10), so 10 gives 10.0 and -10 gives 0.1. 4000 would be 10^400, beyond the
  // range of double, and is invalid. -4000 underflows to 0 and passes only where zero is allowed.
  // The text "inf" is refused even there.
  for (const Case& c : {Case{"0", false, true, 1.0}, Case{"10", false, true, 10.0},
                        Case{"-10", false, true, 0.1}, Case{"4000", false, false, 0.0},
                        Case{"1e300", false, false, 0.0}, Case{"-4000", false, false, 0.0},
                        Case{"-4000", true, true, 0.0}, Case{"abc", true, false, 0.0},
                        Case{"", true, false, 0.0}, Case{"inf", true, false, 0.0}}) {
    SCOPED_TRACE(c.text);
    double f = -1.0;
    EXPECT_EQ(decibelEntryToFactor(c.text, c.zeroAllowed, &f), c.valid);
    // An invalid entry must leave the output untouched, hence the starting value -1.0, which no
    // valid entry can produce.
    EXPECT_DOUBLE_EQ(f, c.valid ? c.factor : -1.0);
  }
}

}  // namespace
