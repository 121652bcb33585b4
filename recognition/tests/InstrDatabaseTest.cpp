/*
 * Tests the instrument database: its editing rules, name order, file layout and behaviour on
 * damaged files. Most tests fill a database through fillSmall, store it to bytes with storeDb and
 * load those bytes into another one, comparing names or whole files. Names ending in [Std] mark
 * predefined instruments and can be added or changed only while the editable flag is set. The
 * selection number passed to storing and loading chooses which group is meant, and on loading also
 * whether the present content is replaced.
 */
#include "recognition/InstrDatabase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "platform/Archive.h"
#include "recognition/DatabaseFile.h"
#include "recognition/tests/InstrumentTestUtil.h"
#include "testsupport/SweepSample.h"

using archive_test::Bytes;
using Names = std::vector<std::string>;

namespace {

// When storing, selection 0 writes all instruments, 1 the predefined ones and 2 the user's.
Bytes storeDb(CInstrDatabase& db, int selection) {
  return archive_test::store([&](CArchive& ar) { db.serialize(ar, selection); });
}

// When loading, selection 0 replaces the content and 2 appends the names not yet present. A
// CArchiveException passes through to the caller, which the tests for damaged files rely on.
void loadDb(CInstrDatabase& db, const Bytes& bytes, int selection) {
  CMemFile f(bytes);
  CArchive ar(f, CArchive::load);
  db.serialize(ar, selection);
}

// Two predefined instruments (one with a tone) and two of the user's.
void fillSmall(CInstrDatabase& db) {
  // The flag must be on for the [Std] names, which are otherwise refused as reserved, and off
  // again so that the tests start with predefined entries protected.
  db.setPredefEntriesEditable(true);
  ASSERT_TRUE(db.addInstrument("Klavier [Std]"));
  ASSERT_TRUE(db.addInstrument("Orgel [Std]"));
  db.setPredefEntriesEditable(false);
  ASSERT_TRUE(db.addInstrument("Mein Klavier"));
  ASSERT_TRUE(db.addInstrument("Ärger"));
  const auto spectrum = synthToneSpectrum(60.0);
  // Keys count from MIDI pitch 21, so the tone at pitch 60 belongs to key 60 - 21 = 39.
  db.getInstrument("Klavier [Std]")->defineKeyTone(39, middleSample(*spectrum));
}

std::filesystem::path tempFolder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::path(QS_TEST_OUT_DIR) / ("instrdb-" + name);
  // Leftovers of an earlier run would spoil the test that counts the files in the folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The empty braces stand for the end-of-stream iterator. A file that cannot be opened gives
  // empty bytes.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Where a call breaks two rules, the expected text shows which check comes first. Adding "Klavier
// [Std]" again is both a duplicate and a reserved name, and it is reported as existing.
TEST(InstrDatabase, EditingChecksInTheirOrder) {
  CInstrDatabase db;
  db.setPredefEntriesEditable(true);
  ASSERT_TRUE(db.addInstrument("Klavier [Std]"));
  db.setPredefEntriesEditable(false);
  ASSERT_TRUE(db.addInstrument("Flöte"));
  ASSERT_TRUE(db.addInstrument("Geige"));
  // One refused call: a label for the failure output, the call itself, and the exact text
  // getLastError must return afterwards.
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* error;
  };
  const Case cases[] = {
      {"add empty", [&] { return db.addInstrument(""); },
       "Fehler beim Zufügen eines neuen Instrumentes: Kein Name angegeben."},
      {"add reserved", [&] { return db.addInstrument("[Anderes]"); },
       "Fehler beim Zufügen eines neuen Instrumentes: Angegebener Name ist reserviert."},
      {"add existing", [&] { return db.addInstrument("Flöte"); },
       "Fehler: Das angegebene Instrument existiert schon."},
      {"add existing predefined", [&] { return db.addInstrument("Klavier [Std]"); },
       "Fehler: Das angegebene Instrument existiert schon."},
      {"add postfix", [&] { return db.addInstrument("Harfe [Std]"); },
       "Fehler: Der angegebene Name ist für vordefinierte Instrumente reserviert."},
      {"delete missing", [&] { return db.deleteInstrument("Harfe"); },
       "Fehler: Das angegebene Instrument existiert nicht."},
      {"delete predefined", [&] { return db.deleteInstrument("Klavier [Std]"); },
       "Fehler: Löschen nicht möglich, da es sich um ein vordefiniertes Instrument handelt."},
      {"rename missing", [&] { return db.renameInstrument("Harfe", "Laute"); },
       "Fehler: Das angegebene Instrument existiert nicht."},
      // The predefined check comes before the test for the same name.
      {"rename predefined to itself", [&] { return db.renameInstrument("Klavier [Std]", "Klavier [Std]"); },
       "Fehler: Umbenennen nicht möglich, da es sich um ein vordefiniertes Instrument handelt."},
      {"rename to empty", [&] { return db.renameInstrument("Flöte", ""); },
       "Fehler beim Umbenennen eines Instrumentes: Kein Name angegeben."},
      {"rename to reserved", [&] { return db.renameInstrument("Flöte", "[Anderes]"); },
       "Fehler beim Umbenennen eines Instrumentes: Angegebener Name ist reserviert."},
      {"rename to existing", [&] { return db.renameInstrument("Flöte", "Geige"); },
       "Fehler: Ein Instrument mit dem neuen Namen existiert schon."},
      {"rename to postfix", [&] { return db.renameInstrument("Flöte", "Flöte [Std]"); },
       "Fehler: Der angegebene Name ist für vordefinierte Instrumente reserviert."},
      {"duplicate missing", [&] { return db.duplicateInstrument("Harfe", "Laute"); },
       "Fehler: Das angegebene Instrument existiert nicht."},
      {"duplicate to existing", [&] { return db.duplicateInstrument("Flöte", "Geige"); },
       "Fehler: Das angegebene Instrument existiert schon."},
      {"duplicate to postfix", [&] { return db.duplicateInstrument("Flöte", "Flöte [Std]"); },
       "Fehler: Der angegebene Name ist für vordefinierte Instrumente reserviert."},
  };
  // All cases run on the same database, so each relies on the earlier ones having changed nothing.
  // The name list is compared after every call to catch a refusal that still edits.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(db.getLastError(), c.error) << c.what;
    EXPECT_EQ(db.getNames(), (Names{"Flöte", "Geige", "Klavier [Std]"})) << c.what;
  }
  // A user's instrument may be renamed to its own name: this succeeds and is not taken for a clash
  // with an existing one.
  EXPECT_TRUE(db.renameInstrument("Geige", "Geige"));
  EXPECT_EQ(db.getNames(), (Names{"Flöte", "Geige", "Klavier [Std]"}));
  // With the flag set, predefined names are the user's to edit.
  db.setPredefEntriesEditable(true);
  EXPECT_TRUE(db.renameInstrument("Klavier [Std]", "Cembalo [Std]"));
  EXPECT_TRUE(db.deleteInstrument("Cembalo [Std]"));
  EXPECT_EQ(db.getInstrument("Cembalo [Std]"), nullptr);
  EXPECT_DEATH(db.setPredefPostfix(""), "CInstrDatabase::setPredefPostfix - Postfix must be not empty");
}

