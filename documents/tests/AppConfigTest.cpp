/*
 * Tests the program's settings on two levels: the archive image that a config loads and stores,
 * and the file on disk with its backup and warnings. Helpers build an image field by field for a
 * chosen version, so that old, cut or renumbered images can be held against a known outcome. The
 * archive tests work in memory; the file tests share a fixture with a fresh folder and a message
 * service whose messages can be inspected. The expected numbers come from the image builder, so
 * both have to change together.
 */
#include "documents/AppConfig.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "framework/Error.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include <filesystem>
#include <fstream>

using namespace archive_test;
namespace fs = std::filesystem;

// Lets a failed comparison print the result's name. The value is used as the index, so the names
// have to stand in the order of the enumerators.
void PrintTo(ConfigLoad r, std::ostream* os) {
  static const char* const names[] = {"ok", "missing", "tooNew", "foreign", "damaged"};
  *os << names[static_cast<int>(r)];
}

namespace {

// A 1252 string as the archive holds it (short form).
Bytes str1252(const std::string& latin1) {
  // Sized at once: gcc 12 takes an insert after the length byte for a write
  // out of bounds (-Warray-bounds), which it is not.
  Bytes b(1 + latin1.size());
  b[0] = static_cast<uint8_t>(latin1.size());
  std::copy(latin1.begin(), latin1.end(), b.begin() + 1);
  return b;
}

// A version-2 sound record, byte by byte, with the old default device name.
Bytes soundV2() {
  return ByteWriter()
      .i32(2)
      .bytes(str1252("[Standard-Ger\xE4t]"))
      .i32(-12)
      .bytes(str1252("Synth"))
      .i32(90).i32(3).i32(300).i32(20).i32(0 /* damaged timer period */).i32(120)
      .i32(44100).i32(30)
      .i32(1)
      .get();
}

Bytes transformV1() {
  return ByteWriter().i32(1).i32(0).i32(4096).f64(0.2).f64(250.0).i32(0).i32(7).f64(1.5).get();
}

// A configuration file of version v whose tail fields are numbered, so that
// a field read from the wrong place shows.
Bytes configFile(int32_t v) {
  CMiscOptions misc("/u");
  misc.m_nSaveHintHours = 7;
  CLabOptions lab;
  lab.m_n8 = 601;
  CWaveViewSettings wave;
  wave.m_noise.m_dAmplitude = 0.25;
  CSpektrumSettings spectrum;
  spectrum.m_volume.m_dFactor = 0.5;
  ByteWriter w;
  // Sound and transform come as old record versions byte by byte, the other four from their own
  // serialize; a load has to take the old ones and still find the start of the next record.
  w.i32(v).bytes(soundV2()).bytes(transformV1());
  w.bytes(store([&](CArchive& ar) {
    misc.serialize(ar);
    lab.serialize(ar);
    wave.serialize(ar);
    spectrum.serialize(ar);
  }));
  if (v >= 9) w.bytes(str1252("/songs"));
  if (v >= 2) w.i32(4);
  // A field that only versions 4 to 11 have. A load of version 10 that did not pass over it would
  // take -99 for the next field, the carpet dialog's state.
  if (v >= 4 && v <= 11) w.i32(-99);
  if (v >= 6) w.i32(0);
  if (v >= 17) w.i32(0);
  if (v >= 5) w.i32(2);
  if (v >= 8) w.i32(0);
  // Likewise only in versions 7 to 9; left unread in version 9, it would shift the placement by
  // four bytes.
  if (v >= 7 && v <= 9) w.i32(-98);
  if (v >= 13) w.i32(0);
  // The placement is eleven ints, 44 bytes, the first being that size. The third is showCmd and
  // the tenth the right edge, which the version test compares.
  w.i32(44).i32(0).i32(2).i32(0).i32(0).i32(-1).i32(-1).i32(10).i32(20).i32(810).i32(620);
  if (v >= 3) w.i32(333).i32(444);
  return w.get();
}

}  // namespace

