/*
 * Exercises the document helpers against a small application with two templates: sending messages
 * to views, saving with or without a dialog, turning titles into file names and matching
 * extensions. The fixture's views write what they receive into one shared log, whose order shows
 * who was reached and when. Saves go through TextDoc, which notes each path it is given, while
 * scripted dialog answers stand in for the user. Answers are queued before the call that asks for
 * them, and the recorded requests are checked afterwards.
 */
#include "framework/DocHelpers.h"

#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One received message together with the name of the view that got it.
struct Sent {
  std::string view;
  unsigned msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A view that records, in a log shared by all views, what its window got.
class LogView : public CView {
 public:
  LogView(std::string name, std::vector<Sent>* log, bool withWindow = true)
      : m_name(std::move(name)), m_withWindow(withWindow) {
    // The handler captures this and the log pointer, so a view must stay at its address and the
    // log must outlive it. The entry is written before onMessage runs, so a view whose handler
    // closes something still appears in the log.
    target.setHandler([this, log](unsigned msg, WPARAM w, LPARAM l) -> LRESULT {
      log->push_back({m_name, msg, w, l});
      if (onMessage) onMessage();
      return 0;
    });
  }
  void OnUpdate(CView*, LPARAM, void*) override {}
  // A null target plays a view without a window, which the senders have to pass over.
  CNotifyTarget* getNotifyTarget() override { return m_withWindow ? &target : nullptr; }

  CQueueNotifyTarget target;
  std::function<void()> onMessage;

 private:
  std::string m_name;
  bool m_withWindow;
};

// A document whose save writes its text, or fails after truncating the
// file as a half-done save does; it notes whether the wait cursor showed.
class TextDoc : public CDocument {
 public:
  bool OnSaveDocument(const std::string& pathName) override {
    // Noted before any failure, so an empty savedTo proves that no save was even attempted.
    savedTo.push_back(pathName);
    busyWhileSaving = busy;
    if (failBeforeWriting) return false;
    std::ofstream out(pathName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (failSave) return false;
    out << text;
    SetModifiedFlag(false);
    return true;
  }
  std::string text = "Inhalt";
  bool failSave = false;
  bool failBeforeWriting = false;
  bool busyWhileSaving = false;
  std::vector<std::string> savedTo;
  // Static because the wait cursor hook gets only a bool and knows no document; OnSaveDocument
  // copies the value while the save is running.
  static inline bool busy = false;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two templates as the program has them, documents made as the test asks.
class DocHelpersTest : public ::testing::Test {
 protected:
  DocHelpersTest() {
    // The parts of the string are divided by newlines: the fourth is the dialog's filter text, the
    // fifth the extension added to proposed names.
    wave = app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        "\nWave\nWave-Pool\nWave-Pool-Dateien (*.wavp)\n.wavp\nWavePoolDokument\nWave-Pool-Datei",
        [] { return std::make_unique<TextDoc>(); }));
    spectrum = app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        "\nSpektrum\nSpektrum\nSpektrum-Dateien (*.fspec)\n.fspec\nSpektrumDokument\nSpektrum-Datei",
        [] { return std::make_unique<TextDoc>(); }));
  }
  void SetUp() override {
    dir = fs::path(QS_TEST_OUT_DIR) /
          (std::string("DocHelpersTest") + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // ctest runs every test in its own process at once: one folder each.
    fs::remove_all(dir);
    fs::create_directories(dir);
    setWaitCursorHook([](bool b) { TextDoc::busy = b; });
  }
  void TearDown() override { setWaitCursorHook({}); }

  TextDoc* newDoc(CDocTemplate* t, const char* title = "Spektrum1") {
    // The cast holds because the factory of each template in these tests makes a TextDoc.
    auto* d = static_cast<TextDoc*>(t->CreateNewDocument());
    d->SetTitle(title);
    return d;
  }
  LogView* addView(CDocument* doc, const std::string& name, bool withWindow = true) {
    // The fixture owns the views and the document gets a bare pointer. Tests also reach them as
    // views[i], counted in the order of the addView calls.
    views.push_back(std::make_unique<LogView>(name, &log, withWindow));
    doc->AddView(views.back().get());
    return views.back().get();
  }
  std::string file(const char* name) const { return (dir / name).string(); }

  // Members are destroyed in reverse order, so the views go before the log they write to and
  // before the application, and each scoped service goes before the object it refers to.
  CWinApp app{"quintor sonolab"};
  CDocTemplate* wave;
  CDocTemplate* spectrum;
  std::vector<Sent> log;
  std::vector<std::unique_ptr<LogView>> views;
  fs::path dir;
  ScriptedFileDialogService dialogs;
  ScopedFileDialogService scopedDialogs{dialogs};
  ScriptedMessageService messages;
  ScopedMessageService scopedMessages{messages};
};