TEST(InstrDatabase, NamesSortByTheirCodePageBytes) {
  CInstrDatabase db;
  for (const char* name : {"bass", "Ärger", "Zither", "Alt", "zart", "Bass", "€uro", "Äffchen"})
    ASSERT_TRUE(db.addInstrument(name));
  // Capitals before small letters, then the bytes above 127: € (128) before
  // Ä (196).
  EXPECT_EQ(db.getNames(), (Names{"Alt", "Bass", "Zither", "bass", "zart", "€uro", "Äffchen", "Ärger"}));
  // A rename must move the entry to its new place. "Aa" comes before "Alt" because 'a' is 97 and
  // 'l' 108, so the former seventh-row neighbours shift and "Zither" moves from 2 to 3.
  ASSERT_TRUE(db.renameInstrument("zart", "Aa"));
  EXPECT_EQ(db.getNames()[0], "Aa");
  EXPECT_EQ(db.findIndex("Zither"), 3);
  // The search compares exact bytes, so a different case is a different name and gives -1.
  EXPECT_EQ(db.findIndex("zither"), -1);
}

TEST(InstrDatabase, DuplicateOfAPredefinedInstrumentCopiesItsTones) {
  CInstrDatabase db;
  fillSmall(db);
  // Copying is allowed while predefined entries are protected, because the source stays unchanged
  // and the new name lacks the postfix.
  ASSERT_TRUE(db.duplicateInstrument("Klavier [Std]", "Klavier Kopie"));
  const CWaveInstrument* copy = db.getInstrument("Klavier Kopie");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getKeyValue(39), 1);
  const auto& a = copy->getKeyRecord(39).getPoints();
  const auto& b = db.getInstrument("Klavier [Std]")->getKeyRecord(39).getPoints();
  // Each point takes 4 bytes, so this compares the complete spectra of both key records bit for
  // bit.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
}