TEST(AppConfig, VersionsReadTheirFieldsAndConsumeEveryByte) {
  struct Case {
    int32_t v;
    std::string folder;
    int32_t filter, carpet, newProject, script, express, arrange;
    bool placementValid;
    int32_t assistX;
  };
  // Where a version lacks a field, the row expects the value from before the load, such as
  // "default" and filter 1 for version 1. Versions 9 and 10 do hold the position 333, yet
  // noPosition is expected; 15 keeps it but leaves the placement invalid.
  const Case cases[] = {
      {17, "/songs", 4, 0, 0, 2, 0, 0, true, 333},
      {15, "/songs", 4, 0, 1, 2, 0, 0, false, 333},
      {10, "/songs", 4, 0, 1, 2, 0, 1, false, CAppConfig::noPosition},
      {9, "/songs", 4, 0, 1, 2, 0, 1, false, CAppConfig::noPosition},
      {1, "default", 1, 1, 1, 0, 1, 1, false, CAppConfig::noPosition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    CAppConfig cfg("/u");
    cfg.fileOpenFolder = "default";
    ASSERT_TRUE(load(configFile(c.v), [&](CArchive& ar) { EXPECT_EQ(cfg.load(ar), ConfigLoad::ok); }));
    EXPECT_EQ(cfg.fileOpenFolder, c.folder);
    EXPECT_EQ(cfg.fileOpenFilterIndex, c.filter);
    EXPECT_EQ(cfg.carpetDlgCollapsed, c.carpet);
    EXPECT_EQ(cfg.newProjectDlgCollapsed, c.newProject);
    EXPECT_EQ(cfg.newProjectScript, c.script);
    EXPECT_EQ(cfg.newProjectExpress, c.express);
    EXPECT_EQ(cfg.toolbarsAutoArrange, c.arrange);
    EXPECT_EQ(cfg.placementValid, c.placementValid);
    EXPECT_EQ(cfg.placement.showCmd, 2);
    EXPECT_EQ(cfg.placement.right, 810);
    EXPECT_EQ(cfg.assistX, c.assistX);
    // The records in front: the old device name mended, damaged values clamped.
    EXPECT_EQ(cfg.sound.m_waveDevice, "[Standardgerät]");
    EXPECT_EQ(cfg.sound.m_nTimerPeriod, 1);
    EXPECT_EQ(cfg.sound.m_nMetronomeVolume, 10);
    EXPECT_EQ(cfg.sound.m_nFollowMode, 1);
    EXPECT_EQ(cfg.transform.m_nFftSize, 4096);
    EXPECT_EQ(cfg.transform.m_dSpecSampleRate, 250.0);
    EXPECT_EQ(cfg.misc.m_nSaveHintHours, 7);
    EXPECT_EQ(cfg.lab.m_n8, 601);
    EXPECT_EQ(cfg.waveView.m_noise.m_dAmplitude, 0.25);
    EXPECT_EQ(cfg.spectrumSettings.m_volume.m_dFactor, 0.5);
  }
}

TEST(AppConfig, Version17RoundTripsAndKeepsItsLayout) {
  CAppConfig a("/u");
  a.sound.m_midiDevice = "Flöte";
  a.transform.m_nWindowMode = 0;
  a.misc.m_bHintOff[CMiscOptions::hintNewWindow] = 1;
  a.fileOpenFolder = "/home/ü";
  a.fileOpenFilterIndex = 3;
  a.newProjectDlgCollapsed = 0;
  a.placement = {44, 0, 3, 0, 0, -1, -1, 5, 6, 700, 500};
  a.placementValid = true;
  a.assistX = 12;
  a.assistY = 34;
  const Bytes bytes = store([&](CArchive& ar) { a.store(ar); });
  CAppConfig b("/u");
  ASSERT_TRUE(load(bytes, [&](CArchive& ar) { EXPECT_EQ(b.load(ar), ConfigLoad::ok); }));
  EXPECT_EQ(b.sound, a.sound);
  EXPECT_EQ(b.transform, a.transform);
  EXPECT_EQ(b.misc, a.misc);
  EXPECT_EQ(b.fileOpenFolder, a.fileOpenFolder);
  EXPECT_EQ(b.fileOpenFilterIndex, 3);
  EXPECT_EQ(b.newProjectDlgCollapsed, 0);
  EXPECT_EQ(b.placement, a.placement);
  EXPECT_TRUE(b.placementValid);
  EXPECT_EQ(b.assistX, 12);
  EXPECT_EQ(b.assistY, 34);
  // The tail: 6 ints, the 44-byte placement, the position.
  const Bytes tail(bytes.end() - (6 * 4 + 44 + 8), bytes.end());
  // Filter 3 and new-project state 0 were set above; the other four ints are what the constructor
  // gave.
  EXPECT_EQ(tail, ByteWriter().i32(3).i32(1).i32(0).i32(0).i32(1).i32(1)
                      .i32(44).i32(0).i32(3).i32(0).i32(0).i32(-1).i32(-1).i32(5).i32(6).i32(700).i32(500)
                      .i32(12).i32(34).get());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), ByteWriter().i32(17).i32(3).get());
}

