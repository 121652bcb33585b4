/*
 * Exercises documents, views, templates and the application object, and above all what a load or
 * save leaves behind when it fails. NumberDoc is a small real document whose Serialize can be made
 * to fail through a hook or a flag; FakeView records the calls it receives and can act in the
 * middle of them. The fixture gives each test a folder and a scripted message service, so the
 * German messages are compared word for word. Disk faults are set up in objects with a scope of
 * their own, because they act on the whole process and must be over before the files are checked.
 */
#include "platform/Document.h"

#include "platform/Archive.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/SafeSave.h"
#include "platform/tests/AllDescriptorsInUse.h"
#include "platform/tests/FullDisk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fields are separated by line breaks, and the leading one makes the first field, the window
// title, empty. The document name "Wave" therefore has index 1 and the extension ".wavp" index 4.
const char* const kWaveDocString =
    "\nWave\nWave-Pool\nWave-Pool-Dateien (*.wavp)\n.wavp\nWavePoolDokument\nWave-Pool-Datei";

// A document of int32 values: a count, then the values.
class NumberDoc : public CDocument {
 public:
  // The flag is written from the destructor, so it must outlive the document. With null nothing is
  // reported.
  explicit NumberDoc(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~NumberDoc() override {
    if (m_destroyed) *m_destroyed = true;
  }
  void DeleteContents() override {
    values.clear();
    ++cleared;
  }
  void Serialize(CArchive& ar) override {
    // Noted before the hook and the flag, since both can leave this method by an exception.
    busyWhileSerializing = busy;
    // Runs before the first value is read or written, in both directions, so one hook can make a
    // load and a save fail alike, or look at the folder in the middle of a save.
    if (onSerialize) onSerialize();
    // Stands for a document that ended the operation itself; the open and the save then return
    // false without a message.
    if (abandon) throw CUserException();
    if (ar.IsStoring()) {
      ar << static_cast<int32_t>(values.size());
      for (int32_t v : values) ar << v;
    } else {
      int32_t n = 0;
      ar >> n;
      // Checked before the resize, so a damaged count cannot ask for gigabytes. The product is
      // formed in 64 bits: a count of 0x7FFFFFFF times 4 would not fit into 32. A negative count
      // is refused first because the cast would make it huge.
      if (n < 0 || static_cast<uint64_t>(n) * 4 > ar.bytesLeft())
        throw CArchiveException(CArchiveException::badFormat, "count");
      values.resize(n);
      for (int32_t& v : values) ar >> v;
    }
  }

  std::vector<int32_t> values;
  int cleared = 0;
  bool abandon = false;
  bool busyWhileSerializing = false;
  std::function<void()> onSerialize;
  // Static because the wait cursor hook knows no document; all documents of a test share it.
  static inline bool busy = false;

 private:
  bool* m_destroyed;
};

// The arguments of one OnUpdate call. The pointers are compared, not followed.
struct Update {
  CView* sender;
  LPARAM hint;
  void* object;
};

class FakeView : public CView {
 public:
  void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override {
    // Recorded before the hook runs, so a hook that changes the list of views still leaves a trace
    // of this call.
    updates.push_back({sender, hint, hintObject});
    if (onUpdate) onUpdate();
  }
  CNotifyTarget* getNotifyTarget() override { return &target; }
  void closeFrame() override {
    // Counted before the hook, which may destroy this view, as in the test of closing frames.
    // Nothing of the object may be used after the hook.
    ++closeRequests;
    if (onClose) onClose();
  }
  void titleChanged() override {
    // Without a document an empty title is recorded, so the call still leaves an entry.
    titles.push_back(GetDocument() ? GetDocument()->GetTitle() : "");
    if (onTitle) onTitle();
  }
  void stopBackgroundWork() override {
    ++stops;
    if (onStop) onStop();
  }

  std::vector<Update> updates;
  CQueueNotifyTarget target;
  int closeRequests = 0, stops = 0;
  std::vector<std::string> titles;
  std::function<void()> onUpdate, onClose, onTitle, onStop;
};

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(QS_TEST_OUT_DIR) /
          (std::string("DocumentTest") + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // ctest runs every test in its own process at once: one folder each.
    fs::remove_all(dir);
    // Starts from an empty folder, which several tests rely on when they compare its complete list
    // of names.
    fs::create_directories(dir);
    // The hook is the one link between the wait cursor and NumberDoc::busy; Serialize reads the
    // flag to see whether the cursor was on.
    setWaitCursorHook([](bool b) { NumberDoc::busy = b; });
  }
  // Takes the hook out again so that it does not stay set for the next test.
  void TearDown() override { setWaitCursorHook({}); }
  std::string file(const char* name) const { return (dir / name).string(); }
  static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, flushed and closed at the end of the statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  fs::path dir;
  ScriptedMessageService messages;
  // Declared after messages and therefore destroyed before it, so the service it refers to
  // outlives it.
  ScopedMessageService scopedMessages{messages};
};

TEST_F(DocumentTest, UpdatesReachEveryViewButTheSenderWithTheHint) {
  NumberDoc doc;
  // The document lives on the stack, and the views declared after it are destroyed first. Without
  // this line the last of them leaving would make the document delete itself.
  doc.m_bAutoDelete = false;
  FakeView a, b, c;
  doc.AddView(&a);
  doc.AddView(&b);
  doc.AddView(&c);
  int object = 0;
  doc.UpdateAllViews(&b, 79, &object);
  ASSERT_EQ(a.updates.size(), 1u);
  EXPECT_TRUE(b.updates.empty());
  ASSERT_EQ(c.updates.size(), 1u);
  EXPECT_EQ(a.updates[0].sender, &b);
  EXPECT_EQ(a.updates[0].hint, 79);
  EXPECT_EQ(a.updates[0].object, &object);

  // A view that the first update removes is not updated any more.
  a.onUpdate = [&] { doc.RemoveView(&c); };
  doc.UpdateAllViews(nullptr, 12);
  // b was the sender in the first round, so this is its first update. c keeps the one from the
  // first round, because a removed it before its turn came.
  EXPECT_EQ(b.updates.size(), 1u);
  EXPECT_EQ(c.updates.size(), 1u);
  EXPECT_EQ(c.GetDocument(), nullptr);
  EXPECT_EQ(doc.getViews(), (std::vector<CView*>{&a, &b}));
}