std::vector<std::string> names(const std::vector<Sent>& log) {
  std::vector<std::string> out;
  for (const Sent& s : log) out.push_back(s.view);
  return out;
}

TEST_F(DocHelpersTest, FirstViewAndOpenDocuments) {
  EXPECT_EQ(getFirstView(nullptr), nullptr);
  EXPECT_FALSE(anyDocumentOpen(&app));
  EXPECT_FALSE(anyDocumentOpen(nullptr));
  // The first template stays empty, so the search must go on to the second.
  TextDoc* doc = newDoc(spectrum);  // in the second template
  EXPECT_TRUE(anyDocumentOpen(&app));
  EXPECT_TRUE(anyDocumentOpen());
  EXPECT_EQ(getFirstView(doc), nullptr);
  LogView* first = addView(doc, "a");
  addView(doc, "b");
  EXPECT_EQ(getFirstView(doc), first);
}

TEST_F(DocHelpersTest, MessagesReachTheViewsOfADocumentTemplateOrApplication) {
  TextDoc* w1 = newDoc(wave);
  TextDoc* s1 = newDoc(spectrum);
  TextDoc* s2 = newDoc(spectrum);
  addView(w1, "w1a");
  addView(s1, "s1a");
  // This view never shows up in the expected logs below, and it does not stop the sending to s1b
  // after it.
  addView(s1, "s1-no-window", false);
  addView(s1, "s1b");
  addView(s2, "s2a");
  const unsigned msg = WM_APP + 14;

  sendToAllViews(s1, msg, 3, -4);
  EXPECT_EQ(names(log), (std::vector<std::string>{"s1a", "s1b"}));
  EXPECT_EQ(log[0].msg, msg);
  EXPECT_EQ(log[0].wParam, 3u);
  EXPECT_EQ(log[0].lParam, -4);
  EXPECT_TRUE(views[0]->target.takePosted().empty());  // sent, not posted

  log.clear();
  sendToTemplateViews(spectrum, msg, 0, 0);
  // Views are reached document by document in the order of creation; for the whole application the
  // templates come first in that order, hence w1a ahead of the s views.
  EXPECT_EQ(names(log), (std::vector<std::string>{"s1a", "s1b", "s2a"}));
  log.clear();
  sendToAppViews(&app, msg, 0, 0);
  EXPECT_EQ(names(log), (std::vector<std::string>{"w1a", "s1a", "s1b", "s2a"}));
  log.clear();
  sendToAppViews(msg, 0, 0);
  EXPECT_EQ(log.size(), 4u);
  // Null targets must simply return; there is nothing to compare, only a crash would fail.
  sendToAllViews(nullptr, msg, 0, 0);
  sendToTemplateViews(nullptr, msg, 0, 0);
  sendToAppViews(nullptr, msg, 0, 0);
}

