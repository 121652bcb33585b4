/*
 * Turns a tinyxml2 document into ISO-8859-1 bytes and writes such bytes to disk. printNode walks
 * the tree recursively and sends texts and attribute values through putEscaped, which decodes the
 * UTF-8, leaves out what XML forbids and escapes where needed. xmlTextLength uses the same
 * decoding and filter, so its count agrees with the printed text. saveXmlLatin1 has the whole
 * document in memory before writeBytesSafely opens the file, which must be closed before it is
 * committed.
 */
#include "documents/XmlLatin1.h"

#include "platform/Archive.h"
#include "platform/SafeSave.h"

#include <fmt/format.h>
#include <tinyxml2.h>

namespace {

// The next code point of UTF-8 text; bytes that do not form one are taken
// as Latin-1.
char32_t nextCodePoint(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC0 && b < 0xE0 ? 1 : 0;
  // ASCII, stray continuation bytes and a sequence cut off by the end of the text are taken as one
  // byte.
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  // The mask keeps the lead byte's payload: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is looked at anew.
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// What XML 1.0 allows in a document; a control character pasted into a
// name would make the file unreadable for every reader.
bool isXmlChar(char32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  return cp < 0xD800 || (cp >= 0xE000 && cp < 0xFFFE) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

void putEscaped(std::string& out, const char* text) {
  const std::string s = text ? text : "";
  for (size_t i = 0; i < s.size();) {
    const char32_t cp = nextCodePoint(s, i);
    if (!isXmlChar(cp)) continue;
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Only tab, line feed and carriage return get past isXmlChar to this branch. Written as
        // numeric references, they survive a reader's normalization of attribute values.
        if (cp < 32) {
          out += fmt::format("&#x{:02X};", static_cast<unsigned>(cp));
        } else if (cp < 0x100) {
          out += static_cast<char>(cp);
        } else {
          out += fmt::format("&#{};", static_cast<unsigned>(cp));
        }
    }
  }
}

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

void printNode(std::string& out, const tinyxml2::XMLNode* node, int depth) {
  if (const tinyxml2::XMLComment* c = node->ToComment()) {
    indent(out, depth);
    out += "<!--";
    out += c->Value();
    out += "-->";
    return;
  }
  if (const tinyxml2::XMLText* t = node->ToText()) {
    putEscaped(out, t->Value());
    return;
  }
  const tinyxml2::XMLElement* e = node->ToElement();
  if (!e) return;
  indent(out, depth);
  out += '<';
  out += e->Name();
  for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    out += ' ';
    out += a->Name();
    out += "=\"";
    putEscaped(out, a->Value());
    out += '"';
  }
  const tinyxml2::XMLNode* first = e->FirstChild();
  if (!first) {
    out += " />";
    return;
  }
  out += '>';
  // A single text stays on the line of its tags, since white space added around it would become
  // part of it.
  if (first == e->LastChild() && first->ToText()) {
    printNode(out, first, depth + 1);
  } else {
    for (const tinyxml2::XMLNode* n = first; n; n = n->NextSibling()) {
      // Text between other children gets no line break of its own in front.
      if (!n->ToText()) out += '\n';
      printNode(out, n, depth + 1);
    }
    out += '\n';
    indent(out, depth);
  }
  out += "</";
  out += e->Name();
  out += '>';
}

}  // namespace

size_t xmlTextLength(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();)
    if (isXmlChar(nextCodePoint(text, i))) ++n;
  return n;
}

std::string printXmlLatin1(const tinyxml2::XMLDocument& doc) {
  std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n";
  for (const tinyxml2::XMLNode* n = doc.FirstChild(); n; n = n->NextSibling()) {
    if (n->ToDeclaration()) continue;
    printNode(out, n, 0);
    out += '\n';
  }
  return out;
}

bool writeBytesSafely(const std::string& path, const std::string& bytes, std::string* why, bool* opened) {
  if (opened) *opened = false;
  CSafeSave save(path);
  CDiskFile file;
  if (save.open(file) != CSafeSave::ok) {
    if (why) *why = save.openFailureText();
    return false;
  }
  if (opened) *opened = true;
  try {
    file.write(bytes.data(), bytes.size());
    // Closed inside the try, so that an exception on closing also counts as a failed write and
    // commit is not reached.
    file.close();
  } catch (const CArchiveException& ex) {
    file.abandon();
    if (why) *why = save.failureText(&ex);
    return false;
  }
  if (save.commit()) return true;
  if (why) *why = save.failureText();
  return false;
}

bool saveXmlLatin1(const tinyxml2::XMLDocument& doc, const std::string& path, std::string& error) {
  std::string why;
  if (writeBytesSafely(path, printXmlLatin1(doc), &why)) return true;
  error = fmt::format("Fehler beim Schreiben der Datei '{}'.", path);
  if (!why.empty()) error += " " + why;
  return false;
}
