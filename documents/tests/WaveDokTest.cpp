/*
 * Drives a wave document through real files: saving, reopening, older versions, damaged and
 * cut-off data. The fixture gives each test an empty folder and a message service that records
 * what would be shown, so a refusal is checked by both its result and its text. Fake views stand
 * in for windows and carry a zoom value as their mark, which shows whether layouts are collected
 * on saving and handed out again in order. The last test goes through the document template, which
 * decides how many windows to open.
 */
#include "documents/WaveDok.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "documents/DocServices.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace archive_test;

namespace {

class WaveDokTest : public ::testing::Test {
 protected:
  WaveDokTest() : m_scope(messages) {
    // Clears what an earlier run may have left if it ended before the destructor could run.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~WaveDokTest() override { fs::remove_all(dir); }

  std::string file(const std::string& name) const { return (dir / name).string(); }
  void writeFile(const std::string& name, const Bytes& b) const {
    // Binary mode keeps bytes with the value of a line feed from being expanded on Windows.
    std::ofstream out(file(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // A folder per test: ctest runs the tests of this file at once.
  fs::path dir = fs::path(QS_TEST_OUT_DIR) /
                 ("wavedok-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  ScriptedMessageService messages;

 private:
  // Has to stay declared after messages: members are destroyed in reverse order, so the service
  // outlives the scope that refers to it.
  ScopedMessageService m_scope;
};

// A view of a wave window: keeps a layout of its own.
class FakeWaveView : public CView, public CWaveViewStateOwner {
 public:
  explicit FakeWaveView(int zoom) { state.m_nZoom = zoom; }
  void OnUpdate(CView*, LPARAM, void*) override {}
  CNotifyTarget* getNotifyTarget() override { return nullptr; }
  void saveViewState(CWaveViewState& s) override { s = state; }
  void restoreViewState(const CWaveViewState& s) override { state = s; }
  CWaveViewState state;
};

Bytes poolBytes(int rate, std::initializer_list<int16_t> codes) {
  ByteWriter w;
  // The count is that of samples, not bytes; each sample follows as a 16-bit code.
  w.i32(rate).i32(static_cast<int32_t>(codes.size()));
  for (int16_t c : codes) w.i16(c);
  return w.get();
}

TEST_F(WaveDokTest, NewDocumentIsTwentySecondsOfStereoSilence) {
  CWaveDok doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_nNumChan, 2);
  for (auto& p : doc.m_pPool) {
    EXPECT_EQ(p->getSampleRate(), 22050);
    // 20 s at 22050 samples per second make 441000 samples in each channel.
    EXPECT_EQ(p->getSize(), 441000);
  }
  EXPECT_EQ(doc.m_dStdPitch, 440.0);
  EXPECT_TRUE(doc.m_strSrcName.empty());
}

TEST_F(WaveDokTest, FileBytesRoundTripWithSourceAndLayouts) {
  CWaveDok doc;
  // With one channel only the first pool is filled and written, as the expected bytes below show.
  doc.m_nNumChan = 1;
  doc.m_pPool[0]->setSampleRate(8000);
  doc.m_pPool[0]->setSize(3);
  doc.m_pPool[0]->zeroAll();
  (*doc.m_pPool[0])[1] = 0.5f;
  doc.m_dStdPitch = 442.0;
  doc.m_strSrcName = "song.wav";
  doc.m_strSrcFolder = "/music";
  doc.m_srcTime = fileTimeFromUnix(1709647629, 0);
  doc.m_nDeriveMode = 1;
  FakeWaveView v1(100), v2(200);
  doc.AddView(&v1);
  doc.AddView(&v2);
  ASSERT_TRUE(doc.OnSaveDocument(file("a.wavp")));
  // Saving asked both attached views for their layouts; the test itself never fills this list.
  ASSERT_EQ(doc.m_viewStates.size(), 2u);

  std::ifstream in(file("a.wavp"), std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  ByteWriter head;
  // The sample 0.5 is stored as 0.5 * 32768 = 16384, and the final 8 is the length of "song.wav".
  // What follows is checked by reopening the file.
  head.i32(3).i32(1).f64(442.0).bytes(poolBytes(8000, {0, 16384, 0})).u8(8);
  const Bytes h = head.get();
  ASSERT_GE(bytes.size(), h.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(h.size())), h);

  CWaveDok back;
  ASSERT_TRUE(back.OnOpenDocument(file("a.wavp")));
  EXPECT_EQ(back.m_nNumChan, 1);
  EXPECT_EQ((*back.m_pPool[0])[1], 0.5f);
  EXPECT_EQ(back.m_strSrcFolder, "/music");
  EXPECT_EQ(back.m_nDeriveMode, 1);
  ASSERT_EQ(back.m_viewStates.size(), 2u);
  // The second layout belongs to the view added second, so the order of the views is kept.
  EXPECT_EQ(back.m_viewStates[1].m_nZoom, 200);
  EXPECT_EQ(back.m_nViewState, 0);
  // The views are declared after the document and so destroyed before it; removing them first
  // leaves it no dangling pointers.
  doc.RemoveView(&v1);
  doc.RemoveView(&v2);
}

TEST_F(WaveDokTest, OlderVersionsAndGridNormalisation) {
  // Version 1: no source, no layouts.
  writeFile("v1.wavp", ByteWriter().i32(1).i32(1).f64(440).bytes(poolBytes(8000, {1, 2})).get());
  CWaveDok v1;
  ASSERT_TRUE(v1.OnOpenDocument(file("v1.wavp")));
  EXPECT_EQ(v1.m_strSrcName, "");
  EXPECT_TRUE(v1.m_viewStates.empty());

  // Version 2 with one version-1 layout whose 1 s and 10 ms grids are set.
  ByteWriter v2;
  // After the single pool come the number of layouts and the version of that layout, both 1.
  v2.i32(2).i32(1).f64(440).bytes(poolBytes(8000, {1})).i32(1).i32(1);
  for (int i = 0; i < 11; ++i) v2.i32(0);
  v2.i32(300).i32(0).i32(0).i32(1).i32(0).i32(0).i32(0).i32(1).i32(1).i32(0).i32(1).i32(500).i32(0);
  writeFile("v2.wavp", v2.get());
  CWaveDok d2;
  ASSERT_TRUE(d2.OnOpenDocument(file("v2.wavp")));
  ASSERT_EQ(d2.m_viewStates.size(), 1u);
  const CWaveViewState& s = d2.m_viewStates[0];
  EXPECT_EQ(s.m_nCtrlPaneWidth, 300);
  // The file sets two grids but only one may remain: the 10 ms grid wins and the other three end
  // up at 0.
  EXPECT_EQ(s.m_bGrid10ms, 1);
  EXPECT_EQ(s.m_bGrid1s + s.m_bGrid10s + s.m_bGrid100ms, 0);
  EXPECT_EQ(s.m_bFollowPlay, 1);
}

TEST_F(WaveDokTest, DamagedFilesAreRefusedWithTheirMessages) {
  const std::string invalid = "Fehler: Ungültiges Dateiformat.";
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each entry breaks one rule. NaN needs its own case because it compares false with every
  // number, so a check for too low or too high would let it pass. The two-channel entries hold
  // complete pools that disagree, in length (1 and 2 samples) or in rate (8000 and 4000). The last
  // one announces a million layouts with no data behind the count.
  const Case cases[] = {
      {"negversion", ByteWriter().i32(-1).get()},
      {"channels3", ByteWriter().i32(3).i32(3).f64(440).get()},
      {"pitch0", ByteWriter().i32(3).i32(1).f64(0.0).get()},
      {"pitchnan", ByteWriter().i32(3).i32(1).f64(std::nan("")).get()},
      // Outside the properties dialog's 1 .. 100000 Hz: a denormal pitch
      // would give an infinite tuning shift.
      {"pitchtiny", ByteWriter().i32(3).i32(1).f64(4.6e-310).get()},
      {"pitchlow", ByteWriter().i32(3).i32(1).f64(0.999).get()},
      {"pitchhigh", ByteWriter().i32(3).i32(1).f64(100000.5).get()},
      {"rate0", ByteWriter().i32(3).i32(1).f64(440).bytes(poolBytes(0, {1})).get()},
      {"unequal", ByteWriter().i32(3).i32(2).f64(440).bytes(poolBytes(8000, {1})).bytes(poolBytes(8000, {1, 2})).get()},
      {"rates", ByteWriter().i32(3).i32(2).f64(440).bytes(poolBytes(8000, {1})).bytes(poolBytes(4000, {1})).get()},
      {"negcount", ByteWriter().i32(3).i32(1).f64(440).i32(8000).i32(-5).get()},
      {"layouts", ByteWriter().i32(3).i32(0).f64(440).u8(0).i32(1000000).get()},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that exactly one message per refused file can be demanded.
    messages.clear();
    writeFile(c.name, c.bytes);
    CWaveDok doc;
    EXPECT_FALSE(doc.OnOpenDocument(file(c.name))) << c.name;
    ASSERT_EQ(messages.shown().size(), 1u) << c.name;
    EXPECT_EQ(messages.shown()[0].text, invalid) << c.name;
  }
  messages.clear();
  // One above the version 3 used in the other files; the message has to contain the number that
  // was found.
  writeFile("v4", ByteWriter().i32(4).get());
  CWaveDok v4;
  EXPECT_FALSE(v4.OnOpenDocument(file("v4")));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("4"), std::string::npos);

  messages.clear();
  writeFile("empty", {});
  CWaveDok empty;
  EXPECT_FALSE(empty.OnOpenDocument(file("empty")));
  EXPECT_EQ(messages.shown().at(0).text, "Fehler: Datei enthält keinen Inhalt.");
  messages.clear();
  // Uses the document whose opening has just failed, so a failed attempt must not hinder the next
  // one.
  EXPECT_FALSE(empty.OnOpenDocument(file("missing")));
  EXPECT_EQ(messages.shown().at(0).text, "Fehler: Datei nicht lesbar.");
}

TEST_F(WaveDokTest, EveryTruncationIsRefused) {
  CWaveDok doc;
  doc.m_nNumChan = 2;
  // Both pools get the same rate and size, since a document whose channels differ would be refused
  // even at full length.
  for (auto& p : doc.m_pPool) {
    p->setSampleRate(8000);
    p->setSize(4);
  }
  doc.m_strSrcName = "a.wav";
  // Serialize is called directly here, without views to collect from, so the layout is put into
  // the list by hand.
  doc.m_viewStates.resize(1);
  const Bytes full = store([&](CArchive& ar) { doc.Serialize(ar); });
  // Starts at 1 because an empty file is a case of its own with its own message, and stops one
  // byte short of the full length.
  for (size_t n = 1; n < full.size(); ++n) {
    writeFile("t", Bytes(full.begin(), full.begin() + static_cast<long>(n)));
    CWaveDok t;
    EXPECT_FALSE(t.OnOpenDocument(file("t"))) << n;
  }
}

TEST_F(WaveDokTest, DerivationFollowsTheEdits) {
  CWaveDok doc;
  doc.m_nDeriveMode = CWaveDok::kWholeFile;
  // Without a source name there is nothing to be derived from, so even an edit passed with true
  // keeps the mode and returns false.
  EXPECT_FALSE(doc.setModifiedAndCheck(true));
  EXPECT_EQ(doc.m_nDeriveMode, CWaveDok::kWholeFile);
  doc.m_strSrcName = "a.wav";
  EXPECT_FALSE(doc.setModifiedAndCheck(false));
  EXPECT_EQ(doc.m_nDeriveMode, CWaveDok::kWholeFile);
  // Only a source name together with true ends the derivation: the mode becomes -1, and the result
  // reports the change.
  EXPECT_TRUE(doc.setModifiedAndCheck(true));
  EXPECT_EQ(doc.m_nDeriveMode, -1);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(WaveDokTest, TheTemplateOpensOneWindowPerLayoutWhenAsked) {
  {
    CWaveDok withLayouts;
    FakeWaveView a(1), b(2), c(3);
    for (FakeWaveView* v : {&a, &b, &c}) withLayouts.AddView(v);
    // Without channels no samples are written, which keeps the file down to little more than its
    // layouts.
    withLayouts.m_nNumChan = 0;
    ASSERT_TRUE(withLayouts.OnSaveDocument(file("three.wavp")));
    for (FakeWaveView* v : {&a, &b, &c}) withLayouts.RemoveView(v);
  }
  for (bool restore : {true, false}) {
    docOptions().restoreViewLayouts = restore;
    // Declared before the template, so the views outlive it and the documents it holds.
    std::vector<std::unique_ptr<FakeWaveView>> views;
    // Takes the place of window creation and runs once per window. The view starts with zoom 0 and
    // is attached before it gets its layout, so the values 1 to 3 checked below can only come from
    // the file.
    CWaveDokTemplate tmpl([&](CDocument* d, bool) {
      views.push_back(std::make_unique<FakeWaveView>(0));
      d->AddView(views.back().get());
      CWaveDokTemplate::applyViewState(static_cast<CWaveDok*>(d), views.back().get());
      return true;
    });
    ASSERT_NE(tmpl.OpenDocumentFile(file("three.wavp")), nullptr);
    ASSERT_EQ(views.size(), restore ? 3u : 1u);
    if (restore) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(views[static_cast<size_t>(k)]->state.m_nZoom, k + 1);
    }
    for (CDocument* d : tmpl.getDocuments()) {
      // Clearing the flag first keeps the document from going away with its last view while it is
      // still in use here.
      d->m_bAutoDelete = false;
      // Walks a copy of the view list, because RemoveView changes the original.
      for (CView* v : std::vector<CView*>(d->getViews())) d->RemoveView(v);
    }
  }
  // The options are shared by the whole process and the last pass left this one false, so it is
  // switched on again for other tests.
  docOptions().restoreViewLayouts = true;
}

}  // namespace