TEST_F(DocHelpersTest, SendingSurvivesHandlersThatCloseViewsAndDocuments) {
  TextDoc* s1 = newDoc(spectrum);
  TextDoc* s2 = newDoc(spectrum);
  LogView* a = addView(s1, "a");
  addView(s1, "b");
  addView(s1, "c");
  addView(s2, "d");
  // a's handler closes b's window; c's closes the whole first document.
  a->onMessage = [&] { views[1].reset(); };
  views[2]->onMessage = [&] { s1->OnCloseDocument(); };
  sendToAppViews(&app, WM_APP, 0, 0);
  // a logs and destroys b before its turn, so b is missing. c logs and then closes s1, yet the
  // sending goes on to d in the other document. A loop over stored view or document pointers
  // without a check would touch destroyed objects here.
  EXPECT_EQ(names(log), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(spectrum->getDocuments(), std::vector<CDocument*>{s2});
}

TEST_F(DocHelpersTest, SaveUnderAGivenPathAsksNothing) {
  TextDoc* doc = newDoc(spectrum);
  doc->SetModifiedFlag();
  // The third argument tells whether the document takes over the new path: false writes a copy,
  // true also changes path and title.
  EXPECT_TRUE(doSaveDocument(doc, file("kopie.fspec"), false, ""));
  EXPECT_EQ(doc->GetPathName(), "");  // a copy leaves the document's path
  EXPECT_TRUE(doSaveDocument(doc, file("lied.fspec"), true, ""));
  EXPECT_EQ(doc->GetPathName(), file("lied.fspec"));
  EXPECT_EQ(doc->GetTitle(), "lied.fspec");
  EXPECT_EQ(readFile(file("lied.fspec")), "Inhalt");
  EXPECT_TRUE(doc->busyWhileSaving);
  // The hook must have been called again with false once the save was over.
  EXPECT_FALSE(TextDoc::busy);
  EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(DocHelpersTest, TheDialogProposesTheDocumentsPathOrItsSuggestedName) {
  CDocTemplate* bare = app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      "\nOhne", [] { return std::make_unique<TextDoc>(); }));
  // Each row gives the state of a document and what the dialog must then propose. An existing path
  // wins over the suggested name, the suggested name over the title. A copy of a document without
  // a path gets no proposal at all, even with a suggestion.
  struct Row {
    CDocTemplate* tmpl;
    std::string docPath, title, suggested;
    bool replace;
    std::string proposal, dialogTitle;
  } rows[] = {
      {spectrum, file("alt.fspec"), "alt.fspec", "Vorschlag", true, file("alt.fspec"),
       "Speichern unter"},
      {spectrum, file("alt.fspec"), "alt.fspec", "", false, file("alt.fspec"),
       "Kopie speichern unter"},
      {spectrum, "", "Spektrum1", "Mein Lied: Teil 2", true, "Mein Lied: Teil 2.fspec",
       "Speichern unter"},
      {wave, "", "Wave 3", "", true, "Wave 3.wavp", "Speichern unter"},
      // A pool opened from a sound file is titled with its path.
      {wave, "", "Wave1 (/home/u/quintor sonolab 2.0/Beispiele/scale_chords.wav)", "", true,
       "Wave1 (scale_chords.wav).wavp", "Speichern unter"},
      {wave, "", "/", "", true, "Wave.wavp", "Speichern unter"},
      {bare, "", "Ohne1", "", true, "Ohne1", "Speichern unter"},
      {spectrum, "", "Spektrum1", "Vorschlag", false, "", "Kopie speichern unter"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.proposal);
    // Cleared at the start and not at the end of a round, so the last row's request is still there
    // for the filter check after the loop.
    dialogs.clear();
    TextDoc* doc = newDoc(r.tmpl);
    if (!r.docPath.empty()) doc->SetPathName(r.docPath);
    // Set after the path, so the row's title stands even if SetPathName changes the title.
    doc->SetTitle(r.title);
    dialogs.answer(file("neu.fspec"));
    EXPECT_TRUE(doSaveDocument(doc, "", r.replace, r.suggested));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const FileDialogRequest q = dialogs.requests()[0];
    EXPECT_EQ(q.fileName, r.proposal);
    EXPECT_EQ(q.title, r.dialogTitle);
    EXPECT_FALSE(q.openFileDialog);
    EXPECT_TRUE(q.flags & OFN_HIDEREADONLY);
    EXPECT_TRUE(q.flags & OFN_PATHMUSTEXIST);
    EXPECT_EQ(doc->savedTo, std::vector<std::string>{file("neu.fspec")});
    EXPECT_EQ(doc->GetPathName(), r.replace ? file("neu.fspec") : r.docPath);
  }
  // The dialog offers the document's own kind of file.
  EXPECT_EQ(dialogs.requests()[0].filter,
            "Spektrum-Dateien (*.fspec)|*.fspec|Alle Dateien (*.*)|*.*||");
}

