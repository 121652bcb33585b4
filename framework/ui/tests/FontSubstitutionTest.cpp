#include "framework/ui/GdiTools.h"
#include "platform/FontNames.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

namespace {

// Each Windows face resolves to the first of its stand-ins that is
// installed (Liberation with fonts-liberation2).
TEST(FontSubstitutionTest, WindowsFacesResolveToTheirStandIns) {
  int compared = 0;
  for (const auto& [face, substitutes] : textFontSubstitutes()) {
    QString expected;
    for (const std::string& s : substitutes)
      if (QFontDatabase::hasFamily(QString::fromStdString(s))) {
        expected = QString::fromStdString(s);
        break;
      }
    if (expected.isEmpty()) continue;
    CFont font;
    createFont(&font, face.c_str(), -20, FW_NORMAL, false, false, 0);
    EXPECT_EQ(QFontInfo(font.font()).family(), expected) << face;
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "none of the stand-in fonts is installed";
}

}  // namespace
