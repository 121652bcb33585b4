#include "analysis/ChordQntXML.h"

#include "analysis/ChordSymbol.h"
#include "analysis/TextMeasurer.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

std::string print(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* e) {
  doc.InsertEndChild(e);
  tinyxml2::XMLPrinter printer(nullptr, true);
  e->Accept(&printer);
  return printer.CStr();
}

// One drawing object as the score file holds it.
std::string obj(const char* x, const char* y, const char* face, const char* height,
                const char* content) {
  return std::string("<drawObj><text x=\"") + x + "\" y=\"" + y + "\"><font face=\"" + face +
         "\" height=\"" + height + "\"/><content>" + content + "</content></text></drawObj>";
}
std::string glyph(const char* x, const char* y, const char* height, const char* content) {
  return std::string("<drawObj><text x=\"") + x + "\" y=\"" + y +
         "\"><font face=\"quintor3\" height=\"" + height +
         "\" pitchAndFamily=\"2\" charSet=\"2\"/><content>" + content + "</content></text></drawObj>";
}

// The texts of a group, with music-font glyphs read back as "#" and "b".
std::string contents(const tinyxml2::XMLElement* group) {
  std::string s;
  for (auto* o = group->FirstChildElement("drawObj"); o; o = o->NextSiblingElement("drawObj")) {
    const auto* t = o->FirstChildElement("text");
    const std::string c = t->FirstChildElement("content")->GetText();
    const bool music = std::string(t->FirstChildElement("font")->Attribute("face")) == "quintor3";
    s += !music ? c : c == "S" ? "#" : "b";
  }
  return s;
}

// Widths from a fixed measurer: each character 15 pixels in the 30-pixel
// font, so 10 * 15/30 * 0.35277.. * 0.625 = 1.1024.. units at height 10.
class ChordQntXMLTest : public testing::Test {
 protected:
  void SetUp() override { setTextMeasurer(&m_fixed); }
  void TearDown() override { setTextMeasurer(nullptr); }
  tinyxml2::XMLDocument doc;

 private:
  CFixedWidthMeasurer m_fixed{50};
};

TEST_F(ChordQntXMLTest, MeasuredWidth) {
  EXPECT_DOUBLE_EQ(measureTextWidth("Arial", 30.0, "ab"), 30 * 0.35277777777777775 * 0.625);
  EXPECT_DOUBLE_EQ(measureTextWidth("Arial", 6.0, "-"), 6.0 / 30 * 15 * 0.35277777777777775 * 0.625);
}

TEST_F(ChordQntXMLTest, PlainGroup) {
  EXPECT_EQ(print(doc, CChordSymbol(2, 0, 0).toQntXML(doc, true, 0, false, 2.0, 1.0, 1, 60)),
            "<group>" + obj("0.000", "-2.000", "Arial", "10.00", "C") + "</group>");
  // The bass is written only when asked for; an equal bass never.
  EXPECT_EQ(print(doc, CChordSymbol(2, 0, 4).toQntXML(doc, true, 0, false, 2.0, 1.0, 0, 60)),
            "<group>" + obj("0.000", "-2.000", "Times New Roman", "10.00", "C") + "</group>");
}

TEST_F(ChordQntXMLTest, FlatsSuffixSlashAndBass) {
  // E flat minor seventh over B flat in E flat major.
  const std::string got =
      print(doc, CChordSymbol(9, 3, 10).toQntXML(doc, true, -3, true, 2.0, 1.0, 0, 50));
  const char* tnr = "Times New Roman";
  EXPECT_EQ(got, "<group>" + obj("0.000", "-2.000", tnr, "10.00", "E") +
                     glyph("1.202", "-2.400", "12.00", "Q") +
                     obj("2.205", "-2.000", tnr, "10.00", "m") +
                     obj("3.307", "-3.000", tnr, "5.00", "7") +
                     obj("3.459", "-1.000", tnr, "18.00", "/") +
                     obj("4.259", "-1.000", tnr, "10.00", "B") +
                     glyph("5.461", "-1.400", "12.00", "Q") + "</group>");
}

TEST_F(ChordQntXMLTest, RaisedGlyphsAndSharps) {
  CChordQntXML builder;
  builder.init("C", "#5b", "", 0.0, 2.0, 1, 75);
  const std::string got = print(doc, builder.createSymbol(doc));
  EXPECT_EQ(got, "<group>" + obj("0.000", "-0.000", "Arial", "20.00", "C") +
                     glyph("2.605", "-3.200", "18.00", "S") +
                     obj("3.859", "-2.000", "Arial", "15.00", "5") +
                     glyph("5.912", "-2.600", "18.00", "Q") + "</group>");
  // A second symbol from the same builder starts again at 0.
  EXPECT_EQ(print(doc, builder.createSymbol(doc)), got);
}

TEST_F(ChordQntXMLTest, GermanNames) {
  // B flat major: "Hb" is written "B", one run; B natural stays "H".
  EXPECT_EQ(print(doc, CChordSymbol(2, 10, 10).toQntXML(doc, false, -1, true, 2.0, 1.0, 1, 60)),
            "<group>" + obj("0.000", "-2.000", "Arial", "10.00", "B") + "</group>");
  EXPECT_EQ(contents(CChordSymbol(8, 7, 11).toQntXML(doc, false, 0, true, 2.0, 1.0, 1, 60)),
            "G7/H");
  EXPECT_EQ(contents(CChordSymbol(2, 0, 10).toQntXML(doc, false, 0, true, 2.0, 1.0, 1, 60)),
            "C/B");
  EXPECT_EQ(contents(CChordSymbol(3, 3, 3).toQntXML(doc, false, -3, true, 2.0, 1.0, 1, 60)),
            "Ebm");
}

