// Buttons that show only a symbol are named for screen readers by their
// tooltips.
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "dialogs/recognition/tests/FakeCognHost.h"
#include "dialogs/recognition/tests/FakeRecogHost.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each dialog is built inside its own pass of the loop and destroyed at the end of it, so the two
// are never open together.
TEST(SymbolButtonNames, EverySymbolButtonOfTheRecognitionDialogsIsNamedByItsToolTip) {
  FakeCognHost cognHost;
  FakeRecogHost recogHost;
  // What resetRemembered() clears belongs to the class and not to one dialog, so it has to run
  // before the first dialog is made, or the result could depend on earlier tests.
  CToneCognDlg::resetRemembered();
  CToeneExtraktDlg::resetRemembered();
  const struct {
    const char* dialog;
    std::function<std::unique_ptr<QDialog>()> make;
    int symbolButtons;
  } cases[] = {
      {"holistic", [&] { return std::make_unique<CToneCognDlg>(cognHost, -1, CToneCognParam{}, CToneCognDlgConf{}); }, 2},
      {"tone by tone", [&] { return std::make_unique<CToeneExtraktDlg>(recogHost, -1, CToneExtractParam{}); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    std::unique_ptr<QDialog> d = c.make();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    std::vector<QAbstractButton*> symbols;
    // findChildren searches the whole tree, so buttons on the pages count as well as those of the
    // dialog itself.
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
      if (b->text().isEmpty() && !b->icon().isNull()) symbols.push_back(b);
    // Without the exact count an empty list would pass the loop below unnoticed, and front()
    // further down needs an element.
    ASSERT_EQ(static_cast<int>(symbols.size()), c.symbolButtons);
    for (QAbstractButton* b : symbols) {
      EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
      EXPECT_EQ(b->accessibleName().toStdString(), b->toolTip().toStdString()) << b->objectName().toStdString();
    }
    // A tooltip changed while the dialog shows renames the button.
    symbols.front()->setToolTip("Stopp");
    // No event loop runs in between, so the name has to follow within setToolTip() itself.
    EXPECT_EQ(symbols.front()->accessibleName().toStdString(), "Stopp");
    d->hide();
  }
}

TEST(SymbolButtonNames, TheVoiceOrderArrowsHaveNamesWithoutToolTips) {
  const std::vector<std::string> names[3] = {{"Melodie 1", "Melodie 2"}, {"Begleitung"}, {"Bass"}};
  const std::vector<int32_t> voices[3] = {{0, 1}, {2}, {3}};
  CToneCognVoiceOrderDlg d(names, voices);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  for (int g = 0; g < 3; ++g) {
    // The ids of the voice groups lie 10 apart: for g = 2 the arrows are ctl1031 and ctl1032.
    auto* up = d.findChild<QAbstractButton*>(QString("ctl%1").arg(1011 + 10 * g));
    auto* down = d.findChild<QAbstractButton*>(QString("ctl%1").arg(1012 + 10 * g));
    ASSERT_TRUE(up && down) << g;
    EXPECT_EQ(up->accessibleName().toStdString(), "Nach oben");
    EXPECT_EQ(down->accessibleName().toStdString(), "Nach unten");
  }
}

}  // namespace