// Needed for characters of several bytes, which the count constructor of std::string cannot
// repeat.
std::string repeat(const std::string& part, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += part;
  return s;
}

// A title turns into a name the dialog keeps in the folder it shows: no
// folder of a path, no control character, no more than a file name holds.
TEST(FileNameFromTitle, KeepsTheFileNamesOfPathsAndWhatAFileNameHolds) {
  // 250 bytes plus the 5 of ".wavp" make exactly 255, the limit the cut cases below are built
  // around. With 249 letters and a two-byte character the name would reach 251, so the whole
  // character is dropped rather than split. Where an ending is kept, "Wave1 (" takes 7 bytes and
  // ".wav)" 5, which leaves 238 for the middle: 238 x, or 119 two-byte characters.
  const std::string longest(250, 'a');
  const struct {
    std::string title, name;
  } cases[] = {
      {"Wave 3", "Wave 3.wavp"},
      {"Mein Lied: Teil 2 (live) *?", "Mein Lied: Teil 2 (live) *?.wavp"},
      {"Wave1 (/home/u/Lied.wav)", "Wave1 (Lied.wav).wavp"},
      {"Wave1 (Beispiele/Lied.wav)", "Wave1 (Lied.wav).wavp"},
      {"Wave1 (/home/u/Musik (alt)/Lied (2).wav)", "Wave1 (Lied (2).wav).wavp"},
      {"Wave2 (Spektrum1 (/home/u/Lied.wav))", "Wave2 (Spektrum1 (Lied.wav)).wavp"},
      {"/home/u/Lied.wav", "Lied.wav.wavp"},
      {"Wa\x01ve\t1\x7F (/a/b\nc.wav)", "Wave1 (bc.wav).wavp"},
      {"", "Wave.wavp"},
      {"/home/u/", "Wave.wavp"},
      {"\x1B\x1B", "Wave.wavp"},
      {"..", "Wave.wavp"},
      // 255 bytes with the extension.
      {longest, longest + ".wavp"},
      {longest + "b", longest + ".wavp"},
      {std::string(248, 'a') + "\xC3\xBC", std::string(248, 'a') + "\xC3\xBC.wavp"},
      {std::string(249, 'a') + "\xC3\xBC", std::string(249, 'a') + ".wavp"},
      {std::string(248, 'a') + "\xE2\x82\xAC", std::string(248, 'a') + ".wavp"},
      // A name cut to fit keeps its own ending whole, cut before it.
      {"Wave1 (/home/u/" + std::string(244, 'x') + ".wav)", "Wave1 (" + std::string(238, 'x') + ".wav).wavp"},
      {"Wave1 (" + repeat("\xC3\xBC", 150) + ".wav)", "Wave1 (" + repeat("\xC3\xBC", 119) + ".wav).wavp"},
      {"Wave1 (" + repeat("\xC3\xBC", 150) + "x.wav)", "Wave1 (" + repeat("\xC3\xBC", 119) + ".wav).wavp"},
      // No ending of a name: a part with a blank, or a long one.
      {std::string(250, 'a') + ". b", std::string(250, 'a') + ".wavp"},
      {std::string(240, 'a') + "." + std::string(20, 'b'), std::string(240, 'a') + "." + std::string(9, 'b') + ".wavp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string name = fileNameFromTitle(c.title, ".wavp", "Wave");
    EXPECT_EQ(name, c.name);
    // size() counts bytes, not characters, and so does the limit.
    EXPECT_LE(name.size(), 255u);
  }
}

// A document made from a sound file is first saved beside it: the dialog
// shows that folder, while it is there and the document has no path.
TEST_F(DocHelpersTest, TheDialogShowsTheFolderOfTheFileTheDocumentCameFrom) {
  const std::string source = (dir / "Aufnahmen").string();
  // Only this folder is made. "fort" stays missing, so its row must show no folder, just like the
  // row with an empty one and the row whose document already has a path.
  fs::create_directories(source);
  const struct {
    std::string docPath, folder, shown;
  } rows[] = {
      {"", source, source},
      {"", (dir / "fort").string(), ""},
      {"", "", ""},
      {file("alt.wavp"), source, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.folder + " " + r.docPath);
    dialogs.clear();
    TextDoc* doc = newDoc(wave, "Wave1 (/x/Lied.wav)");
    if (!r.docPath.empty()) doc->SetPathName(r.docPath);
    // Cancelling still records the request, so the proposed folder and name can be checked without
    // writing a file.
    dialogs.answerCancel();
    EXPECT_FALSE(doSaveDocument(doc, "", true, "", r.folder));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].initialFolder, r.shown);
    EXPECT_EQ(dialogs.requests()[0].fileName, r.docPath.empty() ? "Wave1 (Lied.wav).wavp" : r.docPath);
  }
}

