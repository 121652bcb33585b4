#pragma once
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// Width in score units of text in the face at height: measured in a 30-pixel
// font of weight 400 by the installed text measurer, scaled by height / 30
// and from pixels at 72 per inch to the score's units.
double measureTextWidth(const std::string& face, double height, const std::string& text);

// Builds the drawing of one chord symbol for the score file: text runs of
// root, raised suffix, slash and bass, with each "#" and "b" drawn as a
// sharp or flat of the music font. One object per symbol.
class CChordQntXML {
 public:
  // y is the baseline offset (drawn at -y), size the scale s,
  // fontChoice 0 "Times New Roman" else "Arial", superscriptPercent the
  // raised text's scale in %.
  void init(const std::string& root, const std::string& suffix, const std::string& bass,
            double y, double size, int fontChoice, int superscriptPercent);
  // A new "group" element of doc holding the symbol's "drawObj" elements;
  // the caller links it into the document. Ends the program before init.
  tinyxml2::XMLElement* createSymbol(tinyxml2::XMLDocument& doc);

 private:
  void addText(tinyxml2::XMLDocument& doc, const std::string& text, double lineY, bool raised);
  tinyxml2::XMLElement* addTextObject(tinyxml2::XMLDocument& doc, double x, double y,
                                      const char* face, double height, const std::string& content);

  int m_init = 0;
  std::string m_root, m_suffix, m_bass;
  double m_size = 1.0, m_superScale = 1.0;
  double m_textHeight = 0.0, m_supHeight = 0.0, m_slashHeight = 0.0, m_glyphHeight = 0.0;
  double m_baseLine = 0.0, m_supLine = 0.0, m_slashLine = 0.0, m_bassLine = 0.0;
  double m_sharpDy = 0.0, m_flatDy = 0.0;
  std::string m_face;
  double m_cursor = 0.0;
  std::vector<tinyxml2::XMLElement*> m_objects;
};
