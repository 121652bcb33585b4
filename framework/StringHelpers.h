#pragma once
#include <string>
#include <vector>

class CArchive;

// Free string helpers. Texts are UTF-8; the character sets given to the
// trimming helpers are single-byte (ASCII) characters.

// prefix + part + suffix for each part, separator between two of them.
std::string joinStrings(const std::vector<std::string>& parts, const std::string& separator,
                        const std::string& prefix, const std::string& suffix);
// Each part enclosed in quote, separator between two of them.
std::string joinStrings(const std::vector<std::string>& parts, const std::string& quote,
                        const std::string& separator);
// At least two characters, "[" first and "]" last ("[Anderes]").
bool isBracketed(const std::string& s);
// Removes the given characters on both sides, white space when chars is null.
void trimString(std::string& s, const char* chars = nullptr);
// Splits at every separator into trimmed pieces (trimString with trimChars);
// a text that gives a single empty piece gives no piece.
void splitString(const std::string& s, char separator, std::vector<std::string>& out,
                 const char* trimChars = nullptr);
bool endsWith(const std::string& s, const std::string& tail);
// The first of base, base + separator + n (n = start, start + 1, ...) equal
// to none of existing[first..last]; first = -1 compares the whole list. With
// alwaysNumbered the plain base is not tried.
std::string makeUniqueName(const std::string& base, const std::vector<std::string>& existing,
                           const std::string& separator, int start, int first, int last,
                           bool alwaysNumbered);
// s n times; "" for n <= 0.
std::string repeatString(const std::string& s, int n);
// The characters as code-page-1252 bytes, without length or terminator.
void writeCharsToArchive(CArchive& ar, const std::string& s);
// n 1252 bytes as text; "" for n < 1. Throws CArchiveException when fewer
// bytes are left.
std::string readCharsFromArchive(CArchive& ar, int n);
