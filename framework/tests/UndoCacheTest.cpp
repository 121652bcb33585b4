#include "framework/UndoCache.h"

#include "platform/Archive.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "platform/tests/AllDescriptorsInUse.h"
#include "testsupport/AllocFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A step that writes `bytes` bytes of its tag and logs what happens to it.
struct Log {
  std::vector<std::string> events;
  int destroyed = 0;
};

class TestStep : public CUndoStep {
 public:
  TestStep(const void* doc, std::string tag, Log& log, int sizeKB, int bytes)
      : CUndoStep(doc, tag), m_tag(std::move(tag)), m_log(log), m_sizeKB(sizeKB), m_bytes(bytes) {}
  ~TestStep() override { ++m_log.destroyed; }

  void store(CArchive& ar) override {
    for (int i = 0; i < m_bytes; ++i) {
      if (i == throwAt) throw CArchiveException(CArchiveException::writeFailed, "disk full");
      ar << static_cast<uint8_t>(m_tag[i % m_tag.size()]);
    }
    if (!patchFirst) return;
    // Back to the start, as a step that fills in a count afterwards.
    ar.GetFile().seek(0);
    ar << static_cast<uint8_t>(m_tag[0]);
    ar.GetFile().seek(static_cast<uint64_t>(m_bytes));
  }
  int getSizeKB() override { return m_sizeKB; }
  void read(CArchive& ar) override {
    m_log.events.push_back("read " + m_tag);
    if (throwOnRestore) throw CArchiveException(CArchiveException::endOfFile, "truncated");
    if (sizeFromData) std::vector<uint8_t>().resize(std::vector<uint8_t>().max_size() + 1);
    std::string got(static_cast<size_t>(m_bytes), '\0');
    ar.readExact(got.data(), got.size());
    if (outOfMemory > 0) {
      --outOfMemory;
      throw std::bad_alloc();
    }
    m_good = got[0] == m_tag[0];
  }
  void announce() override {
    if (announceOutOfMemory <= 0) return;
    --announceOutOfMemory;
    m_log.events.push_back("no news of " + m_tag);
    throw std::bad_alloc();
  }
  void apply() override {
    m_log.events.push_back("restore " + m_tag + (m_good ? "" : " (bad data)"));
    if (applyOutOfMemory) throw std::bad_alloc();
  }
  void notify(int code, int value) override {
    m_log.events.push_back("notify " + m_tag + " " + std::to_string(code) + " " + std::to_string(value));
  }

  int throwAt = -1;
  bool throwOnRestore = false;
  // A size read from damaged data that no vector takes.
  bool sizeFromData = false;
  // Reads that run out of memory after reading it all.
  int outOfMemory = 0;
  // The views' news of the change, and what follows the change, without
  // memory.
  int announceOutOfMemory = 0;
  bool applyOutOfMemory = false;
  bool patchFirst = false;

 private:
  bool m_good = false;
  std::string m_tag;
  Log& m_log;
  int m_sizeKB;
  int m_bytes;
};

class UndoCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::path(QS_TEST_OUT_DIR) / ("undo-" + std::string(::testing::UnitTest::GetInstance()
                                                                       ->current_test_info()
                                                                       ->name()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }

  // A 1 KB step (its data exactly 1024 bytes).
  TestStep* step(const void* doc, const std::string& tag, int kb = 1) {
    return new TestStep(doc, tag, m_log, kb, kb * 1024);
  }
  std::set<std::string> undoFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_folder)) names.insert(e.path().filename().string());
    return names;
  }
  std::string folder() const { return m_folder.string(); }

  fs::path m_folder;
  Log m_log;
  int m_docA = 0, m_docB = 0;
};

TEST_F(UndoCacheTest, UndoRestoresNewestFirstAndNotifiesOldestFirst) {
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  EXPECT_FALSE(cache.canUndo(&m_docA));
  EXPECT_EQ(cache.getUndoText(&m_docA), "");
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "Töne vereinen")));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "Zweiter")));
  EXPECT_EQ(cache.getUndoText(&m_docA), "Zweiter");

  cache.notifySteps(&m_docA, 1, 0);
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"notify Töne vereinen 1 0", "notify Zweiter 1 0"}));
  m_log.events.clear();

  EXPECT_TRUE(cache.undo(&m_docA));
  EXPECT_TRUE(cache.undo(&m_docA));
  EXPECT_FALSE(cache.undo(&m_docA));
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"read Zweiter", "restore Zweiter", "read Töne vereinen",
                                                    "restore Töne vereinen"}));
  EXPECT_EQ(m_log.destroyed, 2);
  EXPECT_FALSE(cache.canUndo(&m_docA));
}

TEST_F(UndoCacheTest, UnregisteredDocumentAndNullStep) {
  CUndoCache cache;
  EXPECT_EQ(cache.getUndoText(&m_docA), "");
  EXPECT_FALSE(cache.canUndo(&m_docA));
  EXPECT_FALSE(cache.pushStep(nullptr));
  EXPECT_FALSE(cache.pushStep(step(&m_docA, "x")));
  EXPECT_EQ(m_log.destroyed, 1);
  cache.unregisterDoc(&m_docA);  // unknown: ignored
}

