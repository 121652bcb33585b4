/*
 * Packs small files with zipFiles and with the four calls beneath it, then checks the outcome
 * through libzip or the file system, so the packer isn't its own judge. Each test works in a fresh
 * temporary directory that is removed afterwards. Failing cases check the returned value, the
 * German error text or the absence of an archive.
 */
#include "framework/ZipPacker.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
class ZipTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer and an existing parent
    // directory.
    std::string tmpl = std::string(QS_TEST_OUT_DIR) + "/zip-XXXXXX";
    fs::create_directories(QS_TEST_OUT_DIR);
    m_dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  void writeFile(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the packer opens the file.
    std::ofstream(path(name), std::ios::binary) << content;
  }

  // The entries and their contents, read back with libzip.
  std::vector<std::pair<std::string, std::string>> readArchive(const std::string& archive) {
    std::vector<std::pair<std::string, std::string>> entries;
    int err = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks. An archive that doesn't open gives
    // an empty list, which fails the size assertions.
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(za, i, 0, &st);
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(za, i, 0);
      if (f) {
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
      }
      entries.emplace_back(st.name, data);
    }
    zip_close(za);
    return entries;
  }

  std::string m_dir;
};

TEST_F(ZipTest, PacksOneFileUnderItsName) {
  const std::string xml(20000, 'x');
  writeFile("temp0.xml", xml);
  // A marker text shows that success leaves the error string alone.
  std::string error = "untouched";
  ASSERT_TRUE(zipFiles(path("score.qntx"), path("temp0.xml"), "score.xml", &error));
  EXPECT_EQ(error, "untouched");
  const auto entries = readArchive(path("score.qntx"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "score.xml");
  EXPECT_EQ(entries[0].second, xml);
  // Deflated at the highest level: a run of one letter packs small.
  EXPECT_LT(fs::file_size(path("score.qntx")), 1000u);
}

TEST_F(ZipTest, ReplacesAnExistingArchive) {
  writeFile("a.txt", "A");
  writeFile("b.txt", "B");
  std::string error;
  ASSERT_TRUE(zipFiles(path("out.zip"), path("a.txt"), "a.txt", &error));
  // The one entry found shows that the second call replaced the archive instead of adding to it,
  // and that the backslash in the entry name is stored as a slash.
  ASSERT_TRUE(zipFiles(path("out.zip"), path("b.txt"), "sub\\b.txt", &error));
  const auto entries = readArchive(path("out.zip"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "sub/b.txt");
  EXPECT_EQ(entries[0].second, "B");
}

TEST_F(ZipTest, SeveralFiles) {
  writeFile("a.txt", "A");
  writeFile("ä.txt", "Ä");
  std::string error;
  // Sources and entry names pair up by index. The second pair has umlauts on both sides.
  ASSERT_TRUE(zipFiles(path("out.zip"), {path("a.txt"), path("ä.txt")}, {"1.txt", "ü.txt"}, &error));
  const auto entries = readArchive(path("out.zip"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].first, "ü.txt");
  EXPECT_EQ(entries[1].second, "Ä");
}

TEST_F(ZipTest, MissingSourceFailsAndLeavesNoArchive) {
  std::string error;
  EXPECT_FALSE(zipFiles(path("out.zip"), path("missing.xml"), "score.xml", &error));
  EXPECT_EQ(error, "Fehler beim Packen: Kann dem Zip-Archiv die Datei '" + path("missing.xml") +
                       "' als 'score.xml' nicht zufügen.");
  EXPECT_FALSE(fs::exists(path("out.zip")));
}

TEST_F(ZipTest, UncreatableArchiveFails) {
  writeFile("a.txt", "A");
  std::string error;
  const std::string archive = path("no/such/folder/out.zip");
  EXPECT_FALSE(zipFiles(archive, path("a.txt"), "a.txt", &error));
  EXPECT_EQ(error, "Fehler beim Packen: Kann Zip-Archiv '" + archive + "' nicht anlegen.");
  EXPECT_EQ(ZipOpen(""), nullptr);
  EXPECT_EQ(ZipOpen(nullptr), nullptr);
}

TEST_F(ZipTest, TheFourCallsDirectly) {
  writeFile("a.txt", "hello");
  ZIPHANDLE h = ZipOpen(path("direct.zip").c_str());
  ASSERT_NE(h, nullptr);
  // The level is set without a handle and carries over: the second archive sets none, and its
  // entry is still expected to be stored uncompressed.
  ZipSetCompression(0);
  EXPECT_NE(ZipAddFile(h, path("a.txt").c_str(), "stored.txt"), 0);
  // An empty entry name is refused, which also costs the archive the entry added just before.
  EXPECT_EQ(ZipAddFile(h, path("a.txt").c_str(), ""), 0);
  // A failed addition discards the archive at the close.
  EXPECT_EQ(ZipClose(h), 0);
  EXPECT_FALSE(fs::exists(path("direct.zip")));

  h = ZipOpen(path("direct.zip").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(ZipAddFile(h, path("a.txt").c_str(), "stored.txt"), 0);
  EXPECT_NE(ZipClose(h), 0);
  ZipSetCompression(9);
  int err = 0;
  zip_t* za = zip_open(path("direct.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
  zip_close(za);
  EXPECT_EQ(ZipClose(nullptr), 0);
  EXPECT_EQ(ZipAddFile(nullptr, "a", "b"), 0);
}

}  // namespace
