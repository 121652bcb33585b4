#pragma once
#include <cstddef>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

// XML files of the exports, in the classic TinyXML layout: the declaration
// on its own line, elements indented by four blanks per level, empty
// elements as "<name a="v" />", an element holding only text on one line.
// Texts are ISO-8859-1; characters outside it become character references,
// characters that XML does not allow (control characters, surrogates) are
// left out.

// The file's bytes. The document's own declaration is replaced by
// version 1.0, ISO-8859-1, standalone.
std::string printXmlLatin1(const tinyxml2::XMLDocument& doc);

// The characters of text that a reader of the printed document sees.
size_t xmlTextLength(const std::string& text);

// Writes bytes to path through a temporary file; false when it cannot,
// with why (when given) telling the user why the writing failed and what
// became of the file that was there (empty when path could not be opened).
// opened (when given) tells whether the file could be opened for writing.
bool writeBytesSafely(const std::string& path, const std::string& bytes, std::string* why = nullptr,
                      bool* opened = nullptr);

// Writes the document through a temporary file; false with "Fehler beim
// Schreiben der Datei '%s'." and why in error.
bool saveXmlLatin1(const tinyxml2::XMLDocument& doc, const std::string& path, std::string& error);
