#include "analysis/ChordSymbol.h"
#include "analysis/ui/ChordSymbolDraw.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// With Qt's own widths the objects of a symbol still follow each other from
// left to right; the numbers depend on the installed fonts.
TEST(ChordQntXMLQtTest, ObjectsFollowEachOther) {
  installQtTextMeasurer();
  tinyxml2::XMLDocument doc;
  tinyxml2::XMLElement* group = CChordSymbol(9, 3, 10).toQntXML(doc, true, -3, true, 2.0, 1.0, 1, 60);
  doc.InsertEndChild(group);
  setTextMeasurer(nullptr);
  std::vector<std::string> contents;
  std::vector<double> xs;
  for (auto* o = group->FirstChildElement("drawObj"); o; o = o->NextSiblingElement("drawObj")) {
    const auto* text = o->FirstChildElement("text");
    contents.push_back(text->FirstChildElement("content")->GetText());
    xs.push_back(text->DoubleAttribute("x"));
  }
  ASSERT_EQ(contents, (std::vector<std::string>{"E", "Q", "m", "7", "/", "B", "Q"}));
  EXPECT_EQ(xs[0], 0.0);
  EXPECT_GT(xs[1], 0.1);  // the flat follows the E
  for (size_t i = 2; i < xs.size(); ++i) {
    if (contents[i] != "/") {
      EXPECT_GT(xs[i], xs[i - 1]) << contents[i];
    }
  }
  // The slash stands 0.4 left of the cursor, the bass 0.4 right of it.
  EXPECT_NEAR(xs[4], xs[5] - 0.8, 1e-3);
}

}  // namespace