TEST_F(DocumentTest, AViewBelongsToOneDocumentAndLeavesItWhenDestroyed) {
  NumberDoc first, second;
  first.m_bAutoDelete = second.m_bAutoDelete = false;
  FakeView keep;
  first.AddView(&keep);
  {
    FakeView v;
    first.AddView(&v);
    // Adding the view to a second document takes it out of the first; the caller does not have to
    // remove it.
    second.AddView(&v);
    EXPECT_EQ(v.GetDocument(), &second);
    EXPECT_EQ(first.getViews(), std::vector<CView*>{&keep});
    EXPECT_EQ(second.getViews(), std::vector<CView*>{&v});
    first.RemoveView(&v);  // not its view: nothing happens
    EXPECT_EQ(v.GetDocument(), &second);
  }
  // The destructor of the view took it out of its document, so no dangling pointer stays in the
  // list.
  EXPECT_TRUE(second.getViews().empty());
  // A document that dies first leaves its views without document.
  FakeView orphan;
  {
    NumberDoc gone;
    // This document goes at the end of the block while its view lives on, the reverse of the usual
    // order.
    gone.AddView(&orphan);
  }
  EXPECT_EQ(orphan.GetDocument(), nullptr);
}

TEST_F(DocumentTest, TheLastViewLeavingClosesAndDeletesATemplatesDocument) {
  CMultiDocTemplate tmpl(kWaveDocString, [] { return std::make_unique<NumberDoc>(); });
  bool destroyed = false;
  // The template owns the document from here on. The raw pointer is good until the last view has
  // left.
  CDocument* doc = tmpl.AddDocument(std::make_unique<NumberDoc>(&destroyed));
  EXPECT_EQ(doc->getDocTemplate(), &tmpl);
  auto v1 = std::make_unique<FakeView>();
  auto v2 = std::make_unique<FakeView>();
  doc->AddView(v1.get());
  doc->AddView(v2.get());
  // One view remains, so the document has to stay.
  v1.reset();
  EXPECT_FALSE(destroyed);
  // The last view leaving deletes the document and takes it out of the template's list; doc must
  // not be used after this.
  v2.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(tmpl.getDocuments().empty());
}

TEST_F(DocumentTest, ClosingADocumentClosesTheFramesOfItsViews) {
  CMultiDocTemplate tmpl(kWaveDocString, [] { return std::make_unique<NumberDoc>(); });
  bool destroyed = false;
  auto* doc = static_cast<NumberDoc*>(tmpl.AddDocument(std::make_unique<NumberDoc>(&destroyed)));
  auto closing = std::make_unique<FakeView>();  // closes its frame at once
  FakeView staying;                             // ignores the request
  // The smart pointer is emptied by the hook during the close, so the view is added through a
  // plain pointer taken beforehand.
  FakeView* closingRaw = closing.get();
  closing->onClose = [&] { closing.reset(); };
  doc->AddView(closingRaw);
  doc->AddView(&staying);
  // The view that stays open stops its workers while the content is there.
  int clearedAtStop = -1;
  // The start value -1 tells a stop that never came from one that found the content not yet
  // cleared, which gives 0.
  staying.onStop = [&] { clearedAtStop = doc->cleared; };
  // Deletes the document, so what follows looks only at the views, the flag and the template.
  doc->OnCloseDocument();
  EXPECT_EQ(closing, nullptr);
  EXPECT_EQ(staying.closeRequests, 1);
  EXPECT_EQ(staying.stops, 1);
  EXPECT_EQ(clearedAtStop, 0);
  // The view ignored the request to close, yet it is detached, because its document is gone.
  EXPECT_EQ(staying.GetDocument(), nullptr);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(tmpl.getDocuments().empty());
}

TEST_F(DocumentTest, PathNameGivesTheTitleWithEitherSeparator) {
  NumberDoc doc;
  doc.SetPathName("/home/u/Musik/Lied 1.fspec");
  EXPECT_EQ(doc.GetPathName(), "/home/u/Musik/Lied 1.fspec");
  EXPECT_EQ(doc.GetTitle(), "Lied 1.fspec");
  // A path with backslashes is split as well, although the system running the test does not use
  // them as separators.
  doc.SetPathName("C:\\Daten\\Übung.wavp");
  EXPECT_EQ(doc.GetTitle(), "Übung.wavp");
}

TEST_F(DocumentTest, EveryViewShowsANewTitleEvenWhenOneLeavesOnTheWay) {
  NumberDoc doc;
  doc.m_bAutoDelete = false;
  FakeView a, b, c;
  for (FakeView* v : {&a, &b, &c}) doc.AddView(v);
  doc.SetTitle("Lied");
  doc.SetPathName("/home/u/Neu.fspec");
  // Both calls tell the views: SetTitle with the given text, SetPathName with the last part of the
  // path.
  for (FakeView* v : {&a, &b, &c}) EXPECT_EQ(v->titles, (std::vector<std::string>{"Lied", "Neu.fspec"}));
  a.onTitle = [&] { doc.RemoveView(&b); };
  doc.SetTitle("Weiter");
  // a removed b before its turn, so b keeps its two titles, while c behind it still gets the
  // third. The removal neither skips nor repeats a view.
  EXPECT_EQ(b.titles.size(), 2u);
  EXPECT_EQ(c.titles.back(), "Weiter");
}