TEST_F(UndoCacheTest, RegisteringAgainKeepsTheStack) {
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
  cache.registerDoc(&m_docA, true);
  EXPECT_EQ(cache.getStepCount(&m_docA), 1);
  EXPECT_FALSE(cache.getEntry(&m_docA, 0)->memFile == nullptr);  // still memory mode
  cache.unregisterDoc(&m_docA);
  EXPECT_EQ(m_log.destroyed, 1);
}

TEST_F(UndoCacheTest, EvictionTakesTheDocumentWithMostStepsFirstRegisteredOnTie) {
  CUndoCache cache;
  ASSERT_TRUE(cache.configure(6, -1, ""));
  cache.registerDoc(&m_docA, false);
  cache.registerDoc(&m_docB, false);
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a1")));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a2")));
  for (const char* t : {"b1", "b2", "b3", "b4"}) ASSERT_TRUE(cache.pushStep(step(&m_docB, t)));
  EXPECT_EQ(cache.getTotalKB(false), 6);

  // Full: B (4 steps) loses its oldest until it has no more steps than A.
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a3", 2)));
  EXPECT_EQ(cache.getStepCount(&m_docA), 3);
  EXPECT_EQ(cache.getStepCount(&m_docB), 2);
  EXPECT_EQ(cache.getEntry(&m_docB, 0)->step->getDescription(), "b3");

  // A has more steps now (3 against 2): A's oldest goes.
  ASSERT_TRUE(cache.pushStep(step(&m_docB, "b5")));
  EXPECT_EQ(cache.getEntry(&m_docA, 0)->step->getDescription(), "a2");

  // A tie: the first registered document loses.
  cache.clearDoc(&m_docA);
  cache.clearDoc(&m_docB);
  for (const char* t : {"a1", "a2", "a3"}) ASSERT_TRUE(cache.pushStep(step(&m_docA, t)));
  for (const char* t : {"b1", "b2", "b3"}) ASSERT_TRUE(cache.pushStep(step(&m_docB, t)));
  ASSERT_TRUE(cache.pushStep(step(&m_docB, "b4")));
  EXPECT_EQ(cache.getStepCount(&m_docA), 2);
  EXPECT_EQ(cache.getEntry(&m_docA, 0)->step->getDescription(), "a2");
  EXPECT_EQ(cache.getStepCount(&m_docB), 4);
}

TEST_F(UndoCacheTest, AStepLargerThanTheLimitIsRefusedBeforeAnythingIsDropped) {
  for (bool fileMode : {false, true}) {
    SCOPED_TRACE(fileMode);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(fileMode ? 100 : 4, fileMode ? 4 : 100, folder()));
    cache.registerDoc(&m_docA, fileMode);
    cache.registerDoc(&m_docB, fileMode);
    m_log.destroyed = 0;
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "a1")));
    ASSERT_TRUE(cache.pushStep(step(&m_docB, "b1")));
    ASSERT_TRUE(cache.pushStep(step(&m_docB, "b2")));
    EXPECT_FALSE(cache.pushStep(step(&m_docA, "huge", 5)));
    EXPECT_TRUE(cache.pushFailureShown());
    // Its own document's history goes; the other keeps every step.
    EXPECT_EQ(cache.getStepCount(&m_docA), 0);
    EXPECT_EQ(cache.getStepCount(&m_docB), 2);
    EXPECT_EQ(m_log.destroyed, 2);
    EXPECT_EQ(undoFiles().size(), fileMode ? 2u : 0u);

    // One that fits once everything else is gone still pushes the others out.
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "whole", 4)));
    EXPECT_EQ(cache.getStepCount(&m_docB), 0);
    EXPECT_EQ(cache.getTotalKB(fileMode), 4);

    // Beyond the limit on request.
    EXPECT_TRUE(cache.pushStep(step(&m_docB, "huge", 5), true));
    EXPECT_EQ(cache.getTotalKB(fileMode), 5);
  }
}

TEST_F(UndoCacheTest, ModeSwitchedOffFailsAndClearsHistory) {
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a1")));
  ASSERT_TRUE(cache.configure(-5, -1, ""));
  EXPECT_EQ(cache.getMemoryLimitKB(), -1);
  EXPECT_EQ(cache.getStepCount(&m_docA), 0);  // configure drops everything
  ASSERT_TRUE(cache.configure(100, -1, ""));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a2")));
  cache.registerDoc(&m_docB, true);  // file mode is off
  EXPECT_FALSE(cache.pushStep(step(&m_docB, "b1")));
  ASSERT_TRUE(cache.configure(-1, -1, ""));
  cache.registerDoc(&m_docA, false);
  EXPECT_FALSE(cache.pushStep(step(&m_docA, "a3")));
  EXPECT_EQ(cache.getStepCount(&m_docA), 0);
}

