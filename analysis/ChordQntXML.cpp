/*
 * Draws chord symbols as XML groups of positioned text objects. CChordSymbol splits itself into
 * root, suffix and bass text, and the builder sets these from left to right, moving a cursor by
 * the measured width of each run and switching to a symbol font for accidentals. init must come
 * before createSymbol. The two createDrawObj methods repeat this for a range of transposed roots,
 * so that the output holds a ready drawing for each of them.
 */
#include "analysis/ChordQntXML.h"

#include "analysis/ChordSymbol.h"
#include "analysis/TextMeasurer.h"
#include "audio/PitchMath.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>

namespace {

std::string fixed3(double v) { return fmt::format("{:.3f}", v); }
std::string fixed2(double v) { return fmt::format("{:.2f}", v); }

// The search resumes behind the inserted text, so a replacement that contains the searched text
// cannot loop forever.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

}  // namespace

// Measures at one fixed font size and scales linearly with height, so half the height gives half
// the width.
double measureTextWidth(const std::string& face, double height, const std::string& text) {
  const int w = getTextMeasurer().textWidth(face, -30, 400, text);
  return height / 30.0 * w * 0.35277777777777775 * 0.625;
}

// y enters with its sign turned, and the other lines are set from it. With y = 5, size 1 and 60
// percent, the root lies at -5, the suffix at -6 with height 6, and slash and bass at -4.
void CChordQntXML::init(const std::string& root, const std::string& suffix,
                        const std::string& bass, double y, double size, int fontChoice,
                        int superscriptPercent) {
  m_root = root;
  m_suffix = suffix;
  m_bass = bass;
  m_size = size;
  m_superScale = superscriptPercent * 0.01;
  m_textHeight = 10.0 * size;
  m_supHeight = 10.0 * size * m_superScale;
  m_slashHeight = 18.0 * size;
  m_glyphHeight = 12.0 * size;
  m_baseLine = -y;
  m_supLine = -y - size;
  m_slashLine = -y + size;
  m_bassLine = -y + size;
  m_sharpDy = -0.8 * size;
  m_flatDy = -0.4 * size;
  m_face = fontChoice == 0 ? "Times New Roman" : "Arial";
  m_init = 1;
}

// Resets the cursor and the object list, so one builder can draw several times. The returned group
// is not yet linked into the tree: the caller inserts it, while the document owns its memory.
tinyxml2::XMLElement* CChordQntXML::createSymbol(tinyxml2::XMLDocument& doc) {
  if (!m_init) fatalError("CChordQntXML::createSymbol - Not init");
  m_cursor = 0.0;
  m_objects.clear();
  addText(doc, m_root, m_baseLine, false);
  if (!m_suffix.empty()) addText(doc, m_suffix, m_supLine, true);
  if (!m_bass.empty()) {
    // The slash is pulled back under the preceding text by 0.4 of the size, and the bass starts
    // the same distance after the old cursor. The slash itself is not measured.
    addTextObject(doc, m_cursor - 0.4 * m_size, m_slashLine, m_face.c_str(), m_slashHeight, "/");
    m_cursor += 0.4 * m_size;
    addText(doc, m_bass, m_bassLine, false);
  }
  tinyxml2::XMLElement* group = doc.NewElement("group");
  // The objects were only collected until now; inserting them in this order keeps the drawing
  // order from left to right.
  for (tinyxml2::XMLElement* e : m_objects) group->InsertEndChild(e);
  m_objects.clear();
  return group;
}

// Appends the object to m_objects and returns its font element, so that the caller can add
// attributes needed by the symbol font.
tinyxml2::XMLElement* CChordQntXML::addTextObject(tinyxml2::XMLDocument& doc, double x, double y,
                                                  const char* face, double height,
                                                  const std::string& content) {
  tinyxml2::XMLElement* obj = doc.NewElement("drawObj");
  tinyxml2::XMLElement* text = obj->InsertNewChildElement("text");
  text->SetAttribute("x", fixed3(x).c_str());
  text->SetAttribute("y", fixed3(y).c_str());
  tinyxml2::XMLElement* font = text->InsertNewChildElement("font");
  font->SetAttribute("face", face);
  font->SetAttribute("height", fixed2(height).c_str());
  text->InsertNewChildElement("content")->SetText(content.c_str());
  m_objects.push_back(obj);
  return font;
}

// Cuts the text at each # and b: "F#m" becomes the run "F", a sharp glyph and the run "m". Every
// small b is drawn as a flat, so the text must not use it as a letter.
void CChordQntXML::addText(tinyxml2::XMLDocument& doc, const std::string& text, double lineY,
                           bool raised) {
  const double runHeight = raised ? m_supHeight : m_textHeight;
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of("#b", start);
    const size_t end = stop == std::string::npos ? text.size() : stop;
    // No run is written when an accidental comes first or directly follows another.
    if (end > start) {
      const std::string run = text.substr(start, end - start);
      addTextObject(doc, m_cursor, lineY, m_face.c_str(), runHeight, run);
      m_cursor += measureTextWidth(m_face, runHeight, run);
    }
    if (stop == std::string::npos) break;
    const bool sharp = text[stop] == '#';
    double dx = 0.1 * m_size, dy = sharp ? m_sharpDy : m_flatDy, height = m_glyphHeight;
    // In the suffix the glyph's height and vertical shift shrink with the text, while the gap
    // before it doubles.
    if (raised) {
      dy *= m_superScale;
      height *= m_superScale;
      dx *= 2.0;
    }
    tinyxml2::XMLElement* font =
        addTextObject(doc, m_cursor + dx, lineY + dy, "quintor3", height, sharp ? "S" : "Q");
    font->SetAttribute("pitchAndFamily", "2");
    font->SetAttribute("charSet", "2");
    // The cursor moves by the width of a hyphen in the text face; the glyph's own width is not
    // consulted.
    m_cursor += measureTextWidth(m_face, runHeight, "-");
    start = stop + 1;
  }
}