TEST_F(DocumentTest, SavesAndOpensThroughSerializeUnderTheWaitCursor) {
  NumberDoc saved;
  saved.values = {7, -1, 1 << 20};
  saved.SetModifiedFlag();
  ASSERT_TRUE(saved.OnSaveDocument(file("n.wavp")));
  EXPECT_FALSE(saved.IsModified());
  EXPECT_TRUE(saved.busyWhileSerializing);
  EXPECT_FALSE(NumberDoc::busy);
  // Four bytes for the count and three values of four bytes each.
  EXPECT_EQ(fs::file_size(file("n.wavp")), 16u);

  NumberDoc loaded;
  // An old value that must be gone after the load, not stand in front of the loaded ones.
  loaded.values = {99};
  ASSERT_TRUE(loaded.OnOpenDocument(file("n.wavp")));
  EXPECT_EQ(loaded.values, saved.values);
  EXPECT_FALSE(loaded.IsModified());
  EXPECT_TRUE(loaded.busyWhileSerializing);
  EXPECT_EQ(loaded.GetPathName(), "");  // the caller's to set
  EXPECT_TRUE(messages.shown().empty());

  // An empty file opens as an empty document.
  writeBytes(file("empty.wavp"), {});
  // Reading a count from zero bytes would throw, so OnOpenDocument has to treat an empty file as a
  // case of its own.
  ASSERT_TRUE(loaded.OnOpenDocument(file("empty.wavp")));
  EXPECT_TRUE(loaded.values.empty());
}

TEST_F(DocumentTest, FailedOpensEmptyTheDocumentAndSayWhyUnlessTheDocumentDid) {
  const std::string err = "Fehler beim Laden der Datei '";
  // Claims three values, 12 bytes, with 4 bytes left, so NumberDoc itself refuses the count.
  writeBytes(file("trunc.wavp"), {3, 0, 0, 0, 1, 0, 0, 0});
  // The count 0x7FFFFFFF is positive and far beyond the two bytes behind it.
  writeBytes(file("garbage.wavp"), {0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
  // Cut inside the count, so the archive throws and not the document; the message is the same.
  writeBytes(file("short.wavp"), {3, 0});
  struct Case {
    std::string path;
    std::string message;  // "" none
    bool abandon;
  } cases[] = {
      {file("missing.wavp"), err + file("missing.wavp") + "': Kann Datei nicht öffnen.", false},
      {dir.string(), err + dir.string() + "': Kann Datei nicht öffnen.", false},
      {file("trunc.wavp"), err + file("trunc.wavp") + "': Unerwartetes Dateiformat.", false},
      {file("garbage.wavp"), err + file("garbage.wavp") + "': Unerwartetes Dateiformat.", false},
      {file("short.wavp"), err + file("short.wavp") + "': Unerwartetes Dateiformat.", false},
      {file("trunc.wavp"), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    messages.clear();
    NumberDoc doc;
    doc.values = {5};
    doc.abandon = c.abandon;
    EXPECT_FALSE(doc.OnOpenDocument(c.path));
    const auto shown = messages.shown();
    if (c.message.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, c.message);
      EXPECT_EQ(shown[0].style, unsigned(MB_ICONWARNING));
    }
    // The missing file and the folder fail at the opening, before there is anything to load. For
    // these two the test demands nothing of the old values.
    if (c.path != file("missing.wavp") && c.path != dir.string()) {
      EXPECT_TRUE(doc.values.empty());
    }
  }
  // The wait cursor must be off again even though the loads ended in exceptions.
  EXPECT_FALSE(NumberDoc::busy);
}

// What is not the file's fault is not called a damaged file, nor a failed
// write: memory that ran out, work the system would not start.
TEST_F(DocumentTest, ALoadOrSaveThatRunsOutOfMemorySaysSo) {
  NumberDoc saved;
  saved.values = {1, 2};
  // Two values make a file of 12 bytes, the size checked again after each failed save below.
  ASSERT_TRUE(saved.OnSaveDocument(file("n.wavp")));
  const std::string memory =
      "Es ist nicht genügend Arbeitsspeicher vorhanden. Bitte schließen Sie andere Dokumente oder Programme und "
      "versuchen Sie es erneut.";
  const std::string thread =
      "Das Programm konnte einen Arbeitsschritt nicht beginnen. Das System hat gerade keine Mittel dafür frei.";
  const struct {
    const char* what;
    // Thrown from inside Serialize, for the load and the save alike; the expected texts differ
    // because a save can add that the old file stays.
    std::function<void()> fail;
    std::string load, save;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, memory,
       "Es ist nicht genügend Arbeitsspeicher vorhanden. Die bisherige Datei bleibt erhalten."},
      {"length_error", [] { throw std::length_error("vector::reserve"); }, memory,
       "Es ist nicht genügend Arbeitsspeicher vorhanden. Die bisherige Datei bleibt erhalten."},
      {"system_error",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }, thread,
       thread + " Die bisherige Datei bleibt erhalten."},
      {"a failed write",
       [] { throw CArchiveException(CArchiveException::writeFailed, "Der Datenträger ist voll.", ENOSPC); },
       "Unerwartetes Dateiformat.", "Der Datenträger ist voll. Die bisherige Datei bleibt erhalten."},
      {"anything else", [] { throw std::runtime_error("x"); }, "Unerwartetes Dateiformat.",
       "Beim Speichern ist ein unerwarteter Fehler aufgetreten. Die bisherige Datei bleibt erhalten."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NumberDoc doc;
    // The same hook serves both calls. A failed write makes no sense while loading, so there it
    // counts as an unexpected format, while the save passes on the text of the exception.
    doc.onSerialize = c.fail;
    messages.clear();
    EXPECT_FALSE(doc.OnOpenDocument(file("n.wavp")));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Fehler beim Laden der Datei '" + file("n.wavp") + "': " + c.load);
    messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument(file("n.wavp")));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Fehler beim Speichern der Datei '" + file("n.wavp") + "': " + c.save);
    // The failure came before the new content took the place of the file.
    EXPECT_EQ(fs::file_size(file("n.wavp")), 12u);
  }
}