TEST_F(UndoCacheTest, StoredSizeIsTheLongerOfEstimateAndData) {
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  ASSERT_TRUE(cache.pushStep(new TestStep(&m_docA, "small", m_log, 3, 10)));
  ASSERT_TRUE(cache.pushStep(new TestStep(&m_docA, "big", m_log, 1, 5000)));
  ASSERT_TRUE(cache.pushStep(new TestStep(&m_docA, "none", m_log, 0, 1023)));
  EXPECT_EQ(cache.getEntry(&m_docA, 0)->sizeKB, 3);
  EXPECT_EQ(cache.getEntry(&m_docA, 1)->sizeKB, 4);
  EXPECT_EQ(cache.getEntry(&m_docA, 2)->sizeKB, 0);
  EXPECT_EQ(cache.getEntry(&m_docA, 0)->memFile->getLength(), 3072u);
}

TEST_F(UndoCacheTest, FileModeNumbersFilesAndReusesFreedNumbers) {
  CUndoCache cache;
  ASSERT_TRUE(cache.configure(100, 100, folder() + "/"));
  EXPECT_EQ(cache.getFolder(), folder());
  cache.registerDoc(&m_docA, true);
  ASSERT_TRUE(cache.pushStep(new TestStep(&m_docA, "xy", m_log, 2, 5)));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "second")));
  EXPECT_EQ(undoFiles(), (std::set<std::string>{"UndoFile0001.bin", "UndoFile0002.bin"}));
  EXPECT_EQ(cache.getEntry(&m_docA, 1)->fileName, folder() + "/UndoFile0002.bin");

  // The file holds the step's bytes from offset 0, padded to the estimate.
  std::ifstream in(m_folder / "UndoFile0001.bin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("xyxyx\0", 6));

  ASSERT_TRUE(cache.undo(&m_docA));
  EXPECT_EQ(undoFiles(), (std::set<std::string>{"UndoFile0001.bin"}));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "third")));
  EXPECT_EQ(cache.getEntry(&m_docA, 1)->fileName, folder() + "/UndoFile0002.bin");
}

TEST_F(UndoCacheTest, UndoFilesGoAtConfigureAndAtExit) {
  for (const char* name : {"UndoFile0001.bin", "UndoFileOld.bin", "Other.bin", "UndoFile7.txt"})
    std::ofstream(m_folder / name) << "left over";
  fs::create_directory(m_folder / "UndoFileDir.bin");
  {
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, folder()));
    EXPECT_EQ(undoFiles(), (std::set<std::string>{"Other.bin", "UndoFile7.txt", "UndoFileDir.bin"}));
    cache.registerDoc(&m_docA, true);
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
    EXPECT_TRUE(fs::exists(m_folder / "UndoFile0001.bin"));
    std::ofstream(m_folder / "UndoFile0042.bin") << "stray";
  }
  EXPECT_EQ(undoFiles(), (std::set<std::string>{"Other.bin", "UndoFile7.txt", "UndoFileDir.bin"}));
  EXPECT_EQ(m_log.destroyed, 1);
}

TEST_F(UndoCacheTest, MissingOrUnwritableFolderSwitchesFileModeOff) {
  CUndoCache cache;
  EXPECT_FALSE(cache.configure(100, 100, folder() + "/missing"));
  EXPECT_EQ(cache.getFileLimitKB(), -1);
  cache.registerDoc(&m_docA, true);
  EXPECT_FALSE(cache.pushStep(step(&m_docA, "a")));

  // A folder that vanished after configure: creating the file fails.
  fs::path gone = m_folder / "sub";
  fs::create_directory(gone);
  ASSERT_TRUE(cache.configure(100, 100, gone.string()));
  fs::remove(gone);
  EXPECT_FALSE(cache.pushStep(step(&m_docA, "b")));
  EXPECT_EQ(cache.getStepCount(&m_docA), 0);
}

TEST_F(UndoCacheTest, AFailingStepLeavesNoFileClearsHistoryAndIsReported) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  for (bool fileMode : {true, false}) {
    SCOPED_TRACE(fileMode);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, folder()));
    cache.registerDoc(&m_docA, fileMode);
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "good")));
    auto* bad = new TestStep(&m_docA, "Töne vereinen", m_log, 1, 1024);
    bad->throwAt = 100;
    m_log.destroyed = 0;
    EXPECT_FALSE(cache.pushStep(bad));
    EXPECT_EQ(m_log.destroyed, 2);  // the bad step and the older good one
    EXPECT_FALSE(cache.canUndo(&m_docA));
    EXPECT_TRUE(undoFiles().empty());
    EXPECT_NE(cache.getLastError().find("Töne vereinen"), std::string::npos);
    EXPECT_TRUE(cache.pushFailureShown());
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "next")));
    EXPECT_FALSE(cache.pushFailureShown());
  }
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_NE(boxes.shown()[0].text.find("konnte nicht gespeichert werden"), std::string::npos);
}