tinyxml2::XMLElement* CChordSymbol::toQntXML(tinyxml2::XMLDocument& doc, bool english, int fifths,
                                             bool withBass, double y, double size, int fontChoice,
                                             int superscriptPercent) const {
  std::string rootText, suffix, bassText;
  getTextParts(english, fifths, rootText, suffix, bassText);
  if (!withBass) bassText.clear();
  // Drops the leading character of the bass text, because createSymbol draws the slash as an
  // object of its own.
  if (!bassText.empty()) bassText.erase(0, 1);
  // Outside English naming, B flat is written B. This has to happen before the builder runs, which
  // would otherwise draw the b of "Hb" as a flat glyph.
  if (!english)
    for (std::string* s : {&rootText, &suffix, &bassText}) replaceAll(*s, "Hb", "B");
  CChordQntXML builder;
  builder.init(rootText, suffix, bassText, y, size, fontChoice, superscriptPercent);
  return builder.createSymbol(doc);
}

tinyxml2::XMLElement* CChordSymbol::createDrawObjSimple(tinyxml2::XMLDocument& doc, bool english,
                                                        bool withBass, double y, double size,
                                                        int fontChoice,
                                                        int superscriptPercent) const {
  // The names ascend by fifths, in step with variantRoot below: k = 4 gives -28 + 28 = 0, which is
  // C, and k = 5 gives 7, which is G.
  static const char* const kNames[12] = {"Ab", "Eb", "Bb", "F",  "C",  "G",
                                         "D",  "A",  "E",  "B",  "F#", "C#"};
  // The distance from root to bass is kept in every variant: C over E has 4, so the variant on G
  // gets pitch class 11, B.
  const int interval = modPositive(bass - root, 12);
  tinyxml2::XMLElement* result = doc.NewElement("transposable");
  for (int k = 0; k < 12; ++k) {
    const int variantRoot = pitchClass(-28 + 7 * k);
    // Marks which of the twelve variants is the chord itself.
    if (variantRoot == pitchClass(root)) result->SetAttribute("base", kNames[k]);
    const CChordSymbol variant(type, variantRoot, (variantRoot + interval) % 12);
    tinyxml2::XMLElement* obj = result->InsertNewChildElement("drawObj");
    obj->SetAttribute("base", kNames[k]);
    // Every variant is spelled with 0 fifths, whatever key the music is in; createDrawObjInKey
    // carries the key along.
    obj->InsertEndChild(
        variant.toQntXML(doc, english, 0, withBass, y, size, fontChoice, superscriptPercent));
  }
  return result;
}

tinyxml2::XMLElement* CChordSymbol::createDrawObjInKey(tinyxml2::XMLDocument& doc, bool english,
                                                       int fifths, bool withBass, double y,
                                                       double size, int fontChoice,
                                                       int superscriptPercent) const {
  // A line of fifths, so the difference of two indices is the number of fifths between two roots.
  // Enharmonic roots such as Gb and F# have separate entries.
  static const char* const kNames[21] = {"Fb", "Cb", "Gb", "Db", "Ab", "Eb", "Bb",
                                         "F",  "C",  "G",  "D",  "A",  "E",  "B",
                                         "F#", "C#", "G#", "D#", "A#", "E#", "B#"};
  std::string rootName;
  // The name is asked for in English regardless of the english argument, because it is looked up
  // in the English table above.
  getPitchName(rootName, true, fifths, root);
  const auto found = std::find(std::begin(kNames), std::end(kNames), rootName);
  // The spelling tables never give more than one accidental.
  if (found == std::end(kNames))
    fatalError("CChordSymbol::createDrawObjInKey - Invalid root name");
  const int own = static_cast<int>(found - std::begin(kNames));
  const int interval = modPositive(bass - root, 12);
  tinyxml2::XMLElement* result = doc.NewElement("transposable");
  result->SetAttribute("base", rootName.c_str());
  for (int i = 0; i < 21; ++i) {
    // Index 8 gives -56 + 56 = 0, which matches C in the table.
    const int variantRoot = pitchClass(-56 + 7 * i);
    const CChordSymbol variant(type, variantRoot, (variantRoot + interval) % 12);
    // The key moves by as many fifths as the root. For D in a key of 1 fifth, the variant on A
    // gets 2 and the one on F# gets 5; on G# it would be 7 and is held at 6.
    const int key = std::clamp(fifths + i - own, -6, 6);
    tinyxml2::XMLElement* obj = result->InsertNewChildElement("drawObj");
    obj->SetAttribute("base", kNames[i]);
    obj->InsertEndChild(
        variant.toQntXML(doc, english, key, withBass, y, size, fontChoice, superscriptPercent));
  }
  return result;
}
