#pragma once
#include <string>
#include <string_view>

// Windows code page 1252 <-> UTF-8. Bytes leave and enter the program in
// 1252 (archives, ANSI text files); inside it every text is UTF-8.
namespace cp1252 {

// Characters 1252 cannot hold become '?'. Invalid UTF-8 bytes are taken as
// Latin-1 so that nothing is silently dropped.
std::string fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view bytes);
// UTF-16LE code units (as read from a Unicode archive string) to UTF-8.
std::string utf16ToUtf8(const char16_t* units, size_t count);
// One Unicode code point to its 1252 byte, or -1 when 1252 has none.
int encodeCodePoint(char32_t cp);
char32_t decodeByte(unsigned char b);

}  // namespace cp1252