TEST_F(DocHelpersTest, ACancelledDialogSavesNothing) {
  TextDoc* doc = newDoc(spectrum);
  dialogs.answerCancel();
  EXPECT_FALSE(doSaveDocument(doc, "", true, "x"));
  EXPECT_TRUE(doc->savedTo.empty());
  EXPECT_EQ(doc->GetPathName(), "");
  // Without any file dialog service nobody can answer: cancelled too.
  setFileDialogService(nullptr);
  EXPECT_FALSE(doSaveDocument(doc, "", true, "x"));
  setFileDialogService(&dialogs);
  EXPECT_TRUE(doc->savedTo.empty());
}

TEST_F(DocHelpersTest, AFailedSaveKeepsTheFileThatWasThere) {
  TextDoc* doc = newDoc(spectrum);
  doc->failBeforeWriting = true;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // save starts.
  std::ofstream(file("chosen.fspec")) << "alt";
  dialogs.answer(file("chosen.fspec"));
  EXPECT_FALSE(doSaveDocument(doc, "", true, ""));
  EXPECT_EQ(readFile(file("chosen.fspec")), "alt");
  EXPECT_EQ(doc->GetPathName(), "");
  // The same failure once more with the path given directly, as this way skips the dialog.
  EXPECT_FALSE(doSaveDocument(doc, file("chosen.fspec"), true, ""));
  EXPECT_EQ(readFile(file("chosen.fspec")), "alt");
}

TEST_F(DocHelpersTest, TemplateExtensionsCompareWithoutCase) {
  // The extension must match as a whole and with its dot: ".fspe" and ".wav" are only beginnings
  // of known ones, and ".fspecs" is too long.
  const std::pair<const char*, bool> cases[] = {
      {".fspec", true}, {".FSPEC", true}, {".Wavp", true}, {"fspec", false},
      {".fspe", false}, {".fspecs", false}, {".wav", false}, {"", false},
  };
  for (const auto& [ext, expected] : cases) {
    EXPECT_EQ(hasTemplateForExtension(&app, ext), expected) << ext;
    EXPECT_EQ(hasTemplateForExtension(ext), expected) << ext;
  }
  EXPECT_FALSE(hasTemplateForExtension(nullptr, ".fspec"));
}

}  // namespace
