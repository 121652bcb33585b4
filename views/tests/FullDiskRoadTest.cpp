// A project saved onto a full disk, as a user meets it: Datei > Speichern
// from the open menu, one message that names the full disk and says the
// file stays, the file as it was; once there is room, Ctrl+S saves it.
#include "views/tests/SpectrumRoadFixture.h"

#include "documents/SpektrumDok.h"
#include "platform/tests/FullDisk.h"

#include <QMenu>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::vector<char> contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(SpectrumRoad, ASaveFromTheFileMenuOntoAFullDiskSaysSoAndKeepsTheFile) {
  startProgram({});
  CSpektrumRahmen* window = newProjectFromMenu(writeWav("Lied.wav", false, 8000, 0.5));
  ASSERT_NE(window, nullptr);
  auto* doc = dynamic_cast<CSpektrumDok*>(app->spectrumTemplate()->getDocuments().at(0));
  ASSERT_NE(doc, nullptr);
  const fs::path folder = root / "Projekte";
  fs::create_directories(folder);
  const fs::path target = folder / "Lied.fspec";
  dialogs.answer(target.string());
  frame->commandAction(57603)->trigger();  // no name yet: asked for
  ASSERT_TRUE(fs::exists(target));
  const std::vector<char> saved = contentOf(target);
  // The content stays in the cache: the project file holds the rest.
  EXPECT_EQ(doc->m_bContentOutside, 1);
  doc->setTuning(442.0);
  doc->SetModifiedFlag(true);

  const std::string message = "Fehler beim Speichern der Datei '" + target.string() +
                              "': Der Datenträger ist voll. Die bisherige Datei bleibt erhalten.";
  // The disk full from the start, in the middle of the file, one byte short.
  for (const uint64_t room : {uint64_t{0}, uint64_t(saved.size() / 2), uint64_t(saved.size() - 1)}) {
    SCOPED_TRACE(room);
    messages.clear();
    dialogs.clear();
    {
      const ScopedFullDisk full(room);
      QMenu* file = frame->menu(0);
      file->popup(frame->mapToGlobal(QPoint(10, 10)));
      ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
      QTest::keyClick(file, Qt::Key_S);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }));
    }
    EXPECT_TRUE(dialogs.requests().empty());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, message);
    EXPECT_EQ(contentOf(target), saved);
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Lied.fspec"});
    EXPECT_TRUE(doc->IsModified());
  }

  // Room again: Ctrl+S in the project's window writes the change.
  messages.clear();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(window->getAnsicht(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_NE(contentOf(target), saved);
}

}  // namespace