// Memory running out while a step is recorded: the step is refused like
// one that cannot be stored, never lost half-way nor left as a file.
TEST_F(UndoCacheTest, AStepRecordedWithoutMemoryIsRefusedAndLeavesNothing) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  for (bool fileMode : {true, false}) {
    SCOPED_TRACE(fileMode);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, folder()));
    cache.registerDoc(&m_docA, fileMode);
    bool pushed = false, built = false;
    const long failures = allocfail::eachAllocationInTurn(
        [&] {
          m_log.destroyed = 0;
          pushed = false;
          built = false;
          TestStep* s = nullptr;
          try {
            s = step(&m_docA, "Lautstärke");
          } catch (const std::bad_alloc&) {
            return;  // the command's own failure, before any recording
          }
          built = true;
          pushed = cache.pushStep(s);
        },
        [&](long at) {
          SCOPED_TRACE(at);
          if (!built) return;
          if (pushed) {
            // The failure met something that could do without it.
            EXPECT_TRUE(cache.canUndo(&m_docA));
          } else {
            EXPECT_EQ(m_log.destroyed, 1);
            EXPECT_FALSE(cache.canUndo(&m_docA));
            EXPECT_TRUE(undoFiles().empty());
          }
          cache.clearDoc(&m_docA);
        });
    EXPECT_GT(failures, 0);
    ASSERT_TRUE(pushed);
    EXPECT_TRUE(cache.canUndo(&m_docA));
    cache.clearDoc(&m_docA);
  }
  for (const auto& box : boxes.shown()) EXPECT_NE(box.text.find("Arbeitsspeicher"), std::string::npos) << box.text;
}

// Why an undo failed decides what is kept: a file that cannot be opened
// and a read that runs out of memory leave every step, damaged data drops
// the step and the older ones. Nothing is applied when the read fails.
TEST_F(UndoCacheTest, AFailedUndoKeepsWhatCanStillBeUndoneAndSaysWhy) {
  const std::string first = "Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n";
  for (bool fileMode : {true, false}) {
    SCOPED_TRACE(fileMode);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, folder()));
    cache.registerDoc(&m_docA, fileMode);
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
    auto* b = step(&m_docA, "Töne vereinen");
    ASSERT_TRUE(cache.pushStep(b));
    m_log.events.clear();

    if (fileMode) {
      // No descriptor free: a failure that passes.
      {
        AllDescriptorsInUse busy;
        ASSERT_TRUE(busy.ready());
        EXPECT_FALSE(cache.undo(&m_docA));
      }
      EXPECT_EQ(cache.getStepCount(&m_docA), 2);
      EXPECT_EQ(cache.getLastError().rfind(first, 0), 0u) << cache.getLastError();
      EXPECT_NE(cache.getLastError().find("kann im Moment nicht geöffnet werden (zu viele geöffnete Dateien)"),
                std::string::npos)
          << cache.getLastError();
      EXPECT_NE(cache.getLastError().find(folder() + "/UndoFile0002.bin"), std::string::npos);
      EXPECT_NE(cache.getLastError().find("bleiben erhalten"), std::string::npos);
    }

    // Out of memory twice in the read, once in the views' news of the
    // change, then memory is free again.
    b->outOfMemory = 2;
    b->announceOutOfMemory = 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_FALSE(cache.undo(&m_docA));
      EXPECT_EQ(cache.getStepCount(&m_docA), 2);
      EXPECT_EQ(cache.getLastError().rfind(first, 0), 0u) << cache.getLastError();
      EXPECT_NE(cache.getLastError().find("nicht genügend Arbeitsspeicher"), std::string::npos);
      EXPECT_NE(cache.getLastError().find("'Töne vereinen'"), std::string::npos);
      EXPECT_NE(cache.getLastError().find("bleiben erhalten"), std::string::npos);
    }
    EXPECT_EQ(undoFiles().size(), fileMode ? 2u : 0u);
    EXPECT_TRUE(cache.undo(&m_docA));
    EXPECT_EQ(cache.getLastError(), "");
    EXPECT_EQ(m_log.events,
              (std::vector<std::string>{"read Töne vereinen", "read Töne vereinen", "read Töne vereinen",
                                        "no news of Töne vereinen", "read Töne vereinen", "restore Töne vereinen"}));

    // Damaged: the older step goes with it, and the box says so.
    ASSERT_TRUE(cache.pushStep(b = step(&m_docA, "c")));
    b->throwOnRestore = true;
    m_log.events.clear();
    m_log.destroyed = 0;
    EXPECT_FALSE(cache.undo(&m_docA));
    EXPECT_EQ(cache.getStepCount(&m_docA), 0);
    EXPECT_EQ(m_log.destroyed, 2);
    EXPECT_EQ(m_log.events, std::vector<std::string>{"read c"});
    EXPECT_TRUE(undoFiles().empty());
    EXPECT_EQ(cache.getLastError().rfind(first, 0), 0u) << cache.getLastError();
    EXPECT_NE(cache.getLastError().find("beschädigt oder unvollständig (truncated)"), std::string::npos);
    EXPECT_NE(cache.getLastError().find("alle älteren Rückgängig-Schritte"), std::string::npos);

    // The only step: nothing older to lose. The reason of a standard
    // exception is told in words, not in its own text.
    ASSERT_TRUE(cache.pushStep(b = step(&m_docA, "d")));
    b->sizeFromData = true;
    EXPECT_FALSE(cache.undo(&m_docA));
    EXPECT_EQ(cache.getLastError().find("älteren"), std::string::npos) << cache.getLastError();
    EXPECT_NE(cache.getLastError().find("wurde verworfen"), std::string::npos);
    EXPECT_NE(cache.getLastError().find("unvollständig (ungültige Größenangabe)"), std::string::npos)
        << cache.getLastError();
    m_log.events.clear();
  }
}