TEST_F(DocumentTest, FailedSavesSayWhyAndKeepTheModifiedFlag) {
  NumberDoc doc;
  doc.SetModifiedFlag();
  const std::string noFolder = file("nirgends/x.wavp");
  EXPECT_FALSE(doc.OnSaveDocument(noFolder));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Fehler beim Speichern der Datei '" + noFolder +
                "': Kann Datei nicht anlegen. Der Ordner ist nicht vorhanden.");
  EXPECT_TRUE(doc.IsModified());

  // A name longer than the folder allows: refused before anything is written.
  messages.clear();
  // 251 letters and the five of ".wavp" make 256 bytes, one more than the usual limit of 255 for a
  // file name.
  const std::string tooLong = file((std::string(251, 'x') + ".wavp").c_str());
  EXPECT_FALSE(doc.OnSaveDocument(tooLong));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Fehler beim Speichern der Datei '" + tooLong + "': Kann Datei nicht anlegen. Der Dateiname ist zu lang.");
  // Neither of the two refused saves left anything behind, not even a temporary file.
  EXPECT_TRUE(fs::is_empty(dir));

  // No file descriptor left for the temporary file: the system's reason.
  messages.clear();
  {
    // In a block of its own: the descriptors must be free again before the test goes on to save
    // files.
    AllDescriptorsInUse taken;
    // Without this check the save could fail, or succeed, for a reason that has nothing to do with
    // the limit.
    ASSERT_TRUE(taken.ready());
    EXPECT_FALSE(doc.OnSaveDocument(file("x.wavp")));
  }
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Fehler beim Speichern der Datei '" + file("x.wavp") +
                                          "': Kann Datei nicht anlegen. Es sind zu viele Dateien geöffnet.");
  EXPECT_FALSE(fs::exists(file("x.wavp")));

  messages.clear();
  // The document ends the save itself, so no message is shown, but the changes still count as
  // unsaved.
  doc.abandon = true;
  EXPECT_FALSE(doc.OnSaveDocument(file("x.wavp")));
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_TRUE(doc.IsModified());

  // A failed save leaves the file that was there as it was, and no other.
  doc.abandon = false;
  doc.values = {1, 2, 3};
  ASSERT_TRUE(doc.OnSaveDocument(file("kept.wavp")));
  const auto before = fs::file_size(file("kept.wavp"));
  // Would give 24 bytes instead of 16, so the size alone shows whether the old file was touched.
  doc.values = {4, 5, 6, 7, 8};
  doc.abandon = true;
  EXPECT_FALSE(doc.OnSaveDocument(file("kept.wavp")));
  EXPECT_EQ(fs::file_size(file("kept.wavp")), before);
  for (const auto& e : fs::directory_iterator(fs::path(file("kept.wavp")).parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Keeps the read, write and execute bits. status() follows links, so a link gives the mode of the
// file it names.
fs::perms modeOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A disk that cannot keep a file's data (losing the file), or the name of a
// file in its folder (losing the folder): flushes of the other kind work.
template <bool losingFolders>
int diskLosing(int fd) {
  struct stat st;
  // Passes the call on to the real fsync when the kind of descriptor is not the one to lose.
  // diskLosing<true> fails for folders and works for files, diskLosing<false> the other way round.
  // As a template it yields two plain functions, which fit the function pointer and can be
  // compared later.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) != losingFolders) return ::fsync(fd);
  errno = EIO;
  return -1;
}

// Replaces the function the save uses to flush to the disk and puts the previous one back at the
// end of the scope. The replacement holds for the whole process. Copies are ruled out because a
// second destructor would restore the old function once more.
class ScopedDiskSync {
 public:
  explicit ScopedDiskSync(DiskSyncCall sync) : m_before(replaceDiskSync(sync)) {}
  ~ScopedDiskSync() { replaceDiskSync(m_before); }
  ScopedDiskSync(const ScopedDiskSync&) = delete;
  ScopedDiskSync& operator=(const ScopedDiskSync&) = delete;

 private:
  DiskSyncCall m_before;
};

// A save whose flush to the disk fails says that, and what became of the
// file: before the rename the old one stays, after it the new one is there
// but its name may not be.
TEST_F(DocumentTest, ASaveTheDiskCannotKeepSaysSoAndWhatBecameOfTheFile) {
  const struct {
    const char* what;
    DiskSyncCall sync;
    bool existing;
    const char* cause;
  } cases[] = {
      {"the data, over a file", diskLosing<false>, true,
       "Die Daten konnten nicht auf den Datenträger geschrieben werden. Der Datenträger meldet einen "
       "Ein-/Ausgabefehler. Die bisherige Datei bleibt erhalten."},
      {"the data of a new file", diskLosing<false>, false,
       "Die Daten konnten nicht auf den Datenträger geschrieben werden. Der Datenträger meldet einen "
       "Ein-/Ausgabefehler."},
      {"the name, over a file", diskLosing<true>, true,
       "Die Datei ist ersetzt, ihr Eintrag im Ordner konnte aber nicht auf den Datenträger geschrieben werden. "
       "Nach einem Stromausfall kann dort wieder die bisherige Datei stehen."},
      {"the name of a new file", diskLosing<true>, false,
       "Die Datei ist angelegt, ihr Eintrag im Ordner konnte aber nicht auf den Datenträger geschrieben werden. "
       "Nach einem Stromausfall kann sie fehlen."},
  };
  // A valid file of one value, 9, so an untouched old file is easy to tell from the new one with 4
  // and 5.
  const std::vector<uint8_t> old = {1, 0, 0, 0, 9, 0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = file("lied.wavp");
    // The cases share one path, so what the previous case left is removed first.
    fs::remove(path);
    if (c.existing) writeBytes(path, old);
    NumberDoc doc;
    doc.values = {4, 5};
    doc.SetModifiedFlag();
    messages.clear();
    {
      // Ends before the file is read back and the folder is listed.
      const ScopedDiskSync disk(c.sync);
      EXPECT_FALSE(doc.OnSaveDocument(path));
    }
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Fehler beim Speichern der Datei '" + path + "': " + c.cause);
    // Stays set even where the new file is already in place, since its name may not last.
    EXPECT_TRUE(doc.IsModified());
    // The data are flushed before the rename and the folder after it. A folder that cannot be
    // flushed therefore means the new file already has its name.
    const bool renamed = c.sync == diskLosing<true>;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // No temporary file may remain. A failed flush of the data leaves the old file, or an empty
    // folder if there was none.
    EXPECT_EQ(names, renamed || c.existing ? std::vector<std::string>{"lied.wavp"} : std::vector<std::string>{});
    if (renamed) {
      NumberDoc reread;
      ASSERT_TRUE(reread.OnOpenDocument(path));
      EXPECT_EQ(reread.values, doc.values);
    } else if (c.existing) {
      EXPECT_EQ(bytesOf(path), old);
    }
  }
}

// The system's limit of the size of the files this process writes, with
// its signal ignored: a write beyond it fails (EFBIG) as the system fails it.
class ScopedFileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, because its default action would end the
  // process at the first write that is too long.
  explicit ScopedFileSizeLimit(rlim_t bytes) : m_signal(std::signal(SIGXFSZ, SIG_IGN)) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_before), 0);
    // The soft limit may not exceed the hard one, and the hard one is left alone so that the
    // destructor can raise the soft limit again.
    const rlimit limit{std::min(bytes, m_before.rlim_max), m_before.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    // Restored after the limit, so no write can meet the lowered limit with the default action in
    // force.
    std::signal(SIGXFSZ, m_signal);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit m_before{};
  void (*m_signal)(int);
};

