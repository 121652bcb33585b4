/*
 * Exercises a name-sorted collection of recognition profiles: editing by name, copying, and
 * storing to bytes or a file. Names ending in "[Std]" mark predefined profiles, which ordinary
 * editing must not create, rename or delete. Most tests start from the same four profiles, two
 * predefined and two of the user's, and compare stored bytes or name lists. The selection passed
 * when storing and loading picks the group: 0 takes all, 1 the predefined ones, 2 the user's. A
 * failed edit or load must leave the collection as it was.
 */
#include "recognition/RecogProfDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "platform/Archive.h"

using archive_test::Bytes;
using Names = std::vector<std::string>;

namespace {

Bytes storeDb(CRecogProfDatabase& db, const CVoiceRecog& vr, int selection) {
  return archive_test::store([&](CArchive& ar) { db.serialize(ar, vr, selection); });
}

// A CArchiveException from serialize passes through to the caller, which the tests on damaged
// input rely on.
void loadDb(CRecogProfDatabase& db, const CVoiceRecog& vr, const Bytes& bytes, int selection) {
  CMemFile f(bytes);
  CArchive ar(f, CArchive::load);
  db.serialize(ar, vr, selection);
}

// The postfix is accepted only while predefined entries are editable, so the two "[Std]" profiles
// are added first and the lock is closed before the user's own. One profile gets field values of
// its own, so that copies and round trips have something to lose.
void fillSmall(CRecogProfDatabase& db, const CVoiceRecog& vr) {
  db.setPredefEntriesEditable(true);
  ASSERT_TRUE(db.addProfile("Klavier [Std]", vr));
  ASSERT_TRUE(db.addProfile("Flöte [Std]", vr));
  db.setPredefEntriesEditable(false);
  ASSERT_TRUE(db.addProfile("Bass", vr));
  ASSERT_TRUE(db.addProfile("[Anderes]", vr));
  CVoiceRecogProfile* p = db.findProfile("Klavier [Std]");
  p->instrumentName = "Klavier [Std]";
  p->timbreWeight = 1.0;
  p->getAttrEntry(1) = {{21, 24, 100, 108}, 0.5, 0};
  p->colour = 0x00123456;
}

}  // namespace

TEST(RecogProfDatabase, EditingChecksInTheirOrder) {
  CVoiceRecog vr;
  CRecogProfDatabase db;
  fillSmall(db, vr);
  // Names sort by character code, not as a dictionary would: '[' comes after the capital letters,
  // which puts "[Anderes]" last.
  const Names all{"Bass", "Flöte [Std]", "Klavier [Std]", "[Anderes]"};
  EXPECT_EQ(db.getProfileNames(), all);
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* error;
  };
  // Some calls break two rules at once, and the expected text shows which check comes first.
  // Renaming "Flöte [Std]" to itself reports the predefined profile, not the name already taken;
  // copying to "Klavier [Std]" reports the existing target, not the reserved postfix.
  const Case cases[] = {
      {"add empty", [&] { return db.addProfile("", vr); },
       "Fehler beim Zufügen eines neuen Profiles: Kein Name angegeben."},
      {"add existing", [&] { return db.addProfile("Bass", vr); },
       "Fehler: Das angegebene Profil existiert schon."},
      {"add postfix", [&] { return db.addProfile("Orgel [Std]", vr); },
       "Fehler: Der angegebene Name ist für vordefinierte Profile reserviert."},
      {"delete missing", [&] { return db.deleteProfile("Orgel"); },
       "Fehler: Das angegebene Profil existiert nicht."},
      {"delete predefined", [&] { return db.deleteProfile("Flöte [Std]"); },
       "Fehler: Löschen nicht möglich, da es sich um ein vordefiniertes Profil handelt."},
      {"rename missing", [&] { return db.renameProfile("Orgel", "Laute"); },
       "Fehler: Das angegebene Profil existiert nicht."},
      {"rename predefined", [&] { return db.renameProfile("Flöte [Std]", "Flöte [Std]"); },
       "Fehler: Umbenennen nicht möglich, da es sich um ein vordefiniertes Profil handelt."},
      {"rename to empty", [&] { return db.renameProfile("Bass", ""); },
       "Fehler beim Umbenennen eines Profiles: Kein Name angegeben."},
      {"rename to existing", [&] { return db.renameProfile("Bass", "[Anderes]"); },
       "Fehler: Ein Profil mit dem neuen Namen existiert schon."},
      {"rename to postfix", [&] { return db.renameProfile("Bass", "Bass [Std]"); },
       "Fehler: Der angegebene Name ist für vordefinierte Profile reserviert."},
      {"copy missing", [&] { return db.copyProfile("Orgel", "Laute"); },
       "Fehler: Das zu kopierende Profil existiert nicht."},
      {"copy to empty", [&] { return db.copyProfile("Bass", ""); },
       "Fehler beim Kopieren eines Profiles: Kein Zielname angegeben."},
      {"copy to existing", [&] { return db.copyProfile("Bass", "Klavier [Std]"); },
       "Fehler beim Kopieren eines Profiles: Der Zielname existiert schon."},
      {"copy to postfix", [&] { return db.copyProfile("Bass", "Bass [Std]"); },
       "Fehler: Der angegebene Zielname ist für vordefinierte Profile reserviert."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(db.getLastError(), c.error) << c.what;
    EXPECT_EQ(db.getProfileNames(), all) << c.what;
  }
  // Renaming to the same name succeeds, so the check for an existing name must not count the
  // profile itself.
  EXPECT_TRUE(db.renameProfile("Bass", "Bass"));
  EXPECT_TRUE(db.renameProfile("Bass", "Tuba"));
  EXPECT_TRUE(db.deleteProfile("[Anderes]"));
  EXPECT_EQ(db.getProfileNames(), (Names{"Flöte [Std]", "Klavier [Std]", "Tuba"}));
  EXPECT_EQ(db.getProfile(3), nullptr);
  EXPECT_EQ(db.getProfile(-1), nullptr);
  EXPECT_EQ(db.getProfileName(3), "");
  EXPECT_EQ(db.getProfileName(2), "Tuba");
  // The call ends the process, so gtest runs it in a child process and matches the message there;
  // db here is untouched.
  EXPECT_DEATH(db.setPredefPostfix(""),
               "CRecogProfDatabase::setPredefPostfix - Postfix must be not empty");
}