// Every push that cannot be stored tells the user once, with the reason,
// and the document's history goes.
TEST_F(UndoCacheTest, EveryFailedPushSaysWhyOnce) {
  struct Case {
    const char* name;
    bool fileMode;
    std::function<void(CUndoCache&)> spoil;
    int kb;
    const char* reason;
  };
  const fs::path sub = m_folder / "sub";
  const std::vector<Case> cases = {
      // A temp cleaner took the folder.
      {"folder removed", true, [&](CUndoCache&) { fs::remove_all(sub); }, 1,
       "kann nicht angelegt werden. Die Datei oder ihr Ordner ist nicht mehr vorhanden."},
      {"larger than the memory", false, [](CUndoCache&) {}, 500, "größer als der gesamte Rückgängig-Speicher"},
      {"larger than the files' room", true, [](CUndoCache&) {}, 500, "größer als der gesamte Rückgängig-Speicher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMessageService boxes;
    ScopedMessageService scope(boxes);
    fs::create_directories(sub);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, sub.string()));
    cache.registerDoc(&m_docA, c.fileMode);
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
    c.spoil(cache);
    for (int attempt = 1; attempt <= 2; ++attempt) {
      EXPECT_FALSE(cache.pushStep(step(&m_docA, "Töne duplizieren", c.kb)));
      EXPECT_TRUE(cache.pushFailureShown());
      EXPECT_EQ(cache.getStepCount(&m_docA), 0);
      ASSERT_EQ(boxes.shown().size(), static_cast<size_t>(attempt));
      const std::string text = boxes.shown().back().text;
      EXPECT_EQ(text.rfind("Fehler: Der Rückgängig-Schritt 'Töne duplizieren' konnte nicht gespeichert werden", 0),
                0u)
          << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      // Only the first attempt had earlier steps to drop.
      EXPECT_EQ(text.find("Die bisherigen Rückgängig-Schritte dieses Dokuments wurden verworfen.") !=
                    std::string::npos,
                attempt == 1)
          << text;
      EXPECT_EQ(text, cache.getLastError());
    }
  }
  // A storage mode that is off (its setup failed and said so) is told once
  // per document.
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  CUndoCache cache;
  EXPECT_FALSE(cache.configure(100, 100, folder() + "/missing"));
  cache.registerDoc(&m_docA, true);
  cache.registerDoc(&m_docB, true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(cache.pushStep(step(&m_docA, "a")));
    EXPECT_FALSE(cache.pushStep(step(&m_docB, "b")));
  }
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_NE(boxes.shown()[0].text.find("Rückgängig-Dateien sind nicht eingerichtet"), std::string::npos);
}

// Memory too short even for the words of a refusal: the bare failure is
// told, never an empty box, whatever the last message left behind.
TEST_F(UndoCacheTest, ARefusalWithoutMemoryForItsWordsIsStillTold) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  long told = 0;
  for (long i = 0;; ++i) {
    // A failed undo leaves a short message, and with it little room.
    EXPECT_FALSE(cache.undo(&m_docB));
    boxes.clear();
    TestStep* tooLarge = step(&m_docA, "Töne duplizieren", 200000);
    allocfail::failAt(i);
    try {
      EXPECT_FALSE(cache.pushStep(tooLarge));
    } catch (const std::bad_alloc&) {
      // The box itself could not be had: the guard around the command tells.
    }
    const bool hit = allocfail::fired();
    allocfail::disarm();
    SCOPED_TRACE(i);
    for (const auto& box : boxes.shown()) {
      EXPECT_EQ(box.text.rfind("Fehler: Der Rückgängig-Schritt", 0), 0u) << box.text;
      ++told;
    }
    if (!hit) break;
  }
  EXPECT_GT(told, 1);
}

