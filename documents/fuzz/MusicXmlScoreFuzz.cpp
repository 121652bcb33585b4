// The MusicXML export's check of the converter's output: any bytes get a
// verdict, and one that accepts them leaves nothing a reader refuses.
#include "documents/ScoreExport.h"
#include "framework/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isXmlChar(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  // The gaps are the surrogates D800 to DFFF and the two values FFFE and FFFF.
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether text is UTF-8 of XML's characters only, decoded on its own here.
bool onlyXmlChars(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length. For E2 82 AC it is 3, the mask 0x7F >> 3 keeps the low
    // four bits, and the value grows from 2 over 0x82 to 0x20AC.
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // Has to come before the loop below, which reads n - 1 bytes past the lead; a sequence cut off
    // by the end of the text is refused.
    if (i + n > text.size()) return false;
    char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!isXmlChar(cp)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // An empty problem text means accepted. Accepting text that fails the separate check aborts; a
  // refusal is not held against the function, whatever the bytes are.
  if (musicXmlScoreProblem(text).empty() && !onlyXmlChars(text)) std::abort();
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
                           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n";
  // The first title holds characters of two, three and four bytes for the multi-byte lengths of
  // the decoder; "forbidden" has a raw control character, a reference to the same one, U+FFFE and
  // a lone FF byte.
  const std::pair<const char*, std::string> seeds[] = {
      {"score", head + "<score-partwise version=\"3.1\">\n  <work>\n    <work-title>Lied &amp; Tanz &#13;&#xE9;"
                       "\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E</work-title>\n  </work>\n  <part-list>\n"
                       "    <score-part id=\"P1\">\n      <part-name>Stimme 1</part-name>\n    </score-part>\n"
                       "  </part-list>\n  <part id=\"P1\">\n    <measure number=\"1\">\n      <note>\n"
                       "        <rest measure=\"yes\" />\n        <duration>4</duration>\n      </note>\n"
                       "    </measure>\n  </part>\n</score-partwise>\n"},
      {"markup", head + "<!-- a & b --><?pi x?><score-partwise><![CDATA[&<]]></score-partwise>\n"},
      {"forbidden", head + "<score-partwise><work-title>\x0B&#11;\xEF\xBF\xBE\xFF</work-title></score-partwise>\n"},
      {"namespaces", head + "<score-partwise xmlns:p=\"urn:x\" a=\"]]>\"><p:work p:b=\"1\"/><q:work/></score-partwise>\n"},
  };
  for (const auto& [name, text] : seeds)
    qsfuzz::writeFile(std::string(dir) + "/" + name, text);
}
