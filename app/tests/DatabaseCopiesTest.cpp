/*
 * Starts the real application on the fixture's folders and checks which database files it leaves
 * behind and which entries the next start loads. Shipped files lie in the program folder, changed
 * ones in the user folder. In the first test, each run closes the frame and destroys the
 * application before the files are examined, so three runs in a row show what survives a restart.
 */
#include "app/tests/AppFixture.h"

namespace {
std::vector<char> bytesOfFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

class DatabaseCopies : public AppFixture {
 protected:
  // The base comes first because it prepares the folders under root. copy_file throws when the
  // target already exists or the source is missing.
  void SetUp() override {
    AppFixture::SetUp();
    const fs::path resources = helpSource().parent_path();
    for (const char* name : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      fs::copy_file(resources / name, root / "program" / name);
    shipped = bytesOfFile(root / "program/InstrumentDB0.cfg");
  }
  std::vector<char> shipped;
};

TEST_F(DatabaseCopies, ChangedPredefinedEntriesGoToTheUsersCopyReadFirst) {
  const fs::path copy = fs::path(folders.user()) / "InstrumentDB0.cfg";
  const fs::path userDb = fs::path(folders.user()) / "InstrumentDB2.cfg";
  {
    CAnwendung app(folders);
    ASSERT_TRUE(app.initInstance({}));
    EXPECT_FALSE(shownContains(messages, "wurde nicht gefunden"));
    app.frame()->close();
  }
  // Nothing changed: no copy, no user instruments written.
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(userDb));
  int shippedCount = 0;
  {
    CAnwendung app(folders);
    ASSERT_TRUE(app.initInstance({}));
    CInstrDatabase& db = app.frame()->instrumentDb();
    shippedCount = db.getNumInstruments();
    db.setPredefEntriesEditable(true);
    // Added while predefined entries are editable, this one belongs to the predefined set; the
    // next, added after the flag is cleared, is the user's own. One run therefore has to produce
    // both files.
    ASSERT_TRUE(db.addInstrument("Neues Instrument [Std]"));
    db.setPredefEntriesEditable(false);
    ASSERT_TRUE(db.addInstrument("Mein Klavier"));
    app.frame()->close();
  }
  EXPECT_EQ(bytesOfFile(root / "program/InstrumentDB0.cfg"), shipped);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(userDb));
  {
    CAnwendung app(folders);
    ASSERT_TRUE(app.initInstance({}));
    CInstrDatabase& db = app.frame()->instrumentDb();
    EXPECT_TRUE(db.exists("Neues Instrument [Std]"));
    EXPECT_TRUE(db.exists("Mein Klavier"));
    EXPECT_EQ(db.getNumInstruments(), shippedCount + 2);
    app.frame()->close();
  }
}

TEST_F(DatabaseCopies, ADamagedCopyIsPutAsideWithAWarning) {
  fs::create_directories(folders.user());
  const fs::path copy = fs::path(folders.user()) / "RecogProfileDB0.cfg";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // application starts.
  std::ofstream(copy, std::ios::binary) << "kaputt";
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  EXPECT_TRUE(fs::exists(copy.string() + ".bak"));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(shownContains(messages, "RecogProfileDB0.cfg.bak"));
  EXPECT_GT(app.frame()->profileDb().getNumEntries(), 0);
  app.frame()->close();
}