// Every push, stored or not, announces a change of its document, and so
// does announceChange; the watch marks the documents with news since the
// command began and says what the command did.
TEST_F(UndoCacheTest, TheWatchMarksWhatAFailedCommandAnnouncedAndToldItsViews) {
  struct View : CView {
    void OnUpdate(CView*, LPARAM hint, void*) override { hints.push_back(static_cast<int>(hint)); }
    CNotifyTarget* getNotifyTarget() override { return nullptr; }
    std::vector<int> hints;
  };
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  CDocument a, b, c;
  View va, vb, vc;
  const std::pair<CDocument*, View*> docs[] = {{&a, &va}, {&b, &vb}, {&c, &vc}};
  for (auto [doc, view] : docs) {
    doc->m_bAutoDelete = false;
    doc->AddView(view);
  }
  CUndoCache cache;
  cache.registerDoc(&a, false);
  cache.registerDoc(&b, false);
  cache.registerDoc(&c, false);
  cache.registerDoc(&m_docA, false);
  CUndoCommandWatch watch(cache);

  // A step before the command counts for none.
  ASSERT_TRUE(cache.pushStep(step(&a, "before")));
  watch.commandBegins();
  EXPECT_EQ(watch.commandFailed(), CommandOutcome::unchanged);
  EXPECT_FALSE(a.IsModified());

  // Every document with news is marked and told, whatever became of its step.
  watch.commandBegins();
  ASSERT_TRUE(cache.pushStep(step(&a, "a")));
  EXPECT_FALSE(cache.pushStep(step(&c, "too large", 200000)));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "not a document")));
  EXPECT_EQ(watch.commandFailed(), CommandOutcome::changedForGood);
  EXPECT_TRUE(a.IsModified());
  EXPECT_FALSE(b.IsModified());
  EXPECT_TRUE(c.IsModified());
  EXPECT_EQ(va.hints, std::vector<int>{0});
  EXPECT_TRUE(vb.hints.empty());
  EXPECT_EQ(vc.hints, std::vector<int>{0});
  // Asked again, the same command has nothing new.
  EXPECT_EQ(watch.commandFailed(), CommandOutcome::unchanged);

  // The guard around a command asks the watch that is set, the outermost
  // command only, and the box says which it was.
  boxes.clear();
  setCommandWatch(&watch);
  EXPECT_FALSE(runCommandGuarded([&] {
    ASSERT_TRUE(cache.pushStep(step(&a, "outer")));
    EXPECT_TRUE(runCommandGuarded([] {}));
    throw std::bad_alloc();
  }));
  EXPECT_FALSE(runCommandGuarded([&] { throw std::bad_alloc(); }));
  setCommandWatch(nullptr);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, kOutOfMemoryPartlyChangedText);
  EXPECT_EQ(boxes.shown()[1].text, kOutOfMemoryText);
  EXPECT_EQ(boxes.shown()[0].text.find("Sie wurde abgebrochen."), std::string::npos);
  for (auto [doc, view] : docs) doc->RemoveView(view);
}

// Strg+Z is promised only where the newest step of every changed document
// is the command's own and nothing of the command went without a step.
TEST_F(UndoCacheTest, TheWatchSaysUndoableOnlyWhenTheCommandsOwnStepTakesItAllBack) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  struct Case {
    const char* name;
    std::function<void(CUndoCache&)> command;
    CommandOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"nothing", [](CUndoCache&) {}, CommandOutcome::unchanged},
      {"a step stored", [&](CUndoCache& u) { ASSERT_TRUE(u.pushStep(step(&m_docA, "a"))); },
       CommandOutcome::undoable},
      {"a step in each of two documents",
       [&](CUndoCache& u) {
         ASSERT_TRUE(u.pushStep(step(&m_docA, "a")));
         ASSERT_TRUE(u.pushStep(step(&m_docB, "b")));
       },
       CommandOutcome::undoable},
      {"a step refused", [&](CUndoCache& u) { EXPECT_FALSE(u.pushStep(step(&m_docA, "too large", 200000))); },
       CommandOutcome::changedForGood},
      {"a change that cannot be undone", [&](CUndoCache& u) { u.announceChange(&m_docA); },
       CommandOutcome::changedForGood},
      {"a step, then a change that cannot be undone",
       [&](CUndoCache& u) {
         ASSERT_TRUE(u.pushStep(step(&m_docA, "a")));
         u.announceChange(&m_docA);
       },
       CommandOutcome::changedForGood},
      {"a step, and another document's step refused",
       [&](CUndoCache& u) {
         ASSERT_TRUE(u.pushStep(step(&m_docA, "a")));
         EXPECT_FALSE(u.pushStep(step(&m_docB, "too large", 200000)));
       },
       CommandOutcome::changedForGood},
      {"a step taken back by an undo in the command",
       [&](CUndoCache& u) {
         ASSERT_TRUE(u.pushStep(step(&m_docA, "a")));
         ASSERT_TRUE(u.undo(&m_docA));
       },
       CommandOutcome::changedForGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUndoCache cache;
    cache.registerDoc(&m_docA, false);
    cache.registerDoc(&m_docB, false);
    // An older step of the documents' own, which Strg+Z must not be
    // promised for.
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "older")));
    CUndoCommandWatch watch(cache);
    watch.commandBegins();
    c.command(cache);
    EXPECT_EQ(watch.commandFailed(), c.outcome);
  }
}