// A save onto a full disk names it, and says that the file that was there
// stays as it was: the system's full disk (a device, written in place), a
// disk full from the start or in the middle of the file, and a file the
// system does not let grow that far.
TEST_F(DocumentTest, ASaveOntoAFullDiskSaysSoAndKeepsTheFileThatWasThere) {
  const std::string full = "Der Datenträger ist voll.", kept = " Die bisherige Datei bleibt erhalten.";
  const std::vector<uint8_t> old = {1, 0, 0, 0, 9, 0, 0, 0};
  const struct {
    const char* what;
    bool existing;
    std::optional<uint64_t> freeBytes;  // none: the file size limit instead
    std::string cause;
  } cases[] = {
      {"full from the start, over a file", true, 0, full + kept},
      {"full in the middle, over a file", true, 4000, full + kept},
      {"full, a new file", false, 100, full},
      {"a file larger than the system allows", true, std::nullopt,
       "Die Datei wird größer, als der Datenträger oder das System erlaubt." + kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = file("lied.wavp");
    fs::remove(path);
    if (c.existing) writeBytes(path, old);
    NumberDoc doc;
    // 400004 bytes in all, beyond the free space of each case and beyond the limit of 65536.
    doc.values.assign(100000, 1);  // more than the stream's buffer
    doc.SetModifiedFlag();
    messages.clear();
    {
      // One of the two is created per case. Both end with the block, so the checks below see a
      // normal disk again.
      std::optional<ScopedFullDisk> disk;
      std::optional<ScopedFileSizeLimit> limit;
      if (c.freeBytes) disk.emplace(*c.freeBytes);
      else limit.emplace(64 * 1024);
      EXPECT_FALSE(doc.OnSaveDocument(path));
    }
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Fehler beim Speichern der Datei '" + path + "': " + c.cause);
    EXPECT_TRUE(doc.IsModified());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, c.existing ? std::vector<std::string>{"lied.wavp"} : std::vector<std::string>{});
    if (c.existing) {
      // Compared byte by byte, since an old file that was cut or partly overwritten would also
      // still exist under its name.
      EXPECT_EQ(bytesOf(path), old);
    }
  }
  if (fs::exists("/dev/full")) {
    NumberDoc doc;
    doc.values.assign(100000, 1);
    messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument("/dev/full"));
    ASSERT_EQ(messages.shown().size(), 1u);
    // A device is written in place and not replaced, so the message does not promise that an
    // earlier file was kept.
    EXPECT_EQ(messages.shown()[0].text, "Fehler beim Speichern der Datei '/dev/full': " + full);
  }
}

// Looks for ".tmp" anywhere in the name, so it finds temporary files whatever number they carry.
std::vector<std::string> tempNamesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".tmp") != std::string::npos) out.push_back(e.path().filename());
  return out;
}