TEST(RecogProfDatabase, CopyKeepsEveryField) {
  CVoiceRecog vr;
  CRecogProfDatabase db;
  fillSmall(db, vr);
  // flagWord is also compared directly below, because equal bytes say nothing about a field that
  // serialize might not write.
  db.findProfile("Klavier [Std]")->flagWord = 3;
  ASSERT_TRUE(db.copyProfile("Klavier [Std]", "Mein Klavier"));
  EXPECT_EQ(db.getProfileNames(), (Names{"Bass", "Flöte [Std]", "Klavier [Std]", "Mein Klavier", "[Anderes]"}));
  const Bytes a = archive_test::store([&](CArchive& ar) { db.findProfile("Klavier [Std]")->serialize(ar, vr); });
  const Bytes b = archive_test::store([&](CArchive& ar) { db.findProfile("Mein Klavier")->serialize(ar, vr); });
  // The bytes agree although the two profiles have different names in the database, so the copy's
  // new name must not appear in them.
  EXPECT_EQ(a, b);
  EXPECT_EQ(db.findProfile("Mein Klavier")->flagWord, 3);
}

TEST(RecogProfDatabase, RoundTripAndTheSortedUnionOfBothFiles) {
  CVoiceRecog vr;
  CRecogProfDatabase db;
  fillSmall(db, vr);
  const Bytes all = storeDb(db, vr, 0);
  CRecogProfDatabase loaded;
  loadDb(loaded, vr, all, 0);
  EXPECT_EQ(storeDb(loaded, vr, 0), all);

  const Bytes user = storeDb(db, vr, 2);
  CRecogProfDatabase check;
  loadDb(check, vr, user, 0);
  EXPECT_EQ(check.getProfileNames(), (Names{"Bass", "[Anderes]"}));

  CRecogProfDatabase started;
  // Two loads into one database build the union: the second, with selection 2, must keep the
  // predefined profiles the first brought in. Storing everything then gives the same bytes as the
  // database that was never split.
  loadDb(started, vr, storeDb(db, vr, 1), 1);
  loadDb(started, vr, user, 2);
  EXPECT_EQ(storeDb(started, vr, 0), all);
  // This file holds all four profiles, the user's two already being present. The count stays at 4,
  // so loading again makes no duplicates.
  loadDb(started, vr, all, 2);
  EXPECT_EQ(started.getNumProfiles(), 4);
}

TEST(RecogProfDatabase, EveryTruncationIsRefusedWithNothingChanged) {
  CVoiceRecog vr;
  CRecogProfDatabase source;
  fillSmall(source, vr);
  const Bytes file = storeDb(source, vr, 0);
  CRecogProfDatabase held;
  ASSERT_TRUE(held.addProfile("Laute", vr));
  const Bytes before = storeDb(held, vr, 0);
  // Every proper prefix is tried, from no bytes to one short of the whole. The same held database
  // takes all the failed loads, so a change made by any of them would still show in the final
  // comparison.
  for (size_t n = 0; n < file.size(); ++n) {
    CMemFile f(Bytes(file.begin(), file.begin() + static_cast<long>(n)));
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(held.serialize(ar, vr, 2), CArchiveException) << n;
  }
  // The first four bytes are overwritten as the profile count. The file holds four profiles, so 5
  // asks for one more than is there, -1 is negative and 1 << 30 is far beyond the data.
  for (int32_t count : {-1, 5, 1 << 30}) {
    Bytes bad = file;
    std::memcpy(bad.data(), &count, 4);
    EXPECT_THROW(loadDb(held, vr, bad, 2), CArchiveException) << count;
  }
  EXPECT_EQ(storeDb(held, vr, 0), before);
}

TEST(RecogProfDatabase, FilesThroughATemporaryFile) {
  const std::filesystem::path dir = std::filesystem::path(QS_TEST_OUT_DIR) / "profdb";
  // Starting from an empty directory lets the entry count after saving prove that just the
  // finished file remains, with no temporary one beside it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "RecogProfileDB2.cfg").string();
  CVoiceRecog vr;
  CRecogProfDatabase db;
  fillSmall(db, vr);
  ASSERT_TRUE(db.saveFile(path, vr, 2));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  CRecogProfDatabase loaded;
  ASSERT_TRUE(loaded.loadFile(path, vr, 0));
  EXPECT_EQ(loaded.getProfileNames(), (Names{"Bass", "[Anderes]"}));
  // Cut to 10 bytes, the file can't be read to its end. Where serialize throws, loadFile returns
  // false and leaves a message, and the two profiles from the earlier load stay.
  std::filesystem::resize_file(path, 10);
  EXPECT_FALSE(loaded.loadFile(path, vr, 0));
  EXPECT_NE(loaded.getLastError().find("konnte nicht gelesen werden"), std::string::npos);
  EXPECT_EQ(loaded.getNumProfiles(), 2);
}