// A command out of memory whose step is pushed with each allocation failing
// in turn: the guard's box promises Strg+Z exactly when the step is there,
// the push's own box (when it failed) is never empty and says that earlier
// steps went only when there were some.
TEST_F(UndoCacheTest, TheGuardsBoxFollowsWhatBecameOfTheCommandsStep) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  for (const bool fileMode : {false, true}) {
    for (const bool older : {false, true}) {
      SCOPED_TRACE(std::string(fileMode ? "file" : "memory") + (older ? ", an older step" : ", no older step"));
      CUndoCache cache;
      ASSERT_TRUE(cache.configure(100, 100, folder()));
      cache.registerDoc(&m_docA, fileMode);
      CUndoCommandWatch watch(cache);
      setCommandWatch(&watch);
      long turns = 0, refused = 0;
      for (long i = 0;; ++i) {
        cache.clearDoc(&m_docA);
        if (older) {
          ASSERT_TRUE(cache.pushStep(step(&m_docA, "vorher")));
        }
        TestStep* s = step(&m_docA, "Duplizieren");
        boxes.clear();
        allocfail::failAt(i);
        EXPECT_FALSE(runCommandGuarded([&] {
          cache.pushStep(s);
          throw std::bad_alloc();  // the command's own failure after its step
        }));
        const bool hit = allocfail::fired();
        allocfail::disarm();
        SCOPED_TRACE(i);
        const auto shown = boxes.shown();
        // The failure was the recording of the guard's box itself, which then
        // went to stderr.
        if (shown.empty() && hit) {
          ++turns;
          continue;
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().text, cache.canUndo(&m_docA) ? kOutOfMemoryPartlyChangedText
                                                            : kOutOfMemoryChangedForGoodText);
        if (cache.canUndo(&m_docA)) {
          EXPECT_EQ(cache.getUndoText(&m_docA), "Duplizieren");
        }
        ASSERT_LE(shown.size(), 2u);
        if (shown.size() == 2) {
          ++refused;
          EXPECT_FALSE(shown[0].text.empty());
          EXPECT_EQ(shown[0].text.find("verworfen") != std::string::npos, older) << shown[0].text;
        }
        if (!hit) break;
        ++turns;
      }
      setCommandWatch(nullptr);
      EXPECT_GT(turns, 0);
      EXPECT_GT(refused, 0);
    }
  }
}

// An undo file that cannot be opened keeps its step only where the failure
// may pass; any other error leaves it as good as lost.
TEST_F(UndoCacheTest, AnOpenThatWillNotPassDropsTheStepLikeALostFile) {
  static int openError = 0;
  const FileOpenCall before = replaceFileOpen([](const char* path, const char* mode) -> std::FILE* {
    if (openError && std::string(mode) == "rb" && std::string(path).find("UndoFile") != std::string::npos) {
      errno = openError;
      return nullptr;
    }
    return std::fopen(path, mode);
  });
  struct Case {
    int error;
    bool kept;
    const char* reason;
  };
  for (const Case& c : {Case{EIO, false, "(Ein-/Ausgabefehler)"}, Case{ENAMETOOLONG, false, "(der Dateiname ist zu lang)"},
                        Case{ESTALE, false, "(Systemfehler ESTALE)"}, Case{EACCES, true, "(keine Zugriffsberechtigung)"},
                        Case{EMFILE, true, "(zu viele geöffnete Dateien)"},
                        Case{ENOMEM, true, "(nicht genügend Arbeitsspeicher)"}}) {
    SCOPED_TRACE(c.error);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, folder()));
    cache.registerDoc(&m_docA, true);
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "Töne duplizieren")));
    openError = c.error;
    EXPECT_FALSE(cache.undo(&m_docA));
    openError = 0;
    const std::string& text = cache.getLastError();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("'Töne duplizieren'"), std::string::npos) << text;
    if (c.kept) {
      EXPECT_EQ(cache.getStepCount(&m_docA), 2);
      EXPECT_NE(text.find("bleiben erhalten"), std::string::npos) << text;
      EXPECT_TRUE(cache.undo(&m_docA));
    } else {
      EXPECT_EQ(cache.getStepCount(&m_docA), 0);
      EXPECT_TRUE(undoFiles().empty());
      EXPECT_NE(text.find("Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."),
                std::string::npos)
          << text;
    }
  }
  replaceFileOpen(before);
}