// Root passes every permission check, so the refusal must not rest on the
// open failing: the test means the same for root and for a user.
TEST_F(DocumentTest, SaveKeepsTheModeOfTheFileItReplacesAndRefusesAReadOnlyOne) {
  const std::vector<uint8_t> old = {1, 0, 0, 0, 9, 0, 0, 0};
  const struct {
    fs::perms mode;
    // The write permission of the owner decides: 0464 is refused although the group may write,
    // while 0664 is accepted.
    bool refused;
  } cases[] = {
      {fs::perms(0644), false}, {fs::perms(0600), false}, {fs::perms(0640), false},
      {fs::perms(0664), false}, {fs::perms(0444), true},  {fs::perms(0400), true},
      {fs::perms(0464), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const std::string path = file("modes.wavp");
    fs::remove(path);
    writeBytes(path, old);
    fs::permissions(path, c.mode);
    messages.clear();
    NumberDoc doc;
    doc.values = {1, 2, 3};
    doc.SetModifiedFlag();
    // Keeps this value if the hook does not find exactly one temporary file. It has the group and
    // other bits set, so the check below then fails instead of passing unnoticed.
    fs::perms whileWritten = fs::perms::unknown;
    // Runs from inside Serialize, the moment at which the temporary file exists and is being
    // filled.
    doc.onSerialize = [&] {
      const auto temps = tempNamesIn(dir);
      if (temps.size() == 1) whileWritten = modeOf((dir / temps[0]).string());
    };
    EXPECT_EQ(doc.OnSaveDocument(path), !c.refused);
    // Holds for both outcomes: a refused file is not touched, and a replaced one gets the mode of
    // the old.
    EXPECT_EQ(modeOf(path), c.mode);
    EXPECT_TRUE(tempNamesIn(dir).empty());
    if (c.refused) {
      ASSERT_EQ(messages.shown().size(), 1u);
      EXPECT_EQ(messages.shown()[0].text,
                "Fehler beim Speichern der Datei '" + path + "': Kann Datei nicht anlegen.");
      EXPECT_EQ(bytesOf(path), old);
      EXPECT_TRUE(doc.IsModified());
    } else {
      EXPECT_TRUE(messages.shown().empty());
      EXPECT_EQ(bytesOf(path).size(), 16u);
      EXPECT_FALSE(doc.IsModified());
      // Nobody else may read a private file while it is written.
      EXPECT_EQ(whileWritten & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
    fs::permissions(path, fs::perms(0644));
  }

  // A new file gets the user's usual mode; a link stays a link and the file
  // it names keeps its mode.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  NumberDoc doc;
  ASSERT_TRUE(doc.OnSaveDocument(file("new.wavp")));
  // With a mask of 022 this is 0644. The narrow mode the file has while it is written must not
  // stay.
  EXPECT_EQ(modeOf(file("new.wavp")), fs::perms(0666 & ~mask));
  writeBytes(file("real.wavp"), old);
  fs::permissions(file("real.wavp"), fs::perms(0600));
  // The link target is relative to the folder of the link, not to the working directory of the
  // test.
  fs::create_symlink("real.wavp", file("link.wavp"));
  ASSERT_TRUE(doc.OnSaveDocument(file("link.wavp")));
  EXPECT_TRUE(fs::is_symlink(file("link.wavp")));
  EXPECT_EQ(modeOf(file("real.wavp")), fs::perms(0600));
  // The document is empty, so the file is just a count of four bytes. The old one had eight, which
  // shows that the save went through the link to the real file.
  EXPECT_EQ(bytesOf(file("real.wavp")).size(), 4u);
  fs::permissions(file("real.wavp"), fs::perms(0400));
  // The write permission of the file behind the link counts, not that of the link.
  EXPECT_FALSE(doc.OnSaveDocument(file("link.wavp")));
  EXPECT_EQ(bytesOf(file("real.wavp")).size(), 4u);
}

TEST_F(DocumentTest, SaveWritesNoBytesThroughALinkAtTheTemporaryName) {
  const std::string path = file("lied.wavp");
  // Temporary names consist of this start, the process number and a running number. The test
  // occupies the numbers 0 and 1, so the save must go on to another one.
  const std::string temp = file(".qs-save-") + std::to_string(::getpid()) + "-";
  writeBytes(file("victim"), {7, 7});
  // Opening this name for writing through the link would create "nowhere", which is checked below.
  fs::create_symlink(file("nowhere"), temp + "0.tmp");  // dangling
  fs::create_symlink(file("victim"), temp + "1.tmp");
  NumberDoc doc;
  doc.values = {4, 5};
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(fs::exists(file("nowhere")));
  EXPECT_EQ(bytesOf(file("victim")), (std::vector<uint8_t>{7, 7}));
  // The links are neither followed nor removed; they do not belong to the save.
  EXPECT_TRUE(fs::is_symlink(temp + "0.tmp"));
  EXPECT_TRUE(fs::is_symlink(temp + "1.tmp"));
  NumberDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path));
  EXPECT_EQ(back.values, doc.values);
}

TEST_F(DocumentTest, TheNextSaveRemovesWhatAKilledSaveOfThatFileLeft) {
  const std::string path = file("lied.wavp");
  const std::vector<uint8_t> junk(4096, 0xAB);
  // A leftover is the full name of the saved file, then ".tmp", then digits to the end.
  for (const char* leftover : {"lied.wavp.tmp0", "lied.wavp.tmp17"}) writeBytes(file(leftover), junk);
  // Not ours, or not of this file: kept.
  const char* foreign[] = {"lied.wavp.tmp", "lied.wavp.tmpx", "lied.wavp.tmp3.bak", "other.wavp.tmp0",
                           "xlied.wavp.tmp2", "lied.wavp"};
  for (const char* name : foreign) writeBytes(file(name), junk);
  // The name fits the pattern, but it is a folder; the link below fits too. Neither may be
  // removed, since the clean-up is limited to regular files.
  fs::create_directory(file("lied.wavp.tmp4"));
  fs::create_symlink(file("other.wavp.tmp0"), path + ".tmp5");
  NumberDoc doc;
  doc.values = {1};
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(fs::exists(path + ".tmp0"));
  EXPECT_FALSE(fs::exists(path + ".tmp17"));
  for (const char* name : foreign) EXPECT_TRUE(fs::exists(file(name))) << name;
  EXPECT_TRUE(fs::is_directory(file("lied.wavp.tmp4")));
  EXPECT_TRUE(fs::is_symlink(path + ".tmp5"));
  // The file the link points to must keep its content too, not just its name.
  EXPECT_EQ(bytesOf(file("other.wavp.tmp0")), junk);
  // A count and one value: the 4096 bytes that stood under this name were replaced as a whole.
  EXPECT_EQ(bytesOf(path).size(), 8u);
}

TEST_F(DocumentTest, DocStringFieldsOfTheTemplate) {
  CMultiDocTemplate tmpl(kWaveDocString, {});
  std::string s;
  const std::pair<CDocTemplate::DocStringIndex, const char*> fields[] = {
      {CDocTemplate::windowTitle, ""},
      {CDocTemplate::docName, "Wave"},
      {CDocTemplate::fileNewName, "Wave-Pool"},
      {CDocTemplate::filterName, "Wave-Pool-Dateien (*.wavp)"},
      {CDocTemplate::filterExt, ".wavp"},
      {CDocTemplate::regFileTypeId, "WavePoolDokument"},
      {CDocTemplate::regFileTypeName, "Wave-Pool-Datei"},
  };
  for (const auto& [index, text] : fields) {
    // True for the window title as well: a field that is present but empty is not a missing one.
    EXPECT_TRUE(tmpl.GetDocString(s, index));
    EXPECT_EQ(s, text);
  }
  CMultiDocTemplate shortOne("\nSpektrum", {});
  // This string ends after the second field. A missing field gives false and empties the text,
  // which still held the last field of the loop above.
  EXPECT_FALSE(shortOne.GetDocString(s, CDocTemplate::filterExt));
  EXPECT_EQ(s, "");
  EXPECT_EQ(shortOne.getFilterExt(), "");
  EXPECT_EQ(tmpl.getFilterExt(), ".wavp");
  EXPECT_EQ(tmpl.getFilterName(), "Wave-Pool-Dateien (*.wavp)");
}

// A template whose frames are fake views kept by the test.
struct TemplateFixture {
  // Declared before tmpl, so the views still exist while the template is destroyed. The frame
  // function below holds the address of this object, so a fixture must not be copied or moved.
  std::vector<std::unique_ptr<FakeView>> frames;
  std::vector<bool> visible;
  bool frameFails = false;
  bool newFails = false;
  CMultiDocTemplate tmpl{kWaveDocString,
                         []() -> std::unique_ptr<CDocument> {
                           return std::make_unique<NumberDoc>();
                         },
                         [this](CDocument* doc, bool makeVisible) {
                           frames.push_back(std::make_unique<FakeView>());
                           doc->AddView(frames.back().get());
                           visible.push_back(makeVisible);
                           if (frameFails) frames.pop_back();  // destroyed again
                           return !frameFails;
                         }};
};

// Fails at the first step of a new document, before a frame is made for it.
class FailingNewDoc : public NumberDoc {
  bool OnNewDocument() override { return false; }
};

TEST_F(DocumentTest, TemplateOpensNewDocumentsWithNumberedTitlesAndAFrame) {
  TemplateFixture f;
  CDocument* a = f.tmpl.OpenDocumentFile("");
  CDocument* b = f.tmpl.OpenDocumentFile("", false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetTitle(), "Wave1");
  EXPECT_EQ(b->GetTitle(), "Wave2");
  EXPECT_EQ(f.tmpl.getDocuments(), (std::vector<CDocument*>{a, b}));
  // The flag reaches the frame function unchanged and is true when the caller leaves it out.
  EXPECT_EQ(f.visible, (std::vector<bool>{true, false}));
  EXPECT_EQ(a->getViews(), std::vector<CView*>{f.frames[0].get()});

  CMultiDocTemplate unnamed("", [] { return std::make_unique<NumberDoc>(); },
                            [](CDocument*, bool) { return true; });
  // Without a document name there is nothing to number, so the fixed title is used.
  EXPECT_EQ(unnamed.OpenDocumentFile("")->GetTitle(), "Unbenannt");

  // A failed new document is not counted.
  CMultiDocTemplate failing(kWaveDocString, [] { return std::make_unique<FailingNewDoc>(); },
                            [](CDocument*, bool) { return true; });
  EXPECT_EQ(failing.OpenDocumentFile(""), nullptr);
  EXPECT_TRUE(failing.getDocuments().empty());
}

TEST_F(DocumentTest, TemplateOpensFilesAndDropsDocumentsThatFail) {
  NumberDoc source;
  source.values = {1, 2};
  ASSERT_TRUE(source.OnSaveDocument(file("a.wavp")));

  TemplateFixture f;
  auto* doc = static_cast<NumberDoc*>(f.tmpl.OpenDocumentFile(file("a.wavp")));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->values, source.values);
  EXPECT_EQ(doc->GetPathName(), file("a.wavp"));
  EXPECT_EQ(doc->GetTitle(), "a.wavp");
  EXPECT_EQ(f.frames.size(), 1u);

  // The file is loaded before a frame is made, which is why the number of frames stays the same.
  EXPECT_EQ(f.tmpl.OpenDocumentFile(file("none.wavp")), nullptr);
  EXPECT_EQ(f.frames.size(), 1u);  // no window for a file that did not open
  EXPECT_EQ(f.tmpl.getDocuments().size(), 1u);

  f.frameFails = true;
  EXPECT_EQ(f.tmpl.OpenDocumentFile(file("a.wavp")), nullptr);
  // The failed documents are gone from the list, and the one that opened first is still the same
  // object.
  EXPECT_EQ(f.tmpl.getDocuments(), std::vector<CDocument*>{doc});
}

