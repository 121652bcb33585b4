/*
 * Pins the texts, indices and colours in appConstants to literal values, so that a shifted table
 * entry or a changed string fails a comparison. Most tests only read constants and need no set-up.
 * The last one has the user folders created on disk, and first points the environment at a scratch
 * folder through ScopedEnv, which puts the former values back when the test ends.
 */
#include "framework/AppConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>

namespace {

// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  // The name is kept as a pointer, not copied, so it must outlive the object, as the literals used
  // here do.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // Copied before setenv runs, because the pointer from getenv may go stale once the variable
    // changes.
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) setenv(m_name, m_old->c_str(), 1);
    else unsetenv(m_name);
  }

 private:
  const char* m_name;
  // Empty when the variable did not exist; the destructor then unsets it, since restoring "" would
  // leave it set but empty.
  std::optional<std::string> m_old;
};

TEST(AppConstantsTest, ToolbarTitlesLoseEveryAmpersand) {
  EXPECT_EQ(appConstants.toolbarTitle(5), "Spektrum");
  EXPECT_EQ(appConstants.toolbarTitle(8), "Boxen");
  EXPECT_EQ(appConstants.toolbarTitle(0), "Datei");
  EXPECT_EQ(appConstants.toolbarTitle(11), "");
  for (int i = 0; i < 11; ++i) EXPECT_EQ(appConstants.toolbarTitle(i).find('&'), std::string::npos);
  EXPECT_EQ(appConstants.toolbarImages[5], "toolbarFSpec.png");
}

TEST(AppConstantsTest, FolderPairsKeepTheirOwnNames) {
  EXPECT_EQ(appConstants.filterFolderName, "Filter");
  EXPECT_EQ(appConstants.userFilterFolderName, "Filter");
  EXPECT_EQ(appConstants.soundDemoFolderName, "Sound-Demo");
  EXPECT_EQ(appConstants.examplesFolderName, "Beispiele");
  EXPECT_EQ(appConstants.tutorialFolderName, "Tutorial");
  EXPECT_EQ(appConstants.courseFolderName, "Lehrgang");
  EXPECT_EQ(appConstants.registryProfile, "quintor sonolab\\2.0");
}

TEST(AppConstantsTest, NamesOfPredefinedProfilesAndHelp) {
  EXPECT_EQ(appConstants.predefPostfix, " [Std]");
  EXPECT_EQ(appConstants.stdPianoProfile, "Klavier" + appConstants.predefPostfix);
  EXPECT_EQ(appConstants.stdPianoRightProfile, appConstants.voicePianoRight + appConstants.predefPostfix);
  EXPECT_EQ(appConstants.helpTopicAddress(0, appConstants.tutorialTopics[2]),
            "qntSonolab-2-de.html#tut-boxes");
  EXPECT_EQ(appConstants.helpWindowPath("Doc/qntSonolab-2-de.chm", 0), "Doc/qntSonolab-2-de.chm>defWnd");
  EXPECT_EQ(appConstants.tutorialTitles[3], "Lehrgang &4: Wave-Bearbeitung mit Wave-Verläufen");
  // The assistant topics must equal entries 3 and 4 of tutorialTopics, so reordering the tutorials
  // fails here.
  EXPECT_EQ(appConstants.topicAssistWaveLines, appConstants.tutorialTopics[3]);
  EXPECT_EQ(appConstants.topicAssistRecog, appConstants.tutorialTopics[4]);
}

TEST(AppConstantsTest, PoolButtonPromptsHoldPromptAndTooltip) {
  const auto& p = CAppConstants::poolButtonPrompts;
  EXPECT_EQ(p[0], "Dummy");
  // Starts at 1 because entry 0, "Dummy", has no newline. In the others a single newline divides
  // the long prompt from the tooltip, as in p[21].
  for (size_t i = 1; i < p.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::count(p[i].begin(), p[i].end(), '\n'), 1);
  }
  EXPECT_EQ(p[21], "Setzt die Dauer der Midi-Note auf 1/16\nMidi-Dauer: 1/16 [6]");
  EXPECT_EQ(p[23],
            "Betrachtet die Soll- und die Ist-Tonhöhe und berechnet daraus eine formantkorrigierte "
            "Obertonstruktur (-> kein Micky-Maus-Effekt)\nFormantkorrektur");
  EXPECT_EQ(p[39], "Erlaubt Änderung der Tonhöhe durch Frei-Hand-Linien im Diagramm\nTonhöhe Frei-Hand-Linien");
}

TEST(AppConstantsTest, BoxColoursByKindAndSet) {
  EXPECT_EQ(appConstants.boxFillColours[0][2], 0x23FF00FFu);
  EXPECT_EQ(appConstants.boxFillColours[1][2], 0x7DFFCC00u);
  EXPECT_EQ(appConstants.boxFillColours[1][3], 0x3700FFFFu);
}

TEST(AppConstantsTest, UserFoldersAreMadeUnderTheBaseFolders) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(QS_TEST_OUT_DIR) / "appfolders";
  // A folder left by an earlier run would be found by the first lookup below, which expects none.
  fs::remove_all(base);
  fs::create_directories(base);
  ScopedEnv data("XDG_DATA_HOME", (base / "data").string());
  ScopedEnv config("XDG_CONFIG_HOME", (base / "config").string());
  ScopedEnv home("HOME", base.string());
  // Has to precede the call with true: nothing exists under base yet, so a lookup that may not
  // create answers with an empty string.
  EXPECT_EQ(getUserDataFolder(false), "");
  const std::string dataFolder = getUserDataFolder(true);
  EXPECT_EQ(dataFolder, (base / "data" / "quintor-software" / "quintor sonolab").string());
  EXPECT_TRUE(fs::is_directory(dataFolder));
  const std::string docs = getUserDocumentsFolder(true);
  EXPECT_TRUE(fs::is_directory(docs));
  EXPECT_EQ(fs::path(docs).filename(), "quintor sonolab 2.0");
}

}  // namespace