// An undo file that a cleaner deleted or another program changed will not
// come back as it was: its step and the older ones go, the box says what
// became of the file, and the history is free for new steps. A file that
// only moved back and forth within its length is told by its checksum.
TEST_F(UndoCacheTest, AFileGoneOrChangedOnDiskDropsItsStepAndTheOlderOnes) {
  const std::string first = "Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n";
  const fs::path top = m_folder / "UndoFile0002.bin";
  const auto rewrite = [&](const std::function<void(std::string&)>& change) {
    std::string bytes;
    {
      std::ifstream in(top, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    change(bytes);
    std::ofstream(top, std::ios::binary | std::ios::trunc) << bytes;
  };
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* told;
  };
  const Case cases[] = {
      {"deleted", [&] { fs::remove(top); }, "ist nicht mehr vorhanden (gelöscht oder verschoben)"},
      {"replaced by a folder",
       [&] {
         fs::remove(top);
         fs::create_directory(top);
       },
       "wurde durch etwas anderes als eine Datei ersetzt"},
      // Opened for reading, a pipe would wait for a writer for ever.
      {"replaced by a pipe",
       [&] {
         fs::remove(top);
         ASSERT_EQ(::mkfifo(top.c_str(), 0600), 0);
       },
       "wurde durch etwas anderes als eine Datei ersetzt"},
      {"one byte longer", [&] { rewrite([](std::string& b) { b += 'x'; }); }, "die Datei hat nicht mehr ihre Länge"},
      {"cut short", [&] { fs::resize_file(top, 100); }, "die Datei hat nicht mehr ihre Länge"},
      {"one byte changed", [&] { rewrite([](std::string& b) { b[700] ^= 1; }); },
       "die Datei wurde seit dem Speichern verändert"},
      {"a region zeroed", [&] { rewrite([](std::string& b) { std::fill(b.begin() + 100, b.begin() + 300, '\0'); }); },
       "die Datei wurde seit dem Speichern verändert"},
      {"the older step's file in its place", [&] { fs::copy_file(m_folder / "UndoFile0001.bin", top,
                                                                    fs::copy_options::overwrite_existing); },
       "die Datei wurde seit dem Speichern verändert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUndoCache cache;
    ASSERT_TRUE(cache.configure(100, 100, folder()));
    cache.registerDoc(&m_docA, true);
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "Töne vereinen")));
    c.damage();
    m_log.events.clear();
    m_log.destroyed = 0;
    EXPECT_FALSE(cache.undo(&m_docA));
    EXPECT_TRUE(m_log.events.empty());  // not even read
    EXPECT_EQ(m_log.destroyed, 2);
    EXPECT_FALSE(cache.canUndo(&m_docA));
    const std::string& told = cache.getLastError();
    EXPECT_EQ(told.rfind(first, 0), 0u) << told;
    EXPECT_NE(told.find("'Töne vereinen'"), std::string::npos) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_NE(told.find("Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."),
              std::string::npos)
        << told;
    // A new edit's step undoes, and nothing older blocks the history.
    ASSERT_TRUE(cache.pushStep(step(&m_docA, "neu")));
    EXPECT_TRUE(cache.undo(&m_docA));
    EXPECT_FALSE(cache.canUndo(&m_docA));
    fs::remove_all(top);
  }
}

// The checksum holds for a step that goes back in its file to fill in a
// value, and for the zeros the cache put beyond a short step's data.
TEST_F(UndoCacheTest, AFileAsStoredIsTakenHoweverItWasWritten) {
  CUndoCache cache;
  ASSERT_TRUE(cache.configure(100, 100, folder()));
  cache.registerDoc(&m_docA, true);
  auto* patched = step(&m_docA, "patched", 3);
  patched->patchFirst = true;
  ASSERT_TRUE(cache.pushStep(patched));
  ASSERT_TRUE(cache.pushStep(new TestStep(&m_docA, "short", m_log, 4, 10)));
  EXPECT_EQ(fs::file_size(m_folder / "UndoFile0002.bin"), 4096u);
  EXPECT_TRUE(cache.undo(&m_docA));
  EXPECT_TRUE(cache.undo(&m_docA));
  EXPECT_EQ(m_log.events, (std::vector<std::string>{"read short", "restore short", "read patched", "restore patched"}));
}

// Once the state is back the undo is done, whatever follows runs out of
// memory: the step is gone, nothing leaves the cache, and the user is told.
TEST_F(UndoCacheTest, AnApplyThatRunsOutOfMemoryAfterTheChangeCountsAsDoneAndIsTold) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
  auto* b = step(&m_docA, "Töne vereinen");
  b->applyOutOfMemory = true;
  ASSERT_TRUE(cache.pushStep(b));
  EXPECT_TRUE(cache.undo(&m_docA));
  EXPECT_EQ(cache.getStepCount(&m_docA), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, cache.getLastError());
  EXPECT_NE(boxes.shown()[0].text.find("'Töne vereinen' wurde ausgeführt"), std::string::npos);
  EXPECT_NE(boxes.shown()[0].text.find("nicht genügend Arbeitsspeicher"), std::string::npos);
  EXPECT_TRUE(cache.undo(&m_docA));
}

TEST_F(UndoCacheTest, DropTopAndClearDoc) {
  CUndoCache cache;
  cache.registerDoc(&m_docA, false);
  cache.dropTop(&m_docA);  // nothing to drop
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "a")));
  ASSERT_TRUE(cache.pushStep(step(&m_docA, "b")));
  cache.dropTop(&m_docA);
  EXPECT_EQ(cache.getUndoText(&m_docA), "a");
  cache.clearDoc(&m_docA);
  EXPECT_FALSE(cache.canUndo(&m_docA));
  EXPECT_TRUE(m_log.events.empty());  // nothing restored
}

}  // namespace