// A frame that fails by throwing (memory running out) takes its document
// back as a refused one does: none stays without a window. A further frame
// of an open document that throws leaves the document closing with its
// last window.
TEST_F(DocumentTest, AFrameThatThrowsLeavesNoDocumentBehind) {
  // Lends just its list of frames here; the template under test is a separate one whose frame
  // function can throw.
  TemplateFixture f;
  bool frameThrows = true;
  CMultiDocTemplate tmpl{kWaveDocString, [] { return std::make_unique<NumberDoc>(); },
                         [&](CDocument* doc, bool) {
                           f.frames.push_back(std::make_unique<FakeView>());
                           doc->AddView(f.frames.back().get());
                           if (frameThrows) throw std::bad_alloc();
                           return true;
                         }};
  EXPECT_THROW(tmpl.OpenDocumentFile(""), std::bad_alloc);
  // The view of the failed frame still sits in the list. Its document must have let go of it, or
  // destroying the view later would reach into a deleted document.
  EXPECT_TRUE(tmpl.getDocuments().empty());

  frameThrows = false;
  CDocument* doc = tmpl.OpenDocumentFile("");
  ASSERT_NE(doc, nullptr);
  frameThrows = true;
  EXPECT_THROW(tmpl.CreateNewFrame(doc, true), std::bad_alloc);
  // If the failed frame left this off, the document would outlive its last window with nobody to
  // close it.
  EXPECT_TRUE(doc->m_bAutoDelete);
  // Destroys the views of both frames of the document. The last one to leave closes it, and the
  // template's list becomes empty.
  f.frames.clear();
  EXPECT_TRUE(tmpl.getDocuments().empty());
}

