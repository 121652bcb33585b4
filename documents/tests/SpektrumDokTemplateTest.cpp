#include "documents/SpektrumDokTemplate.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A project whose file holds only its number of window records; each
// record is told apart by its first splitter width (100, 101, ...).
struct TestProject : CSpektrumDok {
  // Takes the count from the byte written by project(). Both spectra get 50 samples because
  // opening refuses a project whose spectrum is empty.
  void Serialize(CArchive& ar) override {
    uint8_t count = 0;
    ar >> count;
    for (auto& spec : m_pSpectrum) {
      spec->setFFTFrqs(22050, 1024);
      spec->init(50, 20);
      spec->setSampleRate(100.0);
    }
    m_windowRecords.assign(count, CSpektrumViewConf());
    for (int i = 0; i < count; ++i) {
      m_windowRecords[i].m_splitterSizes = {100 + i, 2, 3, 4, 5};
      // In record 1 a -1 marks a size that is not to be applied, so the template has to leave out
      // both calls for that frame while the other records use 70 and 90.
      m_windowRecords[i].m_amplDiagrColWidth = i == 1 ? -1 : 70;
      m_windowRecords[i].m_lowerRowsHeight = i == 1 ? -1 : 90;
    }
  }
};

// A frame that notes what the template does with it.
struct TestFrame : CSpektrumFrameLayout {
  // Tests compare whole logs, so an extra, missing or reordered call fails them.
  std::vector<std::string> log;
  CDocument* doc = nullptr;
  void initialUpdate(CDocument* d, bool visible) override {
    doc = d;
    log.push_back(visible ? "update visible" : "update hidden");
  }
  void setWindowPlacement(const WINDOWPLACEMENT&) override { log.push_back("placement"); }
  void setSplitterSize(int s, int i, int size) override {
    log.push_back("splitter " + std::to_string(s) + "." + std::to_string(i) + "=" + std::to_string(size));
  }
  void recalcSplitterLayout(int s) override { log.push_back("recalc " + std::to_string(s)); }
  void setRightPaneWidth(int w) override { log.push_back("right " + std::to_string(w)); }
  void setLowerRowsHeight(int h) override { log.push_back("lower " + std::to_string(h)); }
  // The first splitter width is enough to tell which record reached this frame.
  void restoreWindowLayout(const CSpektrumViewConf& r) override {
    log.push_back("view " + std::to_string(r.m_splitterSizes[0]));
  }
};

class SpektrumDokTemplateTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: m_messages exists before m_scope takes it, and the
  // template comes last, so the frames and counters its factory uses outlive it.
  SpektrumDokTemplateTest()
      : m_scope(m_messages),
        m_template([this](CDocument*) -> CSpektrumFrameLayout* {
                     // A failing call is counted as well but adds no frame. With failCall at -1 no
                     // call fails, since the count starts at 0.
                     if (calls++ == failCall) return nullptr;
                     frames.push_back(std::make_unique<TestFrame>());
                     return frames.back().get();
                   },
                   [] { return std::make_unique<TestProject>(); }) {
    fs::create_directories(m_dir);
    m_saved = docOptions();
  }
  ~SpektrumDokTemplateTest() override {
    docOptions() = m_saved;
    fs::remove_all(m_dir);
  }
  // The count is part of the file name, so projects of different sizes can exist side by side. The
  // temporary stream closes at the end of its statement, so the byte is on disk before the path is
  // returned.
  std::string project(int records) {
    const std::string path = (m_dir / ("p" + std::to_string(records) + ".fspec")).string();
    std::ofstream(path, std::ios::binary).put(static_cast<char>(records));
    return path;
  }

  // Owns the frames; the template receives plain pointers, which end with clear().
  std::vector<std::unique_ptr<TestFrame>> frames;
  int calls = 0;
  int failCall = -1;  // the call of the frame factory that fails
  fs::path m_dir = fs::path(QS_TEST_OUT_DIR) / ("spektrumdoktemplate-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  ScriptedMessageService m_messages;
  ScopedMessageService m_scope;
  CDocOptions m_saved;
  CSpektrumDokTemplate m_template;
};

// The five widths 100, 2, 3, 4, 5 are dealt out as one to splitter 0 and two each to splitters 1
// and 2, with a recalculation after each splitter. The view's own layout comes last.
const std::vector<std::string> kRecord0 = {
    "update visible", "placement", "splitter 0.0=100", "recalc 0", "splitter 1.0=2", "splitter 1.1=3",
    "recalc 1",       "splitter 2.0=4", "splitter 2.1=5", "recalc 2", "right 70", "lower 90", "view 100"};