TEST(InstrDatabase, FileLayoutAndByteExactRoundTrip) {
  CInstrDatabase db;
  fillSmall(db);
  const Bytes all = storeDb(db, 0);
  // Version, count, four names, then the instruments in the same order.
  archive_test::ByteWriter head;
  // Each name is written as one length byte and its characters: "Klavier [Std]" has 13. It comes
  // first because the names are stored in sorted order.
  head.i32(71).i32(4).u8(13).bytes(Bytes{'K', 'l', 'a', 'v', 'i', 'e', 'r', ' ', '[', 'S', 't', 'd', ']'});
  ASSERT_GE(all.size(), head.get().size());
  EXPECT_EQ(Bytes(all.begin(), all.begin() + static_cast<long>(head.get().size())), head.get());
  // 8 bytes for version and count, 45 for the names, 4 * 352 for the instruments and 8208 for the
  // one tone make 9669. "Ärger" takes 5 bytes, so its umlaut is a single byte in the file.
  EXPECT_EQ(all.size(), 8u + (1 + 12) + (1 + 13) + (1 + 11) + (1 + 5) + 4 * 352 + (4 + 2049 * 4 + 8));

  CInstrDatabase loaded;
  loadDb(loaded, all, 0);
  EXPECT_EQ(loaded.getNames(), db.getNames());
  // Storing the loaded database again must give the same bytes, which also covers values without a
  // check of their own.
  EXPECT_EQ(storeDb(loaded, 0), all);
  // Selection 0 replaces what was there.
  loadDb(loaded, storeDb(db, 2), 0);
  EXPECT_EQ(loaded.getNames(), (Names{"Mein Klavier", "Ärger"}));
}

TEST(InstrDatabase, PredefinedAndUserFilesGiveTheSortedUnion) {
  CInstrDatabase db;
  fillSmall(db);
  const Bytes predef = storeDb(db, 1);
  const Bytes user = storeDb(db, 2);
  CInstrDatabase check;
  // Loading the user file alone into an empty database shows that it holds no predefined names.
  loadDb(check, user, 0);
  EXPECT_EQ(check.getNames(), (Names{"Mein Klavier", "Ärger"}));

  CInstrDatabase started;
  loadDb(started, predef, 1);
  loadDb(started, user, 2);
  EXPECT_EQ(started.getNames(), (Names{"Klavier [Std]", "Mein Klavier", "Orgel [Std]", "Ärger"}));
  // The order of loading leaves no trace: the merged database stores the same bytes as the one
  // that was filled directly.
  EXPECT_EQ(storeDb(started, 0), storeDb(db, 0));
  // Loading a file again appends nothing: its names are there already.
  loadDb(started, user, 2);
  // The predefined file goes through the appending selection here, so its names too must be
  // recognised as present. The count stays 4 and the tone at key 39 is kept.
  loadDb(started, predef, 2);
  EXPECT_EQ(started.getNumInstruments(), 4);
  EXPECT_EQ(started.getInstrument("Klavier [Std]")->getKeyValue(39), 1);
}