TEST_F(DocumentTest, TheApplicationHoldsTemplatesAndTheirDocuments) {
  EXPECT_EQ(AfxGetApp(), nullptr);
  FakeView orphan;
  {
    CWinApp app("quintor sonolab");
    EXPECT_EQ(AfxGetApp(), &app);
    CDocTemplate* wave = app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        kWaveDocString, [] { return std::make_unique<NumberDoc>(); }));
    CDocTemplate* spectrum = app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        "\nSpektrum\nSpektrum\nSpektrum-Dateien (*.fspec)\n.fspec",
        [] { return std::make_unique<NumberDoc>(); }));
    EXPECT_EQ(app.getDocTemplates(), (std::vector<CDocTemplate*>{wave, spectrum}));
    {
      // A second application takes over as the current one and hands back to the first when it
      // ends.
      CWinApp inner;
      EXPECT_EQ(AfxGetApp(), &inner);
    }
    EXPECT_EQ(AfxGetApp(), &app);
    // The view is declared outside the block, so it outlives the application, the template and the
    // document.
    spectrum->CreateNewDocument()->AddView(&orphan);
    // Checks the order from inside the call: when the work is stopped, the view must still have
    // its document.
    orphan.onStop = [&orphan] { EXPECT_NE(orphan.GetDocument(), nullptr); };
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  // Its work stopped before its document went.
  EXPECT_EQ(orphan.stops, 1);
  EXPECT_EQ(orphan.GetDocument(), nullptr);
}

TEST_F(DocumentTest, PromptForADocumentFileOffersItsTemplatesFilters) {
  CWinApp app;
  CDocTemplate* wave = app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      kWaveDocString, [] { return std::make_unique<NumberDoc>(); }));
  app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
      "\nSpektrum\nSpektrum\nSpektrum-Dateien (*.fspec)\n.fspec", nullptr));
  ScriptedFileDialogService dialogs;
  ScopedFileDialogService scoped(dialogs);

  std::string name = "Lied.wavp";
  dialogs.answer("/tmp/Anders.wavp");
  // With a template given, the dialog offers its filter and the one for all files, and not those
  // of the other templates.
  EXPECT_TRUE(DoPromptFileName(name, "Speichern unter", OFN_PATHMUSTEXIST, false, wave));
  EXPECT_EQ(name, "/tmp/Anders.wavp");
  dialogs.answerCancel();
  // Without a template the filters of all templates are offered, in the order they were added. A
  // cancelled dialog leaves the name as it was.
  EXPECT_FALSE(DoPromptFileName(name, "Öffnen", OFN_FILEMUSTEXIST, true, nullptr));
  EXPECT_EQ(name, "/tmp/Anders.wavp");

  const auto r = dialogs.requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].openFileDialog);
  EXPECT_EQ(r[0].title, "Speichern unter");
  EXPECT_EQ(r[0].fileName, "Lied.wavp");
  // The prompt before overwriting is added by DoPromptFileName for a save; the caller passed just
  // the first flag.
  EXPECT_EQ(r[0].flags, unsigned(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
  EXPECT_EQ(r[0].filter, "Wave-Pool-Dateien (*.wavp)|*.wavp|Alle Dateien (*.*)|*.*||");
  // Without the leading dot that the template's field carries.
  EXPECT_EQ(r[0].defaultExt, "wavp");
  EXPECT_TRUE(r[1].openFileDialog);
  EXPECT_EQ(r[1].filter,
            "Wave-Pool-Dateien (*.wavp)|*.wavp|Spektrum-Dateien (*.fspec)|*.fspec|"
            "Alle Dateien (*.*)|*.*||");

  // Without a service nobody can be asked.
  setFileDialogService(nullptr);
  EXPECT_FALSE(DoPromptFileName(name, "", 0, false, wave));
  // Put back so that the end of the test finds the service that scoped had installed.
  setFileDialogService(&dialogs);
}

TEST(FileDialogServiceTest, FilterStringsSplitIntoNamesAndPatterns) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parseFileFilter("A (*.a)|*.a|Alle (*.b;*.c)|*.b;*.c||"),
            (Entries{{"A (*.a)", "*.a"}, {"Alle (*.b;*.c)", "*.b;*.c"}}));
  // The closing bars may be missing; a complete pair still counts.
  EXPECT_EQ(parseFileFilter("A|*.a"), (Entries{{"A", "*.a"}}));
  // An empty name ends the list, so what follows the double bar is ignored.
  EXPECT_EQ(parseFileFilter("A|*.a||B|*.b|"), (Entries{{"A", "*.a"}}));
  // Here the pattern is the empty part. It ends the list before A is complete, so no entry
  // results.
  EXPECT_EQ(parseFileFilter("A||B|*.b|"), Entries{});
  EXPECT_EQ(parseFileFilter("|"), Entries{});
  EXPECT_EQ(parseFileFilter("nur ein Name"), Entries{});
}

TEST(FileDialogServiceTest, ScriptedAnswersKeepTheRequestsFilterUnlessGiven) {
  ScriptedFileDialogService s;
  FileDialogRequest req;
  req.filterIndex = 3;
  s.answer("a");
  s.answer("b", 2);
  // The answer "a" came without a filter, so the 3 of the request is kept; "b" brings its own 2.
  EXPECT_EQ(s.promptFileName(req)->filterIndex, 3);
  EXPECT_EQ(s.promptFileName(req)->filterIndex, 2);
  EXPECT_FALSE(s.promptFileName(req).has_value());  // queue empty: cancel
  // The cancelled request is recorded as well.
  EXPECT_EQ(s.requests().size(), 3u);
}

}  // namespace