TEST(AppConfig, EveryTruncationIsRefused) {
  CAppConfig initial("/u");
  const Bytes full = configFile(17);
  // Tries the lengths 0, 3, 6 and so on below the full size, each with a fresh copy, so that no
  // try builds on what an earlier one read.
  for (size_t n = 0; n < full.size(); n += 3) {
    CAppConfig cfg = initial;
    CMemFile f(Bytes(full.begin(), full.begin() + static_cast<long>(n)));
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(cfg.load(ar), CArchiveException) << n;
  }
}

class AppConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(QS_TEST_OUT_DIR) / ("appconfig-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "qntSonolab2.cfg").string();
  }
  void write(const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
  }
  fs::path dir;
  std::string path;
  ScriptedMessageService messages;
  // Declared after messages, as it refers to it: members are built in this order and destroyed in
  // reverse.
  ScopedMessageService scope{messages};
};

TEST_F(AppConfigFile, MissingFileGivesDefaultsSilently) {
  CAppConfig cfg("/u");
  EXPECT_EQ(loadConfigFile(path, cfg), ConfigLoad::missing);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_FALSE(fs::exists(path + ".bak"));
}

// A newer program's file is too new; a version far beyond any newer one is
// no settings file of this program (a text file read as one).
TEST_F(AppConfigFile, TooNewForeignOrDamagedFileIsKeptAsBackupWithOneWarning) {
  auto withVersion = [](int32_t v) {
    // Only the first four bytes are replaced; the rest stays a valid version 17 image, so the
    // version number alone decides the outcome.
    Bytes b = configFile(17);
    const Bytes head = ByteWriter().i32(v).get();
    std::copy(head.begin(), head.end(), b.begin());
    return b;
  };
  Bytes cut = configFile(17);
  // Leaves three of the last eight bytes, so the load fails inside assistX when nearly all else
  // has been read.
  cut.resize(cut.size() - 5);
  // Its first four bytes, "[Ein", read as a little-endian int give 1852392795, far above a
  // plausible version.
  const std::string text = "[Einstellungen]\nfarbe=blau\n";
  constexpr const char* tooNew = "ist zu neu für die gestartete Programmversion";
  constexpr const char* foreign = "ist keine Konfigurationsdatei dieses Programms";
  constexpr const char* damaged = "ist beschädigt und kann nicht geladen werden";
  const struct {
    const char* name;
    Bytes bytes;
    ConfigLoad result;
    const char* message;
  } cases[] = {
      {"next version", withVersion(18), ConfigLoad::tooNew, tooNew},
      {"last plausible", withVersion(17 + kNewerFileVersionSpan), ConfigLoad::tooNew, tooNew},
      {"first implausible", withVersion(17 + kNewerFileVersionSpan + 1), ConfigLoad::foreign, foreign},
      {"largest", withVersion(INT32_MAX), ConfigLoad::foreign, foreign},
      {"text", Bytes(text.begin(), text.end()), ConfigLoad::foreign, foreign},
      {"cut", cut, ConfigLoad::damaged, damaged},
      // A negative version is no old file but a damaged one.
      {"negative", configFile(-1), ConfigLoad::damaged, damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // Otherwise the backup of the case before could pass for this one's.
    fs::remove(path + ".bak");
    write(c.bytes);
    CAppConfig cfg("/u");
    cfg.fileOpenFolder = "default";
    EXPECT_EQ(loadConfigFile(path, cfg), c.result);
    // Values from a refused file must not get through, not even from the cut one, which holds
    // "/songs" well before its end.
    EXPECT_EQ(cfg.fileOpenFolder, "default");
    EXPECT_FALSE(cfg.placementValid);
    EXPECT_EQ(cfg.sound, CSoundOptions());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_NE(messages.shown()[0].text.find(path + ".bak"), std::string::npos);
    EXPECT_NE(messages.shown()[0].text.find("'" + path + "' " + c.message), std::string::npos)
        << messages.shown()[0].text;
    std::ifstream in(path + ".bak", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), c.bytes);
  }
}

TEST_F(AppConfigFile, SaveWritesWholeFileAndReportsAFolderThatIsGone) {
  CAppConfig cfg("/u");
  // A fresh config has 1 here, as the version 1 row above shows, so a 0 read back must come from
  // the file.
  cfg.fileOpenFilterIndex = 0;
  ASSERT_TRUE(saveConfigFile(path, cfg));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  CAppConfig back("/u");
  EXPECT_EQ(loadConfigFile(path, back), ConfigLoad::ok);
  EXPECT_EQ(back.fileOpenFilterIndex, 0);

  const std::string bad = (dir / "missing" / "qntSonolab2.cfg").string();
  EXPECT_FALSE(saveConfigFile(bad, cfg));
  // One message in all, so the successful save and load before were silent.
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Fehler: Die Konfigurationsdatei '" + bad + "' konnte nicht gespeichert werden.");
}