TEST(InstrDatabase, EveryTruncationIsRefusedWithNothingChanged) {
  CInstrDatabase source;
  fillSmall(source);
  const Bytes file = storeDb(source, 0);
  CInstrDatabase held;
  ASSERT_TRUE(held.addInstrument("Laute"));
  // The stored bytes serve as a picture of the whole state, names and instruments together.
  const Bytes before = storeDb(held, 0);
  // Selection 2 appends: the path where a partial load would leave names
  // without instruments.
  for (size_t n = 0; n < file.size(); ++n) {
    // sweep::takes decides which lengths are tried; each one tried, from the empty file up to one
    // byte short, must throw.
    if (!sweep::takes(n)) continue;
    CMemFile f(Bytes(file.begin(), file.begin() + static_cast<long>(n)));
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(held.serialize(ar, 2), CArchiveException) << n;
    // Storing the database after each length would be slow, so the state is compared at multiples
    // of 997 and at the last length. The comparison after the loop covers the rest, since a change
    // would persist.
    if (n % 997 == 0 || n + 1 == file.size()) {
      ASSERT_EQ(storeDb(held, 0), before) << n;
    }
  }
  EXPECT_EQ(storeDb(held, 0), before);
  // Counts the file cannot hold are refused before anything is read.
  for (int32_t count : {-1, 5, 1 << 30}) {
    Bytes bad = file;
    // The count follows the 4-byte version word. The file holds four instruments, so 5 is just one
    // too many, -1 tests the sign and 1 << 30 a number far beyond the file's size.
    std::memcpy(&bad[4], &count, 4);
    EXPECT_THROW(loadDb(held, bad, 1), CArchiveException) << count;
  }
  // So are version words the program never wrote: the points' layout would
  // be guessed.
  for (int32_t version : {-1, INT32_MIN, 72}) {
    // 71 is the version written above, so 72 is the first one too new; the other two test negative
    // words.
    Bytes bad = file;
    std::memcpy(&bad[0], &version, 4);
    EXPECT_THROW(loadDb(held, bad, 1), CArchiveException) << version;
  }
  EXPECT_EQ(held.getNames(), Names{"Laute"});
}

TEST(InstrDatabase, FilesAreReplacedOnlyWhenWrittenWhole) {
  const auto dir = tempFolder("save");
  const std::string path = (dir / "InstrumentDB2.cfg").string();
  CInstrDatabase db;
  fillSmall(db);
  // Selection 2 saves only the user's two instruments, which the merge further down depends on.
  ASSERT_TRUE(db.saveFile(path, 2));
  const Bytes saved = readFile(path);
  EXPECT_EQ(saved, storeDb(db, 2));

  // A save that fails half-way, as a full disk fails it, says so and leaves
  // the old file and no temporary one.
  std::string error;
  // The writer puts out 4 bytes and then throws, so the failure comes after output has begun. The
  // error code ENOSPC supplies the sentence about the full disk in the expected message.
  EXPECT_FALSE(writeDatabaseFile(path, [](CArchive& ar) {
    ar << int32_t(71);
    throw CArchiveException(CArchiveException::writeFailed, writeErrorText(ENOSPC), ENOSPC);
  }, &error));
  EXPECT_EQ(error, "Fehler: Die Datei '" + path +
                       "' konnte nicht geschrieben werden. Der Datenträger ist voll. Die bisherige Datei bleibt "
                       "erhalten.");
  EXPECT_EQ(readFile(path), saved);
  // Exactly one directory entry means that the database file is there and nothing was left beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  CInstrDatabase loaded;
  ASSERT_TRUE(loaded.addInstrument("Laute"));
  // Appending keeps "Laute" and adds the two names from the file in sorted order.
  ASSERT_TRUE(loaded.loadFile(path, 2));
  EXPECT_EQ(loaded.getNames(), (Names{"Laute", "Mein Klavier", "Ärger"}));

  // A truncated file is reported and changes nothing.
  std::filesystem::resize_file(path, saved.size() - 3);
  // Selection 0 would replace everything, yet the three instruments remain: the old content may be
  // given up only after the whole file was read.
  EXPECT_FALSE(loaded.loadFile(path, 0));
  EXPECT_EQ(loaded.getLastError(), "Fehler: Die Datei '" + path +
                                       "' ist unvollständig oder beschädigt und konnte nicht "
                                       "gelesen werden.");
  EXPECT_EQ(loaded.getNumInstruments(), 3);
  // A missing file on loading and a missing folder on saving are reported by the return value, not
  // by an exception.
  EXPECT_FALSE(loaded.loadFile((dir / "missing.cfg").string(), 0));
  EXPECT_FALSE(db.saveFile((dir / "no-folder" / "x.cfg").string(), 0));
}
