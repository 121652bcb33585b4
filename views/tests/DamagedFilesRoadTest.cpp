// Files named as projects that are none, opened from "Öffnen" while a
// project is open: each is refused with the one message that says what is
// wrong with it, and the open project stays as it was.
#include "views/tests/SpectrumRoadFixture.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/Error.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Makes most of its bad files from one real saved project, by overwriting the leading version
// number or cutting the bytes short, and hands each to the program through the scripted file
// dialog. The window, document, title and sample count noted before the loop are compared again
// after each refusal. All cases run in the same program, so a trace left by one file would also
// show in the cases after it.
class DamagedFilesRoad : public SpectrumRoad {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (root / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned and opened.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are; formatted reading would drop those that
    // look like white space.
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(DamagedFilesRoad, EachIsRefusedWithItsOwnMessageAndTheOpenProjectStays) {
  answerRoad(true, 0);
  startProgram({writeWav("offen.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumDok* open = window->getAnsicht()->GetDocument();
  const std::string title = open->GetTitle();
  const int samples = open->getNumSamples();

  // A saved project, for the cases that start as one.
  const CDocOptions options = docOptions();
  // Holds for the one save below; the copy taken above puts the shared options back afterwards.
  docOptions().saveHintMode = 1;
  const std::string saved = (root / "gespeichert.fspec").string();
  ASSERT_TRUE(open->OnSaveDocument(saved));
  docOptions() = options;
  const std::string project = read(saved);
  // Keeps the cuts below meaningful: half of the project is then at least 50 bytes, well past its
  // four version bytes.
  ASSERT_GT(project.size(), 100u);
  // A project begins with its version as a 32-bit integer. Only these four bytes of a copy change,
  // so whatever follows is still a genuine project; -1 becomes four bytes of 0xFF.
  auto withVersion = [&](int32_t v) {
    std::string bytes = project;
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
  };
  const int newest = CSpektrumDok::kFileVersion;

  // The versions test both sides of a limit: newest + kNewerFileVersionSpan is still reported as a
  // newer version, one more counts as no project at all.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;  // "%s": the file's path
  } cases[] = {
      // Its first four letters read as a version of 1936025924.
      {"text.fspec", "Dies ist ein Text.\n", "Fehler: Die Datei '%s' ist keine Projektdatei dieses Programms."},
      {"neuer.fspec", withVersion(newest + 1), fileVersionErrorText(newest + 1, newest)},
      {"viel-neuer.fspec", withVersion(newest + kNewerFileVersionSpan),
       fileVersionErrorText(newest + kNewerFileVersionSpan, newest)},
      {"zu-gross.fspec", withVersion(newest + kNewerFileVersionSpan + 1),
       "Fehler: Die Datei '%s' ist keine Projektdatei dieses Programms."},
      {"negativ.fspec", withVersion(-1), "Fehler: Ungültiges Dateiformat."},
      {"leer.fspec", "", "Fehler: Datei enthält keinen Inhalt."},
      {"nur-version.fspec", project.substr(0, 4),
       "Fehler beim Laden der Datei '%s': Unerwartetes Dateiformat."},
      {"halb.fspec", project.substr(0, project.size() / 2),
       "Fehler beim Laden der Datei '%s': Unerwartetes Dateiformat."},
      {"text.wavp", "Dies ist ein Text.\n", "Fehler: Die Datei '%s' ist keine Wave-Pool-Datei dieses Programms."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, c.bytes);
    std::string expected = c.message;
    // Messages without a placeholder are compared as they stand.
    if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
    messages.clear();
    dialogs.answer(path);
    app->onFileOpen();
    QApplication::processEvents();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, expected);
    ASSERT_EQ(onlyWindow(), window);
    EXPECT_EQ(window->getAnsicht()->GetDocument(), open);
    // Counted over all templates, since a refused file's document could linger in another one than
    // the open project's.
    size_t documents = 0;
    for (CDocTemplate* t : app->getDocTemplates()) documents += t->getDocuments().size();
    EXPECT_EQ(documents, 1u);
    EXPECT_EQ(open->GetTitle(), title);
    EXPECT_EQ(open->getNumSamples(), samples);
  }
}

}  // namespace