TEST_F(SpektrumDokTemplateTest, OneFramePerWindowRecordWhenTheOptionIsOn) {
  docOptions().restoreViewLayouts = true;
  auto* doc = dynamic_cast<CSpektrumDok*>(m_template.OpenDocumentFile(project(3)));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]->log, kRecord0);
  // Record 1 keeps the amplitude column and the lower rows as they are.
  const std::vector<std::string> record1 = {
      "update visible", "placement", "splitter 0.0=101", "recalc 0", "splitter 1.0=2", "splitter 1.1=3",
      "recalc 1",       "splitter 2.0=4", "splitter 2.1=5", "recalc 2", "view 101"};
  EXPECT_EQ(frames[1]->log, record1);
  EXPECT_EQ(frames[2]->log.back(), "view 102");
  for (const auto& f : frames) EXPECT_EQ(f->doc, doc);
  EXPECT_EQ(doc->m_nWindowRecord, -1);
}

TEST_F(SpektrumDokTemplateTest, OptionOffHiddenFramesAndNewProjects) {
  docOptions().restoreViewLayouts = false;
  ASSERT_NE(m_template.OpenDocumentFile(project(3)), nullptr);
  // The file has three records, yet with the option off it opens in one frame with no layout
  // calls.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->log, std::vector<std::string>{"update visible"});

  frames.clear();
  docOptions().restoreViewLayouts = true;
  ASSERT_NE(m_template.OpenDocumentFile(project(2), false), nullptr);
  ASSERT_EQ(frames.size(), 2u);  // frames made, but no layout for hidden ones
  for (const auto& f : frames) EXPECT_EQ(f->log, std::vector<std::string>{"update hidden"});

  frames.clear();
  // An empty path asks for a new project, which has no records and so gets a single frame even
  // with the option on.
  auto* fresh = dynamic_cast<CSpektrumDok*>(m_template.OpenDocumentFile(""));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(fresh->m_nWindowRecord, -1);
}

TEST_F(SpektrumDokTemplateTest, FramesThatCannotBeMade) {
  docOptions().restoreViewLayouts = true;
  failCall = 1;  // a further frame fails: the project stays open
  auto* doc = dynamic_cast<CSpektrumDok*>(m_template.OpenDocumentFile(project(3)));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(frames.size(), 2u);  // records 0 and 2
  // The failed call does not shift the records: the second frame made still receives record 2, not
  // record 1.
  EXPECT_EQ(frames[1]->log.back(), "view 102");
  EXPECT_EQ(doc->m_nWindowRecord, -1);

  frames.clear();
  calls = 0;
  failCall = 0;  // no first frame: no project
  // The project from the first half is still open, so the count is compared with its value just
  // before the failing call.
  const size_t open = m_template.getDocuments().size();
  EXPECT_EQ(m_template.OpenDocumentFile(project(3)), nullptr);
  EXPECT_EQ(m_template.getDocuments().size(), open);
}

}  // namespace

namespace {

// A spectrum window's view: fills a window record when its project is saved.
class RecordingView : public CView, public CSpektrumWindowOwner {
 public:
  explicit RecordingView(int width) : m_width(width) {}
  void OnUpdate(CView*, LPARAM, void*) override {}
  CNotifyTarget* getNotifyTarget() override { return nullptr; }
  void saveWindowLayout(CSpektrumViewConf& conf) override { conf.m_splitterSizes[0] = m_width; }

 private:
  int m_width;
};

TEST_F(SpektrumDokTemplateTest, ASavedProjectReopensWithItsWindows) {
  const std::string path = (m_dir / "drei.fspec").string();
  {
    CSpektrumDok doc;
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(22050, 64);
      spec->init(8, 33);
      spec->setSampleRate(100.0);
    }
    ASSERT_TRUE(doc.OnNewDocument());
    // The widths 300 to 302 identify the views; the order in which they are added must come back
    // as the order of the frames.
    RecordingView a(300), b(301), c(302);
    for (RecordingView* v : {&a, &b, &c}) doc.AddView(v);
    ASSERT_TRUE(doc.OnSaveDocument(path));
    // The views are destroyed before the document, so they are detached first and it keeps no
    // pointers to them.
    for (RecordingView* v : {&a, &b, &c}) doc.RemoveView(v);
  }
  for (bool restore : {true, false}) {
    docOptions().restoreViewLayouts = restore;
    std::vector<std::unique_ptr<TestFrame>> made;
    // Without a second factory the template makes its own kind of project, so the records are read
    // by the real loading code.
    CSpektrumDokTemplate real([&](CDocument*) -> CSpektrumFrameLayout* {
      made.push_back(std::make_unique<TestFrame>());
      return made.back().get();
    });
    ASSERT_NE(real.OpenDocumentFile(path), nullptr);
    ASSERT_EQ(made.size(), restore ? 3u : 1u);
    if (restore) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(made[static_cast<size_t>(k)]->log.back(), "view " + std::to_string(300 + k));
    }
  }
}

}  // namespace