TEST_F(ChordQntXMLTest, TransposableWithFixedSpelling) {
  tinyxml2::XMLElement* t = CChordSymbol(3, 9, 7).createDrawObjSimple(doc, true, true, 2.0, 1.0, 1, 60);
  doc.InsertEndChild(t);
  EXPECT_STREQ(t->Name(), "transposable");
  EXPECT_STREQ(t->Attribute("base"), "A");
  const char* names[12] = {"Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
  int n = 0;
  for (auto* o = t->FirstChildElement(); o; o = o->NextSiblingElement(), ++n) {
    ASSERT_LT(n, 12);
    EXPECT_STREQ(o->Name(), "drawObj");
    EXPECT_STREQ(o->Attribute("base"), names[n]);
    ASSERT_STREQ(o->FirstChildElement()->Name(), "group");
    EXPECT_EQ(o->FirstChildElement(), o->LastChildElement());
  }
  EXPECT_EQ(n, 12);
  std::vector<std::string> texts;
  for (auto* o = t->FirstChildElement(); o; o = o->NextSiblingElement())
    texts.push_back(contents(o->FirstChildElement("group")));
  EXPECT_EQ(texts[4], "Cm/Bb");  // the interval of 10 to the bass is kept
  EXPECT_EQ(texts[3], "Fm/Eb");
  EXPECT_EQ(texts[7], "Am/G");
  EXPECT_EQ(texts[0], "G#m/F#");  // spelled as in C major, whatever the base says

  // The C variant in full: "Cm" as one run, then the slash and the bass with
  // its flat.
  tinyxml2::XMLElement* c = t->FirstChildElement();
  for (int i = 0; i < 4; ++i) c = c->NextSiblingElement();
  tinyxml2::XMLPrinter printer(nullptr, true);
  c->Accept(&printer);
  EXPECT_EQ(std::string(printer.CStr()),
            "<drawObj base=\"C\"><group>" + obj("0.000", "-2.000", "Arial", "10.00", "Cm") +
                obj("1.805", "-1.000", "Arial", "18.00", "/") +
                obj("2.605", "-1.000", "Arial", "10.00", "B") +
                glyph("3.807", "-1.400", "12.00", "Q") + "</group></drawObj>");
}

TEST_F(ChordQntXMLTest, TransposableSpelledInKeys) {
  tinyxml2::XMLElement* t = CChordSymbol(2, 7, 7).createDrawObjInKey(doc, true, 0, true, 2.0, 1.0, 1, 60);
  doc.InsertEndChild(t);
  EXPECT_STREQ(t->Attribute("base"), "G");
  std::vector<std::string> bases, texts;
  for (auto* o = t->FirstChildElement("drawObj"); o; o = o->NextSiblingElement("drawObj")) {
    bases.push_back(o->Attribute("base"));
    texts.push_back(contents(o->FirstChildElement("group")));
  }
  EXPECT_EQ(bases, (std::vector<std::string>{"Fb", "Cb", "Gb", "Db", "Ab", "Eb", "Bb",
                                             "F",  "C",  "G",  "D",  "A",  "E",  "B",
                                             "F#", "C#", "G#", "D#", "A#", "E#", "B#"}));
  EXPECT_EQ(texts[9], "G");
  EXPECT_EQ(texts[8], "C");    // in F major
  EXPECT_EQ(texts[0], "Fb");   // in G flat major (clamped from -9)
  EXPECT_EQ(texts[20], "C");   // in F sharp major (clamped from +11): C is lowered there
  EXPECT_EQ(texts[14], "F#");  // in E major
  EXPECT_EQ(texts[6], "Bb");

  // The C# variant in full: C sharp major spelled in F sharp major.
  tinyxml2::XMLElement* cSharp = t->FirstChildElement();
  for (int i = 0; i < 15; ++i) cSharp = cSharp->NextSiblingElement();
  tinyxml2::XMLPrinter printer(nullptr, true);
  cSharp->Accept(&printer);
  EXPECT_EQ(std::string(printer.CStr()),
            "<drawObj base=\"C#\"><group>" + obj("0.000", "-2.000", "Arial", "10.00", "C") +
                glyph("1.202", "-2.800", "12.00", "S") + "</group></drawObj>");

  // A root spelled with a sharp in its key finds itself among the names.
  tinyxml2::XMLElement* sharp = CChordSymbol(3, 1, 1).createDrawObjInKey(doc, false, 0, true, 2.0, 1.0, 1, 60);
  doc.InsertEndChild(sharp);
  EXPECT_STREQ(sharp->Attribute("base"), "C#");
}

TEST(ChordQntXMLDeathTest, NotInitialised) {
  tinyxml2::XMLDocument doc;
  CChordQntXML builder;
  EXPECT_EXIT(builder.createSymbol(doc), testing::ExitedWithCode(1),
              "CChordQntXML::createSymbol - Not init");
}

}  // namespace
